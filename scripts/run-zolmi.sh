#!/usr/bin/env bash
# Builds the two programs, the receiver simulator and its remote, no tests, and starts the
# configuration utility.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh plain zolmi quenvar irsim_tool irsim_remote >/dev/null
exec build/bin/Zolmi.EXE "$@"
