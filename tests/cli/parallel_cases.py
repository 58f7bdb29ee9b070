#!/usr/bin/env python3
"""`tamarack-cli x` on several workers against one worker.

Every case runs with --jobs 1 and with -J 4 into fresh folders: the exit
code, stdout, stderr and the tree written (names, kinds, link targets,
contents, modes) must be the same, except that the lines about symbolic
links come after all others: the workers leave the links to a last run. The archive is made here, large enough
for many batches: small files in nested folders, large ones, a folder
entry, a symbolic link in the middle of the directory, an entry that
fails its check. The peer-made archives of ../shared are compared the same
way where that folder is present, an archive of many folders under a
small open-file limit, which all workers share, and the same archive with
an end record that counts one entry too few (a warning either way).

Entries of one output name (directly, after the path rules, or with -j)
end as in a serial run with -o, -n and the default, run many times; and
small open-file limits leave the workers fewer but lose nothing.

Then a run on two workers is interrupted while it writes: exit 80, one
message, no temporary file, and every file either the old one or the
whole new one, with some old ones still there.

usage: parallel_cases.py TAMARACK_CLI REPO_ROOT
"""

import hashlib
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import warnings
import zipfile

FAILURES = []
LINK_NAME = "link-to-f1"


def fail(message):
    FAILURES.append(message)
    print("FAIL " + message)


def make_mixed_archive(path):
    rng = random.Random(13)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr(zipfile.ZipInfo("empty folder/"), b"")
        for i in range(900):
            text = "".join("line %d of %d\n" % (n, i) for n in range(rng.randint(1, 400)))
            archive.writestr("d%d/s%d/f%d.txt" % (i % 7, i % 3, i), text)
            if i == 450:
                link = zipfile.ZipInfo("d1/" + LINK_NAME)
                link.create_system = 3
                link.external_attr = 0o120777 << 16
                archive.writestr(link, "s1/f1.txt")
            if i in (100, 600):
                archive.writestr("big%d.bin" % i, rng.randbytes(5 << 20))
        archive.writestr("bad/crc.txt", b"this entry's data is changed after its CRC was taken",
                         compress_type=zipfile.ZIP_STORED)
    # Flip one data byte of the stored entry: it fails its check.
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo("bad/crc.txt")
    with open(path, "r+b") as archive:
        archive.seek(info.header_offset + 26)
        name_length = int.from_bytes(archive.read(2), "little")
        extra_length = int.from_bytes(archive.read(2), "little")
        archive.seek(info.header_offset + 30 + name_length + extra_length)
        first = archive.read(1)
        archive.seek(-1, os.SEEK_CUR)
        archive.write(bytes([first[0] ^ 0xFF]))


def make_same_names_archive(path):
    """3,000 small entries with entries of one output name among them, some
    in batches far apart: same.txt twice at the end (the first one large,
    so it is a batch of its own and slower to write than the second),
    far.txt near the end of the first batch and again, as ../far.txt, at the
    start of the third; a file "clash" early and "clash/inner.txt", which
    needs a folder of that name, late; and j1/name.txt and j2/name.txt,
    which meet when -j junks their folders."""
    rng = random.Random(7)
    warnings.simplefilter("ignore", UserWarning)  # the duplicate names are meant
    specials = {10: [("clash", b"a file\n")], 500: [("j1/name.txt", b"j1\n")],
                1020: [("far.txt", b"far, first\n")], 2050: [("../far.txt", b"far, second\n")],
                2060: [("clash/inner.txt", b"in a folder\n")], 2500: [("j2/name.txt", b"j2\n")]}
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for i in range(3000):
            for name, data in specials.get(i, []):
                archive.writestr(name, data)
            archive.writestr("d%d/f%d.txt" % (i % 5, i), "small %d\n" % i)
        archive.writestr("same.txt", rng.randbytes(5 << 20))
        archive.writestr("same.txt", b"same, second\n")


def with_count_lowered(path, out):
    """The archive of path with an end record that counts one entry too few."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    end = data.rfind(b"PK\x05\x06")
    count = struct.unpack_from("<H", data, end + 10)[0]
    struct.pack_into("<HH", data, end + 8, count - 1, count - 1)
    with open(out, "wb") as f:
        f.write(data)


def make_folders_archive(path):
    """Three batches of entries, each in a folder of its own."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for i in range(2100):
            archive.writestr("d%04d/f.txt" % i, "file %d\n" % i)


def tree(root):
    """Every path below root with what it is."""
    found = {}
    for folder, folders, files in os.walk(root):
        for name in folders + files:
            path = os.path.join(folder, name)
            status = os.lstat(path)
            if os.path.islink(path):
                what = "link " + os.readlink(path)
            elif os.path.isdir(path):
                what = "dir %o" % (status.st_mode & 0o7777)
            else:
                with open(path, "rb") as f:
                    what = "file %o %s" % (status.st_mode & 0o7777, hashlib.sha256(f.read()).hexdigest())
            found[os.path.relpath(path, root)] = what
    return found


def limiter(limited, open_files):
    def limit():
        if limited:
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))
        if open_files:
            resource.setrlimit(resource.RLIMIT_NOFILE, (open_files, resource.getrlimit(resource.RLIMIT_NOFILE)[1]))
    return limit


