#!/usr/bin/env python3
"""Checks the question packs that ship with the game.

Every pack folder under PACKS_DIR holds a pack.toml. Each must read as the
game reads it and keep the bank's rules: format = 1, a title and an author,
and for every [[question]] a prompt (a picture question may leave it empty),
an answer, and one to three wrong answers that differ from the answer and
from one another; pictures named must be in the folder (a PNG, or the SVG
drawing it is rendered from at build time). A shipped pack holds at least
--min-questions questions, so that any two of them fill a whole game.

No prompt may appear twice: not within a pack, not across packs (those under
PACKS_DIR and any --also pack), and not in the built-in bank read from
--builtin. Prompts are compared without spaces and end punctuation, so a
prompt that differs from another only there still counts as the same.

Every character of every text must be drawn by each --font given (the
built-in fallback font, cut to the game's texts, and the font it is cut from).

Usage: check_packs.py PACKS_DIR --builtin constants.cpp [--font F]... [--also DIR]...
                      [--min-questions N]      exit 1 naming every problem
       check_packs.py --self-test --font F     the checker on planted faults
"""

import argparse
import logging
import pathlib
import re
import shutil
import sys
import tempfile
import tomllib

from fontTools import subset
from fontTools.ttLib import TTFont

MEMORY_PROMPT = re.compile(r'Memory\{\s*"((?:[^"\\]|\\.)*)"')
END_PUNCTUATION = "?？.!"


def prompt_key(prompt):
    return "".join(prompt.split()).rstrip(END_PUNCTUATION)


def builtin_prompts(path):
    text = pathlib.Path(path).read_text(encoding="utf-8")
    return MEMORY_PROMPT.findall(text)


def font_characters(path):
    font = TTFont(str(path), lazy=True)
    return set(chr(c) for c in font.getBestCmap())


def picture_present(folder, name):
    if (folder / name).is_file():
        return True
    return pathlib.Path(name).suffix.lower() == ".png" and (folder / name).with_suffix(".svg").is_file()


def question_texts(question):
    texts = [question.get("prompt", ""), question.get("answer", ""), question.get("study_text", "")]
    wrong = question.get("wrong", [])
    texts.extend(wrong if isinstance(wrong, list) else [wrong])
    return [t for t in texts if isinstance(t, str)]


def check_question(where, question, folder, problems):
    """The bank's rules for one [[question]]; true when it keeps them."""
    start = len(problems)
    for field in ("prompt", "answer", "image", "study_text"):
        if field in question and not isinstance(question[field], str):
            problems.append(f"{where}: {field} is not text")
    prompt = question.get("prompt", "")
    answer = question.get("answer", "")
    image = question.get("image", "")
    if not isinstance(answer, str) or not answer.strip():
        problems.append(f"{where}: no answer")
    if isinstance(prompt, str) and not prompt.strip() and not image:
        problems.append(f"{where}: no prompt, and no picture to ask instead")
    wrong = question.get("wrong", [])
    if isinstance(wrong, str):
        wrong = [wrong]
    if not isinstance(wrong, list) or not all(isinstance(w, str) for w in wrong):
        problems.append(f"{where}: wrong is not a list of texts")
        return False
    wrong = [w.strip() for w in wrong]
    if not 1 <= len(wrong) <= 3:
        problems.append(f"{where}: {len(wrong)} wrong answers (one to three)")
    if any(not w for w in wrong):
        problems.append(f"{where}: an empty wrong answer")
    if isinstance(answer, str) and answer.strip() in wrong:
        problems.append(f"{where}: the answer '{answer}' is also a wrong answer")
    if len(set(wrong)) != len(wrong):
        problems.append(f"{where}: a wrong answer given twice")
    pictures = question.get("option_images", [])
    if pictures and len(pictures) != len(wrong) + 1:
        problems.append(f"{where}: {len(pictures)} option pictures for {len(wrong) + 1} options")
    for name in ([image] if image else []) + list(pictures):
        if not isinstance(name, str) or not picture_present(folder, name):
            problems.append(f"{where}: picture {name!r} is not in the pack")
    return len(problems) == start


