"""Rewrites a bsdiff 4 patch (BSDIFF40, bzip2 blocks) as a BSDIFN40 patch in
the launcher's container (raw blocks, one zlib stream, Lu/Lz header), so that
patch sizes compare on the same compressor.

usage: bsdiff_to_container.py BSDIFF_PATCH OUT [ZLIB_LEVEL]
"""
import bz2
import struct
import sys
import zlib


def read_offset(raw):
    value = struct.unpack("<Q", raw)[0]
    magnitude = value & ((1 << 63) - 1)
    return -magnitude if value >> 63 else magnitude


def patch_number(value):
    if abs(value) >= 1 << 31:
        raise SystemExit("number too large for BSDIFN40: %d" % value)
    raw = bytearray(struct.pack("<Q", abs(value)))
    if value < 0:
        raw[7] |= 0x80
    return bytes(raw)


def main():
    source, target = sys.argv[1], sys.argv[2]
    level = int(sys.argv[3]) if len(sys.argv) > 3 else 9
    data = open(source, "rb").read()
    if data[:8] != b"BSDIFF40":
        raise SystemExit("not a BSDIFF40 patch: " + source)
    control_length = read_offset(data[8:16])
    diff_length = read_offset(data[16:24])
    new_size = read_offset(data[24:32])
    control = bz2.decompress(data[32:32 + control_length])
    diff = bz2.decompress(data[32 + control_length:32 + control_length + diff_length])
    extra = bz2.decompress(data[32 + control_length + diff_length:])
    numbers = b"".join(patch_number(read_offset(control[i:i + 8]))
                       for i in range(0, len(control), 8))
    raw = (b"BSDIFN40" + patch_number(len(numbers)) + patch_number(len(diff))
           + patch_number(new_size) + numbers + diff + extra)
    packed = zlib.compress(raw, level)
    with open(target, "wb") as out:
        out.write(struct.pack("<II", len(raw), len(packed)) + packed)


if __name__ == "__main__":
    main()
