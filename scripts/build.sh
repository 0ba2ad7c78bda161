#!/usr/bin/env bash
# Configures and builds a release build in build/ (incremental on later runs): everything, or
# only the targets named as arguments (the start script builds the program and twinsift-search).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
# On CI (CI set) a compiler warning fails the build.
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=Release -DTWINSIFT_WERROR=$werror >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$top/build" -j "$(nproc)" "${targets[@]}"
