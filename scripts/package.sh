#!/usr/bin/env bash
# Installs what is missing, builds, and makes the Debian package build/twinsift_<version>_<arch>.deb.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/deps.sh" dpkg-dev file
bash "$top/scripts/build.sh"
cd "$top/build"
cpack -G DEB
ls "$top"/build/twinsift_*.deb
