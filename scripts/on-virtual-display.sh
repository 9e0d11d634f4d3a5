#!/usr/bin/env bash
# Runs a command on a virtual X display of its own (-a: a free display number; xvfb-run
# keeps it off TCP), as the editor's tests, the Standalone and Wine's programs need one:
# one 1280 x 1024 screen at 24 bits.
# Usage: scripts/on-virtual-display.sh COMMAND [ARGUMENT]...
set -euo pipefail
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
