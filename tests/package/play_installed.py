#!/usr/bin/python3
"""Plays the installed program once on a virtual X server.

    play_installed.py --exe /usr/bin/tallowen --data-home DIR --wm-class tallowen

It starts the program with HOME and XDG_DATA_HOME in a scratch directory, starts
a game with Space, toggles fullscreen with F11 in the middle of the question,
answers once with Space, lets the feedback run out, toggles back and ends the
program with SIGTERM. Then exactly one session row must be in the user's data
folder, recorded as stopped with one answer.

The virtual display, the window manager, the screen reading and the session file
checks are those of the desktop end-to-end test.
Exits 0 when every check passed, 1 with a message on the first failure.
"""

import argparse
import ctypes
import os
import signal
import subprocess
import sys
import time
import types

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "e2e"))

import desktop_e2e as e2e  # noqa: E402
from desktop_e2e import Failure, check, log  # noqa: E402

SCREEN = (1600, 1000)


class XClassHint(ctypes.Structure):
    _fields_ = [("res_name", ctypes.c_char_p), ("res_class", ctypes.c_char_p)]


def wm_class(display_name, window):
    """The instance and class names of a window's WM_CLASS, exactly as set (xdotool ignores case)."""
    x = e2e._xlib()
    x.XGetClassHint.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XClassHint)]
    dpy = x.XOpenDisplay(display_name.encode())
    check(bool(dpy), "cannot open display %s to read WM_CLASS" % display_name)
    try:
        hint = XClassHint()
        if not x.XGetClassHint(dpy, window, ctypes.byref(hint)):
            return ()
        return tuple(v.decode() for v in (hint.res_name, hint.res_class) if v is not None)
    finally:
        x.XCloseDisplay(dpy)


def play(args):
    data_home = os.path.abspath(args.data_home)
    home = os.path.join(data_home, "home")
    xdg_data = os.path.join(data_home, "data")
    os.makedirs(home, exist_ok=True)
    os.makedirs(xdg_data, exist_ok=True)
    # The game inherits this environment: a user whose data folder is set explicitly.
    os.environ["HOME"] = home
    os.environ["XDG_DATA_HOME"] = xdg_data
    session_path = os.path.join(xdg_data, "tallowen", "session_logs", e2e.GAME_KEY + "_sessions.csv")

    harness = e2e.Harness(types.SimpleNamespace(exe=args.exe, shots=args.shots, session_file=session_path,
                                                screen=SCREEN))
    W, H = harness.W, harness.H
    try:
        harness.start_x()
        run = harness.launch("installed")
        run.wait_for("the menu", lambda s: s["screen"] == "menu", timeout=15)
        check(run.geometry() == (W, H), "the window should open at %dx%d, it is %dx%d" % ((W, H) + run.geometry()))

        # The menu entry's StartupWMClass must name the window, or docks show a second, icon-less entry.
        names = wm_class(harness.display, run.window)
        check(args.wm_class in names, "the window's WM_CLASS is %r, the menu entry's StartupWMClass %r"
              % (names, args.wm_class))

        session_from = e2e.Moment()
        run.key("space")
        question = run.wait_for("the first question after Space", lambda s: s["screen"] == "play")
        check(question["options"] == 3 and question["focus"] == 0 and question["toast"] is None,
              "the first question should wait with 3 options and the focus on the first: %s" % question)
        harness.save(run.last, "installed-1-question")

        run.key("F11")
        run.wait_geometry(SCREEN)
        state = run.wait_for("the question in fullscreen", lambda s: s["screen"] == "play")
        run.holds("the same question, unanswered, in fullscreen",
                  lambda s: s["screen"] == "play" and s["toast"] is None and s["focus"] == 0
                  and s["options"] == 3)
        harness.save(run.last, "installed-2-fullscreen")
        check(not os.path.exists(session_path), "toggling fullscreen wrote a session row")

        result = run.answer(lambda: run.key("space"), shot_name="installed-3-feedback")
        time.sleep(1.5)
        run.wait_next_question()
        run.key("F11")
        run.wait_geometry((W, H))
        state = run.wait_for("the next question back in the window", lambda s: s["screen"] == "play")
        check(state["toast"] is None and state["focus"] == 0,
              "leaving fullscreen changed the question's state: %s" % state)

        run.proc.send_signal(signal.SIGTERM)
        run.wait_exit()
        stopped_at = e2e.Moment()

        rows = harness.sessions.rows_since(None)
        check(len(rows) == 1, "one session should be recorded in %s, found %d rows" % (session_path, len(rows)))
        e2e.check_row(rows[0], "stopped", int(result == "correct"), int(result == "wrong"), session_from,
                      stopped_at)
        fallback = os.path.join(home, ".local", "share", "tallowen")
        check(not os.path.exists(fallback), "the game wrote to %s although XDG_DATA_HOME is set" % fallback)
        log("installed: one answer (%s) recorded as %s" % (result, ",".join(rows[0])))
    finally:
        harness.children.stop_all()
        for path in harness.scratch:
            subprocess.run(["rm", "-rf", path])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--data-home", required=True, help="scratch directory for HOME and XDG_DATA_HOME")
    parser.add_argument("--wm-class", required=True, help="StartupWMClass of the installed menu entry")
    parser.add_argument("--shots", default=os.path.join(e2e.REPO, "build", "package-shots"))
    args = parser.parse_args(argv)

    def on_alarm(_signum, _frame):
        raise Failure("the play ran longer than 60 s")

    signal.signal(signal.SIGALRM, on_alarm)
    signal.alarm(60)
    try:
        play(args)
    except Failure as failure:
        print("play_installed: FAILED: %s" % failure, file=sys.stderr)
        return 1
    finally:
        signal.alarm(0)
    print("play_installed: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
