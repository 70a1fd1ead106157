#!/usr/bin/env bash
# A shot rendered on a one-node Slurm cluster through farm/slurm/submit.sh, four chunks of a
# job array with every control animated, must equal the same shot rendered by one process, frame for frame and byte for byte.
# One task fails after writing its frames the first time it runs; Slurm runs it again and the
# frames stay the same. The daemons this starts are stopped again by their process ids; when
# they cannot start, the test says why and fails.
#
#   slurm_farm_test.sh SPUMORA-RENDER SOURCE-DIR WORK-DIR
set -uo pipefail

if (($# != 3)); then
  echo "usage: $0 SPUMORA-RENDER SOURCE-DIR WORK-DIR" >&2
  exit 2
fi
render=$1 source_dir=$2 work=$3

# In private process and network namespaces where the machine allows them: the cluster's ports
# cannot meet another test's, and whatever a job leaves running ends with this script.
if [[ -z ${SPUMORA_FARM_TEST_INSIDE:-} ]] &&
  unshare --pid --fork --kill-child --mount-proc --net true 2>/dev/null; then
  export SPUMORA_FARM_TEST_INSIDE=1
  exec unshare --pid --fork --kill-child --mount-proc --net bash "$0" "$@"
fi

# shellcheck source=one_node_slurm.sh
source "$source_dir/tests/farm/one_node_slurm.sh"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

port_in_use() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

if [[ -n ${SPUMORA_FARM_TEST_INSIDE:-} ]]; then
  # Slurm looks its listening address up with AI_ADDRCONFIG, which finds no IPv4 address in a
  # namespace that has only 127.0.0.1; an address of the namespace's own on the loopback device
  # satisfies it.
  ip link set lo up && ip addr add 10.254.254.1/32 dev lo ||
    fail "cannot set up the loopback device of the private network namespace (ip from iproute2)"
  port=6817
else
  slurm_log "no private network namespace here (unshare --net failed); looking for free ports"
  port=$((20000 + $$ % 20000))
  while port_in_use "$port" || port_in_use $((port + 1)); do port=$((port + 2)); done
fi

[[ -x $render ]] || fail "no renderer at $render"
render=$(cd "$(dirname "$render")" && pwd)/$(basename "$render")
work=$(mkdir -p "$work" && cd "$work" && pwd)
rm -rf "$work/one-process" "$work/farm" "$work/logs" "$work/bin"
mkdir -p "$work/one-process" "$work/farm" "$work/logs" "$work/bin"

trap 'slurm_cluster_stop' EXIT
slurm_cluster_start "$work/cluster" "$port" || fail "the one-node Slurm cluster did not start (above)"

# A small card and every control animated, so that any frame's pixels depend on every frame
# before it.
shot=(--card 160x90 --fps 24
  --bubble-amount 0:40,47:120 --bubble-speed 0:0.5,20:3,47:1.5 --wobble-amplitude 0:5,47:25
  --wobble-frequency 0:0.25,30:2.5 --bubble-size 0:2,47:4
  --reflection-type 0:liquid,30:metal --shading-type 0:none,20:darken,40:fade-outwards)
"$render" -q "${shot[@]}" -f 0-47 -o "$work/one-process/f_####.png" || fail "the one-process render failed"

# The renderer, except that the task of chunk 1 ends with an error the first time, after its
# frames are written.
cat >"$work/bin/flaky-render" <<EOF
#!/usr/bin/env bash
"$render" "\$@" || exit
if [[ \$SLURM_ARRAY_TASK_ID == 1 && \${SLURM_RESTART_COUNT:-0} == 0 ]]; then
  echo "flaky-render: failing chunk 1 on purpose" >&2
  exit 5
fi
EOF
chmod +x "$work/bin/flaky-render"

cd "$work"
started=$(date +%s.%N)
# Chunks of 13 frames: the last task takes the 9 that are left.
timeout 120 bash "$source_dir/farm/slurm/submit.sh" -f 0-47 --chunk 13 --render "$work/bin/flaky-render" \
  --wait --cpus-per-task=1 --output="$work/logs/chunk-%a.out" -- -q "${shot[@]}" -o "$work/farm/f_####.png"
status=$?
slurm_log "job array done in $(awk -v a="$started" -v b="$(date +%s.%N)" 'BEGIN {printf "%.1f", b - a}') s, status $status"
if ((status != 0)); then
  tail -n 20 "$work"/logs/*.out >&2
  fail "sbatch --wait ended with status $status"
fi

grep -q "attempt 2" "$work/logs/chunk-1.out" || fail "chunk 1 failed once but was not run again: $(cat "$work/logs/chunk-1.out")"
for chunk in 0 2 3; do
  grep -q "attempt 2" "$work/logs/chunk-$chunk.out" && fail "chunk $chunk ran twice"
done
grep -q "frames 39-47, attempt 1" "$work/logs/chunk-3.out" || fail "the last chunk was not frames 39-47: $(cat "$work/logs/chunk-3.out")"
[[ ! -e $work/logs/chunk-4.out ]] || fail "a fifth task ran"

differing=()
for ((frame = 0; frame < 48; ++frame)); do
  name=$(printf 'f_%04d.png' "$frame")
  [[ -f $work/farm/$name ]] || fail "the farm did not write $name"
  cmp -s "$work/one-process/$name" "$work/farm/$name" || differing+=("$name")
done
((${#differing[@]} == 0)) || fail "frames differ from the one-process render: ${differing[*]}"
extra=$(find "$work/farm" -type f ! -name 'f_00[0-4][0-9].png')
[[ -z $extra ]] || fail "the farm left other files: $extra"

trap - EXIT
slurm_cluster_stop || fail "the daemons did not stop cleanly"
echo "48 frames from 4 chunks equal the one-process render"
