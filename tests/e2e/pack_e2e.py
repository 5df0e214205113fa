#!/usr/bin/python3
"""End-to-end test of a question pack with the real desktop executable.

On a virtual X server (with the window manager of desktop_e2e.py): a fixture
pack of five picture questions, made here (one photo a JPEG stored sideways
with its EXIF orientation, the others PNG), is played whole with --pack and
the built-in questions turned off. Every question shows its picture upright on
the board, all twenty levels are played, and the session file gets one
"completed" row of 100 answers with no column added. A bad pack given with
--pack is told on standard error and the built-in questions play.

    /usr/bin/python3 tests/e2e/pack_e2e.py --exe build/default/tallowen
"""

import argparse
import csv
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import desktop_e2e as e2e  # noqa: E402
from desktop_e2e import Failure, check, log  # noqa: E402

# The four corners of every fixture picture; whichever way a picture was
# turned, where these land on the board tells.
RED, GREEN, BLUE, YELLOW = (220, 30, 30), (30, 200, 30), (30, 30, 220), (230, 220, 40)
LEVELS = 20


def png(width, height, colour_at):
    rows = b"".join(b"\x00" + b"".join(bytes(colour_at(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def quadrants(width, height):
    def colour_at(x, y):
        return (RED, GREEN, BLUE, YELLOW)[(y >= height // 2) * 2 + (x >= width // 2)]
    return colour_at


def with_orientation(jpeg, orientation):
    """The JPEG with an EXIF block (big-endian TIFF) saying `orientation`, right after its start."""
    tiff = b"MM\x00\x2a" + struct.pack(">I", 8) + struct.pack(">H", 1)
    tiff += struct.pack(">HHIHH", 0x0112, 3, 1, orientation, 0) + struct.pack(">I", 0)
    body = b"Exif\x00\x00" + tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(body) + 2) + body + jpeg[2:]


def make_pack(folder):
    """Five picture questions with empty prompts; the first picture a sideways JPEG."""
    os.makedirs(folder)
    upright = png(240, 160, quadrants(240, 160))
    for i in range(1, 5):
        with open(os.path.join(folder, "p%d.png" % i), "wb") as f:
            f.write(upright)
    # Stored turned a quarter to the left, as a phone held sideways stores it;
    # orientation 6 says it is to be turned a quarter right to stand upright.
    source = os.path.join(folder, "upright.png")
    with open(source, "wb") as f:
        f.write(upright)
    jpeg = subprocess.run(["convert", source, "-rotate", "-90", "-quality", "95", "jpg:-"], check=True,
                          capture_output=True).stdout
    os.remove(source)
    with open(os.path.join(folder, "사진.jpg"), "wb") as f:
        f.write(with_orientation(jpeg, 6))
    questions = [("사진.jpg", "마당", ["부엌", "논", "장터"])]
    questions += [("p%d.png" % i, "정답%d" % i, ["오답%d가" % i, "오답%d나" % i, "오답%d다" % i]) for i in range(1, 5)]
    text = 'format = 1\ntitle = "시험 꾸러미"\n'
    for image, answer, wrong in questions:
        text += '\n[[question]]\nprompt = ""\nanswer = "%s"\nwrong = [%s]\nimage = "%s"\n' % (
            answer, ", ".join('"%s"' % w for w in wrong), image)
    with open(os.path.join(folder, "pack.toml"), "w", encoding="utf-8") as f:
        f.write(text)


def centre_of(view, colour, box):
    """The centre of the pixels of `colour` in box (x0, y0, x1, y1), or None."""
    x0, y0, x1, y1 = box
    points = [(x, y) for y in range(y0, y1, 4) for x in range(x0, x1, 4) if e2e.near(view.px(x, y), colour, 40)]
    if len(points) < 20:
        return None
    return sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points)


def picture_upright(view):
    """True when the board shows the fixture picture upright: red top left, green top right,
    blue bottom left, yellow bottom right, and wider than high."""
    options_top = e2e.option_rects(view.W, view.H, 3)[0][1]
    box = (0, 90, view.W, options_top - 10)
    red, green, blue, yellow = (centre_of(view, c, box) for c in (RED, GREEN, BLUE, YELLOW))
    if None in (red, green, blue, yellow):
        return False
    return (red[0] < green[0] and blue[0] < yellow[0] and red[1] < blue[1] and green[1] < yellow[1]
            and green[0] - red[0] > blue[1] - red[1])


class Scenarios:
    def __init__(self, harness):
        self.h = harness
        self.home = tempfile.mkdtemp(prefix="tallowen-pack-home-")
        harness.scratch.append(self.home)
        self.pack = os.path.join(self.home, "시험 꾸러미")
        make_pack(self.pack)
        settings = os.path.join(self.home, "config", "tallowen", "settings.toml")
        os.makedirs(os.path.dirname(settings))
        with open(settings, "w", encoding="utf-8") as f:
            f.write('builtin_questions = "off"\n')

    def env(self):
        return dict(os.environ, DISPLAY=self.h.display, SDL_AUDIODRIVER="dummy", SDL_VIDEODRIVER="x11",
                    XDG_CONFIG_HOME=os.path.join(self.home, "config"),
                    XDG_DATA_HOME=os.path.join(self.home, "data"))

    def pack_plays_whole(self):
        """--pack plays the fixture pack alone: every question's picture upright, twenty levels,
        one completed row of 100 answers."""
        logs = os.path.join(self.home, "records")
        run = e2e.GameRun(self.h, "pack", argv=[self.h.exe, "--pack", self.pack, "--feedback-seconds", "1",
                                                 "--log-dir", logs], env=self.env())
        run.wait_for("the menu", lambda s: s["screen"] == "menu", timeout=10)
        run.key("Return")
        answered = 0
        for level in range(1, LEVELS + 1):
            options = 3 if level <= 10 else 4
            for question in range(5):
                state = run.wait_for("level %d question %d" % (level, question + 1),
                                     lambda s: s["screen"] == "play" and s["toast"] is None, timeout=8.0)
                check(state["options"] == options, "level %d: %s options, not %d" % (level, state["options"], options))
                if not picture_upright(run.view()):
                    self.h.save(run.last, "failure-pack-picture")
                    raise Failure("level %d question %d: the board does not show the picture upright "
                                  "(saved as failure-pack-picture.png)" % (level, question + 1))
                if answered == 0:
                    self.h.save(run.last, "pack-picture-question")
                run.answer(lambda: run.key("space"))
                answered += 1
            if level < LEVELS:
                run.wait_for("the summary of level %d" % level, lambda s: s["screen"] == "summary", timeout=8.0)
                run.key("Return")
        run.wait_for("the game's summary", lambda s: s["screen"] == "summary", timeout=8.0)
        self.h.save(run.last, "pack-game-complete")
        e2e.send_close_request(self.h.display, run.window)
        stderr = run.wait_exit(timeout=10)
        check("꾸러미" not in stderr, "a sound pack gave messages: %s" % stderr)
        path = os.path.join(logs, e2e.GAME_KEY + "_sessions.csv")
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        check(",".join(rows[0]) == e2e.HEADER, "the session file's header changed: %s" % rows[0])
        check(len(rows) == 2, "one row was expected, the file holds %s" % rows[1:])
        row = dict(zip(rows[0], rows[1]))
        check(row["status"] == "completed" and row["score"] == row["correct_actions"], "the row is %s" % row)
        check(int(row["correct_actions"]) + int(row["wrong_actions"]) == answered == 100,
              "%d answers given, the row counts %s right and %s wrong"
              % (answered, row["correct_actions"], row["wrong_actions"]))
        check(self.pack not in open(path, encoding="utf-8").read(), "the pack is named in the session file")

    def bad_pack_is_told_and_the_game_plays(self):
        """A pack with a broken question given with --pack: one message naming the file, the
        question and the field; the built-in questions play."""
        bad = os.path.join(self.home, "bad")
        shutil.copytree(self.pack, bad)
        toml = os.path.join(bad, "pack.toml")
        with open(toml, encoding="utf-8") as f:
            text = f.read()
        with open(toml, "w", encoding="utf-8") as f:
            f.write(text.replace('answer = "정답2"', 'answer = "오답2가"'))
        run = e2e.GameRun(self.h, "bad-pack", argv=[self.h.exe, "--pack", bad, "--log-dir",
                                                     os.path.join(self.home, "bad-records")], env=self.env())
        run.wait_for("the menu", lambda s: s["screen"] == "menu", timeout=10)
        run.key("Return")
        run.wait_for("a built-in question", lambda s: s["screen"] == "play" and s["options"] == 3)
        check(not picture_upright(run.view()), "a picture of the bad pack is on the board")
        e2e.send_close_request(self.h.display, run.window)
        stderr = run.wait_exit(timeout=10)
        lines = [line for line in stderr.splitlines() if "꾸러미" in line]
        check(lines == ["tallowen: 꾸러미를 빼고 시작합니다: bad: pack.toml: 3번 문제: 정답이 오답과 같습니다"],
              "standard error: %r" % stderr)


def main(argv):
    if len(argv) == 2 and argv[0] == "--window-manager":
        return e2e.run_window_manager(argv[1])
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True)
    parser.add_argument("--session-file", default=os.path.join(
        e2e.REPO, "shared", "session_logs", e2e.GAME_KEY + "_sessions.csv"))
    parser.add_argument("--shots", default=os.path.join(e2e.REPO, "build", "e2e-shots"))
    parser.add_argument("--screen", type=e2e.parse_size, default=(1600, 1000))
    args = parser.parse_args(argv)
    for tool in ("convert",):
        check(shutil.which(tool), "%s is not installed (tools/install-deps.sh installs imagemagick)" % tool)
    harness = e2e.Harness(args)
    scenarios = Scenarios(harness)
    steps = [scenarios.bad_pack_is_told_and_the_game_plays, scenarios.pack_plays_whole]

    def cleanup():
        harness.children.stop_all()
        e2e.remove_all(harness.scratch)

    return e2e.run_scenarios("pack_e2e", steps, 360, harness.start_x, cleanup)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
