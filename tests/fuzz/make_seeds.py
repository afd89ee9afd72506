"""Writes a few valid patches as starting points for the patch fuzzer."""
import os
import struct
import sys
import zlib


def number(value):
    magnitude = abs(value)
    raw = bytearray(struct.pack("<Q", magnitude))
    if value < 0:
        raw[7] |= 0x80
    return bytes(raw)


def raw_patch(triples, diff, extra, new_size):
    control = b"".join(number(x) + number(y) + number(z) for x, y, z in triples)
    return (b"BSDIFN40" + number(len(control)) + number(len(diff)) + number(new_size)
            + control + diff + extra)


def container(raw):
    packed = zlib.compress(raw, 9)
    return struct.pack("<II", len(raw), len(packed)) + packed


def main(folder):
    os.makedirs(folder, exist_ok=True)
    patches = [
        raw_patch([(8, 4, 16), (8, 0, -32)], bytes(range(16)), b"XYZW", 20),
        raw_patch([(0, 5, 0)], b"", b"hello", 5),
        raw_patch([], b"", b"", 0),
        raw_patch([(16, 0, 5000)], b"\x01" * 16, b"", 16),
    ]
    for index, patch in enumerate(patches):
        with open(os.path.join(folder, "raw%d" % index), "wb") as out:
            out.write(b"\x01" + patch)
        with open(os.path.join(folder, "container%d" % index), "wb") as out:
            out.write(b"\x00" + container(patch))


if __name__ == "__main__":
    main(sys.argv[1])
