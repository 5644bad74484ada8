#!/usr/bin/env bash
# scripts/build.sh [plain|asan|tsan] [TARGET...]: configures and builds into build, build-asan or
# build-tsan, everything or the targets named, and prints the folder. The build's progress goes
# to standard error. CMAKE_BUILD_PARALLEL_LEVEL sets the number of jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-plain}
case "$kind" in
  plain) dir=build; flags=() ;;
  asan) dir=build-asan; flags=(-DQV_SANITIZE=ON) ;;
  tsan) dir=build-tsan; flags=(-DQV_TSAN=ON) ;;
  *) echo "usage: $0 [plain|asan|tsan] [TARGET...]" >&2; exit 2 ;;
esac
shift $(($# > 0 ? 1 : 0))
bash scripts/deps.sh
# Configured once; the build tool configures again by itself when a CMakeLists.txt changes.
if [ ! -f "$dir/build.ninja" ] && [ ! -f "$dir/Makefile" ]; then
  generator=()
  [ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
  cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >&2
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
echo "Building ${*:-everything} in $dir" >&2
cmake --build "$dir" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "${targets[@]}" >&2
echo "$dir"
