#!/usr/bin/env bash
# scripts/build.sh [plain|asan|tsan]: configures and builds into build, build-asan or build-tsan.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:-plain}
case "$kind" in
  plain) dir=build; flags=() ;;
  asan) dir=build-asan; flags=(-DQV_SANITIZE=ON) ;;
  tsan) dir=build-tsan; flags=(-DQV_TSAN=ON) ;;
  *) echo "usage: $0 [plain|asan|tsan]" >&2; exit 2 ;;
esac
bash scripts/deps.sh
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${flags[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
echo "$dir"
