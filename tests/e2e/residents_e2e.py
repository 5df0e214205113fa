#!/usr/bin/python3
"""End-to-end test of residents with the real desktop executable.

On a virtual X server (with the window manager of desktop_e2e.py): residents made
with --add-resident; the game opens on "who is playing?", a resident picked by the
arrow keys and Space plays a short game (game_levels = 1 in their profile) whose
one row goes to their own file and nowhere else, with no name in it; Escape on
the menu asks again and a click picks the guest, whose row goes to the shared
file; --profile starts as a resident at once; a screenshot of each screen is kept.

    /usr/bin/python3 tests/e2e/residents_e2e.py --exe build/default/tallowen
"""

import argparse
import csv
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import desktop_e2e as e2e  # noqa: E402
from desktop_e2e import Failure, check, log  # noqa: E402

SESSION_FILE = e2e.GAME_KEY + "_sessions.csv"


def rows_in(path):
    if not os.path.exists(path):
        return []
    with open(path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    check(rows and ",".join(rows[0]) == e2e.HEADER, "%s has no header" % path)
    return rows[1:]


class ResidentRun(e2e.GameRun):
    def __init__(self, harness, name, args, home):
        env = dict(os.environ, DISPLAY=harness.display, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11",
                   XDG_CONFIG_HOME=home)
        super().__init__(harness, name, argv=[harness.exe] + args, env=env)

    def close_and_wait(self):
        e2e.send_close_request(self.h.display, self.window)
        try:
            status = self.proc.wait(10)
        except subprocess.TimeoutExpired:
            raise Failure("%s: the game did not end within 10 s of the close request" % self.name)
        check(status == 0, "%s: exit status %s after a close request" % (self.name, status))


def who_tiles_at(view, y):
    """The centres of the tiles crossed by row y: each tile's panel border is met at its
    left and at its right edge, a tile's width apart."""
    edges, last = [], None
    for x in range(0, view.W):
        if e2e.near(view.px(x, y), e2e.PANEL_BORDER, 10):
            if last is None or x - last > 8:
                edges.append(x)
            last = x
    tiles = []
    i = 0
    while i + 1 < len(edges):
        if edges[i + 1] - edges[i] >= 180:
            tiles.append(((edges[i] + edges[i + 1]) // 2, y))
            i += 2
        else:
            i += 1
    return tiles


def who_tiles(view):
    """Every tile's centre, row by row of tiles from the top: a row of tiles is the run of
    screen rows that cross tiles, ended by the gap below it."""
    rows, current = [], []
    for y in range(view.H // 4, view.H - 10, 8):
        found = who_tiles_at(view, y)
        if found and len(found) >= len(current):
            current = found
        elif not found and current:
            rows.append(current)
            current = []
    if current:
        rows.append(current)
    return [tile for row in rows for tile in row]


class Scenarios:
    def __init__(self, harness):
        self.h = harness
        self.home = tempfile.mkdtemp(prefix="tallowen-residents-home-")
        harness.scratch.append(self.home)
        self.records = os.path.join(self.home, "records")

    def tool(self, args):
        env = dict(os.environ, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=self.home)
        done = subprocess.run([self.h.exe, "--log-dir", self.records] + args, env=env, capture_output=True,
                              timeout=20, stdin=subprocess.DEVNULL)
        return done.returncode, done.stdout.decode(), done.stderr.decode()

    def residents_are_made(self):
        """--add-resident makes numbered folders; --residents lists them."""
        for name in ("김 영희", "이 철수"):
            status, out, err = self.tool(["--add-resident", name])
            check(status == 0, "--add-resident %s: status %s, %s" % (name, status, err))
        status, out, _ = self.tool(["--residents"])
        check(status == 0 and out == "1\t김 영희\n2\t이 철수\n", "--residents printed %r" % out)
        with open(os.path.join(self.records, "profiles", "2", "profile.toml"), "a", encoding="utf-8") as f:
            f.write("game_levels = 1\nfeedback_seconds = 1\n")

    def a_resident_by_keys_and_the_guest_by_a_click(self):
        """The first screen asks who plays; keys pick resident 2, a short game lands in their file."""
        run = ResidentRun(self.h, "who-keys", ["--log-dir", self.records], self.home)
        run.wait_for("who is playing", lambda s: s["screen"] not in ("menu", "play", "settings"), timeout=10)
        run.holds("no menu before someone is picked", lambda s: s["screen"] != "menu", seconds=0.4)
        tiles = who_tiles(run.view())
        check(len(tiles) == 3, "two residents and the guest were expected, found %s" % tiles)
        self.h.save(run.last, "residents-who")
        run.key("Left")  # from the guest, to the resident before it
        run.key("space")
        run.wait_for("the menu after picking", lambda s: s["screen"] == "menu")
        run.key("space")
        run.wait_for("the first question", lambda s: s["screen"] == "play" and s["options"] == 3)
        self.h.save(run.last, "residents-playing")
        for _ in range(5):
            run.wait_for("a question", lambda s: s["screen"] == "play" and s["toast"] is None, timeout=6)
            time.sleep(0.6)  # a question just shown takes no answer for 0.4 s
            run.key("Return")
            run.wait_for("the encouragement", lambda s: s["toast"] is not None or s["screen"] == "summary")
        run.wait_for("the game summary after one level", lambda s: s["screen"] == "summary", timeout=6)
        own = os.path.join(self.records, "profiles", "2", SESSION_FILE)
        rows = rows_in(own)
        check([r[1] for r in rows] == ["completed"], "resident 2's file holds %s" % rows)
        with open(own, encoding="utf-8") as f:
            check("철수" not in f.read(), "the name went into the session file")
        check(not os.path.exists(os.path.join(self.records, SESSION_FILE)), "a row went to the shared file")
        check(not os.path.exists(os.path.join(self.records, "profiles", "1", SESSION_FILE)),
              "a row went to resident 1's file")
        run.key("space")
        run.wait_for("the menu after the summary", lambda s: s["screen"] == "menu")
        run.key("Escape")
        run.wait_for("who is playing again", lambda s: s["screen"] not in ("menu", "play", "settings"))
        tiles = who_tiles(run.view())
        check(len(tiles) == 3, "three tiles were expected on the screen: %s" % tiles)
        guest = tiles[-1]
        run.click(*guest)
        run.wait_for("the menu after the guest's tile", lambda s: s["screen"] == "menu")
        run.key("space")
        run.wait_for("the guest's first question", lambda s: s["screen"] == "play" and s["options"] == 3)
        run.key("Escape")
        run.wait_for("the menu after stopping", lambda s: s["screen"] == "menu")
        run.close_and_wait()
        rows = rows_in(os.path.join(self.records, SESSION_FILE))
        check([r[1] for r in rows] == ["stopped"], "the shared file holds %s" % rows)
        check(len(rows_in(own)) == 1, "resident 2's file changed when the guest played")

    def profile_option_starts_as_them(self):
        """--profile 1 opens on the menu; the row goes to resident 1's file."""
        run = ResidentRun(self.h, "profile-option", ["--log-dir", self.records, "--profile", "1"], self.home)
        run.wait_for("the menu at once", lambda s: s["screen"] == "menu", timeout=10)
        run.key("space")
        run.wait_for("the first question", lambda s: s["screen"] == "play")
        run.key("Escape")
        run.wait_for("the menu after stopping", lambda s: s["screen"] == "menu")
        run.close_and_wait()
        rows = rows_in(os.path.join(self.records, "profiles", "1", SESSION_FILE))
        check([r[1] for r in rows] == ["stopped"], "resident 1's file holds %s" % rows)
        status, _out, err = self.tool(["--profile", "9"])
        check(status == 2 and "no resident 9" in err, "--profile 9: status %s, %r" % (status, err))


def main(argv):
    if len(argv) == 2 and argv[0] == "--window-manager":
        return e2e.run_window_manager(argv[1])
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--session-file", default=os.path.join(
        e2e.REPO, "shared", "session_logs", SESSION_FILE))
    parser.add_argument("--shots", default=os.path.join(e2e.REPO, "build", "e2e-shots"))
    parser.add_argument("--screen", type=e2e.parse_size, default=(1600, 1000))
    args = parser.parse_args(argv)
    harness = e2e.Harness(args)
    scenarios = Scenarios(harness)
    steps = [scenarios.residents_are_made, scenarios.a_resident_by_keys_and_the_guest_by_a_click,
             scenarios.profile_option_starts_as_them]

    def cleanup():
        harness.children.stop_all()
        e2e.remove_all(harness.scratch)

    log("residents_e2e: %s" % harness.exe)
    return e2e.run_scenarios("residents_e2e", steps, 120, harness.start_x, cleanup)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
