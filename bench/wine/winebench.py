"""What the measurements under Wine share: a harness session with the bench programs in its prefix, running them,
and small statistics. The session itself (Xvfb, prefix copy, wineserver, clicks) is tests/e2e/harness.py's."""

import json
import os
import shutil
import statistics
import sys
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tests" / "e2e"))
import harness  # noqa: E402

# The measurements keep their own work dir (template prefix, sessions), apart from the end-to-end tests', so a
# clean-up of one never pulls a prefix from under the other.
harness.WORK_DIR = Path(os.environ.get("WINE_BENCH_WORK_DIR", REPO / "build" / "bench-wine" / "work")).resolve()
BENCH_BIN = Path(os.environ.get("WINE_BENCH_BIN", REPO / "build" / "cross" / "bench" / "wine")).resolve()
PROGRAMS = ("floor.exe", "floor_shell32.exe", "startwatch.exe", "guistat.exe")
BENCH_WIN_DIR = "C:\\bench"
FLOOR_CAPTION = "bench floor"


class BenchError(RuntimeError):
    pass


def entries(count=22):
    """count list entries, each opening the recorder with its own number as parameters."""
    return [(f"Entry {k}", harness.RECORDER_WIN_PATH, f'"{k}"') for k in range(1, count + 1)]


class BenchSession(harness.Session):
    """A harness session whose prefix also holds the bench programs and a copy of the launcher in C:\\bench."""

    def start(self):
        for name in PROGRAMS:
            if not (BENCH_BIN / name).is_file():
                raise BenchError(f"{BENCH_BIN / name} not built (cmake --preset cross && cmake --build --preset cross)")
        if not harness.LAUNCHER_EXE.is_file():
            raise BenchError(f"launcher not found at {harness.LAUNCHER_EXE}")
        super().start()
        for name in PROGRAMS:
            harness._install_file(BENCH_BIN / name, self.host_path(f"{BENCH_WIN_DIR}\\{name}"))
        harness._install_file(harness.LAUNCHER_EXE, self.host_path(f"{BENCH_WIN_DIR}\\launcher.exe"))

    def bench_program(self, name, *args, timeout=60):
        """Runs a bench program; returns (exit status, its JSON output as a dict, or None when there is none)."""
        result = self.wine(f"{BENCH_WIN_DIR}\\{name}", *map(str, args), timeout=timeout)
        text = result.stdout.decode("ascii", "replace").strip()
        stderr = result.stderr.decode("ascii", "replace")[-400:]
        if not text:
            return result.returncode, {"error": "no output", "stderr": stderr, **self.health()}
        try:
            return result.returncode, json.loads(text.splitlines()[-1])
        except json.JSONDecodeError:
            return result.returncode, {"error": f"unreadable output {text[-300:]!r}", "stderr": stderr}

    def health(self):
        """Whether the session's parts are still there: a run that fails with all of them there failed by itself."""
        return {"xvfb_alive": bool(self.xvfb and self.xvfb.proc.poll() is None),
                "prefix_there": (self.prefix / "system.reg").is_file(),
                "program_there": self.host_path(f"{BENCH_WIN_DIR}\\startwatch.exe").is_file()}

    def discard(self, keep):
        """Removes the prefix copy (the logs stay), unless asked to keep it."""
        if not keep:
            shutil.rmtree(self.prefix, ignore_errors=True)


def median(values):
    return statistics.median(values) if values else float("nan")


def percentile(values, q):
    """The q-quantile (0..1) by the nearest-rank method."""
    if not values:
        return float("nan")
    ordered = sorted(values)
    rank = max(1, min(len(ordered), int(-(-q * len(ordered) // 1))))
    return ordered[rank - 1]


def mib(n):
    return n / (1024 * 1024)


def unix_status(pid):
    """Fields of /proc/PID/status in kB (VmRSS, VmHWM, RssAnon, ...), or {} when the process is gone."""
    try:
        text = Path(f"/proc/{pid}/status").read_text()
    except OSError:
        return {}
    fields = {}
    for line in text.splitlines():
        key, _, value = line.partition(":")
        parts = value.split()
        if len(parts) == 2 and parts[1] == "kB":
            fields[key] = int(parts[0])
    return fields


def write_json(path, data):
    if path:
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        Path(path).write_text(json.dumps(data, indent=1) + "\n")
