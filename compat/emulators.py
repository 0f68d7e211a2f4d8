"""The emulators of the matrix: how each is started, fed and read back."""
import fcntl
import json
import os
import select
import shlex
import shutil
import signal
import struct
import subprocess
import termios
import threading
import time

import sgr

HERE = os.path.dirname(os.path.abspath(__file__))


def output_of(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=10).stdout.strip()
    except (OSError, subprocess.TimeoutExpired):
        return "?"


def base_env(run_dir, term=None):
    env = {"PATH": "/usr/bin:/bin", "HOME": os.path.join(run_dir, "home"), "LANG": "C.UTF-8"}
    if term:
        env["TERM"] = term
    return env


# How long an emulator may take to show its window or answer that it is
# ready: under a loaded machine an X client can take many seconds.
START_SECONDS = 60


class StartFailed(RuntimeError):
    """The emulator did not come up: nothing was compared yet, so the session
    may be started once more."""


class Emulator:
    name = "?"
    term = "?"
    checks = "characters and colours"
    has_colours = True
    glyph_filter = None
    known_faults = ()
    sees_bold_reverse = True
    programs = ()

    def unavailable(self):
        for program in self.programs:
            if shutil.which(program) is None:
                return program + " is not installed"
        return None

    def setup(self):
        pass

    def teardown(self):
        pass


class Tmux(Emulator):
    programs = ("tmux",)
    checks = ("characters, 16 colours, the cursor and whether it shows (capture-pane -e; the "
              "blanks after a line's last written cell are not reported: characters only there)")

    def __init__(self, term):
        self.term = term
        self.name = "tmux" if term == "tmux-256color" else "tmux/" + term

    def version(self):
        return output_of(["tmux", "-V"])

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket, "-f", self.conf] + list(args),
                              capture_output=True, text=True, timeout=20, env=self.env)

    def start(self, run_dir, sync, cols, rows, command):
        self.socket = "compat-%d-%s" % (os.getpid(), os.path.basename(run_dir))
        self.conf = os.path.join(run_dir, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g default-terminal %s\nset -g status off\nset -g escape-time 0\n" % self.term)
        self.env = base_env(run_dir, "xterm-256color")
        self.env["TMUX_TMPDIR"] = run_dir
        result = self.tmux("new-session", "-d", "-x", str(cols), "-y", str(rows), "-s", "compat",
                           shlex.join(command))
        if result.returncode != 0:
            raise StartFailed("tmux: " + result.stderr.strip())

    def alive(self):
        return self.tmux("has-session", "-t", "compat").returncode == 0

    def capture(self):
        result = self.tmux("capture-pane", "-p", "-e", "-N", "-t", "compat")
        cursor = self.tmux("display-message", "-p", "-t", "compat", "#{cursor_y} #{cursor_x} #{cursor_flag}")
        for answer in (result, cursor):
            if answer.returncode != 0 or not answer.stdout:
                raise RuntimeError("tmux: %s" % (answer.stderr.strip() or "no answer"))
        row, column, visible = cursor.stdout.split()
        return sgr.cells_of_lines(result.stdout.split("\n"), carry=True), (int(row), int(column), visible == "1")

    def resize(self, cols, rows):
        self.tmux("resize-window", "-t", "compat", "-x", str(cols), "-y", str(rows))

    def stop(self):
        self.tmux("kill-server")


class PtyHost:
    """An emulator that needs a terminal of its own to run in (GNU screen):
    a pseudo-terminal whose output is read and dropped."""

    def __init__(self, command, env, cols, rows):
        self.master, slave = os.openpty()
        self.set_size(cols, rows)

        def child_setup():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        self.process = subprocess.Popen(command, env=env, stdin=slave, stdout=slave, stderr=slave,
                                        start_new_session=True, preexec_fn=child_setup)
        os.close(slave)
        self.reader = threading.Thread(target=self.drain, daemon=True)
        self.reader.start()

    def drain(self):
        while True:
            try:
                if not os.read(self.master, 65536):
                    return
            except OSError:
                return

    def set_size(self, cols, rows):
        fcntl.ioctl(self.master, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 0, 0))

    def stop(self):
        stop_process(self.process)
        os.close(self.master)


