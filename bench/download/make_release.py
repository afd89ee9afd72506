#!/usr/bin/env python3
"""Cuts a keystream read from stdin into the benchmark release.

Layout (about 1 GiB): one 600 MiB file, four 64 MiB files, 200 files of
1 MiB and 1000 files of 8 KiB. Writes the files below the folder given as
the only argument, then "layout.txt" there: one "<size> <path>" line per
file, in download order.
"""
import os
import sys

MIB = 1 << 20


def layout():
    yield 600 * MIB, "big/game.pak"
    for i in range(4):
        yield 64 * MIB, f"data/chunk{i}.pak"
    for i in range(200):
        yield MIB, f"assets/a{i:03d}.bin"
    for i in range(1000):
        yield 8192, f"small/{i // 100:02d}/s{i:04d}.dat"


def main():
    root = sys.argv[1]
    source = sys.stdin.buffer
    lines = []
    for size, path in layout():
        target = os.path.join(root, path)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        left = size
        with open(target, "wb") as out:
            while left:
                piece = source.read(min(left, 8 * MIB))
                if not piece:
                    sys.exit("keystream ended early")
                out.write(piece)
                left -= len(piece)
        lines.append(f"{size} {path}\n")
    with open(os.path.join(root, "layout.txt"), "w") as listing:
        listing.writelines(lines)


if __name__ == "__main__":
    main()
