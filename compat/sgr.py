"""Text with SGR sequences (tmux capture-pane -e, xterm's print-screen) as cells."""
import re

_SEQUENCE = re.compile(r"\x1b\[([0-9;:?]*)([A-Za-z])|\x1b[()#][0-9A-Za-z]|\x1b.")


class Pen:
    """The SGR state. A colour is None (the terminal's default), an indexed
    colour 0-255 (30-37 and 90-97 are 0-15), an (r, g, b) tuple, or -1 for
    a colour sequence cut short."""

    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.bold = False
        self.blink = False
        self.reverse = False

    def apply(self, parameters):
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
                    colour = values[i + 2]
                    i += 2
                elif values[i + 1] == 2 and i + 4 < len(values):
                    colour = tuple(values[i + 2:i + 5])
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
        """A cell with its colours as one of the sixteen (see sixteen)."""
        return (text, sixteen(self.fg), sixteen(self.bg), self.bold, self.blink, self.reverse)


def sixteen(colour):
    """A colour as one of the PC's sixteen: None for the default, -1 for any
    colour outside them."""
    if colour is None:
        return None
    return colour if isinstance(colour, int) and 0 <= colour < 16 else -1


def cells_of_lines(lines, carry=True, per_cell=False, cell=Pen.cell):
    """Rows of cells, each made by cell(pen, character); with carry the pen
    goes on from one line to the next. With per_cell an SGR is for the one
    character after it: a character with none of its own is plain (xterm's
    print-screen writes an SGR before every cell with attributes and none,
    not even a reset, before a plain one)."""
    pen = Pen()
    rows = []
    for line in lines:
        if not carry:
            pen.reset()
        row = []
        pos = 0

        def add(text):
            for ch in text:
                row.append(cell(pen, ch))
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
