#!/usr/bin/env python3
"""Writes seeds for FuzzSet: each archive given, cut into a split set at a
few places (the first part starting with the split marker, every central
header naming the disk and offset of its local header, the end record
naming the last disk and the directory's), in FuzzSet's input layout.

usage: seed_sets.py CORPUS_DIR ARCHIVE...
"""
import os
import struct
import sys

END_RECORD = 22


def split(archive, cuts):
    data = bytearray(b"PK\x07\x08" + archive)
    end = len(data) - END_RECORD
    if data[end:end + 4] != b"PK\x05\x06" or not cuts or cuts[-1] > end:
        return None

    def place(at):
        disk, start = 0, 0
        for cut in cuts:
            if cut <= at:
                disk, start = disk + 1, cut
        return disk, at - start

    central = struct.unpack_from("<I", data, end + 16)[0] + 4
    on_last = 0
    h = central
    while h < end and data[h:h + 4] == b"PK\x01\x02":
        disk, offset = place(struct.unpack_from("<I", data, h + 42)[0] + 4)
        struct.pack_into("<HI", data, h + 34, disk, 0)
        struct.pack_into("<I", data, h + 42, offset)
        on_last += place(h)[0] == len(cuts)
        name, extra, comment = struct.unpack_from("<HHH", data, h + 28)
        h += 46 + name + extra + comment
    disk, offset = place(central)
    struct.pack_into("<HHH", data, end + 4, len(cuts), disk, on_last)
    struct.pack_into("<I", data, end + 16, offset)
    bounds = [0] + cuts + [len(data)]
    return [bytes(data[a:b]) for a, b in zip(bounds, bounds[1:])]


def main():
    corpus, archives = sys.argv[1], sys.argv[2:]
    os.makedirs(corpus, exist_ok=True)
    for path in archives:
        archive = open(path, "rb").read()
        if len(archive) > 60000:
            continue
        for parts_wanted in (2, 3):
            step = len(archive) // parts_wanted
            parts = split(archive, [step * i + 7 for i in range(1, parts_wanted)])
            if parts is None or any(len(p) > 0xFFFF for p in parts[:-1]):
                continue
            head = bytes([len(parts) - 1]) + b"".join(struct.pack("<H", len(p)) for p in parts[:-1])
            name = f"{os.path.basename(path)}-{len(parts)}"
            with open(os.path.join(corpus, name), "wb") as f:
                f.write(head + b"".join(parts))


if __name__ == "__main__":
    main()
