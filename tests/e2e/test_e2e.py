"""End-to-end tests of launcher.exe under Wine in Xvfb; run directly to run them in parallel, one world per test."""

import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import harness  # noqa: E402
from harness import LAUNCHER_CAPTION, LIST_WIN_PATH, RECORDER_WIN_PATH, hotlist_bytes, screen_center, wait_until  # noqa: E402

WS_CAPTION = 0x00C00000
WS_VISIBLE = 0x10000000
WS_CLIPSIBLINGS = 0x04000000
WS_EX_ACCEPTFILES = 0x00000010
WS_EX_WINDOWEDGE = 0x00000100

# The system adds WS_CLIPSIBLINGS to every top-level window and WS_EX_WINDOWEDGE to one with a caption, so these are
# what GetWindowLong reports for a window created with exactly WS_CAPTION and WS_EX_ACCEPTFILES, once shown.
kMainStyle = WS_CAPTION | WS_VISIBLE | WS_CLIPSIBLINGS
kMainExStyle = WS_EX_ACCEPTFILES | WS_EX_WINDOWEDGE
kLabelStyle = 0x54000100
kButtonStyle = 0x54010000
kLabelText = " Right Click = Close\n   Left Click = Edit"
kWidth = 137
kButtons = 22
kBrown = (176, 112, 0)
kWhite = (255, 255, 255)
kMissingListText = "Read File Error"
kMissingListTitle = "Unable to open the file hotlist1.txt"
kShellError = b"Error... could not access the Windows Shell.\n"
kWindowsDir = "c:\\windows"  # compared lower-cased
kFillerAddress = "https://duckduckgo.com/"
kMissingTarget = r"C:\nowhere\missing.exe"
kEditorCaption = "e2e editor"  # the window of a recorder started with E2E_RECORD_WINDOW


def outer_height(count):
    return 30 * count + 65


def recorder_entries(n, prefix="Entry"):
    return [(f"{prefix} {k}", RECORDER_WIN_PATH) for k in range(1, n + 1)]


def split_command_line(cmdline):
    """Splits a command line into its program token (quotes removed) and the rest after one separating blank."""
    if cmdline.startswith('"'):
        end = cmdline.index('"', 1)
        program, rest = cmdline[1:end], cmdline[end + 1:]
    else:
        program, _, rest = cmdline.partition(" ")
        rest = " " + rest if rest else ""
    return program, rest[1:] if rest.startswith(" ") else rest


def session_name(test_id):
    """The test's folder name under the work dir."""
    return re.sub(r"[^A-Za-z0-9_.-]", "_", test_id)


def child_screen_rect(info, child):
    """A child's rect in root coordinates, clipped to the parent's client area (what is actually on screen)."""
    ox, oy = info["client_origin"]
    cl, ct, cr, cb = info["client"]
    left, top, right, bottom = child["rect"]
    return (ox + max(left, cl), oy + max(top, ct), ox + min(right, cr), oy + min(bottom, cb))


class LauncherTestCase(unittest.TestCase):
    """Gives each test its own display, prefix and wineserver, torn down after it."""

    def new_session(self, workarea=None):
        session = harness.Session(session_name(self.id().split(".", 1)[-1]), workarea=workarea)
        self.addCleanup(session.stop)
        session.start()
        return session

    def start_launcher(self, list_bytes, workarea=None, env=None):
        """Writes the list, starts the launcher and waits for its window; returns (session, run, probe report)."""
        session = self.new_session(workarea)
        if list_bytes is not None:
            session.write_list(list_bytes)
        run = session.start_launcher(env=env)
        try:
            info = session.wait_for_window()
        except AssertionError:
            status = run.wait(0.1)
            self.fail(f"launcher window never appeared (exit status {status}, stderr {run.stderr[-500:]!r})")
        return session, run, info

    def label(self, info):
        self.assertGreaterEqual(len(info["children"]), 1, f"no children: {info!r}")
        return info["children"][0]

    def buttons(self, info):
        return info["children"][1:]

    def assert_geometry(self, info, top, left, count, captions, workarea=None):
        """Checks the main window's place and size and the captions of the 22 buttons."""
        wl, wt = (workarea or info["workarea"])[:2]
        l, t, r, b = info["rect"]
        self.assertEqual((l, t), (wl + left, wt + top), f"window origin; rect {info['rect']}, workarea {info['workarea']}")
        self.assertEqual((r - l, b - t), (kWidth, outer_height(count)), f"outer size for {count} entries")
        texts = [c["text"] for c in self.buttons(info)]
        want = list(captions[:kButtons]) + ["Blank"] * (kButtons - min(len(captions), kButtons))
        self.assertEqual(texts, want, "button captions")

    def assert_exit(self, run, status, timeout=20.0):
        got = run.wait(timeout)
        self.assertIsNotNone(got, f"launcher still running after {timeout}s")
        self.assertTrue(run.ended_by_itself, "launcher was killed by the harness, not ended by itself")
        self.assertEqual(got, status, f"exit status; stderr {run.stderr[-500:]!r}")

    def assert_still_running(self, run):
        self.assertIsNone(run.wait(0.1), "launcher ended unexpectedly")

    def press_release(self, session, x, y, button):
        session.press(x, y, button)
        session.release(button)

    def window_state(self, info, top, left, captions):
        """What a probe waits for when the list says top, left and these captions: the texts of the buttons they
        are on (and of the first filler) and the window rect."""
        wl, wt = info["workarea"][:2]
        texts = {k: caption for k, caption in enumerate(captions[:kButtons], start=1)}
        if len(captions) < kButtons:
            texts[len(captions) + 1] = "Blank"
        rect = (wl + left, wt + top, wl + left + kWidth, wt + top + outer_height(len(captions)))
        return texts, rect

    def assert_notepad_record(self, record):
        """The record of Notepad started on the list, from the Windows dir."""
        self.assertEqual(record["exe"].lower(), r"c:\windows\notepad.exe", record)
        self.assertEqual(split_command_line(record["cmdline"])[1], LIST_WIN_PATH,
                         f"parameters (unquoted list path) in {record['cmdline']!r}")
        self.assertEqual(record["cwd"].lower(), kWindowsDir, record)

    def off_window_point(self, info):
        """A point on the bare root window, right of the launcher, where no window takes a press."""
        l, t, r, b = info["rect"]
        return r + 200, t + 40


