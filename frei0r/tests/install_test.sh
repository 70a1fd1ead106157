#!/usr/bin/env bash
# cmake --install puts the filter flat into <prefix>/lib/frei0r-1/ and the Kdenlive description
# into <prefix>/share/kdenlive/effects/, and ffmpeg finds the installed filter by its name.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(readlink -f "$1")
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT

cmake --install "$build" --prefix "$T/prefix" >/dev/null
filter=$T/prefix/lib/frei0r-1/spumora.so
description=$T/prefix/share/kdenlive/effects/frei0r_spumora.xml
for file in "$filter" "$description"; do
  [[ -f $file ]] || { echo "FAIL: cmake --install did not write $file"; exit 1; }
done
exported=$(nm -D --defined-only "$filter" | awk '{print $3}' | sort | tr '\n' ' ')
expected="f0r_construct f0r_deinit f0r_destruct f0r_get_param_info f0r_get_param_value f0r_get_plugin_info f0r_init f0r_set_param_value f0r_update f0r_update2 "
[[ $exported == "$expected" ]] || { echo "FAIL: the filter exports: $exported"; exit 1; }
if command -v xmllint >/dev/null; then xmllint --noout "$description"; fi

if command -v ffmpeg >/dev/null; then
  FREI0R_PATH=$T/prefix/lib/frei0r-1 ffmpeg -nostdin -hide_banner -loglevel error \
    -f lavfi -i testsrc2=size=64x48 -frames:v 1 -vf frei0r=spumora -f null - ||
    { echo "FAIL: ffmpeg did not load the installed filter"; exit 1; }
fi
echo "installed: $filter, $description"
