#!/bin/sh
# Runs the end-to-end suite under Wine in Xvfb against an already built launcher; builds nothing.
#
#   LAUNCHER_EXE    the launcher (default build/cross/launcher.exe)
#   E2E_HELPER_DIR  recorder.exe, probe.exe, probehook.dll (default build/cross/tests/e2e)
#   E2E_WORK_DIR    per-test prefixes, screenshots and logs (default build/e2e-work)
#   E2E_JOBS        tests run at once (default: up to 8)
# Extra arguments go to the runner, e.g. -k ButtonTests.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
cd "$repo"
for tool in wine wineserver Xvfb xdotool xprop import; do
    command -v "$tool" >/dev/null 2>&1 || { echo "run.sh: $tool not found" >&2; exit 2; }
done
exec /usr/bin/python3 "$here/test_e2e.py" "$@"
