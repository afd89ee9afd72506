#!/usr/bin/env python3
"""Makes the benchmark's second build from the first: about 5 % of its bytes
changed, the rest identical, deterministic.

Usage: change_build.py OLD NEW  (NEW must not exist; files are hard-linked
from OLD unless changed)

Changes: eight 4 MiB regions of big/game.pak and two of data/chunk0.pak
overwritten, ten of the 1 MiB assets replaced whole, one small file added.
"""
import hashlib
import os
import shutil
import sys

MIB = 1 << 20


def noise(seed, size):
    out = bytearray()
    counter = 0
    while len(out) < size:
        out += hashlib.sha256(f"{seed}:{counter}".encode()).digest() * 128
        counter += 1
    return bytes(out[:size])


def copy_tree(old, new):
    for folder, _, names in os.walk(old):
        target = os.path.join(new, os.path.relpath(folder, old))
        os.makedirs(target, exist_ok=True)
        for name in names:
            if name in ("layout.txt", "manifest.txt", "MD5SUMS"):
                continue
            os.link(os.path.join(folder, name), os.path.join(target, name))


def rewrite_regions(path, regions, seed):
    data = bytearray(open(path, "rb").read())
    os.unlink(path)  # break the hard link before writing
    for i, offset in enumerate(regions):
        data[offset:offset + 4 * MIB] = noise(f"{seed}-{i}", 4 * MIB)
    with open(path, "wb") as out:
        out.write(data)


def main():
    old, new = sys.argv[1], sys.argv[2]
    copy_tree(old, new)
    rewrite_regions(os.path.join(new, "big/game.pak"),
                    [i * 75 * MIB + 3 * MIB for i in range(8)], "game")
    rewrite_regions(os.path.join(new, "data/chunk0.pak"), [5 * MIB, 40 * MIB], "chunk")
    for i in range(0, 200, 20):
        path = os.path.join(new, f"assets/a{i:03d}.bin")
        os.unlink(path)
        with open(path, "wb") as out:
            out.write(noise(f"asset-{i}", MIB))
    with open(os.path.join(new, "small/new.dat"), "wb") as out:
        out.write(noise("new", 8192))


if __name__ == "__main__":
    main()
