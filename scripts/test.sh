#!/usr/bin/env bash
# scripts/test.sh [plain|asan|tsan]: builds and runs every test (tsan: the threaded ones).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-plain}
bash scripts/build.sh "$kind" >/dev/null
dir=build; [ "$kind" = asan ] && dir=build-asan; [ "$kind" = tsan ] && dir=build-tsan
args=(--output-on-failure -j "$(nproc)")
[ "$kind" = tsan ] && args+=(-L threads)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
ctest --test-dir "$dir" "${args[@]}"
