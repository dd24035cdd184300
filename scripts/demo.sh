#!/usr/bin/env bash
# Builds, starts the simulated target device and runs the console link driver against it on COM1:
# connect, then erase, program and read back a small region.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target pelmora-sim pelmora-link-demo

run=demo-run
mkdir -p "$run"
"$build/flash_loader/simulator/pelmora-sim" --link "$run/COM1" --flash "$run/flash.bin" \
    >"$run/sim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "$run/COM1" ] && break
    sleep 0.1
done

PELMORA_COM1="$run/COM1" "$build/flash_loader/simulator/pelmora-link-demo"
