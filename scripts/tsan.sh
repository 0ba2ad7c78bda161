#!/usr/bin/env bash
# Builds every test with ThreadSanitizer in build-tsan/ and runs them offscreen. Reports that
# come from inside Qt (not built with it) are suppressed by tests/tsan.supp, which says why.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
cmake -S "$top" -B "$top/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTWINSIFT_SANITIZE=thread >/dev/null
cmake --build "$top/build-tsan" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
# The tests start programs (QProcess) from a process that has threads.
export TSAN_OPTIONS="suppressions=$top/tests/tsan.supp:die_after_fork=0:halt_on_error=1"
cd "$top/build-tsan" && ctest --output-on-failure -j "$(nproc)"
