#!/usr/bin/env bash
# Builds and runs the benchmarks (not part of the tests).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh plain >/dev/null
for b in build/bin/bench_*; do
  echo "== $b"
  "$b" "$@"
done
