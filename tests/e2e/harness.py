"""Drives launcher.exe under Wine in Xvfb: displays, prefixes, list files, probing, clicks and screenshots."""

import fcntl
import json
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time
import zlib
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
WORK_DIR = Path(os.environ.get("E2E_WORK_DIR", REPO / "build" / "e2e-work")).resolve()
LAUNCHER_EXE = Path(os.environ.get("LAUNCHER_EXE", REPO / "build" / "cross" / "launcher.exe")).resolve()
HELPER_DIR = Path(os.environ.get("E2E_HELPER_DIR", REPO / "build" / "cross" / "tests" / "e2e")).resolve()

# The launcher's window caption: fourteen blanks then "1".
LAUNCHER_CAPTION = " " * 14 + "1"
LIST_DIR_IN_PREFIX = Path("drive_c") / "Program Files" / "Norvenlab"
LIST_WIN_PATH = r"C:\Program Files\Norvenlab\hotlist1.txt"
RECORDER_WIN_PATH = r"C:\e2e\recorder.exe"
RECORD_LOG_WIN_PATH = r"C:\e2e-record.log"
SCREEN_SIZE = (1280, 1024)

# Settings every prefix gets (see shared WINE-NOTES): Wine draws the frame itself, so Win32 window rects are X root
# coordinates, and a crashing process never waits on a dialog.
PREFIX_SETTINGS_REG = """REGEDIT4

[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]
"Managed"="N"

[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]
"ShowCrashDialog"=dword:00000000
"""

# Bumped when the template's contents change, so an old template in the work dir is rebuilt.
TEMPLATE_VERSION = "1"


class HarnessError(RuntimeError):
    pass


def wait_until(condition, timeout=5.0, interval=0.05, what="condition"):
    """Polls condition() until it returns something truthy and returns that; raises AssertionError on timeout."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        last = condition()
        if last:
            return last
        if time.monotonic() >= deadline:
            raise AssertionError(f"timed out after {timeout:.1f}s waiting for {what}; last value: {last!r}")
        time.sleep(interval)


def hotlist_bytes(top, left, entries, eol="\r\n", end="^", preamble=()):
    """Builds list file bytes: preamble lines, top, left, then (caption, target[, params]) entries and the end line.

    A params value is written as given, so it must start with a double quote to be taken as parameters.
    """
    lines = list(preamble) + [str(top), str(left)]
    for entry in entries:
        lines.extend(entry[:2])
        if len(entry) > 2 and entry[2] is not None:
            lines.append(entry[2])
    if end is not None:
        lines.append(end)
    return "".join(line + eol for line in lines).encode("latin-1")


def _wine_version():
    return subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()


def _base_env(prefix, display=None):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), WINEARCH="win32", WINEDEBUG="-all",
               # Keeps Wine from offering to install Mono or Gecko.
               WINEDLLOVERRIDES="mscoree,mshtml=")
    env.pop("WINESERVER", None)
    if display is None:
        env.pop("DISPLAY", None)
    else:
        env["DISPLAY"] = display
    return env


def ensure_template():
    """Boots the one 32-bit template prefix all tests copy, once per work dir and Wine version."""
    WORK_DIR.mkdir(parents=True, exist_ok=True)
    template = WORK_DIR / "template-prefix"
    stamp = WORK_DIR / "template-prefix.stamp"
    want = f"{TEMPLATE_VERSION} {_wine_version()}"
    with open(WORK_DIR / "template.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if stamp.exists() and stamp.read_text() == want and template.is_dir():
            return template
        shutil.rmtree(template, ignore_errors=True)
        stamp.unlink(missing_ok=True)
        env = _base_env(template)
        if run_to_files(["wineboot", "-i"], env=env, timeout=240).returncode != 0:
            raise HarnessError("wineboot failed on the template prefix")
        reg = WORK_DIR / "template-settings.reg"
        reg.write_text(PREFIX_SETTINGS_REG)
        if run_to_files(["wine", "regedit", "/S", str(reg)], env=env, timeout=120).returncode != 0:
            raise HarnessError("regedit failed on the template prefix")
        subprocess.run(["wineserver", "-w"], env=env, check=True, timeout=120)
        stamp.write_text(want)
        return template


def _copy_prefix(template, dest):
    """Copies the template; the big system dirs are hard-linked since nothing in a test rewrites an existing DLL."""
    linked = {Path("drive_c/windows/system32"), Path("drive_c/windows/winsxs")}
    dest.mkdir(parents=True)
    for src in template.iterdir():
        subprocess.run(["cp", "-a", str(src), str(dest / src.name)], check=True)
    for rel in linked:
        shutil.rmtree(dest / rel)
        subprocess.run(["cp", "-al", str(template / rel), str(dest / rel)], check=True)


def _install_file(src, dest):
    """Puts a copy at dest, unlinking first so a hard link back to the template is never written through."""
    dest.parent.mkdir(parents=True, exist_ok=True)
    if dest.exists() or dest.is_symlink():
        dest.unlink()
    shutil.copyfile(src, dest)


def run_to_files(args, env, timeout, cwd=None):
    """Like subprocess.run with captured output, but through files: the first Wine program of a session leaves
    Wine's own helpers (explorer, services) running with its output handles, so a pipe would never reach EOF."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        proc = subprocess.Popen(args, env=env, stdout=out, stderr=err, stdin=subprocess.DEVNULL, cwd=cwd)
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
            raise
        out.seek(0)
        err.seek(0)
        return subprocess.CompletedProcess(args, proc.returncode, out.read(), err.read())


