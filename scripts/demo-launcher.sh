#!/usr/bin/env bash
# Builds everything and starts the launcher quorvane beside a sample INI file that lists the
# flash loader, a small script, a text file and a tool that is missing on purpose.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build"

demo=$root/demo-run/launcher
mkdir -p "$demo/tools"
# The launcher finds its INI file beside its own executable, so it runs from a copy.
cp "$root/$build/launcher/quorvane" "$demo/quorvane"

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
Pelmora 烧写器=$root/$build/flash_loader/Pelmora

[示例]
hello.sh=tools/hello.sh
说明文件=tools/readme.txt
缺少的工具=tools/missing.sh
INI

echo "quorvane runs in $demo; hello.sh writes to $demo/tools/started.log"
cd "$demo"
exec ./quorvane
