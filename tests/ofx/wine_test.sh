#!/usr/bin/env bash
# The Windows bundle, loaded by the Windows build of the test host under Wine, renders the same
# bytes as the Linux bundle in the Linux test host. Exits 77 (reported as skipped) when the
# Windows build or Wine is absent.
# Usage: wine_test.sh LINUX_HOST LINUX_BUNDLE WINDOWS_BUILD_DIR WINE_PREFIX
set -euo pipefail
linux_host=$1
linux_bundle=$2
windows_dir=$3
windows_host=$windows_dir/spumora_ofx_host.exe
windows_bundle=$windows_dir/ofx/Spumora.ofx.bundle
# shellcheck source=../support/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine.sh"
need_windows_build "$windows_host" "$windows_bundle/Contents/Win64/Spumora.ofx"

# The bundle imports system libraries alone.
imports=$(x86_64-w64-mingw32-objdump -p "$windows_bundle/Contents/Win64/Spumora.ofx" 2>/dev/null |
  awk '/DLL Name:/ {print $3}' | sort | tr '\n' ' ' || true)
for dll in $imports; do
  case ${dll,,} in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | ucrtbase.dll | api-ms-win-*) ;;
    *) echo "FAIL: the Windows bundle imports $dll"; exit 1 ;;
  esac
done

use_wine_prefix "$4"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/linux" "$work/windows"

"$linux_host" "$linux_bundle" "$work/linux"
if ! "$wine" "$windows_host" "$windows_bundle" "$work/windows" 2> "$work/wine.err"; then
  echo "FAILED: spumora_ofx_host.exe under Wine"
  cat "$work/wine.err"
  exit 1
fi
status=0
count=0
for linux_frame in "$work"/linux/*.rgba; do
  name=$(basename "$linux_frame")
  count=$((count + 1))
  if ! cmp -s "$linux_frame" "$work/windows/$name"; then
    echo "DIFFERENT: $name"
    status=1
  fi
done
[ "$count" -gt 0 ] || { echo "FAIL: the Linux host wrote no frames"; exit 1; }
[ $status -eq 0 ] && echo "same: $count frames from the Windows and Linux bundles"
exit $status