class Xvfb:
    """One X server on a free display, kept across clients (-noreset) so a root property set on it stays."""

    def __init__(self, size=SCREEN_SIZE, log_path=None):
        read_fd, write_fd = os.pipe()
        log = open(log_path, "wb") if log_path else subprocess.DEVNULL
        self.proc = subprocess.Popen(
            ["Xvfb", "-noreset", "-nolisten", "tcp", "-displayfd", str(write_fd),
             "-screen", "0", f"{size[0]}x{size[1]}x24"],
            pass_fds=(write_fd,), stdout=log, stderr=log, start_new_session=True)
        os.close(write_fd)
        if log_path:
            log.close()
        number = b""
        with os.fdopen(read_fd, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    break
                number += chunk
        if not number.strip():
            self.stop()
            raise HarnessError("Xvfb did not report a display number")
        self.display = ":" + number.decode().strip()

    def set_workarea(self, left, top, width, height):
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                        f"{left}, {top}, {width}, {height}"],
                       env=dict(os.environ, DISPLAY=self.display), check=True, capture_output=True)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Screenshot:
    """A PNG of the X root window, decoded to RGB so tests can read pixels in root coordinates."""

    def __init__(self, path):
        self.path = Path(path)
        self.width, self.height, self._rows = _decode_png(self.path.read_bytes())

    def pixel(self, x, y):
        row = self._rows[y]
        return tuple(row[3 * x:3 * x + 3])

    def count(self, rect, rgb):
        """How many pixels of rect (left, top, right, bottom; right/bottom exclusive) have exactly colour rgb."""
        left, top, right, bottom = rect
        return sum(1 for y in range(top, bottom) for x in range(left, right) if self.pixel(x, y) == tuple(rgb))


