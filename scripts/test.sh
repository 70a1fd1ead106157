#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs the whole test suite: the plain build
# (with the Wine comparison against the Windows build), then the unit and host tests under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh linux windows asan tsan

jobs=$(nproc)
echo "== tests (linux, with the Windows build under Wine)"
ctest --preset linux -j "$jobs"
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$jobs" -LE "wine|slow"
echo "== tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset tsan -j "$jobs" -LE "wine|slow"
