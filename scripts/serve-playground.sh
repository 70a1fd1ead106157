#!/usr/bin/env bash
# Builds the browser playground (the web preset: the effect in WebAssembly and its page) and
# serves it on this machine alone, at http://localhost:PORT/ (default 8000), until Ctrl-C.
# Usage: bash scripts/serve-playground.sh [PORT]
set -euo pipefail
cd "$(dirname "$0")/.."
port=${1:-8000}
if ! [[ $port =~ ^[0-9]+$ ]] || ((port < 1 || port > 65535)); then
  echo "error: port '$port' is not a number from 1 to 65535" >&2
  exit 2
fi
bash scripts/install-deps.sh
bash scripts/build.sh web
echo "Spumora playground: http://localhost:$port/ (serving build/web/playground; Ctrl-C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web/playground
