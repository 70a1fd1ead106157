#!/usr/bin/env bash
# Every row of the speed goals' table in one run, printed as a Markdown table (figure, goal, met,
# command) on standard output; progress goes to standard error. A tool for people, not a test:
# its figures depend on the machine and its load, so CI never runs it.
#
#   bash bench/table.sh [--build DIR] [--core N] [--reps N] [--peer DIR | --peer-ns NS] [--no-obs]
#
#   --build DIR   the built tree (default build/linux)
#   --core N      the core the one-core rows are pinned to with taskset (default: the last one)
#   --reps N      repetitions of every row, medians reported (default 5)
#   --peer DIR    the source of the per-pixel peer (lens-anchors: its lens map, the map's
#                 conversion and OpenCV's cv::remap of a 1080p frame), copied and built in a
#                 scratch folder with its own Makefile (needs OpenCV's core and imgproc headers)
#                 and run on the same core between the rounds of spumora_bench
#   --peer-ns NS  instead, a per-pixel figure of the peer recorded elsewhere (said so in the table)
#   --no-obs      leave out the OBS filter's rows (each renders 600 frames under xvfb-run)
#
# The one-core rows (the front ends, metal, float, dense, the peer) are Google Benchmark's
# real-time medians over --reps rounds, each round one spumora_bench process with every row in it
# and then the peer, so the rows alternate side by side. The renderer's rows and OBS's run on the
# whole machine (the 1-minute load average before and after each is printed). Needs python3 and
# taskset; strace for the start row, ffmpeg for the PNG row, xvfb-run for OBS's.
set -euo pipefail

build=build/linux
core=$(($(nproc) - 1))
reps=5
peer_dir=
peer_ns=
obs=1
while (($#)); do
  case $1 in
    --build) build=$2; shift 2 ;;
    --core) core=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --peer) peer_dir=$2; shift 2 ;;
    --peer-ns) peer_ns=$2; shift 2 ;;
    --no-obs) obs=0; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) echo "table.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
  esac
done
[[ $reps =~ ^[1-9][0-9]*$ ]] || { echo "table.sh: --reps '$reps' is not a count of 1 or more" >&2; exit 2; }
[[ -x $build/spumora_bench && -x $build/spumora-render ]] ||
  { echo "table.sh: no spumora_bench and spumora-render in '$build' (build the linux preset)" >&2; exit 2; }
shown=$build   # the tree as the commands in the table name it
build=$(cd "$build" && pwd)
render=$build/spumora-render

work=$(mktemp -d /tmp/spumora-table.XXXXXX)
trap 'rm -rf "$work"' EXIT
samples=$work/samples     # "key value" lines, one a repetition
commands=$work/commands   # "key<TAB>command" lines
note() { echo "== $*" >&2; }
load() { echo "load $1 $(cut -d' ' -f1 /proc/loadavg)" >>"$samples"; }
command_of() { printf '%s\t%s\n' "$1" "$2" >>"$commands"; }
# Wall time of a command in milliseconds, recorded under a key.
timed() {
  local key=$1 start end
  shift
  start=${EPOCHREALTIME/./}
  "$@" >/dev/null 2>>"$work/log"
  end=${EPOCHREALTIME/./}
  echo "$key $(((end - start) / 1000)).$(((end - start) % 1000 / 100))" >>"$samples"
}
: >"$samples"
: >"$commands"
started=$(date -u '+%Y-%m-%d %H:%M UTC')
load start

# --- one core: spumora_bench's rows and the peer, alternated round by round
filter='^BM_(Sequence/50/8|Ofx/liquid/8|Frei0r/liquid/8|Frame/(liquid|metal|metalfresh|dense|densemetal)/8|Frame/(liquid|metal)/(16|32))$'
bench=(taskset -c "$core" "$build/spumora_bench" "--benchmark_filter=$filter" --benchmark_format=json)
command_of bench "${bench[*]/#$build/$shown}"
peer=()
if [[ -n $peer_dir ]]; then
  note "building the peer from $peer_dir"
  cp -r "$peer_dir" "$work/peer" && chmod -R u+w "$work/peer"
  cv_flags=$(pkg-config --cflags opencv4 2>/dev/null || echo -I/usr/include/opencv4)
  if make -s -C "$work/peer" build/bench_remap CV_CFLAGS="$cv_flags" >>"$work/log" 2>&1; then
    peer=(taskset -c "$core" "$work/peer/build/bench_remap"
          --benchmark_filter=BM_mapgen_convert_remap_fixedmap --benchmark_min_time=0.2
          --benchmark_format=json)
    command_of peer "make build/bench_remap; ${peer[*]/#$work\/peer\//}"
  else
    note "the peer did not build (see below); its row is left out"
    tail -5 "$work/log" >&2
  fi
