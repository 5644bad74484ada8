#!/usr/bin/env bash
# Builds the two programs and the receiver simulator, no tests, and starts the configuration
# utility.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh plain zolmi quenvar irsim_tool >/dev/null
exec build/bin/Zolmi.EXE "$@"
