#!/usr/bin/env bash
# Installs what the build needs (when run as root), builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install_packages.sh

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja
cmake --build "$build"
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
