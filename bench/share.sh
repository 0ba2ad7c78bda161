#!/usr/bin/env bash
# Installs sshfs, the SSH server and jdupes, builds, and times a search over an sshfs share of
# the benchmark's small tree (bench/share_bench.py; arguments go to it).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" python3 time sshfs openssh-server jdupes
bash "$top/scripts/build.sh"
exec /usr/bin/python3 "$top/bench/share_bench.py" "$@"
