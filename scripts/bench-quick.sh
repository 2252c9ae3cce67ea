#!/usr/bin/env bash
# Runs every benchmark once in its quick mode, to keep them building and running: the measurements under Wine
# (bench/wine: start-up against a floor program, and a click soak) and, when the native build has it, the reader
# benchmark. Builds only what the cross preset builds. Prints the figures; exits non-zero only when a benchmark
# could not run at all, never because of its figures.
set -uo pipefail
cd "$(dirname "$0")/.."

for tool in wine wineserver Xvfb xdotool /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "bench-quick: $tool is missing (bash scripts/install-deps.sh)" >&2; exit 1; }
done
cmake --preset cross >/dev/null && cmake --build --preset cross || { echo "bench-quick: cross build failed" >&2; exit 1; }

status=0
bash bench/wine/run.sh --quick || status=1

if [ -x build/native/bench/reader_bench ]; then
    echo "== reader_bench (quick)"
    build/native/bench/reader_bench --quick || status=1
else
    echo "== reader_bench: not built by the native preset here (needs Google Benchmark); skipped"
fi
exit $status
