#!/usr/bin/env bash
# Submits a spumora-render job to Slurm as one job array, one task per chunk of frames; every
# task runs spumora-render on its chunk with the same options.
#
#   farm/slurm/submit.sh -f 1001-1240 --chunk 40 [OPTIONS] [SBATCH-OPTIONS] -- SPUMORA-RENDER-OPTIONS
#
# Options:
#   -f, --frames FIRST-LAST  the frames of the shot, a plain range (a single frame too)
#   --chunk N                frames per task (default 10); the last task takes what is left
#   --render PATH            the spumora-render every node runs (default: the one on PATH, else
#                            build/linux/spumora-render of this checkout); it must be reachable at
#                            that path on the nodes, as must the input and output folders
#   --retries N              how often a failed task is run again (default 2)
# Every other option before `--` goes to sbatch as it is (--partition=..., --time=...,
# --cpus-per-task=N, which also becomes the renderer's --threads, --wait, ...). The output
# pattern (-o) and the rest of the renderer's options follow `--`; --frames is set per task.
# Prints the job id. Exit status: sbatch's, or 2 for a bad command line.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
usage() {
  sed -n '2,/^set -euo/p' "${BASH_SOURCE[0]}" | sed '$d; s/^# \{0,1\}//'
}
fail() {
  echo "submit.sh: $*" >&2
  echo "(see farm/slurm/submit.sh --help)" >&2
  exit 2
}
is_int() { [[ $1 =~ ^-?[0-9]{1,9}$ ]]; }

frames="" chunk=10 render="" retries=2
sbatch_options=()
while (($#)); do
  case $1 in
    -h | --help) usage; exit 0 ;;
    -f | --frames | --chunk | --render | --retries)
      (($# >= 2)) || fail "$1 needs a value"
      case $1 in
        -f | --frames) frames=$2 ;;
        --chunk) chunk=$2 ;;
        --render) render=$2 ;;
        --retries) retries=$2 ;;
      esac
      shift 2 ;;
    --frames=* | --chunk=* | --render=* | --retries=*)
      value=${1#*=}
      case $1 in
        --frames=*) frames=$value ;;
        --chunk=*) chunk=$value ;;
        --render=*) render=$value ;;
        --retries=*) retries=$value ;;
      esac
      shift ;;
    --) shift; break ;;
    --array | --array=* | -a)
      fail "'$1': the array is made from --frames and --chunk" ;;
    *) sbatch_options+=("$1"); shift ;;
  esac
done
render_options=("$@")

[[ -n $frames ]] || fail "give the shot's frames: -f FIRST-LAST"
if [[ $frames =~ ^(-?[0-9]+)-(-?[0-9]+)$ ]]; then
  first=${BASH_REMATCH[1]} last=${BASH_REMATCH[2]}
elif [[ $frames =~ ^-?[0-9]+$ ]]; then
  first=$frames last=$frames
else
  fail "-f '$frames' is not a range FIRST-LAST of whole frames (e.g. 1001-1240)"
fi
is_int "$first" && is_int "$last" || fail "-f '$frames': frame numbers have at most 9 digits"
((first <= last)) || fail "-f '$frames' is reversed; the first frame comes first"
[[ $chunk =~ ^[0-9]{1,9}$ ]] && ((chunk >= 1)) || fail "--chunk '$chunk' is not a whole number of frames from 1"
[[ $retries =~ ^[0-9]{1,3}$ ]] || fail "--retries '$retries' is not a whole number from 0"
for option in "${render_options[@]}"; do
  case $option in
    -f | --frames | --frames=* | -f?*) fail "'$option' after --: each task renders its own chunk of -f $frames" ;;
  esac
done
((${#render_options[@]})) || fail "nothing to render: give spumora-render's options after -- (at least -o PATTERN)"

if [[ -z $render ]]; then
  render=$(command -v spumora-render || true)
  [[ -n $render ]] || render=$here/../../build/linux/spumora-render
fi
[[ -x $render ]] || fail "--render '$render' is not an executable program"
render=$(cd "$(dirname "$render")" && pwd)/$(basename "$render")

tasks=$(((last - first) / chunk + 1))
job=$(sbatch --parsable --array="0-$((tasks - 1))" "${sbatch_options[@]}" \
  "$here/render-chunk.sbatch" "$first" "$last" "$chunk" "$render" "$retries" -- "${render_options[@]}")
echo "${job%%;*}"
