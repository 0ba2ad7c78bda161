#!/usr/bin/env bash
# Installs the peers and tools the benchmark needs, builds, and runs it; arguments go to run_bench.py.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" python3 time findutils coreutils fdupes jdupes rdfind duff rmlint
bash "$top/scripts/build.sh"
exec /usr/bin/python3 "$top/bench/run_bench.py" "$@"
