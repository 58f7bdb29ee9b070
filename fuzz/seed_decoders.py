#!/usr/bin/env python3
"""Writes seeds for the decoder targets: the compressed data of every entry of
the archives given whose method the target decodes, behind the header bytes
the target reads (method variant, entry size).

usage: seed_decoders.py TARGET CORPUS_DIR ARCHIVE...
"""
import os
import struct
import sys
import zipfile

LOCAL_HEADER_SIZE = 30
METHODS = {"FuzzShrink": (1,), "FuzzReduce": (2, 3, 4, 5), "FuzzImplode": (6,),
           "FuzzDeflate64": (9,), "FuzzPpmd": (98,), "FuzzBzip2": (12,), "FuzzLzma": (14,)}


def header(target, info):
    if target == "FuzzBzip2":
        return b""  # the data alone
    size = info.file_size & 0xFFFFF
    size_bytes = bytes([size & 0xFF, (size >> 8) & 0xFF, size >> 16])
    if target == "FuzzReduce":
        return bytes([info.compress_type - 2]) + size_bytes
    if target == "FuzzImplode":
        return bytes([info.flag_bits & 0x06]) + size_bytes
    if target == "FuzzLzma":
        return bytes([info.flag_bits & 0x02]) + size_bytes
    return size_bytes


def main():
    target, corpus, archives = sys.argv[1], sys.argv[2], sys.argv[3:]
    os.makedirs(corpus, exist_ok=True)
    for archive in archives:
        with open(archive, "rb") as f:
            data = f.read()
        try:
            infos = zipfile.ZipFile(archive).infolist()
        except zipfile.BadZipFile:
            continue  # the damaged fixtures hold no decoder input
        for info in infos:
            if info.compress_type not in METHODS[target]:
                continue
            start = info.header_offset
            name_length, extra_length = struct.unpack_from("<HH", data, start + 26)
            start += LOCAL_HEADER_SIZE + name_length + extra_length
            seed = header(target, info) + data[start:start + info.compress_size]
            name = f"{os.path.basename(archive)}-{info.filename.replace('/', '_')}"
            with open(os.path.join(corpus, name), "wb") as out:
                out.write(seed)


if __name__ == "__main__":
    main()