def _decode_png(data):
    """Decodes an 8-bit RGB or RGBA non-interlaced PNG (what `import ... PNG24:` writes) to rows of RGB bytes."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise HarnessError("not a PNG file")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise HarnessError(f"unsupported PNG: depth {depth}, colour type {colour}, interlace {interlace}")
    bpp = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        filt = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if filt == 1:
                line[i] = (line[i] + a) & 0xFF
            elif filt == 2:
                line[i] = (line[i] + b) & 0xFF
            elif filt == 3:
                line[i] = (line[i] + ((a + b) >> 1)) & 0xFF
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        prev = line
        rows.append(bytes(line) if bpp == 3 else bytes(v for i, v in enumerate(line) if i % 4 != 3))
    return width, height, rows


class LauncherRun:
    """A running `wine launcher.exe`; its stdout and stderr go to files in the test dir."""

    def __init__(self, session, proc, stdout_path, stderr_path):
        self.session = session
        self.proc = proc
        self.stdout_path = stdout_path
        self.stderr_path = stderr_path
        self.killed = False  # set when the harness had to end it, so the status does not count as the exe's

    def wait(self, timeout=10.0):
        """The exit status if the launcher ended by itself within timeout, else None (it is then still running)."""
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    @property
    def ended_by_itself(self):
        return self.proc.poll() is not None and not self.killed

    @property
    def stdout(self):
        return self.stdout_path.read_bytes()

    @property
    def stderr(self):
        return self.stderr_path.read_bytes()

    def kill(self):
        if self.proc.poll() is None:
            self.killed = True
            self.session.wineserver("-k")
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()


class StateWatch:
    """A probe polling a window in the background for a state (see Session.watch_window)."""

    def __init__(self, session, args, within):
        self.within = within
        self._out = tempfile.TemporaryFile()
        self._err = tempfile.NamedTemporaryFile(dir=session.dir, prefix="watch-", suffix=".stderr", delete=False)
        self.proc = subprocess.Popen(["wine", *args], env=session.env, stdout=self._out, stderr=self._err,
                                     stdin=subprocess.DEVNULL)
        err_path = Path(self._err.name)
        # The probe says "waiting" once it has the window and polls; if it ends first, result() tells why.
        wait_until(lambda: b"waiting" in err_path.read_bytes() or self.proc.poll() is not None, 60.0,
                   interval=0.01, what="state probe to start polling")
        self.polling_since = time.monotonic()
        self.report = None

    def result(self):
        """The probe's report; its "until" says whether the state came ("met") and after how long ("waited_ms")."""
        if self.report is None:
            try:
                self.proc.wait(self.within + 60)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
                raise HarnessError("state probe hung")
            self._out.seek(0)
            text = self._out.read().decode("ascii")
            self._out.close()
            self._err.close()
            if self.proc.returncode not in (0, 3, 4):
                raise HarnessError(f"state probe failed with {self.proc.returncode}: "
                                   f"{Path(self._err.name).read_bytes()[-2000:]!r}")
            self.report = json.loads(text)
            self.report.setdefault("until", {"met": False, "waited_ms": None})  # no such window at all
        return self.report

    def seconds_after(self, moment):
        """An upper bound of how long after `moment` (time.monotonic(), taken after the probe began polling) the
        state was first seen, as the probe had begun polling by polling_since."""
        waited = self.result()["until"]["waited_ms"] / 1000.0
        return waited - (moment - self.polling_since)


