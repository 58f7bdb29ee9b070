#!/usr/bin/env python3
"""The decoders' memory budget seen from outside, by the peak resident size.

The archive holds four LZMA entries of 40 MiB that each need a 40 MiB
dictionary, one of 1 MiB whose header names a 1 GiB dictionary, and a
short text. With --memory 60 four workers never decode two of the big
entries at once; with a budget that takes them all they do (which shows
that the measure sees it). The entry naming 1 GiB takes only its own size:
it extracts under --memory 8 with a small peak. Under --memory 30 the big
entries fail with the amount they need and the others extract.

usage: memory_cases.py TAMARACK_CLI WRITE_MEMORY_ARCHIVES
"""

import os
import subprocess
import sys
import tempfile

MIB = 1 << 20
BIG_MIB = 40
FAILURES = []


def fail(message):
    FAILURES.append(message)
    print("FAIL " + message)


# A sanitized build keeps freed blocks in quarantine, which would add every
# dictionary of a run to its peak.
ENVIRONMENT = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") + ":quarantine_size_mb=0")


def run(command):
    """Exit code, stderr and peak resident size in bytes of one run."""
    with tempfile.TemporaryFile() as err:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=err,
                                   env=ENVIRONMENT)
        _, status, usage = os.wait4(process.pid, 0)
        err.seek(0)
        return os.waitstatus_to_exitcode(status), err.read().decode(), usage.ru_maxrss * 1024


def extract(cli, archive, work, name, options):
    dest = os.path.join(work, name)
    code, err, peak = run([cli, "x", archive, "-d", dest, "-q"] + options)
    return code, err, peak, sorted(os.listdir(dest)) if os.path.isdir(dest) else []


def main():
    cli, writer = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "memory.zip")
        subprocess.run([writer, archive, "4", str(BIG_MIB)], check=True)
        everything = ["big1.bin", "big2.bin", "big3.bin", "big4.bin", "named-1gib.bin", "small.txt"]

        runs = {}
        for name, options in [("serial", ["-J", "1", "--memory", "60"]),
                              ("budget", ["-J", "4", "--memory", "60"]),
                              ("roomy", ["-J", "4", "--memory", "1000"])]:
            code, err, peak, files = extract(cli, archive, work, name, options)
            print("%-6s peak %.1f MiB" % (name, peak / MIB))
            if code != 0 or err or files != everything:
                fail("%s: exit %d, files %s, stderr %r" % (name, code, files, err))
            runs[name] = peak
        # One big entry's dictionary at a time: the serial run's peak, give or
        # take far less than a second dictionary.
        if runs["budget"] > runs["serial"] + BIG_MIB * MIB // 2:
            fail("-J 4 --memory 60 peaks at %.1f MiB, one worker at %.1f MiB"
                 % (runs["budget"] / MIB, runs["serial"] / MIB))
        if runs["roomy"] < runs["serial"] + BIG_MIB * MIB // 2:
            fail("-J 4 without a tight budget never held two dictionaries (%.1f MiB against %.1f MiB):"
                 " the measure shows nothing" % (runs["roomy"] / MIB, runs["serial"] / MIB))

        code, err, peak, files = extract(cli, archive, work, "named", ["--memory", "8", "named-1gib.bin"])
        if code != 0 or err or files != ["named-1gib.bin"]:
            fail("a 1 GiB dictionary named on 1 MiB under --memory 8: exit %d, files %s, stderr %r"
                 % (code, files, err))
        if peak > runs["serial"]:
            fail("the entry naming 1 GiB peaks at %.1f MiB, above a 40 MiB dictionary's %.1f MiB"
                 % (peak / MIB, runs["serial"] / MIB))

        code, err, _, files = extract(cli, archive, work, "tight", ["-J", "4", "--memory", "30"])
        refusals = [line for line in err.splitlines()
                    if "LZMA data needs 41 MiB of memory, more than the budget of 30 MiB" in line]
        if code != 2 or len(refusals) != 4 or files != ["named-1gib.bin", "small.txt"]:
            fail("--memory 30: exit %d, files %s, stderr %r" % (code, files, err))

    if not FAILURES:
        print("memory budget: every check passed")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
