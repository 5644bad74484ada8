#!/usr/bin/env bash
# Builds everything and starts the configuration utility.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh plain >/dev/null
exec build/bin/Zolmi.EXE "$@"
