#!/usr/bin/python3
"""make compat: both programs in real terminal emulators, each emulator's own
screen read back and compared cell by cell with the page the program meant.

    run.py BUILD_DIR [--only EMULATOR,...] [--sessions NAME,...]

Prints a matrix (session x emulator) and exits nonzero on any difference
that is not a known fault of the emulator itself.
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import signal
import sys
import tempfile
import threading
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import compare  # noqa: E402
import emulators  # noqa: E402
from sessions import EDITOR_SCRIPT, FIXTURE, SESSIONS  # noqa: E402

SESSION_SECONDS = 120
COLS, ROWS = 80, 25

# What stops every emulator and X server still running, for a run that is
# interrupted: each is taken out again once it has been stopped.
_cleanups = {}
_cleanups_lock = threading.Lock()


def on_cleanup(key, stop):
    with _cleanups_lock:
        if stop is None:
            _cleanups.pop(key, None)
        else:
            _cleanups[key] = stop


def interrupted(signum, _frame):
    with _cleanups_lock:
        stops = list(_cleanups.values())
    for stop in stops:
        try:
            stop()
        except Exception:
            pass
    os._exit(128 + signum)


def prepare(run_dir, build, session):
    work = os.path.join(run_dir, "work")
    home = os.path.join(run_dir, "home")
    sync = os.path.join(run_dir, "sync")
    for d in (work, home, sync):
        os.makedirs(d)
    for name, text in FIXTURE.items():
        path = os.path.join(work, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)
    # Named vim, so that q.exe hands it the terminal at once: for a find in
    # any other editor q.exe shows its own occurrence screen first.
    editor = os.path.join(home, "vim")
    with open(editor, "w") as f:
        f.write(EDITOR_SCRIPT)
    os.chmod(editor, 0o755)
    env = {"HOME": home, "PATH": "/usr/bin:/bin", "EDITOR": editor, "VISUAL": None,
           "LANG": "C.UTF-8", "LC_ALL": None, "LC_CTYPE": None, "NO_COLOR": None}
    env.update(session["env"])
    config = dict(program=os.path.join(build, "bin", session["program"]), args=session["args"],
                  env=env, cwd=work, steps=session["steps"], cols=COLS, rows=ROWS)
    with open(os.path.join(sync, "config.json"), "w") as f:
        json.dump(config, f)
    return sync


def run_session(emulator, build, name, session, keep):
    """The outcomes of one session: a list of (snap label, outcome), where
    outcome is ("same",), ("diff", text), ("known", text, reason) or
    ("fail", text). A session whose emulator did not come up is started once
    more; one that came up is never run again, whatever it showed."""
    results, came_up = run_session_once(emulator, build, session, keep)
    if not came_up:
        print("%s / %s: %s; starting it once more" % (emulator.name, name, results[-1][1][1]), file=sys.stderr)
        results, _ = run_session_once(emulator, build, session, keep)
    return results


def run_session_once(emulator, build, session, keep):
    """The outcomes, and whether the emulator came up."""
    run_dir = tempfile.mkdtemp(prefix="compat-")
    results = []
    came_up = True
    try:
        sync = prepare(run_dir, build, session)
        def stop_and_remove():
            emulator.stop()
            if not keep:
                shutil.rmtree(run_dir, ignore_errors=True)

        on_cleanup(("session", id(emulator)), stop_and_remove)
        try:
            emulator.start(run_dir, sync, COLS, ROWS, ["/usr/bin/python3", os.path.join(HERE, "drive.py"), sync])
        except emulators.StartFailed:
            came_up = False
            raise
        n = 1
        deadline = time.monotonic() + SESSION_SECONDS
        while True:
            req = os.path.join(sync, "req.%d" % n)
            if not os.path.exists(req):
                if time.monotonic() > deadline:
                    results.append(("-", ("fail", "the session took too long")))
                    break
                if not emulator.alive():
                    time.sleep(0.3)
                    if not os.path.exists(req):
                        results.append(("-", ("fail", "the emulator ended before the session did")))
                        break
                time.sleep(0.05)
                continue
            with open(req) as f:
                words = f.read().split(" ", 1)
            kind, rest = words[0], words[1] if len(words) > 1 else ""
            if kind == "snap":
                with open(os.path.join(sync, "page.%d" % n)) as f:
                    page = compare.parse_page(f.read())
                screen, cursor = emulator.capture()
                with open(os.path.join(sync, "screen.%d.json" % n), "w") as f:
                    json.dump({"cells": screen, "cursor": cursor}, f)
                verdict = compare.compare(page, screen, emulator.has_colours,
                                          emulator.glyph_filter, emulator.known_faults,
                                          emulator.sees_bold_reverse)
                if verdict is None:
                    verdict = compare.compare_cursor(page, cursor)
                if verdict is None:
                    outcome = ("same",)
                elif verdict[1] is None:
                    outcome = ("diff", verdict[0])
                else:
                    outcome = ("known", verdict[0], verdict[1])
                results.append((rest, outcome))
            elif kind == "resize":
                cols, rows = (int(v) for v in rest.split())
                emulator.resize(cols, rows)
            elif kind == "fail":
                results.append(("-", ("fail", rest)))
            with open(os.path.join(sync, ".ack"), "w") as f:
                f.write("ok")
            os.rename(os.path.join(sync, ".ack"), os.path.join(sync, "ack.%d" % n))
            n += 1
            if kind in ("end", "fail"):
                break
    except Exception as error:  # a reader that broke is a failed row, not a crash
        results.append(("-", ("fail", "%s: %s" % (type(error).__name__, error))))
        if keep:
            traceback.print_exc()
    finally:
        try:
            emulator.stop()
        except Exception:
            pass
        on_cleanup(("session", id(emulator)), None)
        if keep:
            print("kept", run_dir, file=sys.stderr)
        else:
            shutil.rmtree(run_dir, ignore_errors=True)
    if not results:
        results.append(("-", ("fail", "no snap")))
    return results, came_up


def run_emulator(emulator, build, names, keep):
    problem = emulator.unavailable()
    if problem:
        return emulator, {name: [("-", ("fail", problem))] for name in names}
    try:
        try:
            emulator.setup()
        except Exception as error:
            return emulator, {name: [("-", ("fail", "%s: %s" % (type(error).__name__, error)))] for name in names}
        on_cleanup(("emulator", id(emulator)), emulator.teardown)
        return emulator, {name: run_session(emulator, build, name, SESSIONS[name], keep) for name in names}
    finally:
        emulator.teardown()
        on_cleanup(("emulator", id(emulator)), None)


def cell_text(results):
    for _, outcome in results:
        if outcome[0] == "fail":
            return "FAIL"
    for _, outcome in results:
        if outcome[0] == "diff":
            return "DIFF"
    for _, outcome in results:
        if outcome[0] == "known":
            return "known fault"
    return "same"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--only", default="")
    parser.add_argument("--sessions", default="")
    parser.add_argument("--keep", action="store_true", help="keep each run's files, for a look at a failure")
    parser.add_argument("--table", action="store_true", help="also print the README's Terminals table")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    chosen = [make(build) for make in emulators.ALL]
    names = list(SESSIONS)
    # A misspelt name must stop the run, not leave a smaller matrix that passes.
    for option, wanted, known in (("--only", args.only, [e.name for e in chosen]),
                                  ("--sessions", args.sessions, names)):
        unknown = [w for w in wanted.split(",") if w not in known] if wanted else []
        if unknown:
            parser.error("%s: no such name: %s (known: %s)" % (option, ", ".join(map(repr, unknown)), ", ".join(known)))
    if args.only:
        chosen = [e for e in chosen if e.name in args.only.split(",")]
    if args.sessions:
        names = [n for n in names if n in args.sessions.split(",")]

    for signum in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, interrupted)
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(chosen)) as pool:
        futures = [pool.submit(run_emulator, e, build, names, args.keep) for e in chosen]
        done = [f.result() for f in futures]

    columns = [e.name for e, _ in done]
    width = max(len(n) for n in names) + 2
    colw = max(12, max(len(c) for c in columns) + 2)
    print("%-*s" % (width, "session") + "".join("%-*s" % (colw, c) for c in columns))
    notes = []
    failed = False
    for name in names:
        line = "%-*s" % (width, name)
        for emulator, results in done:
            text = cell_text(results[name])
            failed = failed or text in ("DIFF", "FAIL")
            line += "%-*s" % (colw, text)
            for label, outcome in results[name]:
                if outcome[0] == "same":
                    continue
                note = "%s / %s / %s: %s" % (emulator.name, name, label, outcome[1])
                if outcome[0] == "known":
                    note += " (known fault of the emulator: %s)" % outcome[2]
                notes.append(note)
        print(line)
    print()
    for emulator, _ in done:
        print("%-12s %s; TERM=%s; checked: %s" % (emulator.name, emulator.version(), emulator.term,
                                                  emulator.checks))
    if notes:
        print()
        for note in notes:
            print(note)
    print("\n%d sessions x %d emulators in %.0f s" % (len(names), len(columns), time.monotonic() - started))
    if args.table:
        print("\n| emulator | version | TERM | what was checked | result |\n|---|---|---|---|---|")
        for emulator, results in done:
            texts = [cell_text(results[name]) for name in names]
            screens = sum(1 for name in names for label, outcome in results[name] if outcome[0] == "same")
            if all(text == "same" for text in texts):
                result = "same in all %d sessions (%d screens)" % (len(names), screens)
            else:
                result = ", ".join("%s: %s" % (name, text) for name, text in zip(names, texts) if text != "same")
            print("| %s | %s | `%s` | %s | %s |" % (emulator.name, emulator.version(), emulator.term,
                                                   emulator.checks, result))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
