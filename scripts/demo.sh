#!/usr/bin/env bash
# Builds the flash loader and starts it in a demo folder of its own, with the simulated target
# device on COM1: a sample model with its files, a sample image and a bin folder for read-back.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target Pelmora pelmora-sim

run=$root/demo-run/loader
mkdir -p "$run/cmd/demo" "$run/bin"
# The loader's files: the first model on COM1, its two regions, and a stand-in second-stage
# loader (the simulated device runs whatever it is sent).
printf '\000\000' >"$run/cmd/root.bin"
printf 'Pelmora 演示\r\n1\r\ndemo\r\n' >"$run/cmd/item.ini"
printf '2\r\nboot, 0x0, 0x1000\r\napp, 0x10000, 0x8000\r\n' >"$run/cmd/demo/config.ini"
head -c 1000 /dev/zero | tr '\0' '\125' >"$run/cmd/demo/boot2.bin"
# An image that covers both regions: text lines, so that bin/flash.bin is easy to look at.
seq -f 'Pelmora demo image, line %06g' 1 4000 >"$run/image.bin"
truncate -s $((0x18000)) "$run/image.bin"

# The device keeps its flash in sim-flash.bin from one run to the next.
"$root/$build/flash_loader/simulator/pelmora-sim" --link "$run/COM1" --flash "$run/sim-flash.bin" \
    >"$run/sim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "$run/COM1" ] && break
    sleep 0.1
done

echo "Pelmora runs in $run with the simulated device on COM1."
echo "Choose $run/image.bin with 打 开, press 烧 写, then 读 取 to get bin/flash.bin."
cd "$run"
PELMORA_COM1="$run/COM1" "$root/$build/flash_loader/Pelmora"
