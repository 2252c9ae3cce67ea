#!/usr/bin/env bash
# Runs the measurements under Wine one after the other (start-up, then the soak) after a cross build, and keeps
# each one's JSON in build/bench-wine/. --quick runs each in its quick mode. Exit status 1 only when one of them
# could not run at all; the figures never fail it.
#   bash bench/wine/run.sh            # full: 40 start-up pairs, 1,000 + 200 clicks (about 4 minutes here)
#   bash bench/wine/run.sh --quick    # 2 pairs, 30 + 5 clicks (about 40 seconds)
set -uo pipefail
cd "$(dirname "$0")/../.."
mode=full
flag=()
if [ "${1:-}" = "--quick" ]; then
    mode=quick
    flag=(--quick)
fi
out=build/bench-wine
mkdir -p "$out"
status=0
for bench in startup soak; do
    echo "== $bench under Wine ($mode)"
    /usr/bin/python3 "bench/wine/$bench.py" "${flag[@]}" --json "$out/$bench-$mode.json" || {
        echo "$bench: could not run" >&2
        status=1
    }
done
exit $status
