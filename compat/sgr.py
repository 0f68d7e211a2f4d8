"""Text with SGR sequences (tmux capture-pane -e, xterm's print-screen) as cells."""
import re

_SEQUENCE = re.compile(r"\x1b\[([0-9;:?]*)([A-Za-z])|\x1b[()#][0-9A-Za-z]|\x1b.")


class Pen:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.bold = False
        self.blink = False
        self.reverse = False

    def apply(self, parameters, palette_rgb=None):
        values = [int(p) if p else 0 for p in re.split(r"[;:]", parameters)] if parameters else [0]
        i = 0
        while i < len(values):
            v = values[i]
            if v == 0:
                self.reset()
            elif v == 1:
                self.bold = True
            elif v == 22:
                self.bold = False
            elif v in (5, 6):
                self.blink = True
            elif v == 25:
                self.blink = False
            elif v == 7:
                self.reverse = True
            elif v == 27:
                self.reverse = False
            elif 30 <= v <= 37:
                self.fg = v - 30
            elif v == 39:
                self.fg = None
            elif 40 <= v <= 47:
                self.bg = v - 40
            elif v == 49:
                self.bg = None
            elif 90 <= v <= 97:
                self.fg = v - 90 + 8
            elif 100 <= v <= 107:
                self.bg = v - 100 + 8
            elif v in (38, 48) and i + 1 < len(values):
                if values[i + 1] == 5 and i + 2 < len(values):
                    colour = values[i + 2] if values[i + 2] < 16 else -1
                    i += 2
                elif values[i + 1] == 2 and i + 4 < len(values):
                    rgb = tuple(values[i + 2:i + 5])
                    colour = palette_rgb.index(rgb) if palette_rgb and rgb in palette_rgb else -1
                    i += 4
                else:
                    colour = -1
                    i += 1
                if v == 38:
                    self.fg = colour
                else:
                    self.bg = colour
            i += 1

    def cell(self, text):
        return (text, self.fg, self.bg, self.bold, self.blink, self.reverse)


def cells_of_lines(lines, carry=True, per_cell=False):
    """Rows of cells; with carry the pen goes on from one line to the next.
    With per_cell an SGR is for the one character after it: a character
    with none of its own is plain (xterm's print-screen writes an SGR before
    every cell with attributes and none, not even a reset, before a plain
    one)."""
    pen = Pen()
    rows = []
    for line in lines:
        if not carry:
            pen.reset()
        row = []
        pos = 0

        def add(text):
            for ch in text:
                row.append(pen.cell(ch))
                if per_cell:
                    pen.reset()

        for match in _SEQUENCE.finditer(line):
            add(line[pos:match.start()])
            if match.group(2) == "m":
                pen.apply(match.group(1))
            pos = match.end()
        add(line[pos:])
        rows.append(row)
    return rows