class Screen(Emulator):
    name = "screen"
    term = "screen"
    programs = ("screen",)
    checks = ("characters (hardcopy: no colours, and of a character above U+00FF only its "
              "low byte, which is what is compared there)")
    has_colours = False

    @staticmethod
    def glyph_filter(text):
        # hardcopy writes each character's low byte: compare that much.
        return "".join(chr(ord(ch) & 0xFF) if ord(ch) > 0xFF else ch for ch in text)

    def version(self):
        return output_of(["screen", "-v"]).split(" (")[0]

    def start(self, run_dir, sync, cols, rows, command):
        self.run_dir = run_dir
        self.session = "compat-%d-%s" % (os.getpid(), os.path.basename(run_dir))
        conf = os.path.join(run_dir, "screenrc")
        with open(conf, "w") as f:
            f.write("startup_message off\ndefutf8 on\nhardstatus off\nterm screen\n")
        self.env = base_env(run_dir, "xterm-256color")
        self.env["SCREENDIR"] = os.path.join(run_dir, "screens")
        os.makedirs(self.env["SCREENDIR"], mode=0o700)
        self.host = PtyHost(["screen", "-U", "-c", conf, "-S", self.session] + command, self.env, cols, rows)
        self.count = 0
        self.rows = rows

    def alive(self):
        return self.host.process.poll() is None

    def screen(self, *args):
        return subprocess.run(["screen", "-S", self.session] + list(args), capture_output=True,
                              timeout=20, env=self.env)

    def capture(self):
        self.count += 1
        path = os.path.join(self.run_dir, "hardcopy.%d" % self.count)
        self.screen("-X", "hardcopy", path)
        # screen writes the file in buffered pieces, a line for every row
        # (blank ones too): read it once all of them are there.
        deadline = time.monotonic() + 10
        data = None
        while time.monotonic() < deadline:
            try:
                with open(path, "rb") as f:
                    data = f.read()
            except FileNotFoundError:
                data = None
            if data is not None and data.count(b"\n") >= self.rows:
                break
            time.sleep(0.05)
        if data is None:
            raise RuntimeError("screen wrote no hardcopy")
        text = data.decode("latin-1")
        return [[(ch, "?", "?", False, False, False) for ch in line] for line in text.split("\n")], None

    def resize(self, cols, rows):
        self.host.set_size(cols, rows)
        self.rows = rows
        os.killpg(self.host.process.pid, signal.SIGWINCH)

    def stop(self):
        self.screen("-X", "quit")
        self.host.stop()