def check_packs(pack_folders, builtin, fonts, min_questions, also=()):
    """Every problem of the packs, as lines; none when they all keep the rules."""
    problems = []
    seen = {}  # prompt key -> where it was first seen
    for prompt in builtin:
        seen.setdefault(prompt_key(prompt), "the built-in bank")
    font_sets = [(pathlib.Path(f).name, font_characters(f)) for f in fonts]
    missing_glyphs = {}  # (pack file, font) -> {character: first question using it}
    shipped = [(folder, True) for folder in pack_folders] + [(folder, False) for folder in also]
    for folder, counted in shipped:
        toml_path = folder / "pack.toml"
        try:
            pack = tomllib.loads(toml_path.read_text(encoding="utf-8"))
        except (OSError, UnicodeDecodeError, tomllib.TOMLDecodeError) as error:
            problems.append(f"{toml_path}: cannot be read ({error})")
            continue
        if pack.get("format") != 1:
            problems.append(f"{toml_path}: format is not 1")
        for field in ("title", "author"):
            if not isinstance(pack.get(field), str) or not pack[field].strip():
                problems.append(f"{toml_path}: no {field}")
        questions = pack.get("question", [])
        if not isinstance(questions, list):
            problems.append(f"{toml_path}: question is not a list of [[question]] tables")
            continue
        if counted and len(questions) < min_questions:
            problems.append(f"{toml_path}: {len(questions)} questions (at least {min_questions})")
        texts = [(f"{toml_path}: {f}", pack.get(f, "")) for f in ("title", "description")]
        for number, question in enumerate(questions, start=1):
            where = f"{toml_path}: question {number}"
            if not isinstance(question, dict):
                problems.append(f"{where}: not a table")
                continue
            check_question(where, question, folder, problems)
            prompt = question.get("prompt", "")
            if isinstance(prompt, str) and prompt.strip():
                key = prompt_key(prompt)
                if key in seen:
                    problems.append(f"{where}: the prompt '{prompt}' is also in {seen[key]}")
                else:
                    seen[key] = where
            texts.extend((where, t) for t in question_texts(question))
        for where, text in texts:
            if not isinstance(text, str):
                continue
            for ch in text:
                if ch in "\n\t":
                    continue
                for name, chars in font_sets:
                    if ch not in chars:
                        missing_glyphs.setdefault((toml_path, name), {}).setdefault(ch, where)
    for (toml_path, name), chars in missing_glyphs.items():
        listed = ", ".join(f"'{ch}' (U+{ord(ch):04X}, {where.rsplit(': ', 1)[-1]})" for ch, where in chars.items())
        problems.append(f"{toml_path}: {len(chars)} characters are not in the font {name}: {listed}")
    return problems


def pack_folders_in(packs_dir):
    return sorted(p for p in pathlib.Path(packs_dir).iterdir() if p.is_dir() and not p.name.startswith("."))


# --- self-test --------------------------------------------------------------------------------

SELF_TEST_BUILTIN = 'Memory{"호롱불은 무엇으로 불을 밝혔나요?", "기름", {"전기", "가스", "숯"}},\n'


def toml_pack(title, questions):
    lines = ["format = 1", f'title = "{title}"', 'author = "시험"', ""]
    for prompt, answer, wrong in questions:
        wrongs = ", ".join(f'"{w}"' for w in wrong)
        lines += ["[[question]]", f'prompt = "{prompt}"', f'answer = "{answer}"', f"wrong = [{wrongs}]", ""]
    return "\n".join(lines)


def good_questions(tag, count):
    return [(f"{tag} 물건 {n}번은 무엇인가요?", "가마솥", ["시루", "키", "체"]) for n in range(count)]


