#!/usr/bin/python3
"""End-to-end test of the Windows build under Wine on a virtual X server.

It unpacks the portable zip and plays its tallowen.exe (whose records go
beside it) with real X input from xdotool, then installs the NSIS installer
silently, plays the installed program (whose records go to the user's
%APPDATA%\\Tallowen\\session_logs), and uninstalls it again, which must keep
the records. Last, a question pack of photos put in the portable program's
packs folder plays a level with every photo upright.

    /usr/bin/python3 tests/windows/wine_e2e.py --exe build/windows/tallowen.exe \\
        --build-dir build/windows

The zip and the installer are made with cpack in the build directory when
they are missing or older than the program. Screenshots of every screen go to
build/windows/wine-shots (or --shots DIR). The X server, the window manager,
screen reading and the session file checks are the desktop test's
(tests/e2e/desktop_e2e.py). Exits 0 when every check passed.
"""

import argparse
import glob
import os
import pwd
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))

import desktop_e2e as d  # noqa: E402
import pack_e2e  # noqa: E402

check = d.check
Failure = d.Failure
WINE_RUN = os.path.join(REPO, "tools", "wine-run.sh")
CSV_NAME = d.GAME_KEY + "_sessions.csv"
MENU_NAME = "탈로웬 Tallowen"
# The Start-menu entries: the game, and the carer's two as the Linux desktop file's actions.
MENU_ENTRIES = {MENU_NAME: "", "탈로웬 설정": "--settings", "탈로웬 기록 보기": "--report"}
INSTALLED_MARKER = "installed-by-setup.txt"
# A windowed Windows program writes its standard output in text mode.
BANNER = d.BANNER.replace("현재 플랫폼: Linux", "현재 플랫폼: Windows").replace("\n", "\r\n")


def log(message):
    print("[wine_e2e] " + message, flush=True)


def shell_link_arguments(data):
    """The command-line arguments a Windows shortcut (.lnk) hands its program."""
    check(data[:4] == b"\x4c\x00\x00\x00", "not a shell link")
    flags = int.from_bytes(data[0x14:0x18], "little")
    has_id_list, has_link_info, unicode = flags & 0x1, flags & 0x2, flags & 0x80
    at = 0x4C
    if has_id_list:
        at += 2 + int.from_bytes(data[at:at + 2], "little")
    if has_link_info:
        at += int.from_bytes(data[at:at + 4], "little")
    # The strings that follow, in their order: name, relative path, working folder, arguments.
    for bit in (0x4, 0x8, 0x10, 0x20):
        if not flags & bit:
            if bit == 0x20:
                return ""
            continue
        count = int.from_bytes(data[at:at + 2], "little")
        size = count * 2 if unicode else count
        # Wine counts the terminating NUL that Windows leaves out: either reads the same.
        text = data[at + 2:at + 2 + size].decode("utf-16-le" if unicode else "mbcs", "replace").rstrip("\x00")
        at += 2 + size
        if bit == 0x20:
            return text
    return ""


class WineRun(d.GameRun):
    """One run of a Windows program under Wine (tools/wine-run.sh)."""

    def __init__(self, harness, name, exe, args=()):
        # SDL picks its Windows video driver; Wine shows the window on DISPLAY.
        env = dict(os.environ, DISPLAY=harness.display)
        env.pop("SDL_VIDEODRIVER", None)
        super().__init__(harness, name, argv=[WINE_RUN, exe] + list(args), env=env)

    def wait_exit(self, timeout=15.0):
        try:
            status = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("%s: the game did not exit within %.0f s of the close request" % (self.name, timeout))
        self.h.children.procs.remove(self.proc)
        self.out.seek(0)
        stdout = self.out.read().decode("utf-8", "replace")
        stderr = self.stderr_text()
        check(status == 0, "%s: exit status %d, expected 0; stderr: %s" % (self.name, status, stderr or "(empty)"))
        check(stdout == BANNER, "%s: standard output should be exactly the banner, got %r" % (self.name, stdout))
        self.out.close()
        self.err.close()


