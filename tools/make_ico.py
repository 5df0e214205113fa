#!/usr/bin/python3
"""Packs PNG images into one Windows icon (.ico) file.

    make_ico.py --out tallowen.ico icon-16.png icon-32.png ... icon-256.png

Each PNG is stored as it is (Windows Vista and later read PNG icon entries);
its size is read from the PNG header, and a 256-pixel side is written as 0,
which is how the format spells 256. Standard library only.
"""

import argparse
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_size(data, name):
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        sys.exit("make_ico: %s is not a PNG file" % name)
    width, height = struct.unpack(">II", data[16:24])
    if not (1 <= width <= 256 and 1 <= height <= 256):
        sys.exit("make_ico: %s is %dx%d; an icon entry is at most 256x256" % (name, width, height))
    return width, height


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    parser.add_argument("png", nargs="+")
    args = parser.parse_args()

    images = []
    for name in args.png:
        with open(name, "rb") as f:
            data = f.read()
        images.append((png_size(data, name), data))
    images.sort(key=lambda item: item[0])

    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    directory = b""
    for (width, height), data in images:
        directory += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(args.out, "wb") as f:
        f.write(header + directory + b"".join(data for _, data in images))


if __name__ == "__main__":
    main()
