#!/usr/bin/python3
"""A VTE terminal (the engine of GNOME Terminal, Tilix, Terminator,
xfce4-terminal) in a window of its own, read back through GObject
introspection. Run with Debian's /usr/bin/python3 under an X display.

    vte_reader.py COLS ROWS CWD -- COMMAND...

Commands on stdin, one a line: "snap" (answers one JSON line: cells, rows
of (text, fg, bg, bold, blink, reverse) with fg/bg as ANSI indexes or null
for the default, and cursor, [row, column, null]: VTE does not say whether
it shows the cursor), "resize COLS ROWS", "alive", "quit".
"""
import json
import os
import sys

import gi

# Gtk takes its own options out of sys.argv, "--" among them.
ARGV = list(sys.argv)

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("Vte", "2.91")
from gi.repository import Gdk, GLib, Gtk, Vte  # noqa: E402

from compare import swap_red_blue  # noqa: E402

# The PC palette, in the order ANSI numbers the colours.
PC_PALETTE = [(0, 0, 0), (0, 0, 170), (0, 170, 0), (0, 170, 170), (170, 0, 0), (170, 0, 170),
              (170, 85, 0), (170, 170, 170), (85, 85, 85), (85, 85, 255), (85, 255, 85),
              (85, 255, 255), (255, 85, 85), (255, 85, 255), (255, 255, 85), (255, 255, 255)]
DEFAULT_FG = (200, 200, 200)
DEFAULT_BG = (1, 2, 3)


ANSI_PALETTE = [PC_PALETTE[(i & 8) | swap_red_blue(i & 7)] for i in range(16)]


def rgba(rgb):
    colour = Gdk.RGBA()
    colour.red, colour.green, colour.blue = (v / 255 for v in rgb)
    colour.alpha = 1
    return colour


def index_of(colour, default):
    rgb = tuple(round(v / 257) for v in (colour.red, colour.green, colour.blue))
    if rgb == default:
        return None
    return ANSI_PALETTE.index(rgb) if rgb in ANSI_PALETTE else -1


def main():
    split = ARGV.index("--")
    cols, rows, cwd = int(ARGV[1]), int(ARGV[2]), ARGV[3]
    command = ARGV[split + 1:]
    window = Gtk.Window()
    terminal = Vte.Terminal()
    terminal.set_size(cols, rows)
    terminal.set_colors(rgba(DEFAULT_FG), rgba(DEFAULT_BG), [rgba(c) for c in ANSI_PALETTE])
    window.add(terminal)
    window.show_all()
    env = ["%s=%s" % item for item in os.environ.items() if item[0] not in ("DISPLAY",)]
    state = {"alive": True}

    def child_exited(_terminal, _status):
        state["alive"] = False

    terminal.connect("child-exited", child_exited)
    terminal.spawn_sync(Vte.PtyFlags.DEFAULT, cwd, command, env, GLib.SpawnFlags.DEFAULT, None, None, None)

    def snap():
        text, attributes = terminal.get_text(None, None)
        # One attribute a byte of the UTF-8 text.
        screen, line, offset = [], [], 0
        for ch in text:
            if ch == "\n":
                screen.append(line)
                line = []
            else:
                a = attributes[offset] if offset < len(attributes) else None
                fg = index_of(a.fore, DEFAULT_FG) if a else "?"
                bg = index_of(a.back, DEFAULT_BG) if a else "?"
                line.append((ch, fg, bg, False, False, False))
            offset += len(ch.encode("utf-8"))
        if line:
            screen.append(line)
        column, row = terminal.get_cursor_position()
        # Rows count from the start of the scrollback: the text's first
        # row is the screen's top.
        if attributes:
            row -= attributes[0].row
        return {"cells": screen, "cursor": [row, column, None]}

    def on_command(source, _condition):
        line = source.readline()
        if not line:
            Gtk.main_quit()
            return False
        words = line.split()
        if not words:
            return True
        if words[0] == "snap":
            answer = json.dumps(snap())
        elif words[0] == "resize":
            terminal.set_size(int(words[1]), int(words[2]))
            answer = "ok"
        elif words[0] == "alive":
            answer = "yes" if state["alive"] else "no"
        else:
            Gtk.main_quit()
            return False
        sys.stdout.write(answer + "\n")
        sys.stdout.flush()
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_command)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    Gtk.main()


if __name__ == "__main__":
    import warnings

    warnings.simplefilter("ignore")
    main()
