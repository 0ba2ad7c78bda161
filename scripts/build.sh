#!/usr/bin/env bash
# Configures and builds a release build in build/ (incremental on later runs).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# On CI (CI set) a compiler warning fails the build.
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DTWINSIFT_WERROR=$werror >/dev/null
cmake --build "$top/build" -j "$(nproc)"
