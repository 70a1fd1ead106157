#!/usr/bin/env bash
# Installs what is missing, builds the Linux and Windows presets, and runs the demo.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh linux windows
render=build/linux/spumora-render
"$render" --about
echo
"$render" --info
