#!/usr/bin/env python3
"""A soak of launcher.exe under Wine in Xvfb with real X input: many button clicks and left clicks on the label,
each launch recorded, then a right click on the label.

Every button opens recorder.exe with its own number, and the recorder also stands in for C:\\windows\\notepad.exe,
so every click's launch is one line of the recorder's log. The clicks are paced: each waits for its line before
the next, and the delay from the click to its line is measured. The label clicks are spread evenly among the
button clicks; the buttons are clicked in turn, 1 to 22. The launcher's GUI objects, handles and memory are read
with guistat.exe after the first 10 clicks, every 100 clicks and at the end. The figures never decide the exit
status: it is 1 only when the soak could not run at all (no launcher window).

    python3 bench/wine/soak.py                  # 1,000 button clicks, 200 label clicks
    python3 bench/wine/soak.py --quick          # 30 and 5
    python3 bench/wine/soak.py --json build/bench-wine/soak.json
"""

import argparse
import json
import os
import subprocess
import sys
import time

import winebench as wb
from winebench import harness

RECORD_TIMEOUT = 10.0  # a click whose line has not come by then counts as lost, and the soak goes on
GOAL_DELAY_S = 1.0
GOAL_DRIFT = 0.05
BASELINE_AFTER = 10
# Figures that Wine 8 reports as 0 for every process (the self-test of guistat.exe shows them not moving): a 0
# there means "not answered", not "no objects".
UNANSWERED_AS_ZERO = {"GetGuiResources GDI", "GetGuiResources USER", "GetProcessHandleCount", "private usage (bytes)"}


def record_lines(path):
    try:
        data = path.read_bytes()
    except FileNotFoundError:
        return []
    return data.decode("ascii", "replace").splitlines()


def launched_right(line, kind, k):
    """Whether a recorder line is the launch that the click asked for."""
    try:
        record = json.loads(line)
    except json.JSONDecodeError:
        return False
    if kind == "label":
        return (record["exe"].lower() == r"c:\windows\notepad.exe"
                and record["cmdline"].endswith(" " + harness.LIST_WIN_PATH))
    return record["exe"].lower() == harness.RECORDER_WIN_PATH.lower() and record["cmdline"].endswith(f' "{k}"')


def schedule(buttons, labels):
    """The kinds of the clicks in order: ("button", k) or ("label", 0), the labels spread evenly."""
    total = buttons + labels
    label_at = {round((j + 1) * total / labels) - 1 for j in range(labels)} if labels else set()
    clicks, k = [], 0
    for i in range(total):
        if i in label_at:
            clicks.append(("label", 0))
        else:
            clicks.append(("button", k % 22 + 1))
            k += 1
    return clicks


def snapshot(session, run, clicks_done, self_test=False):
    status, report = session.bench_program("guistat.exe", "--caption", harness.LAUNCHER_CAPTION,
                                           *(["--self-test"] if self_test else []), timeout=60)
    report = report or {}
    report["clicks"] = clicks_done
    report["unix"] = wb.unix_status(run.proc.pid)
    report["status"] = status
    return report


