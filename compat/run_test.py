#!/usr/bin/python3
"""A session whose emulator does not come up is started once more; a session
that came up is never run again, whatever it showed."""
import os
import sys
import unittest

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


if __name__ == "__main__":
    unittest.main()
