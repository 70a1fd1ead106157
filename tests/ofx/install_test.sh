#!/usr/bin/env bash
# cmake --install puts the bundle under <prefix>/OFX/Plugins/ with its Info.plist and icon, the
# binary exporting the two OpenFX functions alone and needing glibc alone.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

cmake --install "$build" --prefix "$T/prefix" --component ofx >/dev/null
contents=$T/prefix/OFX/Plugins/Spumora.ofx.bundle/Contents
binary=$contents/Linux-x86-64/Spumora.ofx
for file in "$binary" "$contents/Info.plist" "$contents/Resources/com.quillmark.Spumora.png"; do
  [[ -f $file ]] || { echo "FAIL: cmake --install did not write $file"; exit 1; }
done
exported=$(nm -D --defined-only "$binary" | awk '{print $3}' | sort | tr '\n' ' ')
[[ $exported == "OfxGetNumberOfPlugins OfxGetPlugin " ]] ||
  { echo "FAIL: the bundle exports: $exported"; exit 1; }
needed=$(readelf -d "$binary" | awk '/NEEDED/ {print $5}' | tr -d '[]' | sort | tr '\n' ' ')
for library in $needed; do
  case $library in
    libc.so.* | libm.so.* | libpthread.so.* | libdl.so.* | ld-linux-x86-64.so.*) ;;
    *) echo "FAIL: the bundle needs $library"; exit 1 ;;
  esac
done
if command -v xmllint >/dev/null; then xmllint --noout "$contents/Info.plist"; fi
echo "installed: $contents (needs: $needed)"
