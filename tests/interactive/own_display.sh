#!/usr/bin/env bash
# Runs a test program on an X rig of its own (three monitors, no window
# manager), for tests that change the monitors or start and stop a window
# manager themselves.
set -euo pipefail
export KESTRUM_RIG_NO_WM=1
# shellcheck source=scripts/x-rig
source "${KESTRUM_SOURCE_DIR}/scripts/x-rig"
rig_start >/dev/null
trap rig_stop EXIT
"$@"
