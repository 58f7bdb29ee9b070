#!/usr/bin/env python3
"""Builds the benchmark corpora: deterministic inputs and their ZIP archives.

  large/   4 files: 2 text-like, 2 random-like
  small/   20,000 small files in nested folders
Archives: large-deflated.zip, large-stored.zip, small-deflated.zip, and the
large files encrypted by the tools that write such archives, each beside the
same tool's unencrypted archive of the same files: large-zip-plain.zip and
large-zipcrypto.zip (zip -6, traditional encryption), large-7zz-plain.zip and
large-aes256.zip (7zz deflate, AES-256). Their password is PASSWORD.
The large text-like files also go into large-text-bzip2.zip,
large-text-lzma.zip, large-text-deflate64.zip and large-text-ppmd.zip (7zz),
for the methods of today's writers, and the first one alone into
one-text-bzip2.zip, one-text-lzma.zip, one-text-deflate64.zip and
one-text-ppmd.zip, where no second worker hides how one entry decodes.
many-entries.zip holds 100,000 tiny stored files, for the window's file list;
three-kb.zip three short text files, deflated to about 3 KB, for the start of
a process.
The same seed gives the same bytes on every machine, so runs compare.
Usage: make_corpus.py [ROOT [ARCHIVE...]]: only the named archives that are
missing (all missing ones when none is named).
"""
import os
import random
import subprocess
import sys
import zipfile

PASSWORD = "bench-Geheim!"

LARGE_TEXT_BYTES = 128 * 1024 * 1024
LARGE_RANDOM_BYTES = 128 * 1024 * 1024
# Large text is drawn line by line from a pool this big: word by word would
# take minutes, and the pool is far larger than deflate's 32 KiB window.
TEXT_POOL_LINES = 50000
SMALL_FILES = 20000
MANY_ENTRIES = 100000
# Made together, from the same large inputs.
LARGE_ARCHIVES = ("large-deflated.zip", "large-stored.zip", "large-zip-plain.zip", "large-zipcrypto.zip",
                  "large-7zz-plain.zip", "large-aes256.zip", "large-text-bzip2.zip", "large-text-lzma.zip",
                  "large-text-deflate64.zip", "large-text-ppmd.zip", "one-text-bzip2.zip", "one-text-lzma.zip",
                  "one-text-deflate64.zip", "one-text-ppmd.zip")

WORDS = ("archive entry header central directory local offset deflate stored "
         "window buffer stream extract folder name size method crc value table "
         "the of and to in is for on with as by at from that this be are it an "
         "zip data byte file path disk part split span record trailer comment").split()


def text_like(rng, size):
    out = bytearray()
    line = []
    while len(out) < size:
        line.append(rng.choice(WORDS))
        if rng.random() < 0.08:
            line.append(str(rng.randrange(100000)))
        if len(line) > rng.randrange(8, 16):
            out += (" ".join(line) + ".\n").encode()
            line = []
    return bytes(out[:size])


def large_text_like(rng, size):
    pool = text_like(rng, TEXT_POOL_LINES * 90).splitlines(keepends=True)
    out = bytearray()
    while len(out) < size:
        out += b"".join(rng.choices(pool, k=100000))
    return bytes(out[:size])


def random_like(rng, size):
    return rng.randbytes(size)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_large(root):
    rng = random.Random(1)
    files = []
    for i in range(2):
        files.append((f"large/text{i + 1}.txt", large_text_like(rng, LARGE_TEXT_BYTES)))
    for i in range(2):
        files.append((f"large/random{i + 1}.bin", random_like(rng, LARGE_RANDOM_BYTES)))
    for name, data in files:
        write(os.path.join(root, name), data)
    return [name for name, _ in files]


