#!/usr/bin/python3
"""Runs one scripted session inside the emulator under test.

Started by the emulator as its child: the program under test gets a
pseudo-terminal of its own, its output is copied to the emulator byte for
byte, and the keys of the script are typed into it. The page log of the
program says what it meant to show; at each snap the driver makes sure the
emulator has taken every byte (a cursor position report answered after
them), then asks the runner to read the emulator's screen.

    drive.py SYNC_DIR

SYNC_DIR holds config.json (program, args, env, cwd, steps, cols, rows);
the driver writes req.N (snap / resize / end / fail) and page.N, the runner
answers ack.N.
"""
import fcntl
import json
import os
import re
import select
import struct
import subprocess
import sys
import termios
import time
import tty

import compare

WAIT_SECONDS = 15
ACK_SECONDS = 60
SETTLE_SECONDS = 0.2
KEY_GAP = 0.03


class Failure(Exception):
    pass


class Driver:
    def __init__(self, sync):
        self.sync = sync
        with open(os.path.join(sync, "config.json")) as f:
            self.cfg = json.load(f)
        self.log_path = os.path.join(sync, "pages.log")
        self.log_offset = 0
        self.log_rest = b""
        self.pages = 0
        self.last_page = None  # the record, as the runner is given it
        self.parsed_page = None
        self.requests = 0
        self.out = sys.stdout.fileno()
        self.inp = sys.stdin.fileno()
        self.replies = b""
        if os.isatty(self.inp):
            tty.setraw(self.inp)
        # An X terminal names its window: the runner sends it keys.
        if os.environ.get("WINDOWID"):
            self.write_file("windowid", os.environ["WINDOWID"])

    # ---- the program ---------------------------------------------------
    def start(self):
        cfg = self.cfg
        self.master, slave = os.openpty()
        self.set_size(cfg["cols"], cfg["rows"], slave)
        env = dict(os.environ)
        for name, value in cfg["env"].items():
            if value is None:
                env.pop(name, None)
            else:
                env[name] = value
        env["TVREPL_PAGE_LOG"] = self.log_path

        def child_setup():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.child = subprocess.Popen(
            [cfg["program"]] + cfg["args"], cwd=cfg["cwd"], env=env,
            stdin=slave, stdout=slave, stderr=slave, start_new_session=True,
            preexec_fn=child_setup, close_fds=True)
        os.close(slave)

    def set_size(self, cols, rows, fd=None):
        fcntl.ioctl(self.master if fd is None else fd, termios.TIOCSWINSZ,
                    struct.pack("HHHH", rows, cols, 0, 0))

    # ---- moving bytes --------------------------------------------------
    def pump(self, seconds):
        """Copies the program's output for up to `seconds`; True if any came."""
        got = False
        deadline = time.monotonic() + seconds
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return got
            fds = [self.inp]
            if self.master is not None:
                fds.append(self.master)
            ready, _, _ = select.select(fds, [], [], left)
            if self.master in ready:
                try:
                    data = os.read(self.master, 65536)
                except OSError:
                    data = b""
                if not data:
                    os.close(self.master)
                    self.master = None
                else:
                    self.write_out(data)
                    got = True
            if self.inp in ready:
                data = os.read(self.inp, 4096)
                if not data:
                    raise Failure("the emulator closed the terminal")
                self.replies += data
            if not ready:
                return got

    def write_out(self, data):
        # Kept beside the pages, for a look at a difference.
        with open(os.path.join(self.sync, "output"), "ab") as f:
            f.write(data)
        while data:
            n = os.write(self.out, data)
            data = data[n:]

    def read_log(self):
        try:
            with open(self.log_path, "rb") as f:
                f.seek(self.log_offset)
                data = f.read()
        except FileNotFoundError:
            return
        self.log_offset += len(data)
        self.log_rest += data
        while True:
            end = self.log_rest.find(b"\nend\n")
            if end < 0:
                break
            self.last_page = self.log_rest[: end + 5].decode("utf-8", "replace")
            self.parsed_page = compare.parse_page(self.last_page)
            self.log_rest = self.log_rest[end + 5:]
            self.pages += 1

    def page_text(self):
        if self.last_page is None:
            return ""
        return "\n".join("".join(row) for row in self.parsed_page["glyphs"])

    def page_terminal(self):
        if self.last_page is None:
            return None
        return self.parsed_page["terminal"]

    def settle(self):
        """Until the program has said all it has to say for now."""
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            pages = self.pages
            if not self.pump(SETTLE_SECONDS):
                self.read_log()
                if self.pages == pages:
                    return
            self.read_log()
        raise Failure("the program never went quiet")

    def wait_until(self, predicate, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            self.read_log()
            if predicate():
                self.settle()
                self.read_log()
                if predicate():
                    return
            self.pump(0.05)
        raise Failure("timed out waiting for " + what)

    def emulator_caught_up(self):
        """A cursor position report, answered after every byte before it."""
        self.replies = b""
        self.write_out(b"\x1b[6n")
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            if re.search(rb"\x1b\[\d+;\d+R", self.replies):
                return True
            self.pump(0.05)
        return False

    # ---- talking to the runner -----------------------------------------
    def request(self, text, page=None):
        self.requests += 1
        n = self.requests
        if page is not None:
            self.write_file("page.%d" % n, page)
        self.write_file("req.%d" % n, text)
        ack = os.path.join(self.sync, "ack.%d" % n)
        deadline = time.monotonic() + ACK_SECONDS
        while time.monotonic() < deadline:
            if os.path.exists(ack):
                with open(ack) as f:
                    return f.read()
            self.pump(0.05)
        raise Failure("the runner did not answer " + text)

    def write_file(self, name, text):
        tmp = os.path.join(self.sync, "." + name)
        with open(tmp, "w") as f:
            f.write(text)
        os.rename(tmp, os.path.join(self.sync, name))

    # ---- the script ----------------------------------------------------
    def run(self):
        self.start()
        for step in self.cfg["steps"]:
            kind = step[0]
            if kind == "wait":
                text = step[1]
                self.wait_until(lambda: text in self.page_text(), repr(text))
            elif kind == "keys":
                for ch in step[1]:
                    if self.master is None:
                        raise Failure("the program ended before its keys")
                    os.write(self.master, ch.encode("latin-1"))
                    self.pump(KEY_GAP)
            elif kind == "snap":
                self.settle()
                self.read_log()
                if self.last_page is None:
                    raise Failure("no page presented")
                caught_up = self.emulator_caught_up()
                self.request("snap %s%s" % (step[1], "" if caught_up else " (no report)"), self.last_page)
            elif kind == "resize":
                cols, rows = step[1], step[2]
                self.request("resize %d %d" % (cols, rows))
                self.set_size(cols, rows)
                self.wait_until(lambda: self.page_terminal() == (cols, rows), "the page after the resize")
            elif kind == "exit":
                deadline = time.monotonic() + WAIT_SECONDS
                while self.child.poll() is None and time.monotonic() < deadline:
                    self.pump(0.05)
                if self.child.poll() is None:
                    raise Failure("the program did not end")
                while self.master is not None and self.pump(0.1):
                    pass
                if self.child.returncode != 0:
                    raise Failure("the program exited with status %d" % self.child.returncode)
        self.request("end")


def main():
    driver = Driver(sys.argv[1])
    status = 0
    try:
        driver.run()
    except Failure as failure:
        status = 1
        try:
            driver.request("fail " + str(failure))
        except Failure:
            pass
    finally:
        child = getattr(driver, "child", None)
        if child is not None and child.poll() is None:
            child.kill()
            child.wait()
    sys.exit(status)


if __name__ == "__main__":
    main()
