#!/usr/bin/env python3
"""SIGKILL at random moments never leaves a half file under a final name.

An archive of files of mixed sizes (empty to several MB, deflated and
stored) is extracted by `tamarack-cli x` again and again, each run killed
after a random short time: into an empty folder, and with -o over a folder
that holds an old version of every other file. After each kill every file
under a final name must be its entry's whole content, or the old file it
was to replace; only hidden temporary files may be left besides.

usage: kill_cases.py TAMARACK_CLI
"""

import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

RUNS = 20


def make_archive(path, rng):
    contents = {}
    with zipfile.ZipFile(path, "w") as archive:
        for i in range(40):
            size = rng.choice([0, 1, 100, 5000, 70000, 300000, 2 << 20, 6 << 20])
            data = bytes(rng.getrandbits(8) for _ in range(min(size, 4096))) * (size // 4096 + 1)
            data = data[:size]
            name = "d%d/f%d.bin" % (i % 3, i)
            method = zipfile.ZIP_STORED if i % 4 == 0 else zipfile.ZIP_DEFLATED
            archive.writestr(name, data, compress_type=method)
            contents[name] = data
    return contents


def run_time(cli, archive, dest):
    started = time.monotonic()
    subprocess.run([cli, "x", archive, "-d", dest, "-q"], check=True, stdin=subprocess.DEVNULL)
    return time.monotonic() - started


def final_files(dest):
    """The files under a final name, by their path below dest."""
    found = {}
    for top, _, names in os.walk(dest):
        for name in names:
            if name.startswith(".tamarack-"):
                continue
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, dest)] = f.read()
    return found


def main():
    cli = sys.argv[1]
    rng = random.Random(23)
    problems = []
    killed_midway = 0
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "mixed.zip")
        contents = make_archive(archive, rng)
        whole = run_time(cli, archive, os.path.join(work, "whole"))
        old = {name: b"old " + name.encode() for name in list(contents)[::2]}
        for run in range(RUNS):
            replacing = run % 2 == 1
            dest = os.path.join(work, "run%d" % run)
            os.makedirs(dest)
            if replacing:
                for name, data in old.items():
                    os.makedirs(os.path.dirname(os.path.join(dest, name)), exist_ok=True)
                    with open(os.path.join(dest, name), "wb") as f:
                        f.write(data)
            process = subprocess.Popen([cli, "x", archive, "-d", dest, "-q"] + (["-o"] if replacing else []),
                                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            time.sleep(rng.uniform(0.02, 0.9) * whole)
            still_running = process.poll() is None
            process.kill()
            process.wait()
            found = final_files(dest)
            if still_running and len(found) < len(contents):
                killed_midway += 1
            for name, data in found.items():
                if data != contents.get(name) and not (replacing and data == old.get(name)):
                    problems.append("run %d: %s holds %d bytes that are neither its entry (%d bytes)%s"
                                    % (run, name, len(data), len(contents.get(name, b"")),
                                       " nor the old file" if replacing else ""))
            shutil.rmtree(dest)
    for problem in problems:
        print("FAIL " + problem)
    # Kills that all came after the end would prove nothing.
    if killed_midway < RUNS // 2:
        print("FAIL only %d of %d runs were killed in the middle" % (killed_midway, RUNS))
        return 1
    if not problems:
        print("ok   %d runs killed at random moments, %d of them in the middle: every named file whole"
              % (RUNS, killed_midway))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