class WineHarness(d.Harness):
    def __init__(self, args):
        args.session_file = os.path.join(os.path.dirname(os.path.abspath(args.exe)), "session_logs", CSV_NAME)
        super().__init__(args)
        self.build_dir = os.path.abspath(args.build_dir)
        self.prefix = os.environ.get("TALLOWEN_WINEPREFIX", os.path.join(self.build_dir, "wine"))
        self.drive_c = os.path.join(self.prefix, "drive_c")
        user = pwd.getpwuid(os.getuid()).pw_name
        self.app_data = os.path.join(self.drive_c, "users", user, "AppData", "Roaming")
        self.install_dir = os.path.join(self.drive_c, "Program Files", "Tallowen")

    def launch(self, name, exe=None, args=()):
        # The runner makes the Wine prefix on first use; the program is its argument.
        return WineRun(self, name, exe or self.exe, args)

    def wine(self, *argv, timeout=120):
        """Runs a Windows program to its end, and every process it started too."""
        env = dict(os.environ, DISPLAY=self.display)
        done = subprocess.run([WINE_RUN] + list(argv), env=env, capture_output=True, timeout=timeout)
        subprocess.run(["wineserver", "--wait"], env=dict(env, WINEPREFIX=self.prefix), timeout=timeout)
        return done

    def package(self, generator, suffix):
        """The package cpack makes with `generator`, made afresh when older than the program."""
        pattern = os.path.join(self.build_dir, "Tallowen-*-windows-x64." + suffix)
        found = sorted(glob.glob(pattern))
        if not found or os.path.getmtime(found[-1]) < os.path.getmtime(self.exe):
            log("making the %s package with cpack" % generator)
            subprocess.run(["cpack", "-G", generator], cwd=self.build_dir, check=True, capture_output=True)
            found = sorted(glob.glob(pattern))
        check(found, "cpack made no package matching " + pattern)
        return found[-1]

    def unpack_portable(self):
        """The portable zip, unpacked into a fresh folder; returns its tallowen.exe."""
        archive = self.package("ZIP", "zip")
        where = os.path.join(self.build_dir, "wine-portable")
        shutil.rmtree(where, ignore_errors=True)
        with zipfile.ZipFile(archive) as z:
            names = z.namelist()
            tops = {name.split("/", 1)[0] for name in names}
            check(len(tops) == 1, "the zip should hold one folder, it holds %s" % sorted(tops))
            z.extractall(where)
        folder = os.path.join(where, tops.pop())
        for part in ("tallowen.exe", "assets", "RESEARCH_BASIS.md"):
            check(os.path.exists(os.path.join(folder, part)), "the zip lacks %s" % part)
        check(not os.path.exists(os.path.join(folder, INSTALLED_MARKER)), "the zip carries the installer's marker")
        return os.path.join(folder, "tallowen.exe")

    # scenarios
    def portable_play_escape_and_close(self):
        """The portable zip's program: caption, menu, answers by keys and clicks,
        full screen, Escape during a question, a close request on the menu."""
        exe = self.unpack_portable()
        self.sessions = d.SessionFile(os.path.join(os.path.dirname(exe), "session_logs", CSV_NAME))
        before = self.sessions.snapshot()
        check(before is None, "a freshly unpacked zip already has a session file")
        run = self.launch("portable", exe)
        W, H = self.W, self.H
        check(run.geometry() == (W, H), "the window should open at %dx%d, it is %dx%d" % ((W, H) + run.geometry()))
        run.wait_for("the menu", lambda s: s["screen"] == "menu", timeout=15)
        self.save(run.last, "01-menu")

        session_from = d.Moment()
        run.key("space")
        state = run.wait_for("the first question", lambda s: s["screen"] == "play")
        check(state["options"] == 3 and state["focus"] == 0,
              "level 1 should show 3 options with the focus on the first: %s" % state)
        self.save(run.last, "02-question")
        run.key("Down")
        run.wait_for("the focus on option 1", lambda s: s["focus"] == 1)
        results = [run.answer(lambda: run.key("space"), shot_name="03-feedback")]
        run.wait_next_question()
        results.append(run.answer(lambda: run.click_option(2)))
        run.wait_next_question()

        run.key("F11")
        run.wait_geometry((self.screen_w, self.screen_h), timeout=8)
        run.wait_for("the question in full screen", lambda s: s["screen"] == "play" and s["toast"] is None)
        self.save(run.last, "04-question-fullscreen")
        results.append(run.answer(lambda: run.click_option(0)))
        run.wait_next_question()
        run.key("F11")
        run.wait_geometry((W, H), timeout=8)
        run.wait_for("the question back in the window", lambda s: s["screen"] == "play")
        check(self.sessions.rows_since(before) == [], "a session row was written before the session ended")

        run.key("Escape")
        run.wait_for("the menu after Escape on a question", lambda s: s["screen"] == "menu")
        rows = self.sessions.rows_since(before)
        check(len(rows) == 1, "Escape on a question should write one row, found %d" % len(rows))
        right = results.count("correct")
        d.check_row(rows[0], "stopped", right, len(results) - right, session_from, d.Moment())
        log("portable: %d answers (%d right) recorded beside the program as %s"
            % (len(results), right, ",".join(rows[0])))

        d.send_close_request(self.display, run.window)
        run.wait_exit()
        check(len(self.sessions.rows_since(before)) == 1, "closing the window on the menu wrote a session row")

    def remove_earlier_install(self):
        uninstaller = os.path.join(self.install_dir, "Uninstall.exe")
        if os.path.exists(uninstaller):
            log("removing the install an earlier run left behind")
            self.wine(uninstaller, "/S")
        shutil.rmtree(self.install_dir, ignore_errors=True)

    def install_play_close_uninstall(self):
        """The installer, silently: the Start-menu entry, the installed program
        played and closed during a question, its one row in %APPDATA%, and an
        uninstall that keeps the records."""
        installer = self.package("NSIS", "exe")
        self.remove_earlier_install()
        records = d.SessionFile(os.path.join(self.app_data, "Tallowen", "session_logs", CSV_NAME))
        before = records.snapshot()

        began = time.monotonic()
        done = self.wine(installer, "/S")
        check(done.returncode == 0, "the silent install failed with status %d: %s"
              % (done.returncode, done.stderr.decode("utf-8", "replace")))
        log("installed silently in %.1f s" % (time.monotonic() - began))
        exe = os.path.join(self.install_dir, "tallowen.exe")
        for path in (exe, os.path.join(self.install_dir, "assets"), os.path.join(self.install_dir, INSTALLED_MARKER),
                     os.path.join(self.install_dir, "Uninstall.exe")):
            check(os.path.exists(path), "the installer did not put %s in place" % path)
        menu = os.path.join(self.drive_c, "ProgramData", "Microsoft", "Windows", "Start Menu", "Programs")
        target = "C:\\Program Files\\Tallowen\\tallowen.exe"
        entry_arguments = {}
        for name, arguments in MENU_ENTRIES.items():
            links = glob.glob(os.path.join(menu, "**", name + ".lnk"), recursive=True)
            check(len(links) == 1, "expected one Start-menu entry %r under %s, found %s" % (name, menu, links))
            check(os.path.dirname(links[0]).endswith(MENU_NAME), "%r is not in the game's own folder" % links[0])
            with open(links[0], "rb") as f:
                link = f.read()
            check(target.encode("utf-16-le") in link or target.encode() in link,
                  "the Start-menu entry %r does not start %s" % (name, target))
            entry_arguments[name] = shell_link_arguments(link)
            check(entry_arguments[name] == arguments,
                  "the Start-menu entry %r hands the program %r, not %r" % (name, entry_arguments[name], arguments))

        run = self.launch("installed", exe)
        run.wait_for("the menu", lambda s: s["screen"] == "menu", timeout=15)
        self.save(run.last, "05-installed-menu")
        session_from = d.Moment()
        run.key("Return")
        run.wait_for("the first question", lambda s: s["screen"] == "play")
        result = run.answer(lambda: run.key("Return"))
        run.wait_next_question()
        d.send_close_request(self.display, run.window)
        run.wait_exit()
        rows = records.rows_since(before)
        check(len(rows) == 1, "closing the installed program during a question should write one row to %s, found %d"
              % (records.path, len(rows)))
        d.check_row(rows[0], "stopped", int(result == "correct"), int(result == "wrong"), session_from,
                    d.Moment())
        check(not os.path.exists(os.path.join(self.install_dir, "session_logs")),
              "the installed program wrote beside itself, under Program Files")
        log("installed: the row went to %s" % records.path)

        # The settings entry, as the shortcut starts the program: the settings screen, not the menu.
        run = self.launch("installed-settings", exe, entry_arguments["탈로웬 설정"].split())
        run.wait_for("the settings screen", lambda s: s["screen"] == "settings", timeout=15)
        run.holds("no menu while the settings screen is up", lambda s: s["screen"] == "settings", seconds=0.5)
        self.save(run.last, "06-installed-settings")
        d.send_close_request(self.display, run.window)
        run.wait_exit()

        kept = records.snapshot()
        self.wine(os.path.join(self.install_dir, "Uninstall.exe"), "/S")
        check(not os.path.exists(exe), "the uninstaller left %s behind" % exe)
        for name in MENU_ENTRIES:
            check(not glob.glob(os.path.join(menu, "**", name + ".lnk"), recursive=True),
                  "the uninstaller left the Start-menu entry %r behind" % name)
        check(records.snapshot() == kept, "the uninstaller changed or removed the players' records")


    def portable_pack_plays_upright(self):
        """A question pack in the portable program's packs folder, turned on in the settings
        file: a level of its picture questions, the sideways JPEG among them, each upright,
        and nothing told of the pack."""
        exe = self.unpack_portable()
        pack_e2e.make_pack(os.path.join(os.path.dirname(exe), "packs", "시험 꾸러미"))
        # Windows names folders without regard to case: the folder an earlier run made counts.
        os.makedirs(self.app_data, exist_ok=True)
        named = [n for n in os.listdir(self.app_data) if n.lower() == "tallowen"]
        settings = os.path.join(self.app_data, named[0] if named else "tallowen", "settings.toml")
        os.makedirs(os.path.dirname(settings), exist_ok=True)
        with open(settings, "w", encoding="utf-8") as f:
            f.write('builtin_questions = "off"\npacks = ["시험 꾸러미"]\n')
        try:
            run = self.launch("portable-pack", exe)
            run.wait_for("the menu", lambda s: s["screen"] == "menu", timeout=15)
            run.key("Return")
            for question in range(5):
                run.wait_for("pack question %d" % (question + 1),
                             lambda s: s["screen"] == "play" and s["toast"] is None and s["options"] == 3, timeout=8)
                if not pack_e2e.picture_upright(run.view()):
                    self.save(run.last, "failure-wine-pack")
                    raise Failure("question %d: the board does not show the pack's picture upright "
                                  "(saved as failure-wine-pack.png)" % (question + 1))
                if question == 0:
                    self.save(run.last, "06-pack-question")
                run.answer(lambda: run.key("space"))
            run.wait_for("the level summary", lambda s: s["screen"] == "summary", timeout=8)
            told = run.stderr_text()
            check("꾸러미" not in told, "the pack was told on standard error: %s" % told)
            d.send_close_request(self.display, run.window)
            run.wait_exit()
        finally:
            os.remove(settings)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--exe", required=True, help="tallowen.exe of the Windows build tree")
    parser.add_argument("--build-dir", required=True, help="the Windows build tree (for cpack and the Wine prefix)")
    parser.add_argument("--shots", default=os.path.join(REPO, "build", "windows", "wine-shots"))
    parser.add_argument("--screen", type=d.parse_size, default=(1600, 1000))
    args = parser.parse_args(argv)
    if not os.path.isfile(args.exe):
        print("wine_e2e: FAILED: %s is not a file" % args.exe, file=sys.stderr)
        return 1
    for tool in ("wine", "wineserver", "cpack"):
        if not shutil.which(tool):
            print("wine_e2e: FAILED: %s is missing (tools/install-deps.sh installs it)" % tool, file=sys.stderr)
            return 1

    harness = WineHarness(args)

    scenarios = [harness.portable_play_escape_and_close, harness.install_play_close_uninstall,
                 harness.portable_pack_plays_upright]
    began = time.monotonic()

    def start():
        harness.clear_shots()
        harness.start_x()

    def cleanup():
        harness.children.stop_all()
        # Whatever Windows process is left goes with the prefix's server.
        subprocess.run(["wineserver", "-k"], env=dict(os.environ, WINEPREFIX=harness.prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d.remove_all(harness.scratch)

    status = d.run_scenarios("wine_e2e", scenarios, 390, start, cleanup)
    log("screenshots in %s; %.1f s" % (harness.shots, time.monotonic() - began))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
