#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs the whole test suite: the plain build
# (with the Wine comparison against the Windows build), then the unit and host tests under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, the browser build under
# Node and headless Chromium, then each fuzz target for a minute from its seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
echo "== formatting (.clang-format)"
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run -Werror
bash scripts/build.sh linux windows asan tsan fuzz web
echo "== packages (the Debian package and the Windows archive)"
cmake --build --preset linux --target package
cmake --build --preset windows --target package

jobs=$(nproc)
echo "== tests (linux, with the Windows build under Wine)"
ctest --preset linux -j "$jobs"
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j "$jobs" -LE "wine|slow"
echo "== tests under ThreadSanitizer"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ctest --preset tsan -j "$jobs" -LE "wine|slow"
# The browser build is compared with the linux build's renderer, so it runs after that build.
echo "== tests of the browser build (Node, and the page in headless Chromium)"
ctest --preset web -j "$jobs"
# A fixed seed makes the minute's inputs the same from run to run, so a finding is reproducible and
# the step does not pass or fail by chance. The timeout is there to catch a hang: a large float frame
# under the sanitizers legitimately takes about 35 s on one slow core, so it is set well above that.
echo "== fuzzing: each target for 60 s from its seed corpus"
for target in render_fuzz image_fuzz; do
  work=$(mktemp -d)
  mkdir "$work/corpus"
  if ! "build/fuzz/$target" -seed=1 -max_total_time=60 -timeout=120 -print_final_stats=1 -artifact_prefix="$work/" \
      "$work/corpus" "fuzz/corpus/${target%_fuzz}" >"$work/log" 2>&1; then
    tail -n 80 "$work/log"
    echo "$target found a failing input; it is kept in $work" >&2
    exit 1
  fi
  echo "$target: $(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}') inputs, no failure"
  rm -rf "$work"
done
