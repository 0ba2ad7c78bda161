#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in the current folder
# (its settings file and database are kept in the working directory).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh"
# The program and the command-line search only: tests and benchmarks are built by the test command.
bash "$top/scripts/build.sh" twinsift twinsift-search
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "twinsift: no display found (DISPLAY and WAYLAND_DISPLAY are unset); start it from a desktop session." >&2
    exit 1
fi
exec "$top/build/app/twinsift" "$@"
