#!/usr/bin/env bash
# Builds the suite with a sanitizer in a build folder of its own and runs it; any report fails.
#   bash scripts/sanitize.sh address [ctest args]   AddressSanitizer, LeakSanitizer and UBSan
#   bash scripts/sanitize.sh thread [ctest args]    ThreadSanitizer
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-}
case "$mode" in
address)
    flags="-fsanitize=address,undefined -fno-sanitize-recover=all"
    build=build-asan
    ;;
thread)
    flags="-fsanitize=thread"
    build=build-tsan
    ;;
*)
    echo "usage: $0 address|thread [ctest args]" >&2
    exit 2
    ;;
esac
shift

bash scripts/install_packages.sh

export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1
export UBSAN_OPTIONS=print_stacktrace=1
# Qt's libraries are not instrumented, so the runtime cannot see the locks Qt takes inside them,
# and what Qt copies and frees through the C library would show as races of Qt with itself: the
# runtime leaves out the memory accesses of calls made from uninstrumented libraries (it still
# follows their locks and threads). The hand-over to the dialog's thread is marked in the code.
export TSAN_OPTIONS=ignore_noninstrumented_modules=1:second_deadlock_stack=1
run=()
# Where the kernel places mappings at random over more bits than the runtime's layout allows, it
# stops with "unexpected memory mapping"; without address randomisation it runs. A container may
# forbid turning randomisation off, and then the run goes ahead as it is.
if [ "$mode" = thread ] && setarch "$(uname -m)" -R true 2>/dev/null; then
    run=(setarch "$(uname -m)" -R)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "-DCMAKE_CXX_FLAGS=$flags -fno-omit-frame-pointer" \
    "-DCMAKE_EXE_LINKER_FLAGS=$flags"
# The build runs the test programs to list their tests, so it runs under the sanitizer too.
"${run[@]}" cmake --build "$build"
"${run[@]}" env QT_QPA_PLATFORM=offscreen \
    ctest --test-dir "$build" --output-on-failure -j "$(nproc)" "$@"
