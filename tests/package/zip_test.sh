#!/usr/bin/env bash
# The Windows archive as a user meets it: built from the Windows build tree, it holds exactly its
# files, the program, the module and the OpenFX bundle are the Windows build's own, and the renderer runs under Wine
# from the unpacked folder, printing its version and rendering the card the Linux build renders,
# to the byte. Exits 77 (skipped) without the Windows build or Wine.
# Usage: zip_test.sh WINDOWS_BUILD_DIR LINUX_RENDER VERSION WINE_PREFIX
set -uo pipefail

windows=$(readlink -f "$1")
linux_render=$(readlink -f "$2")
version=$3
name=spumora-$version-win64
# shellcheck source=../support/wine.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wine.sh"
need_windows_build "$windows/spumora-render.exe" "$windows/Spumora.aex"

T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
# shellcheck source=../support/checks.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/checks.sh"

rm -f "$windows/$name.zip"
if ! cmake --build "$windows" --target package >"$T/log" 2>&1; then
  cat "$T/log"
  echo "FAIL: cmake --build $windows --target package"
  exit 1
fi
(cd "$T" && cmake -E tar xf "$windows/$name.zip") || exit 1

listing=$(cd "$T/$name" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')
shipped=(spumora-render.exe Spumora.aex)
if [[ -d $windows/ofx/Spumora.ofx.bundle ]]; then
  mapfile -t -O 2 shipped < <(cd "$windows/ofx" && find Spumora.ofx.bundle -type f)
fi
expected=$(printf '%s\n' INSTALL.txt LICENSE.txt README.md "${shipped[@]}" | LC_ALL=C sort | tr '\n' ' ')
[[ $listing == "$expected" ]] || fail "the archive holds: $listing (expected: $expected)"
for file in "${shipped[@]}"; do
  [[ $file == Spumora.ofx.bundle/* ]] && built=$windows/ofx/$file || built=$windows/$file
  cmp -s "$T/$name/$file" "$built" || fail "$file in the archive is not the Windows build's"
done
# The text files as Windows editors expect them: every line ends in CR LF.
for file in INSTALL.txt LICENSE.txt; do
  lines=$(grep -c '' "$T/$name/$file")
  crlf=$(grep -c $'\r$' "$T/$name/$file")
  [[ $lines -gt 0 && $lines == "$crlf" ]] || fail "$file in the archive has lines without CR LF"
done

use_wine_prefix "$4"
cd "$T/$name" || exit 1
printed=$("$wine" ./spumora-render.exe --version 2>"$T/wine.err" | tr -d '\r')
[[ $printed == "spumora-render $version" ]] ||
  { cat "$T/wine.err"; fail "spumora-render.exe --version printed '$printed'"; }
if "$wine" ./spumora-render.exe --card 64x48 -q -o card.png >"$T/wine.out" 2>&1; then
  "$linux_render" --card 64x48 -q -o "$T/linux-card.png"
  cmp -s card.png "$T/linux-card.png" ||
    fail "the archive's renderer wrote another card than the Linux build"
else
  cat "$T/wine.out"
  fail "spumora-render.exe from the unpacked archive did not render the card"
fi

# The archive's OpenFX bundle, loaded by the Windows test host under Wine, renders what the Linux
# build's bundle renders in the Linux test host.
linux_build=$(dirname "$linux_render")
if [[ -d Spumora.ofx.bundle && -f $windows/spumora_ofx_host.exe && -x $linux_build/spumora_ofx_host ]]; then
  mkdir "$T/ofx-linux" "$T/ofx-archive"
  "$linux_build/spumora_ofx_host" "$linux_build/ofx/Spumora.ofx.bundle" "$T/ofx-linux"
  if "$wine" "$windows/spumora_ofx_host.exe" ./Spumora.ofx.bundle "$T/ofx-archive" 2>"$T/wine.err"; then
    [[ -n $(ls "$T/ofx-linux") ]] && diff -r "$T/ofx-linux" "$T/ofx-archive" >/dev/null ||
      fail "the archive's OpenFX bundle rendered other frames than the Linux bundle"
  else
    cat "$T/wine.err"
    fail "the archive's OpenFX bundle did not render under Wine"
  fi
fi

if ((failures)); then
  echo "$failures failures"
  exit 1
fi
echo "unpacked and ran: $name.zip"
