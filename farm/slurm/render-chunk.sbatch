#!/usr/bin/env bash
#SBATCH --job-name=spumora-render
#SBATCH --requeue
#SBATCH --open-mode=append
# One task of a spumora-render job array, as farm/slurm/submit.sh submits it: renders the frames
# of chunk $SLURM_ARRAY_TASK_ID with the renderer's options. A failed render is handed back to
# Slurm to run again, up to RETRIES times; the renderer writes each frame under a temporary name
# and renames it, and a frame comes out the same however often and wherever it is rendered, so a
# re-run replaces nothing with different bytes.
#
# Arguments: FIRST LAST CHUNK RENDER RETRIES -- SPUMORA-RENDER-OPTIONS...
set -uo pipefail

if (($# < 6)) || [[ $6 != -- ]]; then
  echo "render-chunk.sbatch: expected FIRST LAST CHUNK RENDER RETRIES -- OPTIONS...; submit with farm/slurm/submit.sh" >&2
  exit 2
fi
first=$1 last=$2 chunk=$3 render=$4 retries=$5
shift 6
task=${SLURM_ARRAY_TASK_ID:?render-chunk.sbatch runs as a task of a Slurm job array}
attempt=$((${SLURM_RESTART_COUNT:-0} + 1))

from=$((first + task * chunk))
to=$((from + chunk - 1))
((to > last)) && to=$last
if ((from > last)); then
  echo "render-chunk.sbatch: task $task starts at frame $from, after the last frame $last" >&2
  exit 2
fi

# The renderer takes one thread per core of the machine by default; a task gets only its share.
threads=()
if [[ -n ${SLURM_CPUS_PER_TASK:-} ]]; then
  threads=(--threads "$SLURM_CPUS_PER_TASK")
  for option in "$@"; do
    [[ $option == --threads || $option == --threads=* ]] && threads=()
  done
fi

echo "task $task of job ${SLURM_ARRAY_JOB_ID:-?} on $(hostname): frames $from-$to, attempt $attempt" >&2
"$render" --frames "$from-$to" "${threads[@]}" "$@"
status=$?

# A bad command line (status 2) fails the same way every time; anything else may be the machine.
if ((status != 0 && status != 2 && attempt <= retries)); then
  echo "task $task: spumora-render ended with status $status; asking Slurm to run it again" >&2
  if scontrol requeue "${SLURM_ARRAY_JOB_ID}_${task}"; then exit 0; fi
fi
exit "$status"
