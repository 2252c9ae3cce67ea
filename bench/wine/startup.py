#!/usr/bin/env python3
"""Start-up of launcher.exe under Wine in Xvfb against a floor program, the two interleaved in one session.

Each run is one startwatch.exe under the session's wineserver: from just before CreateProcess to the window
visible, and to the window painted (see startwatch.cpp). The launcher reads a 22-entry list; the floor makes
the same window with one STATIC and 22 BUTTONs and nothing else. The pairs alternate their order (launcher
first, then floor first), after one unmeasured warm-up run of each. Prints the medians, the median of the
pair-by-pair ratio launcher/floor with a distribution-free 95 % interval, where the time goes (process start to
window created, to visible, to painted), peak memory and the exe sizes. --diagnose adds floor_shell32.exe (the
floor that also loads shell32.dll, as the launcher does at start-up) to every group. The figures never decide
the exit status: it is 1 only when no pair could be measured at all.

    python3 bench/wine/startup.py               # 40 pairs
    python3 bench/wine/startup.py --quick       # 2 pairs
    python3 bench/wine/startup.py --pairs 80 --diagnose --json build/bench-wine/startup.json
"""

import argparse
import math
import os
import sys
import time

import winebench as wb
from winebench import harness

GOAL_RATIO = 1.10
TARGETS = {
    "launcher": ("launcher.exe", harness.LAUNCHER_CAPTION, "message"),
    "floor": ("floor.exe", wb.FLOOR_CAPTION, "terminate"),
    "floor_shell32": ("floor_shell32.exe", wb.FLOOR_CAPTION, "terminate"),
}


def measure(session, which):
    exe, caption, close = TARGETS[which]
    status, report = session.bench_program("startwatch.exe", "--exe", f"{wb.BENCH_WIN_DIR}\\{exe}", "--caption",
                                           caption, "--close", close, "--timeout", 30, timeout=90)
    report = report or {"error": "no output"}
    report["status"] = status
    report["which"] = which
    return report


