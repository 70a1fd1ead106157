#!/usr/bin/env bash
# Runs the Windows build of spumora-render under Wine and requires each report to print exactly
# what the Linux build prints. Exits 77 (reported as skipped) when the Windows build or Wine is
# absent. Usage: compare_with_linux.sh LINUX_RENDER WINDOWS_BUILD_DIR WINE_PREFIX
set -euo pipefail
linux_render=$1
windows_dir=$2
exe=$windows_dir/spumora-render.exe
# shellcheck source=../support/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine.sh"
need_windows_build "$exe" "$windows_dir/Spumora.aex"
use_wine_prefix "$3"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for report in --about --info --list-controls; do
  "$linux_render" "$report" > "$work/linux.txt"
  # Wine talks about its prefix on stderr; that is shown only when the program fails.
  if ! "$wine" "$exe" "$report" > "$work/windows.raw" 2> "$work/wine.err"; then
    echo "FAILED: spumora-render.exe $report under Wine"
    cat "$work/wine.err" "$work/windows.raw"
    status=1
    continue
  fi
  # A console in text mode would end lines with CR LF; the reports are compared without that.
  sed 's/\r$//' "$work/windows.raw" > "$work/windows.txt"
  if cmp -s "$work/linux.txt" "$work/windows.txt"; then
    echo "same: spumora-render $report"
  else
    echo "DIFFERENT: spumora-render $report (Linux -, Windows +)"
    diff -u "$work/linux.txt" "$work/windows.txt" || true
    status=1
  fi
done

# Video files: refused in one sentence that names the Linux build and the image-sequence route.
printf 'not read' > "$work/clip.mov"
for args in "-i clip.mov -o out.png:3" "-o out.mov:2"; do
  expected=${args##*:}
  set +e
  (cd "$work" && "$wine" "$exe" ${args%:*} > /dev/null 2> "$work/refusal.txt")
  got=$?
  set -e
  if [ "$got" = "$expected" ] && grep -q "Linux build of spumora-render" "$work/refusal.txt" &&
     grep -q "frame_####.png" "$work/refusal.txt"; then
    echo "refused: spumora-render ${args%:*}"
  else
    echo "FAILED: spumora-render.exe ${args%:*} gave status $got (expected $expected):"
    cat "$work/refusal.txt"
    status=1
  fi
done
exit $status