class WindowTests(LauncherTestCase):
    """The main window and its children, as the system reports them."""

    def test_main_window(self):
        entries = [("First", RECORDER_WIN_PATH), ("Second", RECORDER_WIN_PATH, '"a b" c')]
        session, run, info = self.start_launcher(hotlist_bytes(20, 30, entries))
        self.assertEqual(info["caption"], LAUNCHER_CAPTION)
        self.assertTrue(info["visible"])
        self.assertEqual(info["style"], kMainStyle, f"style {info['style']:#010x}")
        self.assertEqual(info["exstyle"], kMainExStyle, f"exstyle {info['exstyle']:#010x}")
        self.assert_geometry(info, 20, 30, 2, ["First", "Second"])
        self.assert_still_running(run)

    def test_children(self):
        entries = [("One", RECORDER_WIN_PATH), ("Two", RECORDER_WIN_PATH)]
        session, run, info = self.start_launcher(hotlist_bytes(10, 10, entries))
        self.assertEqual(info["font_source"], "hook", "fonts could not be read from inside the launcher")
        children = info["children"]
        self.assertEqual(len(children), 1 + kButtons, [c["class"] for c in children])
        em = -((10 * info["logpixelsy"] + 36) // 72)  # -MulDiv(10, LOGPIXELSY, 72): 10 pt
        want = [("static", kLabelText, [0, 0, kWidth, 35], kLabelStyle, 700)]
        want += [("button", ["One", "Two"][k - 1] if k <= 2 else "Blank",
                  [0, 35 + 30 * (k - 1), kWidth, 65 + 30 * (k - 1)], kButtonStyle, 400) for k in range(1, kButtons + 1)]
        for index, (child, (cls, text, rect, style, weight)) in enumerate(zip(children, want)):
            with self.subTest(child=index):
                self.assertEqual(child["class"].lower(), cls)
                self.assertEqual(child["text"], text)
                self.assertEqual(child["rect"], rect)
                self.assertEqual(child["style"], style, f"style {child['style']:#010x}")
                self.assertEqual(child["exstyle"], 0, f"exstyle {child['exstyle']:#010x}")
                font = child["font"]
                self.assertIsNotNone(font, "child has no font (WM_GETFONT returned NULL)")
                self.assertEqual((font["face"], font["height"], font["weight"]), ("Arial", em, weight), font)
                self.assertEqual((font["italic"], font["underline"], font["strikeout"]), (False, False, False), font)

    def test_label_is_white_on_brown(self):
        session, run, info = self.start_launcher(hotlist_bytes(40, 40, recorder_entries(2)))
        shot = session.screenshot("label")
        label_rect = child_screen_rect(info, self.label(info))
        area = (label_rect[2] - label_rect[0]) * (label_rect[3] - label_rect[1])
        brown = shot.count(label_rect, kBrown)
        white = shot.count(label_rect, kWhite)
        # Background fills most of the label; the bold text is white and the only other colour (anti-aliasing aside).
        self.assertGreater(brown, area * 0.6, f"brown pixels {brown} of {area} in {label_rect} ({shot.path})")
        self.assertGreater(white, 150, f"white text pixels {white} in {label_rect} ({shot.path})")
        button_rect = child_screen_rect(info, self.buttons(info)[0])
        self.assertEqual(shot.count(button_rect, kBrown), 0, f"brown leaks into button 1 ({shot.path})")
        # Text must sit on both lines of the label, not only one.
        l, t, r, b = label_rect
        mid = (t + b) // 2
        self.assertGreater(shot.count((l, t, r, mid), kWhite), 50, f"no text on the first line ({shot.path})")
        self.assertGreater(shot.count((l, mid, r, b), kWhite), 50, f"no text on the second line ({shot.path})")

    def test_placed_from_work_area_corner(self):
        workarea = (48, 24, 1200, 960)
        session, run, info = self.start_launcher(hotlist_bytes(20, 30, recorder_entries(3)), workarea=workarea)
        # Without this the test would not tell the work area's corner from the screen's.
        self.assertEqual(info["workarea"], [48, 24, 48 + 1200, 24 + 960], "Wine did not take _NET_WORKAREA")
        self.assert_geometry(info, 20, 30, 3, [f"Entry {k}" for k in (1, 2, 3)], workarea=workarea)


# (entry count, outer height); past 22 entries the window still grows though only 22 buttons show.
kHeightCases = [(0, 65), (2, 125), (22, 725), (25, 815)]


def _height_test(count, height):
    def test(self):
        self.assertEqual(outer_height(count), height)  # the table and the formula agree
        entries = recorder_entries(count, "Item")
        session, run, info = self.start_launcher(hotlist_bytes(15, 25, entries))
        l, t, r, b = info["rect"]
        self.assertEqual(b - t, height, f"outer height for {count} entries; rect {info['rect']}")
        self.assert_geometry(info, 15, 25, count, [e[0] for e in entries])
    return test


class HeightTests(LauncherTestCase):
    """Outer height 30 * count + 65 for complete entries."""


for _count, _height in kHeightCases:
    setattr(HeightTests, f"test_height_{_count:02d}_entries", _height_test(_count, _height))


# (name, list bytes, top, left, captions of complete entries): how the list file is read.
kListCases = [
    ("lf_line_ends", hotlist_bytes(12, 34, [("A", "a.exe"), ("B", "b.exe")], eol="\n"), 12, 34, ["A", "B"]),
    ("skipped_lines", b"- comment\r\n\r\n indented\r\n5\r\n- between\r\n6\r\n\r\nCap\r\n- x\r\nt.exe\r\n^\r\n",
     5, 6, ["Cap"]),
    ("params_lines", hotlist_bytes(7, 8, [("P", "p.exe", '"x y" z'), ("Q", "q.exe"), ("R", "r.exe", '"r"')]),
     7, 8, ["P", "Q", "R"]),
    ("end_line_stops", hotlist_bytes(9, 9, [("Kept", "k.exe")], end=None) + b"^ end\r\nGone\r\ng.exe\r\n", 9, 9,
     ["Kept"]),
    ("incomplete_last_entry", hotlist_bytes(3, 4, [("Whole", "w.exe")], end=None) + b"Half\r\n^\r\n", 3, 4,
     ["Whole"]),
    ("no_end_line", hotlist_bytes(11, 13, [("U", "u.exe"), ("V", "v.exe")], end=None), 11, 13, ["U", "V"]),
]


def _list_test(data, top, left, captions):
    def test(self):
        session, run, info = self.start_launcher(data)
        self.assert_geometry(info, top, left, len(captions), captions)
    return test


class ListFileTests(LauncherTestCase):
    """Reading the list file: skipped lines, line ends, parameters, the end line."""


for _name, _data, _top, _left, _captions in kListCases:
    setattr(ListFileTests, f"test_list_{_name}", _list_test(_data, _top, _left, _captions))


class FaultTests(LauncherTestCase):
    """What happens when the list or the shell cannot be had."""

    def test_missing_list_shows_box_then_exits_1(self):
        session = self.new_session()
        self.assertFalse(session.list_path.exists())
        run = session.start_launcher()
        box = session.wait_for_window(kMissingListTitle, "#32770", fonts=False)
        texts = [c["text"] for c in box["children"] if c["class"].lower() == "static"]
        self.assertIn(kMissingListText, texts, f"message box children: {box['children']!r}")
        self.assertEqual(box["caption"], kMissingListTitle)
        self.assertFalse(session.probe(fonts=False)["found"], "launcher window shown despite the missing list")
        self.assert_still_running(run)  # the box waits for OK
        way = session.press_ok(kMissingListTitle)
        self.assert_exit(run, 1)
        print(f"message box closed by {way}", file=sys.stderr)

    def test_shell32_disabled_writes_error_and_exits_1(self):
        session = self.new_session()
        session.write_list(hotlist_bytes(10, 10, recorder_entries(2)))
        run = session.start_launcher(env={"WINEDLLOVERRIDES": "shell32=d"})
        seen = []
        while run.wait(0) is None and len(seen) < 100:
            seen.append(session.probe(fonts=False)["found"])
        self.assert_exit(run, 1, timeout=30)
        self.assertFalse(any(seen), "a launcher window appeared")
        self.assertFalse(session.probe(fonts=False)["found"])
        self.assertEqual(run.stderr, kShellError)
        self.assertEqual(run.stdout, b"")


class LabelTests(LauncherTestCase):
    """Clicks on the label."""

    def test_right_click_on_label_closes_with_0(self):
        session, run, info = self.start_launcher(hotlist_bytes(30, 30, recorder_entries(2)))
        session.install_notepad_recorder()
        x, y = screen_center(info, self.label(info))
        self.press_release(session, x, y, 3)
        self.assert_exit(run, 0)
        self.assertEqual(session.records(), [], "a right click on the label launched something")

    def test_left_click_on_label_runs_notepad_with_list_path(self):
        session, run, info = self.start_launcher(hotlist_bytes(30, 30, recorder_entries(2)))
        session.install_notepad_recorder()
        x, y = screen_center(info, self.label(info))
        self.press_release(session, x, y, 1)
        (record,) = session.wait_for_records(1)
        program, rest = split_command_line(record["cmdline"])
        self.assertEqual(record["exe"].lower(), r"c:\windows\notepad.exe", record)
        self.assertEqual(rest, LIST_WIN_PATH, f"parameters (unquoted list path) in {record['cmdline']!r}")
        self.assertEqual(record["cwd"].lower(), kWindowsDir, record)
        self.assert_still_running(run)

    def test_rewritten_list_updates_window_within_2s(self):
        session, run, info = self.start_launcher(hotlist_bytes(20, 30, recorder_entries(2)))
        session.install_notepad_recorder()
        x, y = screen_center(info, self.label(info))
        self.press_release(session, x, y, 1)
        session.wait_for_records(1)
        new = [("Alpha", RECORDER_WIN_PATH), ("Beta", RECORDER_WIN_PATH), ("Gamma", RECORDER_WIN_PATH)]
        # A probe already polling times the change, so the probe's own start-up never counts against the launcher.
        watch = session.watch_window(*self.window_state(info, 60, 90, [e[0] for e in new]), within=15.0)
        session.write_list(hotlist_bytes(60, 90, new))
        written = time.monotonic()
        self.assertTrue(watch.result()["until"]["met"], f"window never followed the new list: {watch.result()!r}")
        self.assertLessEqual(watch.seconds_after(written), 2.0, "window followed the new list late")
        self.assert_geometry(session.probe(fonts=False), 60, 90, 3, ["Alpha", "Beta", "Gamma"])

    def test_list_deleted_after_start_then_label_click_runs_notepad_then_box_exits_1(self):
        session, run, info = self.start_launcher(hotlist_bytes(30, 30, recorder_entries(2)))
        session.install_notepad_recorder()
        session.list_path.unlink()
        x, y = screen_center(info, self.label(info))
        self.press_release(session, x, y, 1)
        box = session.wait_for_window(kMissingListTitle, "#32770", fonts=False)
        self.assertEqual(box["caption"], kMissingListTitle)
        texts = [c["text"] for c in box["children"] if c["class"].lower() == "static"]
        self.assertIn(kMissingListText, texts, f"message box children: {box['children']!r}")
        self.assertEqual(box["pid"], info["pid"], "the box is not the launcher's")
        # Notepad was started before the reading failed: it is there while the box still waits for OK.
        (record,) = session.wait_for_records(1)
        self.assert_notepad_record(record)
        self.assert_still_running(run)
        session.press_ok(kMissingListTitle)
        self.assert_exit(run, 1)
        self.assertEqual(len(session.records()), 1, "Notepad started again")

    def test_list_rewritten_before_any_edit_changes_nothing_until_label_click(self):
        old = [(f"Old {k}", RECORDER_WIN_PATH) for k in (1, 2, 3)]
        new = [(f"New {k}", RECORDER_WIN_PATH) for k in (1, 2, 3, 4, 5)]
        session, run, info = self.start_launcher(hotlist_bytes(20, 30, old))
        session.install_notepad_recorder()
        texts, rect = self.window_state(info, 70, 110, [e[0] for e in new])
        watch = session.watch_window(texts, within=2.5)
        session.write_list(hotlist_bytes(70, 110, new), in_place=True)
        self.assertFalse(watch.result()["until"]["met"], "the window took a list rewritten before any edit")
        self.assert_geometry(session.probe(fonts=False), 20, 30, 3, [e[0] for e in old])
        self.assertEqual(session.records(), [])
        # The next left click on the label reads it.
        watch = session.watch_window(texts, rect, within=15.0)
        x, y = screen_center(info, self.label(info))
        self.press_release(session, x, y, 1)
        self.assertTrue(watch.result()["until"]["met"], f"window never took the new list: {watch.result()!r}")
        self.assert_geometry(session.probe(fonts=False), 70, 110, 5, [e[0] for e in new])
        (record,) = session.wait_for_records(1)
        self.assert_notepad_record(record)
        self.assert_still_running(run)

    def test_main_window_style_unchanged_after_edit(self):
        session, run, info = self.start_launcher(hotlist_bytes(20, 30, recorder_entries(2)))
        session.install_notepad_recorder()
        self.assertEqual(info["style"], kMainStyle, f"style before the edit {info['style']:#010x}")
        x, y = screen_center(info, self.label(info))
        self.press_release(session, x, y, 1)
        session.wait_for_records(1)
        session.settle()
        after = session.probe(fonts=False)
        self.assertEqual(after["style"], kMainStyle, f"style after the edit {after['style']:#010x}")
        self.assertEqual(after["exstyle"], kMainExStyle, f"exstyle after the edit {after['exstyle']:#010x}")
        self.assert_geometry(after, 20, 30, 2, ["Entry 1", "Entry 2"])

    def test_double_click_on_label_runs_notepad_twice(self):
        session, run, info = self.start_launcher(hotlist_bytes(30, 30, recorder_entries(2)))
        session.install_notepad_recorder()
        x, y = screen_center(info, self.label(info))
        session.move(x, y)
        session.xdotool("click", "--repeat", 2, "--delay", 120, 1)
        records = session.wait_for_records(2)
        for record in records:
            self.assert_notepad_record(record)
        self.assertNotEqual(records[0]["pid"], records[1]["pid"], records)
        session.assert_no_new_records(2, 1.0)
        self.assert_still_running(run)
        self.assert_geometry(session.probe(fonts=False), 30, 30, 2, ["Entry 1", "Entry 2"])


# (name, list saves in place as Notepad does, else a new file takes the old one's place).
kSaveCases = [("in_place", True), ("replaced", False)]


def _saves_after_edit_test(in_place):
    def test(self):
        versions = [(20, 30, ["First 1", "First 2"]),
                    (64, 96, ["Second 1", "Second 2", "Second 3", "Second 4"]),
                    (40, 12, ["Third 1"])]
        top, left, captions = versions[0]
        # Notepad here is the recorder keeping a window open, so that where the focus stays can be seen.
        session, run, info = self.start_launcher(hotlist_bytes(top, left, [(c, RECORDER_WIN_PATH) for c in captions]),
                                                 env={"E2E_RECORD_WINDOW": kEditorCaption})
        session.install_notepad_recorder()
        x, y = screen_center(info, self.label(info))
        self.press_release(session, x, y, 1)
        session.wait_for_records(1)
        session.wait_for_window(kEditorCaption, fonts=False)
        wait_until(lambda: session.probe(kEditorCaption, fonts=False)["foreground"], 20.0, what="editor in front")
        last_write = time.monotonic()
        for top, left, captions in versions[1:]:
            # As two saves in Notepad: at least a second apart.
            time.sleep(max(0.0, last_write + 1.2 - time.monotonic()))
            texts, rect = self.window_state(info, top, left, captions)
            watch = session.watch_window(texts, rect, within=15.0)
            session.write_list(hotlist_bytes(top, left, [(c, RECORDER_WIN_PATH) for c in captions]),
                               in_place=in_place)
            last_write = time.monotonic()
            report = watch.result()
            self.assertTrue(report["until"]["met"], f"window never showed the save of {captions!r}: {report!r}")
            shown = watch.seconds_after(last_write)
            print(f"save of {captions!r} shown after at most {shown:.2f}s", file=sys.stderr)
            self.assertLessEqual(shown, 2.0, f"save of {captions!r} shown late")
            self.assert_geometry(session.probe(fonts=False), top, left, len(captions), captions)
            editor = session.probe(kEditorCaption, fonts=False)
            self.assertTrue(editor["foreground"] and editor["active"],
                            f"the editor lost the focus after the save of {captions!r}")
            self.assertFalse(session.probe(fonts=False)["active"], "the launcher took the focus")
        self.assertEqual(len(session.records()), 1, "a save started something")
        self.assert_still_running(run)
        session.screenshot("after-saves")
    return test


for _name, _in_place in kSaveCases:
    setattr(LabelTests, f"test_each_save_after_edit_shown_within_2s_{_name}", _saves_after_edit_test(_in_place))


# (name, button pressed first, off the launcher; button then pressed on the label; button released there):
# X delivers a release only of a button that is down, so the released button goes down first where no window
# takes it. A right press and a left release edit; a left press and a right release close.
kCrossedCases = [("right_press_left_release_edits", 1, 3, 1), ("left_press_right_release_closes", 3, 1, 3)]


def _crossed_buttons_test(first, pressed, released):
    def test(self):
        session, run, info = self.start_launcher(hotlist_bytes(30, 30, recorder_entries(2)))
        session.install_notepad_recorder()
        off = self.off_window_point(info)
        session.press(*off, first)
        session.press(*screen_center(info, self.label(info)), pressed)
        session.release(released)
        if released == 1:
            (record,) = session.wait_for_records(1)
            self.assert_notepad_record(record)
            session.move(*off)
            session.release(pressed)  # off the launcher: this right release closes nothing
            session.assert_no_new_records(1, 1.0)
            self.assert_still_running(run)
        else:
            self.assert_exit(run, 0)
            session.release(pressed)
            self.assertEqual(session.records(), [], "closing started Notepad")
    return test


for _name, _first, _pressed, _released in kCrossedCases:
    setattr(LabelTests, f"test_label_{_name}", _crossed_buttons_test(_first, _pressed, _released))


# (name, parameters line or None, line end): each is given to the target unchanged, whatever the line ends.
kParamCases = [
    ("none", None, "\r\n"),
    ("quoted_and_plain", '"a b" c', "\r\n"),
    ("quoted_path", '"C:\\Program Files\\some file.txt"', "\r\n"),
    ("many_blanks", '"x"   y  z', "\r\n"),
    ("quoted_and_plain_lf", '"a b" c', "\n"),
    ("none_lf", None, "\n"),
]


def _button_param_test(params, eol):
    def test(self):
        entries = [("Zero", RECORDER_WIN_PATH), ("Target", RECORDER_WIN_PATH, params), ("After", RECORDER_WIN_PATH)]
        session, run, info = self.start_launcher(hotlist_bytes(20, 20, entries, eol=eol))
        x, y = screen_center(info, self.buttons(info)[1])
        session.click(x, y, 1)
        (record,) = session.wait_for_records(1)
        program, rest = split_command_line(record["cmdline"])
        self.assertEqual(program.lower(), RECORDER_WIN_PATH.lower(), record)
        if params is None:
            self.assertEqual(rest.strip(), "", f"unexpected parameters in {record['cmdline']!r}")
        else:
            self.assertEqual(rest, params, f"parameters changed: {record['cmdline']!r}")
        self.assertEqual(record["cwd"].lower(), kWindowsDir, record)
        session.assert_no_new_records(1, 0.5)  # one click, one launch
        self.assert_still_running(run)
    return test


class ButtonTests(LauncherTestCase):
    """Clicks and keys on the buttons."""

    def test_each_button_opens_its_own_entry(self):
        entries = [(f"B{k}", RECORDER_WIN_PATH, f'"entry {k}"') for k in range(1, 5)]
        session, run, info = self.start_launcher(hotlist_bytes(20, 20, entries))
        for n, k in enumerate((3, 1, 4), start=1):
            x, y = screen_center(info, self.buttons(info)[k - 1])
            session.click(x, y, 1)
            records = session.wait_for_records(n)
            self.assertEqual(split_command_line(records[-1]["cmdline"])[1], f'"entry {k}"', records[-1])

    def test_last_button_of_a_long_list_opens_entry_22(self):
        entries = [(f"L{k}", RECORDER_WIN_PATH, f'"long {k}"') for k in range(1, 26)]
        session, run, info = self.start_launcher(hotlist_bytes(0, 0, entries))
        last = self.buttons(info)[kButtons - 1]
        self.assertEqual(last["text"], "L22")
        session.click(*screen_center(info, last), 1)
        (record,) = session.wait_for_records(1)
        self.assertEqual(split_command_line(record["cmdline"])[1], '"long 22"', record)

    def test_https_target_goes_to_protocol_handler(self):
        url = "https://example.com/path?q=1&r=2"
        session = self.new_session()
        session.set_https_recorder()
        session.write_list(hotlist_bytes(20, 20, [("Web", url)]))
        run = session.start_launcher()
        info = session.wait_for_window()
        session.click(*screen_center(info, self.buttons(info)[0]), 1)
        (record,) = session.wait_for_records(1)
        self.assertEqual(record["exe"].lower(), RECORDER_WIN_PATH.lower(), record)
        self.assertIn(url, record["cmdline"], record)

    def test_blank_button_opens_filler_web_address(self):
        session = self.new_session()
        session.set_https_recorder()
        session.write_list(hotlist_bytes(20, 20, recorder_entries(1)))
        run = session.start_launcher()
        info = session.wait_for_window()
        blank = self.buttons(info)[1]
        self.assertEqual(blank["text"], "Blank")
        # The fillers lie under the window's lower edge, but the frame takes less than the 30 pixels the height
        # allows for it, so the top of the first one shows.
        l, t, r, b = child_screen_rect(info, blank)
        self.assertGreater(b - t, 0, f"no part of the first Blank button shows: {info!r}")
        session.click((l + r) // 2, (t + b) // 2, 1)
        (record,) = session.wait_for_records(1)
        self.assertEqual(record["exe"].lower(), RECORDER_WIN_PATH.lower(), record)
        # The https open command is `"recorder" "%1"`: the address alone, nothing from empty parameters.
        self.assertEqual(split_command_line(record["cmdline"])[1], f'"{kFillerAddress}"', record)
        session.assert_no_new_records(1, 1.0)
        self.assert_still_running(run)

    def test_right_click_on_button_neither_launches_nor_edits_nor_closes(self):
        session, run, info = self.start_launcher(hotlist_bytes(20, 20, recorder_entries(2)))
        session.install_notepad_recorder()  # an edit would show as a Notepad record
        x, y = screen_center(info, self.buttons(info)[0])
        self.press_release(session, x, y, 3)
        session.assert_no_new_records(0, 1.5)
        self.assert_still_running(run)
        self.assert_geometry(session.probe(fonts=False), 20, 20, 2, ["Entry 1", "Entry 2"])
        session.click(x, y, 1)
        (record,) = session.wait_for_records(1)
        self.assertEqual(record["exe"].lower(), RECORDER_WIN_PATH.lower(), record)

    def test_missing_target_shows_no_message_and_keeps_running(self):
        entries = [("Missing", kMissingTarget), ("Good", RECORDER_WIN_PATH, '"good"')]
        session, run, info = self.start_launcher(hotlist_bytes(20, 20, entries))
        before = {w["hwnd"] for w in session.windows()}
        session.click(*screen_center(info, self.buttons(info)[0]), 1)
        seen = session.windows(watch=1.5)
        new = [w for w in seen if w["hwnd"] not in before]
        mine = [w for w in new if w["pid"] == info["pid"]]
        # Under Wine, ShellExecuteA asks the shell for no error UI, so no box comes from the shell either; a box
        # from the shell would belong to the launcher's process and show here.
        self.assertEqual(mine, [], "the launcher showed a window for a target that does not exist")
        if new:
            print(f"windows of other processes after the failed launch: {new!r}", file=sys.stderr)
        self.assert_still_running(run)
        self.assertEqual(session.records(), [])
        session.click(*screen_center(info, self.buttons(info)[1]), 1)
        (record,) = session.wait_for_records(1)
        self.assertEqual(split_command_line(record["cmdline"])[1], '"good"', record)
        self.assert_still_running(run)

    def test_space_on_focused_button(self):
        entries = [("One", RECORDER_WIN_PATH, '"one"'), ("Two", RECORDER_WIN_PATH, '"two"')]
        session, run, info = self.start_launcher(hotlist_bytes(20, 20, entries))
        # Press on button 2 and release outside it: the button takes the focus but is not clicked.
        x, y = screen_center(info, self.buttons(info)[1])
        session.press(x, y, 1)
        session.move(info["rect"][2] + 100, y)
        session.release(1)
        focused = wait_until(lambda: (lambda i: i if i["children"][2]["focused"] else None)(session.probe(fonts=False)),
                             10.0, what="button 2 focused")
        self.assertTrue(focused["active"], "launcher window not active")
        session.assert_no_new_records(0, 0.3)  # press and release outside the button launch nothing
        session.key("space")
        (record,) = session.wait_for_records(1)
        self.assertEqual(split_command_line(record["cmdline"])[1], '"two"', record)


for _name, _params, _eol in kParamCases:
    setattr(ButtonTests, f"test_button_params_{_name}", _button_param_test(_params, _eol))


# (name, whether the second click waits for the first launch): two left clicks on one button launch twice, also
# when they are quick enough to make a double click.
kTwoClickCases = [("one_after_the_other", True), ("double_click", False)]


def _two_clicks_test(wait_between):
    def test(self):
        entries = [("Once", RECORDER_WIN_PATH, '"once"'), ("Twice", RECORDER_WIN_PATH, '"twice"')]
        session, run, info = self.start_launcher(hotlist_bytes(20, 20, entries))
        session.move(*screen_center(info, self.buttons(info)[1]))
        if wait_between:
            session.xdotool("click", 1)
            (first,) = session.wait_for_records(1)
            session.xdotool("click", 1)
        else:
            session.xdotool("click", "--repeat", 2, "--delay", 120, 1)
        records = session.wait_for_records(2)
        session.assert_no_new_records(2, 1.0)
        if wait_between:
            self.assertEqual(records[0], first, "the first launch's record changed place")
        for record in records:
            program, rest = split_command_line(record["cmdline"])
            self.assertEqual((program.lower(), rest), (RECORDER_WIN_PATH.lower(), '"twice"'), record)
        self.assertNotEqual(records[0]["pid"], records[1]["pid"], "one process recorded twice")
        self.assert_still_running(run)
    return test


for _name, _wait in kTwoClickCases:
    setattr(ButtonTests, f"test_two_clicks_on_a_button_launch_twice_{_name}", _two_clicks_test(_wait))


# --- parallel runner ---

def _all_tests():
    suite = unittest.defaultTestLoader.loadTestsFromModule(sys.modules[__name__])
    out = []

    def walk(s):
        for t in s:
            if isinstance(t, unittest.TestSuite):
                walk(t)
            else:
                out.append(t)
    walk(suite)
    return out


def _run_one(test_id, result_file):
    """Runs one test in this process and writes its outcome as JSON."""
    suite = unittest.defaultTestLoader.loadTestsFromName(test_id, sys.modules[__name__])
    result = unittest.TestResult()
    start = time.monotonic()
    suite.run(result)
    problems = result.failures + result.errors
    if problems:
        outcome = "failed"
    elif result.skipped and not result.testsRun - len(result.skipped):
        outcome = "skipped"
    else:
        outcome = "passed" if result.testsRun else "failed"
    detail = "\n".join(text for _, text in problems) or "\n".join(reason for _, reason in result.skipped)
    Path(result_file).write_text(json.dumps({"outcome": outcome, "detail": detail,
                                             "seconds": round(time.monotonic() - start, 1)}))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("-j", "--jobs", type=int, default=int(os.environ.get("E2E_JOBS", min(8, os.cpu_count() or 2))))
    parser.add_argument("-k", "--match", action="append", default=[], help="run tests whose id contains this")
    parser.add_argument("--one", help=argparse.SUPPRESS)
    parser.add_argument("--result", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.one:
        _run_one(args.one, args.result)
        return 0

    # Prefixes take some 50 MB each; E2E_KEEP_PREFIXES=failed keeps only those of failed tests (screenshots and
    # logs are always kept).
    keep = os.environ.get("E2E_KEEP_PREFIXES", "all")
    tests = [t for t in _all_tests() if not args.match or any(m in t.id() for m in args.match)]
    harness.ensure_template()  # once, before the workers race for it
    print(f"launcher: {harness.LAUNCHER_EXE}\nhelpers:  {harness.HELPER_DIR}\nwork dir: {harness.WORK_DIR}\n"
          f"{len(tests)} tests, {args.jobs} at a time", flush=True)

    def run(test):
        short = test.id().split(".", 1)[1]
        with tempfile.NamedTemporaryFile(suffix=".json", delete=False) as f:
            result_file = f.name
        try:
            proc = subprocess.run([sys.executable, __file__, "--one", short, "--result", result_file],
                                  capture_output=True, text=True, timeout=240)
            try:
                res = json.loads(Path(result_file).read_text())
            except ValueError:
                res = {"outcome": "failed", "detail": f"test process died ({proc.returncode}):\n{proc.stderr}",
                       "seconds": 0}
            res["log"] = proc.stderr.strip()
        except subprocess.TimeoutExpired:
            res = {"outcome": "failed", "detail": "test process timed out", "seconds": 240, "log": ""}
        finally:
            os.unlink(result_file)
        if res["outcome"] == "passed" and keep == "failed":
            shutil.rmtree(harness.WORK_DIR / "tests" / session_name(short) / "prefix", ignore_errors=True)
        return test, short, res

    counts = {"passed": 0, "failed": 0, "skipped": 0}
    failures = []
    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        for test, short, res in pool.map(run, tests):
            counts[res["outcome"]] += 1
            print(f"{res['outcome'].upper():7} {short} ({res['seconds']}s)", flush=True)
            if res["outcome"] == "failed":
                failures.append((short, res))

    for short, res in failures:
        print(f"\n===== FAILED {short}")
        print(res["detail"].rstrip())
        if res["log"]:
            print("--- stderr\n" + res["log"][-3000:])
    line = f"{counts['passed']} passed, {counts['failed']} failed"
    if counts["skipped"]:
        line += f", {counts['skipped']} skipped"
    print(line)
    return 1 if counts["failed"] or not tests else 0


if __name__ == "__main__":
    sys.exit(main())
