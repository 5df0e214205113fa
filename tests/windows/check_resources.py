#!/usr/bin/python3
"""Checks the Windows resources of tallowen.exe, read from the file itself:
the icon group (every size from 16 to 256 pixels), the version block (the
project's version, the file and product names) and the manifest (a normal
user's rights).

    check_resources.py --exe build/windows/tallowen.exe --version 1.0.0

Standard library only; exits 0 when every check passed, 1 with a message.
"""

import argparse
import struct
import sys

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def resources(data):
    """{type id: [bytes of each resource of that type]} from a PE file's resource section."""
    check(data[:2] == b"MZ", "not a Windows program (no MZ header)")
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    check(data[pe:pe + 4] == b"PE\0\0", "no PE header")
    sections, opt_size = struct.unpack_from("<H12xH", data, pe + 6)
    opt = pe + 24
    magic = struct.unpack_from("<H", data, opt)[0]
    check(magic == 0x20B, "not a 64-bit program (optional header magic %#x)" % magic)
    rva, size = struct.unpack_from("<II", data, opt + 112 + 2 * 8)  # data directory 2: resources
    check(rva and size, "the program has no resources")
    table = opt + opt_size
    for i in range(sections):
        _name, vsize, vaddr, raw_size, raw_ptr = struct.unpack_from("<8sIIII", data, table + 40 * i)
        if vaddr <= rva < vaddr + max(vsize, raw_size):
            base = raw_ptr + (rva - vaddr)
            delta = vaddr - raw_ptr
            break
    else:
        raise Failure("no section holds the resources")

    def entries(offset):
        named, ids = struct.unpack_from("<12xHH", data, base + offset)
        for k in range(named + ids):
            key, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * k)
            yield key, target

    found = {}
    for type_id, t in entries(0):
        for _name, n in entries(t & 0x7FFFFFFF):
            for _lang, leaf in entries(n & 0x7FFFFFFF):
                data_rva, data_size = struct.unpack_from("<II", data, base + leaf)
                start = data_rva - delta
                found.setdefault(type_id, []).append(data[start:start + data_size])
    return found


def version_strings(block):
    """The StringFileInfo values of a VS_VERSIONINFO block, as a dict."""
    text = block.decode("utf-16-le", "replace")
    values = {}
    for key in ("CompanyName", "FileDescription", "FileVersion", "InternalName", "OriginalFilename",
                "ProductName", "ProductVersion"):
        at = text.find(key + "\0")
        if at < 0:
            continue
        rest = text[at + len(key) + 1:].lstrip("\0")
        values[key] = rest.split("\0", 1)[0]
    return values


def main(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args(argv)
    try:
        with open(args.exe, "rb") as f:
            found = resources(f.read())
        groups = found.get(RT_GROUP_ICON, [])
        check(len(groups) == 1, "expected one icon group, found %d" % len(groups))
        count = struct.unpack_from("<HHH", groups[0])[2]
        sizes = sorted((struct.unpack_from("<B", groups[0], 6 + 14 * i)[0] or 256) for i in range(count))
        check(sizes == [16, 20, 24, 32, 40, 48, 64, 128, 256], "icon sizes %s" % sizes)
        check(len(found.get(RT_ICON, [])) == count, "the icon group names images the program lacks")
        check(all(image[:8] == b"\x89PNG\r\n\x1a\n" for image in found[RT_ICON]), "an icon image is not a PNG")

        versions = found.get(RT_VERSION, [])
        check(len(versions) == 1, "expected one version block, found %d" % len(versions))
        fixed = versions[0].find(struct.pack("<I", 0xFEEF04BD))
        check(fixed >= 0, "the version block has no fixed file info")
        ms, ls = struct.unpack_from("<II", versions[0], fixed + 8)
        numbers = "%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16)
        check(numbers == args.version, "file version %s, expected %s" % (numbers, args.version))
        strings = version_strings(versions[0])
        for key, want in (("FileVersion", args.version), ("ProductVersion", args.version),
                          ("OriginalFilename", "tallowen.exe"), ("ProductName", "Tallowen (탈로웬)")):
            check(strings.get(key) == want, "version string %s is %r, expected %r" % (key, strings.get(key), want))

        manifests = found.get(RT_MANIFEST, [])
        check(len(manifests) == 1, "expected one manifest, found %d" % len(manifests))
        check(b'level="asInvoker"' in manifests[0], "the manifest does not ask for a normal user's rights")
    except Failure as failure:
        print("check_resources: FAILED: %s" % failure, file=sys.stderr)
        return 1
    print("check_resources: icon %s px, version %s, manifest asInvoker" % (sizes, numbers))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
