#!/usr/bin/python3
"""Writes one face of an OpenType collection (.ttc) as a standalone font file.

usage: extract_font.py COLLECTION FAMILY OUTPUT

FAMILY is the face's family name (name id 1), e.g. "Noto Sans CJK SC". The
tables are copied as they are; nothing is renamed or re-encoded.
"""
import sys

from fontTools.ttLib import TTCollection


def main(argv):
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    collection_path, family, output = argv[1:]
    collection = TTCollection(collection_path, lazy=True)
    for font in collection.fonts:
        if font["name"].getDebugName(1) == family:
            font.save(output)
            return 0
    sys.stderr.write("extract_font: no face named %r in %s\n" % (family, collection_path))
    return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