def self_test(font):
    """Plants one fault at a time in a copy of two good packs and expects the checker to name it."""
    # The subsetter reports every table it drops; the font it cuts needs none of them.
    logging.getLogger("fontTools").setLevel(logging.ERROR)
    with tempfile.TemporaryDirectory() as tmp:
        root = pathlib.Path(tmp)
        builtin = root / "constants.cpp"
        builtin.write_text(SELF_TEST_BUILTIN, encoding="utf-8")
        # A font cut to every character of the fixtures (all written in this
        # file) but one syllable, which a planted text then uses.
        sample = set(pathlib.Path(__file__).read_text(encoding="utf-8")) - {"뚝"}
        sample = "".join(sorted(ch for ch in sample if ch >= " "))
        small_font = root / "small.ttf"
        options = subset.Options()
        options.notdef_outline = True
        cut = TTFont(str(font))
        subsetter = subset.Subsetter(options)
        subsetter.populate(text=sample)
        subsetter.subset(cut)
        cut.save(str(small_font))

        cases = [
            ("two good packs", {}, []),
            ("a prompt twice in one pack",
             {"a": [("같은 물건은 무엇인가요?", "키", ["체"]), ("같은 물건은 무엇인가요?", "체", ["키"])]},
             ["is also in"]),
            ("a prompt in two packs, told apart only by spaces and the question mark",
             {"a": [("같은 물건은 무엇인가요?", "키", ["체"])], "b": [("같은  물건은 무엇인가요", "키", ["체"])]},
             ["is also in"]),
            ("a prompt of the built-in bank", {"a": [("호롱불은 무엇으로 불을 밝혔나요?", "기름", ["숯"])]},
             ["the built-in bank"]),
            ("the answer among the wrong answers", {"a": [("정답 물건은 무엇인가요?", "키", ["체", "키"])]},
             ["is also a wrong answer"]),
            ("a wrong answer twice", {"a": [("오답 물건은 무엇인가요?", "키", ["체", "체"])]},
             ["a wrong answer given twice"]),
            ("no wrong answer", {"a": [("오답 물건은 무엇인가요?", "키", [])]}, ["0 wrong answers"]),
            ("four wrong answers", {"a": [("오답 물건은 무엇인가요?", "키", ["체", "시루", "가마솥", "숯"])]},
             ["4 wrong answers"]),
            ("a syllable the font lacks", {"a": [("뚝배기는 무엇인가요?", "키", ["체"])]},
             ["1 characters are not in the font small.ttf: '뚝' (U+B69D, question 4)"]),
            ("a picture that is not in the pack", {"picture": True}, ["picture 'gone.png' is not in the pack"]),
            ("too few questions", {"short": True}, ["2 questions (at least 3)"]),
        ]
        failures = []
        for name, plant, expected in cases:
            case_dir = root / re.sub(r"\W+", "_", name)
            shutil.rmtree(case_dir, ignore_errors=True)
            packs = {"a": good_questions("가", 3), "b": good_questions("나", 3)}
            for key, extra in plant.items():
                if key in packs:
                    packs[key] = packs[key] + extra
            if plant.get("short"):
                packs["b"] = packs["b"][:2]
            for key, questions in packs.items():
                folder = case_dir / key
                folder.mkdir(parents=True)
                text = toml_pack(key, questions)
                if plant.get("picture") and key == "a":
                    text += '[[question]]\nprompt = ""\nanswer = "키"\nwrong = ["체"]\nimage = "gone.png"\n'
                (folder / "pack.toml").write_text(text, encoding="utf-8")
            problems = check_packs(pack_folders_in(case_dir), builtin_prompts(builtin), [small_font], 3)
            if not expected and problems:
                failures.append(f"{name}: expected no problem, got {problems}")
            for phrase in expected:
                if not any(phrase in p for p in problems):
                    failures.append(f"{name}: expected a problem naming '{phrase}', got {problems}")
        if not builtin_prompts(builtin):
            failures.append("the built-in bank's prompts were not found in a Memory{...} line")
    for failure in failures:
        print(f"check_packs self-test: {failure}", file=sys.stderr)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("packs_dir", nargs="?")
    parser.add_argument("--builtin")
    parser.add_argument("--font", action="append", default=[])
    parser.add_argument("--also", action="append", default=[])
    parser.add_argument("--min-questions", type=int, default=60)
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        if not args.font:
            parser.error("--self-test cuts its font from --font")
        return self_test(args.font[0])
    if not args.packs_dir or not args.builtin:
        parser.error("PACKS_DIR and --builtin are needed")
    builtin = builtin_prompts(args.builtin)
    if not builtin:
        print(f"check_packs: no built-in prompt found in {args.builtin}", file=sys.stderr)
        return 1
    folders = pack_folders_in(args.packs_dir)
    if not folders:
        print(f"check_packs: no pack in {args.packs_dir}", file=sys.stderr)
        return 1
    also = [pathlib.Path(p) for p in args.also]
    problems = check_packs(folders, builtin, args.font, args.min_questions, also)
    for problem in problems:
        print(f"check_packs: {problem}", file=sys.stderr)
    if problems:
        return 1
    total = sum(len(tomllib.loads((f / "pack.toml").read_text(encoding="utf-8"))["question"]) for f in folders)
    print(f"check_packs: {len(folders)} packs, {total} questions, {len(builtin)} built-in prompts: all keep the rules")
    return 0


if __name__ == "__main__":
    sys.exit(main())
