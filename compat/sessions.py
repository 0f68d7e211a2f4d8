"""The scripted sessions make compat runs in every emulator.

A session is a program, its arguments, extra environment and a list of steps:
  ("wait", text)       until the page the program last presented shows text
  ("keys", text)       typed as the terminal sends it
  ("snap", label)      the emulator's screen is read back and compared
  ("resize", c, r)     the emulator's window changes size
  ("exit",)            the program ends (bounded wait)
"""

ESC = "\x1b"

# What the editor of the "return from an editor" session is: a script that
# exits at once, as if the user had quit straight away.
EDITOR_SCRIPT = "#!/bin/sh\nexit 0\n"


def _dialog():
    return [
        ("wait", "Find"),
        ("snap", "dialog"),
        ("keys", "colour"),
        ("snap", "typed"),
        ("keys", ESC),
        ("exit",),
    ]


def _review(program):
    keys = "colour\rcolor\r\r\r" if program == "tvrepl" else "colour\r\r\r"
    return [
        ("wait", "Find"),
        ("keys", keys),
        ("wait", "a.txt"),
        ("snap", "review"),
        ("keys", "n"),
        ("wait", "b.txt"),
        ("snap", "next file"),
        ("keys", ESC),
        ("exit",),
    ]


def _editor():
    return [
        ("wait", "Find"),
        ("keys", "colour\r\r\r"),
        ("wait", "a.txt"),
        ("keys", "y"),
        ("wait", "b.txt"),
        ("snap", "after the editor"),
        ("keys", ESC),
        ("exit",),
    ]


def _message():
    return [
        ("wait", "Find"),
        ("keys", "nowhere to be found\r\r\r"),
        ("wait", "No Matches Found"),
        ("snap", "message box"),
        ("keys", "\r"),
        ("exit",),
    ]


def _resize():
    return [
        ("wait", "Find"),
        ("keys", "colour"),
        ("resize", 64, 20),
        ("wait", "colour"),
        ("snap", "smaller"),
        ("resize", 100, 30),
        ("wait", "colour"),
        ("snap", "larger"),
        ("keys", ESC),
        ("exit",),
    ]


def _both_colourings(name, program, args, steps):
    return [
        (name, dict(program=program, args=args, env={}, steps=steps)),
        (name + " NO_COLOR", dict(program=program, args=args, env={"NO_COLOR": "1"}, steps=steps)),
    ]


SESSIONS = dict(
    _both_colourings("tvrepl dialog", "tvrepl", ["-d", "*.txt"], _dialog())
    + _both_colourings("tvseek dialog", "tvseek", ["-d", "*.txt"], _dialog())
    + _both_colourings("message box", "tvseek", ["*.txt"], _message())
    + _both_colourings("review", "tvrepl", ["-d", "*.txt"], _review("tvrepl"))
    + _both_colourings("editor return", "tvseek", ["-d", "*.txt"], _editor())
    + _both_colourings("resize", "tvrepl", ["-d", "*.txt"], _resize())
    + [("C locale", dict(program="tvrepl", args=["-d", "*.txt"],
                         env={"LANG": "C", "LC_ALL": "C"}, steps=_dialog()))]
)

# The files the sessions search.
FIXTURE = {
    "a.txt": "one colour\ntwo colour colour\n",
    "sub dir/b.txt": "colour\n",
    "c.txt": "nothing here\n",
}
