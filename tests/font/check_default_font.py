#!/usr/bin/python3
"""The built-in font draws what carers may write: every Hangul syllable of KS X 1001.

    /usr/bin/python3 tests/font/check_default_font.py FONT.ttf

The 2,350 syllables are taken from the EUC-KR codec (rows 0xB0-0xC8, cells 0xA1-0xFE),
not from the font cutter, so a cutter that dropped them is caught. Exits 1 naming a
few that are missing.
"""
import sys

from fontTools.ttLib import TTFont


def main(argv):
    cmap = TTFont(argv[0]).getBestCmap()
    syllables = [bytes([lead, trail]).decode("euc_kr") for lead in range(0xB0, 0xC9) for trail in range(0xA1, 0xFF)]
    missing = [s for s in syllables if ord(s) not in cmap]
    if len(syllables) != 2350 or missing:
        print("check_default_font: %d of %d KS X 1001 syllables missing, such as %s"
              % (len(missing), len(syllables), " ".join(missing[:10])), file=sys.stderr)
        return 1
    print("check_default_font: all %d KS X 1001 syllables are in %s" % (len(syllables), argv[0]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