class Xvfb:
    """A display of our own on a free number, for the emulators that need X."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
        os.close(write)
        number = b""
        deadline = time.monotonic() + START_SECONDS
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready = select.select([read], [], [], 0.5)[0]
            if ready:
                chunk = os.read(read, 64)
                if not chunk:
                    break
                number += chunk
        os.close(read)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(5)


def start_xvfb():
    # Once more when it does not come up: a loaded machine, not a fault of ours.
    try:
        return Xvfb()
    except RuntimeError:
        return Xvfb()


class OnOwnDisplay:
    """For the emulators that need X: an Xvfb of their own for the run."""

    def setup(self):
        self.x = start_xvfb()

    def teardown(self):
        if getattr(self, "x", None) is not None:
            self.x.stop()

    def display_env(self, run_dir):
        env = base_env(run_dir)
        env["DISPLAY"] = self.x.display
        return env


def stop_process(process):
    if process is None or process.poll() is not None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        process.wait(5)
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait(5)


class XTerm(OnOwnDisplay, Emulator):
    name = "xterm"
    term = "xterm"
    programs = ("xterm", "Xvfb", "xdotool")
    printKey = "F12"
    checks = ("characters and colours, 8 of them with bold for bright (print-screen with an SGR "
              "per cell; the blanks after a line's last written cell are not printed: characters "
              "only there)")

    def version(self):
        return output_of(["xterm", "-version"])

    def start(self, run_dir, sync, cols, rows, command):
        self.print_file = os.path.join(run_dir, "xterm-print")
        open(self.print_file, "w").close()
        self.rows = rows
        env = self.display_env(run_dir)
        resources = [
            "XTerm*allowSendEvents: true",
            "XTerm*printerCommand: cat >> '%s'" % self.print_file,
            "XTerm*printAttributes: 2",
            "XTerm*VT100.translations: #override <Key>%s: print()" % self.printKey,
        ]
        argv = ["xterm", "-geometry", "%dx%d" % (cols, rows)]
        for resource in resources:
            argv += ["-xrm", resource]
        with open(os.path.join(run_dir, "xterm.err"), "w") as errors:
            self.process = subprocess.Popen(argv + ["-e"] + command, env=env, stdout=subprocess.DEVNULL,
                                            stderr=errors, start_new_session=True)
        self.env = env
        self.window = None
        # The driver writes the WINDOWID xterm gives its child.
        window_file = os.path.join(sync, "windowid")
        deadline = time.monotonic() + START_SECONDS
        while self.window is None and time.monotonic() < deadline:
            if os.path.exists(window_file):
                with open(window_file) as f:
                    self.window = f.read().strip()
            elif self.process.poll() is not None:
                with open(os.path.join(run_dir, "xterm.err")) as f:
                    raise StartFailed("xterm ended: " + f.read().strip()[-300:])
            else:
                time.sleep(0.05)
        if self.window is None:
            raise StartFailed("no xterm window")

    def alive(self):
        return self.process.poll() is None

    def capture(self):
        before = os.path.getsize(self.print_file)
        subprocess.run(["xdotool", "key", "--window", self.window, self.printKey], env=self.env,
                       capture_output=True, timeout=10)
        deadline = time.monotonic() + 10
        data = b""
        while time.monotonic() < deadline:
            with open(self.print_file, "rb") as f:
                f.seek(before)
                data = f.read()
            if data.count(b"\r\n") >= self.rows:
                break
            time.sleep(0.05)
        lines = data.decode("utf-8", "replace").split("\r\n")[: self.rows]
        return sgr.cells_of_lines(lines, carry=False, per_cell=True), None

    def resize(self, cols, rows):
        subprocess.run(["xdotool", "windowsize", "--usehints", self.window, str(cols), str(rows)],
                       env=self.env, capture_output=True, timeout=10)
        self.rows = rows

    def stop(self):
        stop_process(self.process)


class Reader:
    """A reader process that holds the emulator itself and answers
    commands on its stdin, one line each (VTE, xterm.js, libvterm)."""

    def __init__(self, name, argv, env, run_dir):
        with open(os.path.join(run_dir, "reader.err"), "w") as errors:
            self.process = subprocess.Popen(argv, env=env, cwd=run_dir, stdin=subprocess.PIPE,
                                            stdout=subprocess.PIPE, stderr=errors,
                                            start_new_session=True)
        self.buffer = b""
        try:
            ready = self.answer(START_SECONDS) == "ready"
        except RuntimeError:
            ready = False
        if not ready:
            self.stop()
            raise StartFailed("%s did not start" % name)

    def answer(self, seconds):
        deadline = time.monotonic() + seconds
        while b"\n" not in self.buffer:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.process.stdout], [], [], left)[0]:
                raise RuntimeError("the reader did not answer")
            chunk = os.read(self.process.stdout.fileno(), 1 << 20)
            if not chunk:
                raise RuntimeError("the reader ended")
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return line.decode("utf-8")

    def ask(self, command, seconds=20):
        self.process.stdin.write((command + "\n").encode())
        self.process.stdin.flush()
        return self.answer(seconds)

    def stop(self):
        try:
            if self.process.poll() is None:
                self.process.stdin.write(b"quit\n")
                self.process.stdin.flush()
                self.process.wait(5)
        except (OSError, subprocess.TimeoutExpired):
            pass
        stop_process(self.process)


class ReaderEmulator(Emulator):
    def alive(self):
        try:
            return self.reader.ask("alive") == "yes"
        except (OSError, RuntimeError):
            return False

    def capture(self):
        answer = json.loads(self.reader.ask("snap"))
        cursor = answer["cursor"]
        return [[tuple(cell) for cell in row] for row in answer["cells"]], tuple(cursor)

    def resize(self, cols, rows):
        self.reader.ask("resize %d %d" % (cols, rows))

    def stop(self):
        self.reader.stop()


class VteTerminal(OnOwnDisplay, ReaderEmulator):
    name = "vte"
    term = "xterm-256color"
    programs = ("Xvfb", "/usr/bin/python3")
    checks = ("characters, the exact PC colours (COLORTERM=truecolor, as VTE sets it) and the "
              "cursor (the attributes VTE reports have no bold or reverse, so the NO_COLOR pages "
              "are compared by their characters)")
    sees_bold_reverse = False

    def unavailable(self):
        problem = Emulator.unavailable(self)
        if problem:
            return problem
        probe = subprocess.run(["/usr/bin/python3", "-c", "import gi; gi.require_version('Vte', '2.91'); "
                                "gi.require_version('Gtk', '3.0'); from gi.repository import Vte, Gtk"],
                               capture_output=True, timeout=30)
        return None if probe.returncode == 0 else "the VTE bindings (gir1.2-vte-2.91) are not installed"

    def version(self):
        return output_of(["/usr/bin/python3", "-c", "import gi; gi.require_version('Vte', '2.91'); "
                          "from gi.repository import Vte; print('VTE %d.%d.%d' % (Vte.get_major_version(), "
                          "Vte.get_minor_version(), Vte.get_micro_version()))"])

    def start(self, run_dir, sync, cols, rows, command):
        env = self.display_env(run_dir)
        env["NO_AT_BRIDGE"] = "1"
        self.reader = Reader(self.name, ["/usr/bin/python3", os.path.join(HERE, "vte_reader.py"), str(cols),
                                         str(rows), run_dir, "--"] + command, env, run_dir)


class XtermJs(ReaderEmulator):
    name = "xterm.js"
    term = "xterm-256color"
    programs = ("node", "script")
    checks = "characters, 16 colours and the cursor (buffer cells)"

    def unavailable(self):
        problem = Emulator.unavailable(self)
        if problem:
            return problem
        if not os.path.isdir(os.path.join(HERE, "node_modules", "@xterm", "headless")):
            return "@xterm/headless is not installed (npm ci in compat/)"
        return None

    def version(self):
        try:
            with open(os.path.join(HERE, "node_modules", "@xterm", "headless", "package.json")) as f:
                return "@xterm/headless " + json.load(f)["version"] + ", node " + output_of(["node", "--version"])
        except OSError:
            return "?"

    def start(self, run_dir, sync, cols, rows, command):
        env = base_env(run_dir, self.term)
        env["NODE_PATH"] = os.path.join(HERE, "node_modules")
        self.reader = Reader(self.name, ["node", os.path.join(HERE, "xtermjs_reader.js"), str(cols), str(rows),
                                         run_dir, "--"] + command, env, run_dir)


class LibVterm(ReaderEmulator):
    name = "libvterm"
    term = "xterm-256color"
    checks = "characters, 16 colours, the cursor and whether it shows (screen cells)"

    def __init__(self, build):
        self.program = os.path.join(build, "compat", "vterm_reader")

    def unavailable(self):
        return None if os.access(self.program, os.X_OK) else self.program + " is not built"

    def version(self):
        version = output_of(["dpkg-query", "-W", "-f", "${Version}", "libvterm0"])
        return "libvterm " + version

    def start(self, run_dir, sync, cols, rows, command):
        self.reader = Reader(self.name, [self.program, str(cols), str(rows), run_dir, "--"] + command,
                             base_env(run_dir, self.term), run_dir)


# Each made from the build folder.
ALL = [
    lambda build: Tmux("tmux-256color"),
    lambda build: Tmux("xterm-256color"),
    lambda build: Screen(),
    lambda build: XTerm(),
    lambda build: VteTerminal(),
    lambda build: XtermJs(),
    LibVterm,
]