def make_small(root):
    rng = random.Random(2)
    names = []
    for i in range(SMALL_FILES):
        depth = rng.randrange(1, 5)
        folders = [f"d{rng.randrange(8)}" for _ in range(depth)]
        name = "/".join(["small"] + folders + [f"f{i:05d}.txt"])
        size = rng.choice([60, 300, 1200, 4000, 9000])
        data = text_like(rng, size) if rng.random() < 0.8 else rng.randbytes(size)
        write(os.path.join(root, name), data)
        names.append(name)
    return names


def make_many(target):
    """Written straight into the archive: 100,000 files on disk would only cost time."""
    rng = random.Random(3)
    with zipfile.ZipFile(target, "w", compression=zipfile.ZIP_STORED) as z:
        for i in range(MANY_ENTRIES):
            folders = "/".join(f"{rng.choice(WORDS)}{rng.randrange(20)}" for _ in range(rng.randrange(1, 4)))
            name = f"many/{folders}/{rng.choice(WORDS)}-{i:06d}.txt"
            info = zipfile.ZipInfo(name, date_time=(2020 + rng.randrange(6), rng.randrange(1, 13),
                                                    rng.randrange(1, 29), rng.randrange(24), rng.randrange(60), 0))
            z.writestr(info, text_like(rng, rng.randrange(0, 200)))


def make_three_kb(target):
    rng = random.Random(4)
    with zipfile.ZipFile(target, "w", compression=zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for name in ("liesmich.txt", "notes.txt", "readme.txt"):
            z.writestr(name, text_like(rng, 2400))


def make_zip(root, target, names, method):
    with zipfile.ZipFile(target, "w", compression=method, compresslevel=6) as z:
        for name in names:
            z.write(os.path.join(root, name), name)


def make_with_tools(root, names):
    def run(target, cmd, files=names):
        path = os.path.abspath(os.path.join(root, target))
        if os.path.exists(path):
            os.remove(path)
        subprocess.run(cmd + [path] + files, cwd=root, check=True, stdout=subprocess.DEVNULL)

    run("large-zip-plain.zip", ["zip", "-X", "-q", "-6"])
    run("large-zipcrypto.zip", ["zip", "-X", "-q", "-6", "-P", PASSWORD])
    # 7zz takes the archive name first too, after its switches.
    run("large-7zz-plain.zip", ["7zz", "a", "-tzip", "-bd", "-mx=5"])
    run("large-aes256.zip", ["7zz", "a", "-tzip", "-bd", "-mx=5", "-mem=AES256", "-p" + PASSWORD])
    text = [n for n in names if n.endswith(".txt")]
    # The fast LZMA preset: the default takes many minutes for 256 MiB of text.
    for method, archive in (("BZip2", "bzip2"), ("LZMA", "lzma"), ("Deflate64", "deflate64"), ("PPMd", "ppmd")):
        command = ["7zz", "a", "-tzip", "-bd", "-mm=" + method] + (["-mx=1"] if method == "LZMA" else [])
        run(f"large-text-{archive}.zip", command, text)
        # One large entry alone: no second worker hides how one entry decodes.
        run(f"one-text-{archive}.zip", command, text[:1])


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "generated/corpus"
    named = set(sys.argv[2:])
    os.makedirs(root, exist_ok=True)

    def missing(archive):
        return (not named or archive in named) and not os.path.exists(os.path.join(root, archive))

    if missing("small-deflated.zip"):
        make_zip(root, os.path.join(root, "small-deflated.zip"), make_small(root), zipfile.ZIP_DEFLATED)
    if missing("many-entries.zip"):
        make_many(os.path.join(root, "many-entries.zip"))
    if missing("three-kb.zip"):
        make_three_kb(os.path.join(root, "three-kb.zip"))
    if any(missing(archive) for archive in LARGE_ARCHIVES):
        large = make_large(root)
        make_zip(root, os.path.join(root, "large-deflated.zip"), large, zipfile.ZIP_DEFLATED)
        make_zip(root, os.path.join(root, "large-stored.zip"), large, zipfile.ZIP_STORED)
        make_with_tools(root, large)


if __name__ == "__main__":
    main()
