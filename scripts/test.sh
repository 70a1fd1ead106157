#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs the whole test suite: the plain build
# (with the Wine comparison against the Windows build), then the unit and host tests under
# AddressSanitizer + UndefinedBehaviorSanitizer and under ThreadSanitizer, the browser build under
# Node and headless Chromium, then each fuzz target on every input of its corpus.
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
# The gate runs every input of each target's corpus once, so each run does the same work on the
# same inputs and passes or fails by the code alone. (Mutating from a fixed seed is not that: the
# inputs libFuzzer derives follow the coverage each input reaches, which shifts from process to
# process: two runs from one seed parted within their first thousand inputs.) Leaks fail the run
# when it ends: libFuzzer does not run inputs again to look for them, since allocations by other
# threads landing inside an input by timing made it do so, and the number of executions varied.
# Without its leak checks libFuzzer sets no limit on an allocation, so AddressSanitizer fails one
# over 2 GB. The timeout is there to catch a hang: a large float frame under the sanitizers
# legitimately takes about 35 s on one slow core, so it is set well above that.
echo "== fuzzing: every input of each target's corpus in fuzz/corpus/, once"
for target in render_fuzz image_fuzz clip_fuzz ofx_fuzz; do
  work=$(mktemp -d)
  mkdir "$work/new"
  if ! ASAN_OPTIONS=max_allocation_size_mb=2048 "build/fuzz/$target" -runs=0 -detect_leaks=0 \
      -timeout=120 -print_final_stats=1 -artifact_prefix="$work/" "$work/new" "fuzz/corpus/${target%_fuzz}" \
      >"$work/log" 2>&1; then
    tail -n 80 "$work/log"
    echo "$target failed; its log and any failing input are kept in $work" >&2
    exit 1
  fi
  echo "$target: the $(ls "fuzz/corpus/${target%_fuzz}" | wc -l) inputs of its corpus" \
    "($(grep -E '^stat::number_of_executed_units' "$work/log" | awk '{print $2}') executions), no failure"
  rm -rf "$work"
done
