#!/usr/bin/env python3
"""Fails when a source file includes a header of a room above its own.

The game's code lives in rooms (game/<room>/); a file may include headers of its
own room and of the rooms listed below it here, and nothing else. shared/ holds
the family-wide modules and includes only itself. The few files directly in
game/ (the program's start-up and the game's own subclass) may include any room.

    tools/check_layers.py [ROOT]      check the tree at ROOT (default: this tree)
    tools/check_layers.py --self-test plant an upward include in a copy and
                                      show that the check finds it
"""
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile

# Each room and the rooms it may include besides itself.
BELOW = {
    "shared": set(),
    "util": {"shared"},
    "content": {"util", "shared"},
    "platform": {"content", "util", "shared"},
    "packs": {"content", "util", "shared"},
    "records": {"platform", "content", "util", "shared"},
    "settings": {"records", "platform", "content", "util", "shared"},
    "render": {"platform", "content", "util", "shared"},
    "screens": {"render", "settings", "platform", "content", "util", "shared"},
    "engine": {"screens", "render", "settings", "platform", "content", "util", "shared"},
    "web": {"engine", "screens", "render", "settings", "records", "packs", "platform", "content", "util", "shared"},
}
TOP = "the program"
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def room_of(rel):
    parts = rel.parts
    if parts[0] == "shared":
        return "shared"
    if len(parts) == 2:
        return TOP
    return parts[1]


def breaks(root):
    root = pathlib.Path(root)
    found = []
    files = [p for d in ("game", "shared") for p in (root / d).rglob("*") if p.suffix in (".cpp", ".h")]
    for path in sorted(files):
        rel = path.relative_to(root)
        if "assets" in rel.parts:
            continue
        room = room_of(rel)
        text = path.read_text(encoding="utf-8")
        for number, line in enumerate(text.splitlines(), 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            target = m.group(1)
            if "/" in target:
                target_room = target.split("/", 1)[0]
                if target_room not in BELOW:
                    found.append(f"{rel}:{number}: includes {target}, which names no room")
                    continue
                if not (root / "game" / target).is_file():
                    found.append(f"{rel}:{number}: includes {target}, which is not there")
                    continue
            elif (root / "shared" / target).is_file():
                target_room = "shared"
            elif (root / "game" / target).is_file():
                target_room = TOP
            else:
                found.append(f"{rel}:{number}: includes {target} without its room")
                continue
            if room == TOP or target_room == room or (target_room != TOP and target_room in BELOW[room]):
                continue
            found.append(f"{rel}:{number}: {room} may not include {target_room} ({target})")
    return found


def self_test():
    here = pathlib.Path(__file__).resolve().parent.parent
    with tempfile.TemporaryDirectory() as tmp:
        for d in ("game", "shared"):
            shutil.copytree(here / d, pathlib.Path(tmp) / d, ignore=shutil.ignore_patterns("assets"))
        clean = breaks(tmp)
        if clean:
            print("self-test: the copy is not clean to begin with:", *clean, sep="\n  ")
            return 1
        cases = [
            ("game/content/constants.cpp", '#include "engine/choice_engine.h"', "content may not include engine"),
            ("game/screens/play_screen.cpp", '#include "records/records_report.h"', "screens may not include records"),
            ("shared/geometry.h", '#include "util/json.h"', "shared may not include util"),
            ("game/engine/rules.cpp", '#include "choice_engine.h"', "without its room"),
        ]
        failed = 0
        for file, line, expected in cases:
            target = pathlib.Path(tmp) / file
            original = target.read_text(encoding="utf-8")
            target.write_text(line + "\n" + original, encoding="utf-8")
            got = breaks(tmp)
            target.write_text(original, encoding="utf-8")
            if len(got) != 1 or expected not in got[0]:
                print(f"self-test: planting {line} in {file} gave {got}, expected one break naming '{expected}'")
                failed += 1
        print(f"self-test: {len(cases) - failed} of {len(cases)} planted includes found")
        return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    root = sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    found = breaks(root)
    for line in found:
        print(line)
    if found:
        print(f"check_layers: {len(found)} include(s) against the rooms' order (tools/check_layers.py lists it)")
        return 1
    print("check_layers: every include stays in its room or goes below it")
    return 0


if __name__ == "__main__":
    sys.exit(main())