fi
for ((round = 1; round <= reps; round++)); do
  note "one core: round $round of $reps"
  "${bench[@]}" >"$work/bench.$round.json" 2>>"$work/log"
  ((${#peer[@]} == 0)) || "${peer[@]}" >"$work/peer.$round.json" 2>>"$work/log"
done
load "after the one-core rows"

# --- whole machine: the renderer
frames48=(-f 0-47 -q)
for look in liquid metal; do
  note "spumora-render, 48 frames, $look, 1 and 14 threads"
  for ((i = 0; i < reps; i++)); do
    rm -rf "$work/e"
    timed "t1_$look" taskset -c "$core" "$render" -o "$work/e/f_####.png" "${frames48[@]}" \
      --reflection-type "$look" --threads 1
    rm -rf "$work/e"
    timed "t14_$look" "$render" -o "$work/e/f_####.png" "${frames48[@]}" --reflection-type "$look" \
      --threads 14
  done
  command_of "t1_$look" "taskset -c $core $shown/spumora-render -o e/f_####.png -f 0-47 -q --reflection-type $look --threads 1"
  command_of "t14_$look" "$shown/spumora-render -o e/f_####.png -f 0-47 -q --reflection-type $look --threads 14"
done
load "after the 48-frame renders"

# The start: from the renderer's exec to its first frame rendered, read from strace's timestamps
# of the exec and of the first write, which is the frame's raw output world going to its file
# (no encoder, and before the file is synced and renamed; only the two calls are traced).
if command -v strace >/dev/null; then
  note "spumora-render's start"
  start_run=(taskset -c "$core" "$render" --raw-output "$work/s/f_####.raw" -f 0 -q)
  for ((i = 0; i <= reps; i++)); do   # the first, with cold caches, is not counted
    rm -rf "$work/s"
    strace -f --seccomp-bpf -ttt -e trace=execve,write -o "$work/trace" "${start_run[@]}" 2>>"$work/log"
    ((i == 0)) || awk '/ execve\("[^"]*spumora-render", / && !e { e = $2 } /write\(/ && !w { w = $2 }
                       END { printf "start %.1f\n", (w - e) * 1000 }' "$work/trace" >>"$samples"
  done
  command_of start "strace -f --seccomp-bpf -ttt -e trace=execve,write taskset -c $core $shown/spumora-render --raw-output s/f_####.raw -f 0 -q"
fi

# PNG against ffmpeg's encoder alone: the same 16 frames, decoded once to raw RGBA, encoded by
# ffmpeg's png encoder at zlib level 6 with the Paeth filter (ours: level 6, Up or Paeth by row).
if command -v ffmpeg >/dev/null; then
  note "16 frames of PNG: spumora-render and ffmpeg's encoder"
  encode=(ffmpeg -v error -y -f rawvideo -pix_fmt rgba -s 1920x1080 -i "$work/frames16.raw"
          -c:v png -pred paeth -compression_level 6 "$work/g/g_%04d.png")
  for ((i = 0; i < reps; i++)); do
    rm -rf "$work/p"
    timed png_ours "$render" -o "$work/p/f_####.png" -f 0-15 -q
    if ((i == 0)); then
      ffmpeg -v error -i "$work/p/f_%04d.png" -f rawvideo -pix_fmt rgba "$work/frames16.raw"
      echo "png_ours_bytes $(cat "$work"/p/f_*.png | wc -c)" >>"$samples"
    fi
    rm -rf "$work/g" && mkdir "$work/g"
    timed png_ffmpeg "${encode[@]}"
  done
  echo "png_ffmpeg_bytes $(cat "$work"/g/g_*.png | wc -c)" >>"$samples"
  command_of png_ours "$shown/spumora-render -o p/f_####.png -f 0-15 -q"
  command_of png_ffmpeg "ffmpeg -i p/f_%04d.png -f rawvideo -pix_fmt rgba frames16.raw (once, untimed); ffmpeg -f rawvideo -pix_fmt rgba -s 1920x1080 -i frames16.raw -c:v png -pred paeth -compression_level 6 g/g_%04d.png"
fi
load "after the renderer's rows"

# --- whole machine: the OBS filter under software OpenGL
obs_bench=$build/spumora_obs_bench
if ((obs)) && [[ -x $obs_bench ]] && command -v xvfb-run >/dev/null; then
  module=$build/obs-plugins/spumora/bin/64bit/spumora.so
  data=$build/obs-plugins/spumora/data
  mkdir -p "$work/obs"
  for look in liquid metal; do
    note "spumora_obs_bench $look (600 frames)"
    LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a "$obs_bench" "$look" "$module" "$data" "$work/obs" \
      >"$work/obs_$look.txt" 2>>"$work/log" || note "spumora_obs_bench $look failed"
  done
  "$obs_bench" cpu >"$work/obs_cpu.txt" 2>>"$work/log" || note "spumora_obs_bench cpu failed"
  command_of obs_liquid "LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a $shown/spumora_obs_bench liquid $shown/obs-plugins/spumora/bin/64bit/spumora.so $shown/obs-plugins/spumora/data WORK"
  command_of obs_metal "LIBGL_ALWAYS_SOFTWARE=1 xvfb-run -a $shown/spumora_obs_bench metal (the same)"
  command_of obs_cpu "$shown/spumora_obs_bench cpu"
  load "after the OBS rows"
fi

commit=$(git -C "$(dirname "$0")" rev-parse --short HEAD 2>/dev/null || echo unknown)
cpu=$(lscpu | sed -n 's/^Model name: *//p')
cpu="$cpu, family $(lscpu | sed -n 's/^CPU family: *//p') model $(lscpu | sed -n 's/^Model: *//p')"
grep -q -m1 avx512f /proc/cpuinfo && cpu="$cpu, AVX-512"
python3 - "$work" "$commit" "$(nproc)" "$cpu" "$core" "$reps" "$peer_ns" "$started" <<'EOF'
import glob, json, re, statistics, sys
from collections import defaultdict

work, commit, nproc, cpu, core, reps, peer_ns, date = sys.argv[1:]
samples, loads = defaultdict(list), []
for line in open(f"{work}/samples"):
    key, value = line.split(" ", 1)
    if key == "load":
        loads.append(value.strip())
    else:
        samples[key].append(float(value))
commands = dict(line.rstrip("\n").split("\t", 1) for line in open(f"{work}/commands"))
median = {key: statistics.median(values) for key, values in samples.items()}

to_ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
bench, per_pixel = defaultdict(list), defaultdict(list)
for path in glob.glob(f"{work}/bench.*.json"):
    for row in json.load(open(path))["benchmarks"]:
        if row.get("run_type") != "iteration":
            continue
        bench[row["name"]].append(row["real_time"] * to_ms[row["time_unit"]])
        if "ns_per_covered_pixel" in row:
            per_pixel[row["name"]].append(row["ns_per_covered_pixel"])
ms = {name: statistics.median(times) for name, times in bench.items()}
covered_ns = per_pixel.get("BM_Frame/dense/8")
peer = []
for path in glob.glob(f"{work}/peer.*.json"):
    for row in json.load(open(path))["benchmarks"]:
        if row.get("run_type") == "iteration":
            peer.append(row["real_time"] * to_ms[row["time_unit"]] * 1e6 / row["px"])

rows = []
def row(what, figure, goal, met, command):
    rows.append((what, figure, goal, "yes" if met else "no" if met is not None else "?", command))
def code(text):
    return "`" + text.replace("|", "\\|") + "`"

def times(r, goal):  # a third digit where two would hide which side of the goal r lies
    return f"{r:.3f}" if round(r, 2) == goal and r != goal else f"{r:.2f}"

bench_cmd = "spumora_bench (A)"
def ratio_row(what, top, bottom, goal):
    if top in ms and bottom in ms:
        r = ms[top] / ms[bottom]
        row(what, f"{times(r, goal)} × ({ms[top]:.2f} / {ms[bottom]:.2f} ms)", f"≤ {goal} ×", r <= goal, bench_cmd)
    else:
        row(what, "not run", f"≤ {goal} ×", None, bench_cmd)

ratio_row("`BM_Ofx/liquid/8` / `BM_Sequence/50/8`", "BM_Ofx/liquid/8", "BM_Sequence/50/8", 1.15)
ratio_row("`BM_Frei0r/liquid/8` / `BM_Sequence/50/8`", "BM_Frei0r/liquid/8", "BM_Sequence/50/8", 1.15)
for look in ("liquid", "metal"):
    t1, t14 = median.get(f"t1_{look}"), median.get(f"t14_{look}")
    if t1 and t14:
        e = t1 / (14 * t14)
        row(f"`spumora-render` 48 frames 1080p PNG, {look}: parallel efficiency T1 / (14 × T14)",
            f"{times(e, 0.85)} ({t1 / 1000:.2f} s / 14 × {t14 / 1000:.3f} s)", "≥ 0.85", e >= 0.85,
            code(commands[f"t1_{look}"]) + "; " + code(commands[f"t14_{look}"]))
if "start" in median:
    s = median["start"]
    row("`spumora-render` start: exec to the first frame rendered (its raw output's first write)",
        f"{s:.1f} ms", "≤ 10 ms", s <= 10, code(commands["start"]))
if "png_ours" in median and "png_ffmpeg" in median:
    r = median["png_ours"] / median["png_ffmpeg"]
    sizes = f"{median['png_ours_bytes'] / 1e6:.2f} MB / {median['png_ffmpeg_bytes'] / 1e6:.2f} MB"
    row("16 frames 1080p PNG, whole machine (default threads in both) / ffmpeg's PNG encoder alone",
        f"{times(r, 0.5)} × ({median['png_ours'] / 1000:.2f} / {median['png_ffmpeg'] / 1000:.2f} s; files {sizes})",
        "≤ 0.5 ×", r <= 0.5, code(commands["png_ours"]) + "; " + code(commands["png_ffmpeg"]))
ratio_row("`metal/8` / `liquid/8`", "BM_Frame/metal/8", "BM_Frame/liquid/8", 1.5)
ratio_row("`metalfresh/8` / `liquid/8`", "BM_Frame/metalfresh/8", "BM_Frame/liquid/8", 2.0)
ratio_row("`densemetal/8` / `dense/8`", "BM_Frame/densemetal/8", "BM_Frame/dense/8", 2.0)
ratio_row("`liquid/32` / `liquid/8`", "BM_Frame/liquid/32", "BM_Frame/liquid/8", 1.3)
if covered_ns and (peer or peer_ns):
    ours = statistics.median(covered_ns)
    theirs = statistics.median(peer) if peer else float(peer_ns)
    r = ours / theirs
    where = "(B)" if peer else f"recorded figure {peer_ns} ns (not run here)"
    row("`dense/8` per covered pixel / the peer per pixel",
        f"{times(r, 1.2)} × ({ours:.2f} / {theirs:.2f} ns)", "≤ 1.2 ×", r <= 1.2, f"{bench_cmd}; peer {where}")

def obs_figure(name, pattern):
    try:
        found = re.search(pattern, open(f"{work}/{name}.txt").read())
    except OSError:
        return None
    return found.groups() if found else None
copies = obs_figure("obs_liquid", r"two copies of a 1080p frame:\s+([\d.]+) ms")
own = ms.get("BM_Frame/liquid/8")
for name, what, pattern in (
        ("obs_liquid", "OBS: the filter's whole path (graphics thread and the filter's thread)",
         r"the whole path:\s+([\d.]+) ms"),
        ("obs_cpu", "OBS: the filter's CPU part", r"the filter's CPU part at \S+: ([\d.]+) ms")):
    got = obs_figure(name, pattern)
    if got and copies and own:
        limit = 1.5 * (own + float(copies[0]))
        row(what, f"{float(got[0]):.2f} ms ({float(got[0]) / (own + float(copies[0])):.2f} × "
            f"({own:.2f} + {float(copies[0]):.2f} ms))", "≤ 1.5 × (`BM_Frame/liquid/8` + two copies)",
            float(got[0]) <= limit, code(commands[name]))
for name, what in (("obs_liquid", "OBS: 1080p60, default controls"),
                   ("obs_metal", "OBS: 1080p30, metal, 180° shutter")):
    got = obs_figure(name, r"OBS's loop with the filter: +(\d+) frames rendered, (\d+) missed of (\d+)")
    alone = obs_figure(name, r"OBS's loop without the filter: (\d+) frames rendered, (\d+) missed of (\d+)")
    if got:
        without = f" (without the filter {alone[1]} of {alone[2]})" if alone else ""
        row(what, f"{got[1]} of {got[2]} frames missed{without}", "0 missed", int(got[1]) == 0,
            code(commands[name]))

print("| what | figure | goal | met | command |")
print("| --- | --- | --- | --- | --- |")
for r in rows:
    print("| " + " | ".join(r) + " |")
print()
print("Every benchmark of (A), medians:")
print()
print("| benchmark | time per frame | ns per covered pixel |")
print("| --- | --- | --- |")
for name in sorted(ms):
    pixel = f"{statistics.median(per_pixel[name]):.1f}" if name in per_pixel else ""
    print(f"| `{name}` | {ms[name]:.2f} ms | {pixel} |")
print()
print(f"Run {date}, commit `{commit}`; `nproc` {nproc}, {cpu}; medians of {reps} repetitions; one-core rows "
      f"pinned to core {core}; the 1-minute load average: " + ", ".join(loads) + ".")
print(f"(A) {code(commands['bench'].replace(work, '.'))}, {reps} rounds of one repetition each"
      + (", each round followed by (B)." if peer else "."))
if peer:
    print(f"(B) the peer, `lens-anchors`' BM_mapgen_convert_remap_fixedmap (lens map, conversion to "
          f"fixed point, `cv::remap` of a 1920 × 1080 frame), per output pixel: "
          f"{code(commands['peer'])}")
EOF