def measures(s):
    """The figures compared between the baseline and the end: name -> value (None where there is none)."""
    table = s.get("gdi_table") or {}
    memory = s.get("memory") or {}
    unix = s.get("unix") or {}
    return {
        "GetGuiResources GDI": (s.get("gui_resources") or {}).get("gdi"),
        "GetGuiResources USER": (s.get("gui_resources") or {}).get("user"),
        "GDI table entries": table.get("in_use") if table.get("available") else None,
        "windows": (s.get("windows") or {}).get("all"),
        "handles (system list)": s.get("handle_list"),
        "GetProcessHandleCount": s.get("handle_count"),
        "working set (bytes)": memory.get("working_set"),
        "pagefile usage (bytes)": memory.get("pagefile"),
        "private usage (bytes)": memory.get("private"),
        "VmRSS (kB)": unix.get("VmRSS"),
        "RssAnon (kB)": unix.get("RssAnon"),
        "VmData (kB)": unix.get("VmData"),
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--buttons", type=int, default=1000)
    parser.add_argument("--labels", type=int, default=200)
    parser.add_argument("--quick", action="store_true", help="30 button clicks and 5 label clicks")
    parser.add_argument("--json", help="also write the clicks, snapshots and summary to this file")
    parser.add_argument("--keep", action="store_true", help="keep the session's prefix copy")
    args = parser.parse_args()
    if args.quick:
        args.buttons, args.labels = 30, 5
    clicks = schedule(args.buttons, args.labels)

    session = wb.BenchSession("bench-wine-soak")
    results, snapshots = [], []
    exit_status, ended_by_itself, launcher_pid = None, False, None
    began = time.monotonic()
    load_before = os.getloadavg()
    try:
        session.start()
        session.write_list(harness.hotlist_bytes(20, 20, wb.entries(22)))
        session.install_notepad_recorder()
        run = session.start_launcher()
        try:
            info = session.wait_for_window(fonts=False)
        except AssertionError as e:
            raise wb.BenchError(f"no launcher window: {e}; status {run.wait(0.1)}, stderr {run.stderr[-300:]!r}")
        launcher_pid = info.get("pid")
        children = info["children"]
        label = harness.screen_center(info, children[0])
        buttons = [harness.screen_center(info, c) for c in children[1:23]]
        log = session.host_path(harness.RECORD_LOG_WIN_PATH)
        snapshots.append(snapshot(session, run, 0, self_test=True))
        print(f"guistat self-test (its own objects; created 10 GDI, 1 window, 5 handles): "
              f"{snapshots[0].get('self_test')}", flush=True)

        soak_began = time.monotonic()
        for i, (kind, k) in enumerate(clicks, start=1):
            if run.proc.poll() is not None:
                print(f"launcher ended during click {i} with status {run.proc.returncode}", flush=True)
                break
            before = len(record_lines(log))
            x, y = label if kind == "label" else buttons[k - 1]
            try:
                session.move(x, y)
                clicked = time.monotonic()
                session.xdotool("click", 1)
            except (AssertionError, subprocess.SubprocessError) as e:  # the X input itself failed: noted, go on
                results.append({"click": i, "kind": kind, "k": k, "delay": None, "ok": False, "lines": 0,
                                "input_error": str(e)[:200]})
                continue
            lines = []
            while time.monotonic() - clicked < RECORD_TIMEOUT:
                lines = record_lines(log)
                if len(lines) > before:
                    break
                time.sleep(0.002)
            delay = time.monotonic() - clicked
            new = lines[before:]
            if not new:
                result = {"click": i, "kind": kind, "k": k, "delay": None, "ok": False, "lines": 0}
            else:
                ok = launched_right(new[0], kind, k)
                result = {"click": i, "kind": kind, "k": k, "delay": delay, "ok": ok, "lines": len(new)}
            results.append(result)
            if i == BASELINE_AFTER or i % 100 == 0 or i == len(clicks):
                time.sleep(0.2)  # lets the click's own work (a reading of the list, a repaint) finish
                snapshots.append(snapshot(session, run, i))
            if i % 100 == 0:
                delays = [r["delay"] for r in results if r["delay"] is not None]
                print(f"{i:5d} clicks, {len(record_lines(log))} lines, median delay {1000 * wb.median(delays):.0f} ms,"
                      f" max {1000 * max(delays):.0f} ms, {time.monotonic() - soak_began:.0f} s", flush=True)
        soak_seconds = time.monotonic() - soak_began

        final_lines = record_lines(log)
        time.sleep(0.5)  # a late line would show here
        final_lines = record_lines(log)
        if run.proc.poll() is None:
            session.press(*label, 3)
            session.release(3)
        exit_status = run.wait(15)
        ended_by_itself = run.ended_by_itself
    finally:
        session.stop()
        session.discard(args.keep)

    delays = [r["delay"] for r in results if r["delay"] is not None]
    button_delays = [r["delay"] for r in results if r["delay"] is not None and r["kind"] == "button"]
    label_delays = [r["delay"] for r in results if r["delay"] is not None and r["kind"] == "label"]
    input_failed = [r for r in results if "input_error" in r]
    lost = [r for r in results if r["delay"] is None and "input_error" not in r]
    wrong = [r for r in results if r["delay"] is not None and not r["ok"]]
    late = [r for r in results if r["delay"] is not None and r["delay"] > GOAL_DELAY_S]
    base = next((s for s in snapshots if s["clicks"] == BASELINE_AFTER), None)
    end = snapshots[-1] if snapshots and snapshots[-1]["clicks"] == len(results) else None
    drift = {}
    if base and end:
        b, e = measures(base), measures(end)
        for name in b:
            if b[name] is None or e[name] is None:
                drift[name] = {"after_10": b[name], "end": e[name], "change": None, "note": "no answer"}
            elif b[name] == 0 and e[name] == 0 and name in UNANSWERED_AS_ZERO:
                drift[name] = {"after_10": 0, "end": 0, "change": None, "note": "Wine answers 0"}
            else:
                change = (e[name] - b[name]) / b[name] if b[name] else (0.0 if e[name] == 0 else float("inf"))
                drift[name] = {"after_10": b[name], "end": e[name], "change": change}

    def within(name):
        d = drift.get(name)
        return d is not None and d["change"] is not None and abs(d["change"]) <= GOAL_DRIFT

    expected = len(results) - len(input_failed)  # one line for every click that X received
    summary = {
        "button_clicks": args.buttons, "label_clicks": args.labels, "clicks_made": len(results),
        "record_lines": len(final_lines), "expected_lines": expected,
        "lost_clicks": len(lost), "wrong_target": len(wrong), "late_clicks": len(late),
        "input_failures": len(input_failed),
        "delay_median_ms": 1000 * wb.median(delays), "delay_p95_ms": 1000 * wb.percentile(delays, 0.95),
        "delay_max_ms": 1000 * max(delays, default=float("nan")),
        "button_delay_median_ms": 1000 * wb.median(button_delays),
        "label_delay_median_ms": 1000 * wb.median(label_delays),
        "label_delay_max_ms": 1000 * max(label_delays, default=float("nan")),
        "exit_status": exit_status, "ended_by_itself": ended_by_itself,
        "soak_seconds": soak_seconds, "total_seconds": time.monotonic() - began, "launcher_pid": launcher_pid,
        "load_average_before": load_before, "load_average_after": os.getloadavg(), "cpus": os.cpu_count(),
        "drift": drift, "guistat_self_test": snapshots[0].get("self_test") if snapshots else None,
    }
    summary["goals"] = {
        "every launch recorded": len(final_lines) == expected and not lost and not wrong and not input_failed,
        "each launch within 1 s": bool(delays) and not late and not lost,
        "exit status 0": exit_status == 0 and ended_by_itself,
        "GDI objects within 5 % (GDI table)": within("GDI table entries"),
        "USER objects within 5 % (windows)": within("windows"),
        "handles within 5 % (system list)": within("handles (system list)"),
        "memory within 5 % (working set)": within("working set (bytes)"),
        "memory within 5 % (pagefile usage)": within("pagefile usage (bytes)"),
    }

    print()
    print(f"soak under Wine: {len(results)} clicks ({args.buttons} on buttons, {args.labels} on the label) in "
          f"{soak_seconds:.0f} s ({summary['total_seconds']:.0f} s with set-up); load average "
          f"{load_before[0]:.1f} before, {summary['load_average_after'][0]:.1f} after, {os.cpu_count()} CPUs")
    print(f"recorder lines: {len(final_lines)} of {expected}; lost clicks {len(lost)}, wrong target {len(wrong)}"
          + (f"; {len(input_failed)} clicks not made (X input failed)" if input_failed else ""))
    print(f"click to launch recorded: median {summary['delay_median_ms']:.0f} ms, 95th percentile "
          f"{summary['delay_p95_ms']:.0f} ms, max {summary['delay_max_ms']:.0f} ms; over 1 s: {len(late)} "
          f"(buttons median {summary['button_delay_median_ms']:.0f} ms, label median "
          f"{summary['label_delay_median_ms']:.0f} ms, label max {summary['label_delay_max_ms']:.0f} ms)")
    print(f"right click on the label: exit status {exit_status}, ended by itself {ended_by_itself}")
    print(f"{'':26}{'after ' + str(BASELINE_AFTER):>14}{'end':>14}  change")
    for name, d in drift.items():
        change = d.get("note", "n/a") if d["change"] is None else f"{100 * d['change']:+.2f} %"
        print(f"{name:26}{str(d['after_10']):>14}{str(d['end']):>14}  {change}")
    trend = [(s["clicks"], (s.get("gdi_table") or {}).get("in_use"), (s.get("windows") or {}).get("all"),
              s.get("handle_list"), (s.get("memory") or {}).get("working_set"), (s.get("memory") or {}).get("pagefile"))
             for s in snapshots]
    print("trend (clicks, GDI table, windows, handles, working set, pagefile): " +
          "; ".join(",".join(str(v) for v in t) for t in trend))
    for goal, met in summary["goals"].items():
        print(f"goal {goal}: {'met' if met else 'missed'}")
    for r in (input_failed + lost + wrong)[:10]:
        print(f"problem click: {r}")
    wb.write_json(args.json, {"summary": summary, "snapshots": snapshots, "clicks": results})
    return 0 if results else 1


if __name__ == "__main__":
    os.chdir(wb.REPO)
    try:
        sys.exit(main())
    except (wb.BenchError, harness.HarnessError) as e:
        print(f"soak could not run: {e}", file=sys.stderr)
        sys.exit(1)