class Session:
    """One test's world: its own Xvfb display, its own copy of the template prefix and its own wineserver."""

    def __init__(self, name, workarea=None, screen=SCREEN_SIZE):
        self.name = name
        self.workarea = workarea
        self.screen = screen
        self.dir = WORK_DIR / "tests" / name
        self.prefix = self.dir / "prefix"
        self.xvfb = None
        self.env = None
        self.runs = []
        self._shots = 0

    # --- life cycle ---

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def start(self):
        for exe in ("probe.exe", "probehook.dll", "recorder.exe"):
            if not (HELPER_DIR / exe).is_file():
                raise HarnessError(f"helper {HELPER_DIR / exe} not built")
        template = ensure_template()
        shutil.rmtree(self.dir, ignore_errors=True)
        self.dir.mkdir(parents=True)
        _copy_prefix(template, self.prefix)
        self.helpers = self.prefix / "drive_c" / "e2e"
        for exe in ("probe.exe", "probehook.dll", "recorder.exe"):
            _install_file(HELPER_DIR / exe, self.helpers / exe)
        self.xvfb = Xvfb(self.screen, self.dir / "xvfb.log")
        if self.workarea:
            self.xvfb.set_workarea(*self.workarea)
        self.env = _base_env(self.prefix, self.xvfb.display)
        # The session is up before the launcher runs, so a DLL override given to the launcher alone never reaches
        # Wine's own helper processes (explorer, services), which start with the first program.
        self.wineserver("-p")
        self.probe(caption="e2e-warm-up-no-such-window", fonts=False)

    def stop(self):
        for run in self.runs:
            run.kill()
        if self.env:
            self.wineserver("-k")
            subprocess.run(["wineserver", "-w"], env=self.env, timeout=30)
        if self.xvfb:
            self.xvfb.stop()

    def wineserver(self, *args):
        subprocess.run(["wineserver", *args], env=self.env, timeout=30)

    # --- the prefix ---

    def host_path(self, win_path):
        """The host path of a C: path inside this prefix."""
        drive, _, rest = win_path.partition(":")
        if drive.upper() != "C":
            raise HarnessError(f"not a C: path: {win_path}")
        return self.prefix / "drive_c" / Path(*[p for p in rest.split("\\") if p])

    @property
    def list_path(self):
        return self.host_path(LIST_WIN_PATH)

    def write_list(self, data, in_place=False):
        """Writes the list file with exactly these bytes: by default as a new file put in the old one's place (no
        reader ever sees half of it); in_place truncates and rewrites the file itself, as Notepad saves."""
        if isinstance(data, str):
            raise TypeError("give the list as bytes, so line ends are explicit")
        self.list_path.parent.mkdir(parents=True, exist_ok=True)
        if in_place:
            with open(self.list_path, "wb") as f:
                f.write(data)
            return
        tmp = self.list_path.with_name(self.list_path.name + ".tmp")
        tmp.write_bytes(data)
        os.replace(tmp, self.list_path)

    def install_notepad_recorder(self):
        """Puts the recorder where the shell finds "Notepad.exe" when started in the Windows dir."""
        _install_file(HELPER_DIR / "recorder.exe", self.prefix / "drive_c" / "windows" / "notepad.exe")

    def set_https_recorder(self):
        """Makes the recorder the https protocol's open command in this prefix's registry."""
        self.wine("reg", "add", r"HKCR\https\shell\open\command", "/ve", "/t", "REG_SZ",
                  "/d", f'"{RECORDER_WIN_PATH}" "%1"', "/f", check=True)

    def records(self):
        """The recorder's log lines so far, as dicts (cmdline, cwd, exe, pid)."""
        log = self.host_path(RECORD_LOG_WIN_PATH)
        if not log.exists():
            return []
        return [json.loads(line) for line in log.read_text("ascii").splitlines() if line.strip()]

    def wait_for_records(self, count, timeout=15.0):
        return wait_until(lambda: (lambda r: r if len(r) >= count else None)(self.records()),
                          timeout, what=f"{count} recorder line(s)")

    def assert_no_new_records(self, count, seconds=1.5):
        """Watches the log for `seconds` and fails as soon as it has more than `count` lines; returns the lines."""
        deadline = time.monotonic() + seconds
        while True:
            records = self.records()
            if len(records) > count:
                raise AssertionError(f"expected {count} recorder line(s), got {len(records)}: {records!r}")
            if time.monotonic() >= deadline:
                return records
            time.sleep(0.05)

    # --- processes ---

    def wine(self, *args, env=None, check=False, timeout=60):
        e = dict(self.env, **(env or {}))
        result = run_to_files(["wine", *args], env=e, timeout=timeout)
        if check and result.returncode != 0:
            raise HarnessError(f"wine {args} failed with {result.returncode}: {result.stderr[-2000:]!r}")
        return result

    def start_launcher(self, env=None, exe=None):
        """Starts the launcher with `wine` (whose status is the exe's); env overrides reach that process only."""
        exe = Path(exe or LAUNCHER_EXE)
        if not exe.is_file():
            raise HarnessError(f"launcher not found at {exe}")
        index = len(self.runs)
        out = self.dir / f"launcher{index}.stdout"
        err = self.dir / f"launcher{index}.stderr"
        e = dict(self.env, **(env or {}))
        with open(out, "wb") as o, open(err, "wb") as r:
            # The exe runs from the test dir so nothing depends on the harness's own cwd.
            proc = subprocess.Popen(["wine", str(exe)], env=e, stdout=o, stderr=r, stdin=subprocess.DEVNULL,
                                    cwd=self.dir, start_new_session=True)
        run = LauncherRun(self, proc, out, err)
        self.runs.append(run)
        return run

    def probe(self, caption=LAUNCHER_CAPTION, cls=None, wait=0.0, fonts=True, press_button=None):
        """Runs probe.exe; returns its JSON as a dict ("found" False when there is no such window)."""
        args = [str(self.helpers / "probe.exe"), "--caption", caption, "--wait", str(wait)]
        if cls:
            args += ["--class", cls]
        if not fonts:
            args.append("--no-fonts")
        if press_button:
            args += ["--press-button", press_button]
        result = self.wine(*args, timeout=wait + 60)
        if result.returncode not in (0, 3):
            raise HarnessError(f"probe failed with {result.returncode}: {result.stderr[-2000:]!r}")
        return json.loads(result.stdout.decode("ascii"))

    def windows(self, watch=0.0):
        """Every top-level window the system knows, as the probe lists them (hwnd, pid, tid, class, caption,
        visible, exists, rect); with watch > 0, every one that existed at some moment of the next `watch` seconds,
        "visible" if it was ever seen visible and "exists" if it still does at the end."""
        result = self.wine(str(self.helpers / "probe.exe"), "--list-windows", "--wait", str(watch),
                           timeout=watch + 60)
        if result.returncode != 0:
            raise HarnessError(f"probe --list-windows failed with {result.returncode}: {result.stderr[-2000:]!r}")
        return json.loads(result.stdout.decode("ascii"))["windows"]

    def watch_window(self, texts=None, rect=None, within=10.0, caption=LAUNCHER_CAPTION):
        """Starts a probe that waits, from now on for up to `within` seconds, until the window's children have
        these texts ({child index: text}) and the window this rect; returns once the probe is polling."""
        args = [str(self.helpers / "probe.exe"), "--caption", caption, "--wait", str(within), "--no-fonts"]
        for index, text in sorted((texts or {}).items()):
            args += ["--until-child-text", str(index), text]
        if rect is not None:
            args += ["--until-rect", ",".join(map(str, rect))]
        return StateWatch(self, args, within)

    def wait_for_window(self, caption=LAUNCHER_CAPTION, cls=None, timeout=30.0, fonts=True):
        """Waits until the window exists and is visible; returns the probe's report."""
        info = self.probe(caption, cls, wait=timeout, fonts=False)
        if not info["found"]:
            raise AssertionError(f"no window {caption!r} within {timeout}s")
        wait_until(lambda: self.probe(caption, cls, fonts=False).get("visible"), timeout, what="window visible")
        self.settle()
        return self.probe(caption, cls, fonts=fonts)

    def settle(self, caption=LAUNCHER_CAPTION):
        """Lets pending X and Wine events settle: waits until two probes in a row report the same geometry."""
        def same():
            a = self.probe(caption, fonts=False)
            time.sleep(0.05)
            b = self.probe(caption, fonts=False)
            key = lambda i: (i.get("found"), i.get("rect"), [(c["rect"], c["text"]) for c in i.get("children", [])])
            return key(a) == key(b)
        wait_until(same, 15.0, what="stable window")

    # --- input and screen ---

    def xdotool(self, *args):
        subprocess.run(["xdotool", *map(str, args)], env=self.env, check=True, capture_output=True, timeout=20)

    def pointer(self):
        out = subprocess.run(["xdotool", "getmouselocation", "--shell"], env=self.env, check=True,
                             capture_output=True, text=True, timeout=20).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"])

    def move(self, x, y):
        """Moves the pointer and waits until the server has it there (xdotool's --sync hangs on a move to where the
        pointer already is)."""
        self.xdotool("mousemove", x, y)
        wait_until(lambda: self.pointer() == (x, y), 5.0, interval=0.02, what=f"pointer at {(x, y)}")

    def click(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("click", button)

    def press(self, x, y, button=1):
        self.move(x, y)
        self.xdotool("mousedown", button)

    def release(self, button=1):
        self.xdotool("mouseup", button)

    def key(self, name):
        self.xdotool("key", name)

    def screenshot(self, label="shot"):
        """Takes a screenshot of the root window into the test dir and returns it decoded."""
        self._shots += 1
        path = self.dir / f"{self._shots:02d}-{label}.png"
        subprocess.run(["import", "-window", "root", f"PNG24:{path}"], env=self.env, check=True,
                       capture_output=True, timeout=30)
        return Screenshot(path)

    def press_ok(self, caption, cls="#32770", timeout=30.0):
        """Presses OK on a message box: clicks its OK button, then tries Return, then BM_CLICK; returns the way
        that worked ("click", "return" or "bm_click")."""
        box = self.wait_for_window(caption, cls, timeout, fonts=False)
        ok = next((c for c in box["children"] if c["class"].lower() == "button" and c["text"].replace("&", "") == "OK"),
                  None)
        if ok is None:
            raise AssertionError(f"no OK button in {box!r}")
        gone = lambda: not self.probe(caption, cls, fonts=False)["found"]
        x, y = screen_center(box, ok)
        self.click(x, y)
        for way, action in (("click", None), ("return", lambda: self.key("Return")),
                            ("bm_click", lambda: self.probe(caption, cls, fonts=False, press_button=ok["text"]))):
            if action:
                action()
            try:
                wait_until(gone, 5.0, what="message box gone")
                return way
            except AssertionError:
                continue
        raise AssertionError(f"message box {caption!r} would not close")


def screen_center(window, child):
    """The root coordinates of the middle of a child, from a probe report of its parent."""
    ox, oy = window["client_origin"]
    left, top, right, bottom = child["rect"]
    return ox + (left + right) // 2, oy + (top + bottom) // 2
