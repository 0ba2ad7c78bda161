#!/usr/bin/env bash
# Builds, and times twinsift-search and jdupes on ten million tiny files in a loop-mounted ext4
# image (bench/many_bench.py; arguments go to it). Root only: it mounts the image.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" python3 time e2fsprogs jdupes
bash "$top/scripts/build.sh"
exec /usr/bin/python3 "$top/bench/many_bench.py" "$@"
