#!/usr/bin/env python3
"""Screenshots of tvrepl and tvseek, made from a real run.

    docs/screenshot.py BUILD_DIR [OUT_DIR]

runs BUILD_DIR/bin/tvrepl and BUILD_DIR/bin/tvseek, each in a private tmux
server of 80 x 25 on a copy of demo/, types into the dialog, and reads the
cells back with their colours (tmux capture-pane -e) at two moments: the
dialog with every field filled, and the review window at the first match.
Each screen becomes an SVG in OUT_DIR (default: docs/): one rectangle per run
of background colour, one text element per run of foreground colour, frame
lines drawn as lines so that they join across rows, and the cursor as the
PC's underline.

    docs/screenshot.py --render CAPTURE OUT.svg [COL,ROW]

renders a capture saved from `tmux capture-pane -e -N -p` (cursor 0-based).
"""
import html
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "compat"))
import sgr  # noqa: E402  the SGR reader make compat uses

COLS, ROWS = 80, 25
CELL_W, CELL_H = 10, 20
FONT_SIZE = 16.5
FONT = "DejaVu Sans Mono, Menlo, Consolas, Liberation Mono, monospace"

# The PC's sixteen colours in ANSI order (red and blue swapped back from the
# PC's own order): 0-7 normal, 8-15 bright.
ANSI_PALETTE = [
    "#000000", "#aa0000", "#00aa00", "#aa5500", "#0000aa", "#aa00aa", "#00aaaa", "#aaaaaa",
    "#555555", "#ff5555", "#55ff55", "#ffff55", "#5555ff", "#ff55ff", "#55ffff", "#ffffff",
]
DEFAULT_FG, DEFAULT_BG = 7, 0


