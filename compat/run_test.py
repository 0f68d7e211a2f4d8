#!/usr/bin/python3
"""The runner without any emulator: a session whose emulator does not come
up is started once more, one that came up is never run again, whatever it
showed; names given to choose emulators and sessions are checked; GNU
screen's hardcopy is read whole."""
import contextlib
import io
import os
import sys
import tempfile
import threading
import time
import unittest
from unittest import mock

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import emulators  # noqa: E402
import run  # noqa: E402
from compare_test import RECORD, cell, good_screen  # noqa: E402

SESSION = {"env": {}, "program": "tvrepl", "args": [], "steps": []}


class FakeEmulator(emulators.Emulator):
    """Fails to start `failures` times, then plays the driver's part: one
    snap of RECORD, then the end. Shows `screen` when read back."""
    name = "fake"

    def __init__(self, failures, screen):
        self.failures = failures
        self.screen = screen
        self.starts = 0

    def start(self, run_dir, sync, cols, rows, command):
        self.starts += 1
        if self.starts <= self.failures:
            raise emulators.StartFailed("no window")
        with open(os.path.join(sync, "page.1"), "w") as f:
            f.write(RECORD)
        with open(os.path.join(sync, "req.1"), "w") as f:
            f.write("snap first")
        with open(os.path.join(sync, "req.2"), "w") as f:
            f.write("end")

    def alive(self):
        return True

    def capture(self):
        return self.screen, None

    def stop(self):
        pass


class StartRetry(unittest.TestCase):
    def test_only_a_start_that_failed_is_tried_again_and_only_once(self):
        differing = good_screen()
        differing[0][0] = cell("z")
        cases = [
            (0, good_screen(), 1, [("first", ("same",))]),
            (1, good_screen(), 2, [("first", ("same",))]),
            (2, good_screen(), 2, [("-", ("fail", "StartFailed: no window"))]),
            (0, differing, 1, [("first", ("diff", "row 1 col 1: meant 'a' 17h, shows 'z' 17h"))]),
        ]
        for failures, screen, starts, results in cases:
            with self.subTest(failures=failures, starts=starts):
                emulator = FakeEmulator(failures, screen)
                self.assertEqual(run.run_session(emulator, "build", "fake", SESSION, False), results)
                self.assertEqual(emulator.starts, starts)


class Choice(unittest.TestCase):
    """A name in --only or --sessions that names nothing stops the run before
    any emulator starts: a misspelt one must not turn into a smaller matrix
    that passes."""

    def run_main(self, *words):
        ran = []

        def fake_run(emulator, build, names, keep):
            ran.append(emulator.name)
            return emulator, {name: [("first", ("same",))] for name in names}

        err = io.StringIO()
        argv = ["run.py", "build"] + list(words)
        with mock.patch.object(run, "run_emulator", fake_run), mock.patch.object(sys, "argv", argv), \
                contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()):
            try:
                status = run.main()
            except SystemExit as leaving:
                status = leaving.code
        return status, ran, err.getvalue()

    def test_an_unknown_name_is_refused_with_status_2(self):
        cases = [
            (["--only", "xterm,vtee"], "vtee"),
            (["--only", "nosuch"], "nosuch"),
            (["--sessions", "tvrepl dialog,nosuch"], "nosuch"),
            (["--sessions", "nosuch"], "nosuch"),
        ]
        for words, unknown in cases:
            with self.subTest(words=words):
                status, ran, err = self.run_main(*words)
                self.assertEqual(status, 2)
                self.assertEqual(ran, [])
                self.assertIn(unknown, err)

    def test_known_names_choose_the_emulators_and_sessions(self):
        status, ran, _ = self.run_main("--only", "libvterm,tmux/xterm-256color", "--sessions", "tvrepl dialog")
        self.assertEqual(status, 0)
        self.assertEqual(sorted(ran), ["libvterm", "tmux/xterm-256color"])


class ScreenHardcopy(unittest.TestCase):
    def test_a_hardcopy_still_being_written_is_read_whole(self):
        rows = ["row %2d " % i + "=" * 73 for i in range(25)]
        whole = "".join(row + "\n" for row in rows).encode("latin-1")
        with tempfile.TemporaryDirectory() as run_dir:
            emulator = emulators.Screen()
            emulator.run_dir, emulator.count, emulator.rows = run_dir, 0, 25
            writers = []

            def hardcopy(*args):
                # screen writes the file in buffered pieces: the first now, the rest later.
                path = args[-1]
                with open(path, "wb") as f:
                    f.write(whole[:1000])
                def rest():
                    time.sleep(0.4)
                    with open(path, "ab") as f:
                        f.write(whole[1000:])
                writers.append(threading.Thread(target=rest))
                writers[-1].start()

            emulator.screen = hardcopy
            screen, _ = emulator.capture()
            writers[0].join()
            self.assertEqual(["".join(cell[0] for cell in line) for line in screen[:25]],
                             rows)


if __name__ == "__main__":
    unittest.main()