def run(cli, args, dest, prepare, limited, open_files):
    shutil.rmtree(dest, ignore_errors=True)
    os.makedirs(dest)
    if prepare:
        subprocess.run([cli, "x"] + prepare + ["-d", dest, "-q", "-J", "1"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    done = subprocess.run([cli, "x"] + args + ["-d", dest], stdin=subprocess.DEVNULL, capture_output=True,
                          preexec_fn=limiter(limited, open_files))
    return done.returncode, shown(done.stdout, dest), shown(done.stderr, dest), tree(dest)


def shown(text, dest):
    """The lines of text, those about links moved to the end."""
    lines = text.decode("utf-8", "replace").replace(dest, "@OUT").splitlines()
    return [line for line in lines if LINK_NAME not in line] + [line for line in lines if LINK_NAME in line]


def compare(cli, work, name, args, prepare=None, limited=False, open_files=None, repeat=1):
    """limited: files may not grow past 1 MiB, so writing a large one fails
    and ends the run. The workers may then have written whole files after
    it, so the trees are not compared. open_files: the process may hold no
    more open files than this. repeat: runs on workers against one serial
    run, for outcomes that depend on which worker comes first."""
    serial = run(cli, args + ["--jobs", "1"], os.path.join(work, "serial"), prepare, limited, open_files)
    compared = ("exit code", "stdout", "stderr") if limited else ("exit code", "stdout", "stderr", "tree")
    for _ in range(repeat):
        parallel = run(cli, args + ["-J", "4"], os.path.join(work, "parallel"), prepare, limited, open_files)
        for what, one, several in zip(compared, serial, parallel):
            if one != several:
                fail("%s: %s differs with 4 workers:\n  1: %.300r\n  4: %.300r" % (name, what, one, several))
                return
    print("ok   %s (exit %d)" % (name, serial[0]))


def check_interrupt(cli, work):
    archive = os.path.join(work, "zeros.zip")
    names = ["part%d.bin" % i for i in range(8)]
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as out:
        for name in names:
            with out.open(name, "w", force_zip64=True) as entry:
                for _ in range(48):
                    entry.write(bytes(1 << 20))
    dest = os.path.join(work, "interrupted")
    os.makedirs(dest)
    for name in names:
        with open(os.path.join(dest, name), "wb") as f:
            f.write(b"old contents")
    process = subprocess.Popen([cli, "x", archive, "-d", dest, "-o", "-q", "-J", "2"],
                               stdin=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    while not any(n.startswith(".tamarack-") for n in os.listdir(dest)) and time.monotonic() < deadline:
        time.sleep(0.01)
    process.send_signal(signal.SIGINT)
    err = process.communicate(timeout=60)[1].decode()
    problems = []
    if process.returncode != 80:
        problems.append("exit %d, expected 80" % process.returncode)
    if len(err.splitlines()) != 1:
        problems.append("expected one message, got %r" % err)
    left = [n for n in os.listdir(dest) if n.startswith(".tamarack-")]
    if left:
        problems.append("temporary files left: %s" % left)
    kept = 0
    for name in names:
        with open(os.path.join(dest, name), "rb") as f:
            data = f.read()
        if data == b"old contents":
            kept += 1
        elif data != bytes(48 << 20):
            problems.append("%s is neither the old file nor the whole new one" % name)
    if kept == 0:
        problems.append("no old file is left: the interrupt came too late to tell")
    if problems:
        fail("interrupted on 2 workers: " + "; ".join(problems))
    else:
        print("ok   interrupted on 2 workers (%d of %d old files kept)" % (kept, len(names)))


def main():
    cli, root = sys.argv[1], sys.argv[2]
    work = tempfile.mkdtemp()
    try:
        mixed = os.path.join(work, "mixed.zip")
        make_mixed_archive(mixed)
        compare(cli, work, "mixed archive", [mixed])
        compare(cli, work, "mixed archive, masks, junk paths", [mixed, "d1/*", "big*", "-j"])
        compare(cli, work, "mixed archive over itself, kept", [mixed, "-n"], prepare=[mixed])
        compare(cli, work, "mixed archive over itself, asked without a terminal", [mixed], prepare=[mixed])
        compare(cli, work, "mixed archive, a write fails", [mixed], limited=True)
        folders = os.path.join(work, "folders.zip")
        make_folders_archive(folders)
        compare(cli, work, "many folders, at most 64 open files", [folders], open_files=64)
        same = os.path.join(work, "same.zip")
        make_same_names_archive(same)
        for rule in ([], ["-o"], ["-n"], ["-j", "-o"]):
            compare(cli, work, "same output names %s" % " ".join(rule), [same] + rule, repeat=3)
        # Fewer workers where the limit leaves room for fewer, and none
        # loses a file: one worker alone needs 8.
        for limit in (8, 12, 16):
            compare(cli, work, "many folders, at most %d open files" % limit, [folders, "-q"], open_files=limit)
        miscounted = os.path.join(work, "miscounted.zip")
        with_count_lowered(folders, miscounted)
        compare(cli, work, "an end record that counts one entry too few", [miscounted])
        shared = os.path.join(root, "..", "shared", "fixtures")
        if os.path.isdir(shared):
            for name in sorted(os.listdir(shared)):
                if name.endswith(".zip"):
                    compare(cli, work, name, [os.path.join(shared, name), "-P", "Geheim!", "-o"])
        check_interrupt(cli, work)
    finally:
        shutil.rmtree(work)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