def median_interval(values, confidence=0.95):
    """A distribution-free interval for the median: order statistics k and n+1-k from the binomial(n, 1/2)."""
    n = len(values)
    if n < 6:
        return float("nan"), float("nan")
    ordered = sorted(values)
    tail, k = 0.0, 0
    while True:
        p = math.comb(n, k) / 2 ** n
        if tail + p > (1 - confidence) / 2:
            break
        tail += p
        k += 1
    if k == 0:
        return float("nan"), float("nan")
    return ordered[k - 1], ordered[n - k]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--pairs", type=int, default=40)
    parser.add_argument("--quick", action="store_true", help="2 pairs")
    parser.add_argument("--diagnose", action="store_true", help="also time floor_shell32.exe in every group")
    parser.add_argument("--json", help="also write the runs and the summary to this file")
    parser.add_argument("--keep", action="store_true", help="keep the session's prefix copy")
    args = parser.parse_args()
    pairs = 2 if args.quick else args.pairs
    kinds = ["launcher", "floor"] + (["floor_shell32"] if args.diagnose else [])

    began = time.monotonic()
    load_before = os.getloadavg()
    runs, failures, restarts = [], [], 0
    session = None

    def new_session():
        nonlocal session
        session = wb.BenchSession("bench-wine-startup" + (f"-{restarts}" if restarts else ""))
        session.start()
        session.write_list(harness.hotlist_bytes(20, 20, wb.entries(22)))
        for which in kinds:  # warm-up: page cache, font cache, first process of each exe
            report = measure(session, which)
            if report["status"] != 0:
                failures.append(report)

    try:
        new_session()
        measured, attempt = 0, 0
        # A failed group is made up for, a few times; a failure with the session's Xvfb or prefix gone (something
        # outside ended them) gets a fresh session.
        while measured < pairs and attempt < pairs + 5:
            shift = attempt % len(kinds)
            order = kinds[shift:] + kinds[:shift]
            group = {}
            for which in order:
                report = measure(session, which)
                report["pair"] = attempt
                runs.append(report)
                if report["status"] == 0:
                    group[which] = report
                else:
                    failures.append(report)
            attempt += 1
            measured += len(group) == len(kinds)
            print(f"pair {attempt:2d} ({measured}/{pairs} measured): " + "  ".join(
                f"{w} {group[w]['painted_ms']:7.1f} ms" if w in group else f"{w} failed" for w in order), flush=True)
            if len(group) < len(kinds) and restarts < 3:
                health = session.health()
                if not all(health.values()):
                    print(f"session broken ({health}): starting a new one", flush=True)
                    session.stop()
                    session.discard(args.keep)
                    restarts += 1
                    new_session()
    finally:
        if session:
            session.stop()
            session.discard(args.keep)

    groups = {}
    for r in runs:
        if r["status"] == 0:
            groups.setdefault(r["pair"], {})[r["which"]] = r
    complete = [g for g in groups.values() if len(g) == len(kinds)]
    good = {k: [r for r in runs if r["status"] == 0 and r["which"] == k] for k in kinds}

    def med(which, key):
        return wb.median([r[key] for r in good[which] if key in r])

    def stage(which, later, earlier):
        return wb.median([r[later] - r[earlier] for r in good[which]])

    ratios = [g["launcher"]["painted_ms"] / g["floor"]["painted_ms"] for g in complete]
    visible_ratios = [g["launcher"]["visible_ms"] / g["floor"]["visible_ms"] for g in complete]
    low, high = median_interval(ratios)
    per_kind = {}
    for k in kinds:
        per_kind[k] = {
            "runs": len(good[k]), "found_ms": med(k, "found_ms"), "visible_ms": med(k, "visible_ms"),
            "painted_ms": med(k, "painted_ms"),
            "stage_start_to_window_ms": med(k, "found_ms"),
            "stage_window_to_visible_ms": stage(k, "visible_ms", "found_ms"),
            "stage_visible_to_painted_ms": stage(k, "painted_ms", "visible_ms"),
            "poll_interval_ms": wb.median([(r["visible_ms"] - r["created_ms"]) / r["polls"] for r in good[k]
                                           if r.get("polls")]),
            "peak_working_set": med(k, "peak_working_set"), "peak_pagefile": med(k, "peak_pagefile"),
            "memory_info_answered": all(r.get("memory_info") for r in good[k]),
            "size": (harness.LAUNCHER_EXE if k == "launcher" else wb.BENCH_BIN / TARGETS[k][0]).stat().st_size,
        }
    summary = {
        "pairs_asked": pairs, "pairs_measured": len(complete), "failed_runs": len(failures),
        "session_restarts": restarts, "kinds": kinds, "per_kind": per_kind,
        "ratio_painted_median": wb.median(ratios), "ratio_painted_ci95": [low, high],
        "ratio_painted_min": min(ratios, default=float("nan")), "ratio_painted_max": max(ratios, default=float("nan")),
        "ratio_visible_median": wb.median(visible_ratios),
        "launcher_exit_codes": sorted({r["exit_code"] for r in good["launcher"]}),
        "launcher_ended": sorted({r["ended"] for r in good["launcher"]}),
        "seconds": time.monotonic() - began, "goal_ratio": GOAL_RATIO,
        "load_average_before": load_before, "load_average_after": os.getloadavg(), "cpus": os.cpu_count(),
    }
    if args.diagnose:
        summary["ratio_floor_shell32_to_floor_median"] = wb.median(
            [g["floor_shell32"]["painted_ms"] / g["floor"]["painted_ms"] for g in complete])
        summary["ratio_launcher_to_floor_shell32_median"] = wb.median(
            [g["launcher"]["painted_ms"] / g["floor_shell32"]["painted_ms"] for g in complete])
    # Fewer than 10 pairs say nothing about a 10 % goal under this much noise: the goal is then not judged.
    summary["goal_met"] = (summary["ratio_painted_median"] <= GOAL_RATIO) if len(complete) >= 10 else None

    print()
    print(f"start-up under Wine, {len(complete)} of {pairs} pairs measured "
          f"({len(failures)} failed runs, {restarts} session restarts), {summary['seconds']:.0f} s; load average "
          f"{load_before[0]:.1f} before, {summary['load_average_after'][0]:.1f} after, {os.cpu_count()} CPUs")
    print("medians" + "".join(f"{k:>16}" for k in kinds))
    rows = (("window exists (ms)", "found_ms", 1, "{:16.1f}"), ("window visible (ms)", "visible_ms", 1, "{:16.1f}"),
            ("window painted (ms)", "painted_ms", 1, "{:16.1f}"),
            ("  start to window", "stage_start_to_window_ms", 1, "{:16.1f}"),
            ("  window to visible", "stage_window_to_visible_ms", 1, "{:16.1f}"),
            ("  visible to painted", "stage_visible_to_painted_ms", 1, "{:16.1f}"),
            ("poll interval (ms)", "poll_interval_ms", 1, "{:16.2f}"),
            ("peak working set MiB", "peak_working_set", 1 / 2 ** 20, "{:16.2f}"),
            ("peak pagefile MiB", "peak_pagefile", 1 / 2 ** 20, "{:16.2f}"),
            ("exe size (bytes)", "size", 1, "{:16.0f}"))
    for label, key, scale, fmt in rows:
        print(f"{label:21}" + "".join(fmt.format(per_kind[k][key] * scale) for k in kinds))
    if not all(per_kind[k]["memory_info_answered"] for k in kinds):
        print("peak memory: GetProcessMemoryInfo gave no answer for some runs")
    print(f"median ratio launcher/floor, painted: {summary['ratio_painted_median']:.3f} "
          f"(95 % interval {'n/a' if math.isnan(low) else f'{low:.3f} to {high:.3f}'}; pairs {summary['ratio_painted_min']:.3f} to "
          f"{summary['ratio_painted_max']:.3f}); visible: {summary['ratio_visible_median']:.3f}")
    if args.diagnose:
        print(f"median ratio floor_shell32/floor: {summary['ratio_floor_shell32_to_floor_median']:.3f}; "
              f"launcher/floor_shell32: {summary['ratio_launcher_to_floor_shell32_median']:.3f}")
    verdict = {True: "met", False: "missed", None: f"not judged on {len(complete)} pairs (10 or more needed)"}
    print(f"goal ratio <= {GOAL_RATIO:.2f}: {verdict[summary['goal_met']]}")
    print(f"launcher closed by WM_CLOSE: ended {summary['launcher_ended']}, exit codes {summary['launcher_exit_codes']}")
    for f in failures[:5]:
        print(f"failed run: {f}")
    wb.write_json(args.json, {"summary": summary, "runs": runs, "failures": failures})
    return 0 if complete else 1


if __name__ == "__main__":
    os.chdir(wb.REPO)
    try:
        sys.exit(main())
    except (wb.BenchError, harness.HarnessError) as e:
        print(f"startup benchmark could not run: {e}", file=sys.stderr)
        sys.exit(1)
