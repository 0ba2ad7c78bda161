#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test offscreen: first as built for users,
# then the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer
# (TWINSIFT_SKIP_SANITIZE=1 leaves that second run out).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh"
export QT_QPA_PLATFORM=offscreen
(cd "$top/build" && ctest --output-on-failure -j "$(nproc)")

[ "${TWINSIFT_SKIP_SANITIZE:-0}" = 1 ] && exit 0
echo "== The same tests under AddressSanitizer and UndefinedBehaviorSanitizer"
werror=OFF
[ -n "${CI:-}" ] && werror=ON
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWINSIFT_SANITIZE=address,undefined \
    -DTWINSIFT_WERROR=$werror >/dev/null
cmake --build "$top/build-asan" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd "$top/build-asan" && ctest --output-on-failure -j "$(nproc)")
