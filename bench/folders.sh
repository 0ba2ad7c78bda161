#!/usr/bin/env bash
# Builds, and times the folder search against the file search (bench/folders_bench.py;
# arguments go to it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" python3 time findutils coreutils
bash "$top/scripts/build.sh"
exec /usr/bin/python3 "$top/bench/folders_bench.py" "$@"
