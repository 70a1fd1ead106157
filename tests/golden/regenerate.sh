#!/usr/bin/env bash
# Rewrites the reference frames in tests/golden (PNG for 8 and 16 bits, EXR for float) from the
# current build, for a change of output that is intended (say so in the commit). Each frame is
# written through the renderer's image I/O and kept only if it reads back to the bit.
# Usage: tests/golden/regenerate.sh [build-dir]
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/../.." && pwd)"
build_dir="${1:-$source_dir/build/golden}"
cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build_dir" --target spumora_host_tests
SPUMORA_REGENERATE_GOLDENS=1 "$build_dir/spumora_host_tests" --gtest_filter='RenderGolden.*'
git -C "$source_dir" status --short -- tests/golden
