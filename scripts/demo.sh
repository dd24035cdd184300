#!/usr/bin/env bash
# Builds both programs and runs the flash loader against the simulated target device on COM1, in
# a demo folder of its own: a sample model with its files, a sample image and a bin folder.
#   bash scripts/demo.sh            starts Pelmora there
#   bash scripts/demo.sh launcher   starts quorvane beside a sample INI file that lists it
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath -m "${BUILD_DIR:-build}")
mode=${1:-loader}
case "$mode" in
loader | launcher) ;;
*)
    echo "usage: $0 [loader|launcher]" >&2
    exit 2
    ;;
esac
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target Pelmora pelmora-sim quorvane

run=$root/demo-run/loader
mkdir -p "$run/cmd/demo" "$run/bin"
# The loader works in the folder it is started in; the launcher starts it in its own folder.
cp "$build/flash_loader/Pelmora" "$run/Pelmora"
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
"$build/flash_loader/simulator/pelmora-sim" --link "$run/COM1" --flash "$run/sim-flash.bin" \
    >"$run/sim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
    [ -e "$run/COM1" ] && break
    sleep 0.1
done
export PELMORA_COM1=$run/COM1

if [ "$mode" = loader ]; then
    echo "Pelmora runs in $run with the simulated device on COM1."
    echo "Choose $run/image.bin with 打 开, press 烧 写, then 读 取 to get bin/flash.bin."
    cd "$run"
    "$run/Pelmora"
    exit
fi

demo=$root/demo-run/launcher
mkdir -p "$demo/tools"
# The launcher finds its INI file beside its own executable, so it runs from a copy.
cp "$build/launcher/quorvane" "$demo/quorvane"
cat >"$demo/tools/hello.sh" <<'TOOL'
#!/bin/sh
# Shows that a tool starts in its own folder.
echo "hello.sh started in $(pwd) at $(date '+%H:%M:%S')" >>started.log
TOOL
chmod +x "$demo/tools/hello.sh"
echo "A text file: the launcher opens it with the desktop's editor." >"$demo/tools/readme.txt"
cat >"$demo/quorvane.ini" <<INI
; Sections are groups, keys are the tools' captions, values the files they open.
[烧写工具]
Pelmora 烧写器=$run/Pelmora

[示例]
hello.sh=tools/hello.sh
说明文件=tools/readme.txt
缺少的工具=tools/missing.sh
INI

echo "quorvane runs in $demo; its Pelmora starts in $run with the simulated device on COM1."
echo "hello.sh writes to $demo/tools/started.log."
cd "$demo"
"$demo/quorvane"