def colour_256(n):
    if n < 16:
        return ANSI_PALETTE[n]
    if n < 232:
        n -= 16
        steps = [0, 95, 135, 175, 215, 255]
        return "#%02x%02x%02x" % (steps[n // 36], steps[(n // 6) % 6], steps[n % 6])
    v = 8 + 10 * (n - 232)
    return "#%02x%02x%02x" % (v, v, v)


def colour_value(colour, default):
    """An SGR colour (see compat/sgr.py) as the SVG's #rrggbb; one cut short
    is drawn as the default."""
    if isinstance(colour, tuple):
        return "#%02x%02x%02x" % colour
    if colour is None or colour < 0:
        return ANSI_PALETTE[default]
    return colour_256(colour)


def pen_cell(pen, ch):
    """A cell as the screenshot draws it: character, foreground, background;
    bold makes the eight normal colours bright, as on the PC."""
    index = DEFAULT_FG if pen.fg is None or pen.fg == -1 else pen.fg
    if pen.bold and isinstance(index, int) and 0 <= index < 8:
        fg = ANSI_PALETTE[index + 8]
    else:
        fg = colour_value(pen.fg, DEFAULT_FG)
    bg = colour_value(pen.bg, DEFAULT_BG)
    return (ch, bg, fg) if pen.reverse else (ch, fg, bg)


def parse_capture(text):
    """Cells (character, foreground, background) of a capture, ROWS x COLS."""
    blank = (" ", ANSI_PALETTE[DEFAULT_FG], ANSI_PALETTE[DEFAULT_BG])
    grid = [[blank] * COLS for _ in range(ROWS)]
    # tmux carries the pen over from one line to the next.
    rows = sgr.cells_of_lines(text.split("\n")[:ROWS], carry=True, cell=pen_cell)
    for row, cells in enumerate(rows):
        grid[row][:min(len(cells), COLS)] = cells[:COLS]
    return grid


# Frame glyphs as the lines from the cell's centre to its edges:
# (left, right, up, down), 1 single, 2 double.
BOX = {
    "─": (1, 1, 0, 0), "│": (0, 0, 1, 1), "┌": (0, 1, 0, 1), "┐": (1, 0, 0, 1),
    "└": (0, 1, 1, 0), "┘": (1, 0, 1, 0), "├": (0, 1, 1, 1), "┤": (1, 0, 1, 1),
    "┬": (1, 1, 0, 1), "┴": (1, 1, 1, 0), "┼": (1, 1, 1, 1),
    "═": (2, 2, 0, 0), "║": (0, 0, 2, 2), "╔": (0, 2, 0, 2), "╗": (2, 0, 0, 2),
    "╚": (0, 2, 2, 0), "╝": (2, 0, 2, 0),
}


def box_segments(ch, x, y, colour, horizontal, vertical):
    """Adds the glyph's lines to the runs: horizontal[(y, colour)] and
    vertical[(x, colour)] collect (start, end) intervals."""
    left, right, up, down = BOX[ch]
    cx, cy = x + CELL_W / 2, y + CELL_H / 2
    # A double line is two lines 2 pixels either side of the centre.
    for weight, is_horizontal, sign in ((left, True, -1), (right, True, 1), (up, False, -1), (down, False, 1)):
        for o in ((0,) if weight == 1 else (-2, 2) if weight == 2 else ()):
            if is_horizontal:
                end = cx + sign * CELL_W / 2
                horizontal.setdefault((cy + o, colour), []).append((min(cx, end), max(cx, end)))
            else:
                end = cy + sign * CELL_H / 2
                vertical.setdefault((cx + o, colour), []).append((min(cy, end), max(cy, end)))


def merged(intervals):
    out = []
    for start, end in sorted(intervals):
        if out and start <= out[-1][1]:
            out[-1][1] = max(out[-1][1], end)
        else:
            out.append([start, end])
    return out


def frame_lines(grid):
    horizontal, vertical = {}, {}
    for r, row in enumerate(grid):
        for c, (ch, fg, _) in enumerate(row):
            if ch in BOX:
                box_segments(ch, c * CELL_W, r * CELL_H, fg, horizontal, vertical)
    lines = []
    for (y, colour), runs in sorted(horizontal.items()):
        for a, b in merged(runs):
            lines.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s"/>' % (a, y, b, y, colour))
    for (x, colour), runs in sorted(vertical.items()):
        for a, b in merged(runs):
            lines.append('<line x1="%g" y1="%g" x2="%g" y2="%g" stroke="%s"/>' % (x, a, x, b, colour))
    return lines


def render_svg(grid, cursor=None, title=""):
    width, height = COLS * CELL_W, ROWS * CELL_H
    parts = [
        '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d">'
        % (width, height, width, height),
    ]
    if title:
        parts.append("<title>%s</title>" % html.escape(title))
    parts.append('<rect width="100%%" height="100%%" fill="%s"/>' % ANSI_PALETTE[DEFAULT_BG])
    for r, row in enumerate(grid):
        c = 0
        while c < COLS:
            bg = row[c][2]
            end = c
            while end < COLS and row[end][2] == bg:
                end += 1
            if bg != ANSI_PALETTE[DEFAULT_BG]:
                parts.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                             % (c * CELL_W, r * CELL_H, (end - c) * CELL_W, CELL_H, bg))
            c = end
    parts.append('<g stroke-width="1.2">')
    parts.extend(frame_lines(grid))
    parts.append("</g>")
    parts.append('<g font-family="%s" font-size="%g" xml:space="preserve">' % (FONT, FONT_SIZE))
    for r, row in enumerate(grid):
        c = 0
        while c < COLS:
            fg = row[c][1]
            end = c
            while end < COLS and row[end][1] == fg and row[end][0] not in BOX:
                end += 1
            if end == c:
                c += 1
                continue
            text = "".join(ch for ch, _, _ in row[c:end])
            if text.strip():
                parts.append('<text x="%d" y="%g" fill="%s" textLength="%d" lengthAdjust="spacingAndGlyphs">%s</text>'
                             % (c * CELL_W, r * CELL_H + CELL_H * 0.75, fg, (end - c) * CELL_W,
                                html.escape(text)))
            c = end
    parts.append("</g>")
    if cursor:
        col, row = cursor
        if 0 <= col < COLS and 0 <= row < ROWS:
            parts.append('<rect x="%d" y="%d" width="%d" height="3" fill="%s"/>'
                         % (col * CELL_W, row * CELL_H + CELL_H - 4, CELL_W, grid[row][col][1]))
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


class Tmux:
    """A tmux server of our own, on its own socket, for one program run."""

    def __init__(self, workdir, program):
        self.socket = "tvshot-%d" % os.getpid()
        self.conf = os.path.join(workdir, "tmux.conf")
        with open(self.conf, "w") as f:
            f.write("set -g status off\nset -g default-terminal tmux-256color\nset -sg escape-time 10\n")
        env = ["-e", "LANG=C.UTF-8", "-e", "LC_ALL=C.UTF-8", "-e", "NO_COLOR=", "-e", "COLORTERM=",
               "-e", "PATH=/usr/bin:/bin"]
        self.run("new-session", "-d", "-x", str(COLS), "-y", str(ROWS), "-s", "shot",
                 "-c", workdir, *env, program)

    def run(self, *args, check=True):
        return subprocess.run(["tmux", "-L", self.socket, "-f", self.conf, *args],
                              check=check, capture_output=True, text=True).stdout

    def keys(self, *keys):
        self.run("send-keys", "-t", "shot", *keys)

    def text(self, *keys):
        self.run("send-keys", "-t", "shot", "-l", *keys)

    def screen(self, colours=False):
        return self.run("capture-pane", "-t", "shot", "-p", "-N", *(["-e"] if colours else []))

    def wait_for(self, needle, seconds=10):
        deadline = time.time() + seconds
        while time.time() < deadline:
            if needle in self.screen():
                time.sleep(0.2)  # let the rest of the frame arrive
                return
            time.sleep(0.05)
        raise SystemExit("screenshot: %r never appeared:\n%s" % (needle, self.screen()))

    def cursor(self):
        x, y, shown = self.run("display", "-p", "-t", "shot", "#{cursor_x} #{cursor_y} #{cursor_flag}").split()
        return (int(x), int(y)) if shown == "1" else None

    def shot(self, path, title):
        svg = render_svg(parse_capture(self.screen(colours=True)), self.cursor(), title)
        with open(path, "w") as f:
            f.write(svg)
        print("wrote", path)

    def close(self):
        self.run("kill-server", check=False)


# Keys typed into each program's dialog, the last field left open so that
# its hint shows; then the review prompt to wait for.
RUNS = {
    "tvrepl": (["colour", "Enter", "color", "Enter", "*.txt", "Enter", "d"], "Mode: d", "Edit it?"),
    "tvseek": (["colour", "Enter", "*.txt", "Enter", "d"], "Mode: d", "View it?"),
}


def take_all(build, out_dir, demo):
    for name, (steps, filled, prompt) in RUNS.items():
        with tempfile.TemporaryDirectory(prefix="tvshot-") as scratch:
            work = os.path.join(scratch, "demo")
            shutil.copytree(demo, work)
            tmux = Tmux(work, os.path.join(os.path.abspath(build), "bin", name))
            try:
                tmux.wait_for("Find:")
                for step in steps:
                    (tmux.keys if step == "Enter" else tmux.text)(step)
                tmux.wait_for(filled)
                tmux.shot(os.path.join(out_dir, name + "-dialog.svg"), name + ": the dialog")
                tmux.keys("Enter")
                tmux.wait_for(prompt)
                tmux.shot(os.path.join(out_dir, name + "-review.svg"), name + ": the review window")
                tmux.keys("Escape")
            finally:
                tmux.close()


def main(argv):
    if len(argv) >= 3 and argv[0] == "--render":
        with open(argv[1], encoding="utf-8") as f:
            grid = parse_capture(f.read())
        cursor = tuple(int(v) for v in argv[3].split(",")) if len(argv) > 3 else None
        with open(argv[2], "w") as f:
            f.write(render_svg(grid, cursor))
        return 0
    if not 1 <= len(argv) <= 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = argv[1] if len(argv) == 2 else here
    take_all(argv[0], out_dir, os.path.join(here, "..", "demo"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
