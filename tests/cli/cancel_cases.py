#!/usr/bin/env python3
"""SIGTERM inside an entry that expands a few bytes into gigabytes.

For each method that can make a zip bomb (write_method_archives --bombs:
almost 4 GiB of zeros from a few KB in bzip2, from at most a few MB in the
others), `tamarack-cli x` gets SIGTERM shortly after it started writing the
entry. It must end well within a generous time (long before the entry
could be whole), exit 80 and leave nothing of the entry. `t` on the bzip2
bomb, cancelled the same way, exits 80 too.

usage: cancel_cases.py TAMARACK_CLI WRITE_METHOD_ARCHIVES
"""

import os
import signal
import subprocess
import sys
import tempfile
import time

from process_watch import wait_until_writing

METHODS = ["deflate", "deflate64", "bzip2", "lzma", "xz", "zstd", "ppmd"]
# Generous: a cancelled run ends in a fraction of a second, an entry that
# is not cancelled takes longer than this, even on a fast machine.
ENDS_WITHIN = 10


def cancel(command, started):
    """Runs command, sends SIGTERM once started(process) returns; the exit
    code, or None when it did not end in time."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    started(process)
    process.send_signal(signal.SIGTERM)
    try:
        return process.wait(timeout=ENDS_WITHIN)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None


def files_below(folder):
    return sorted(os.path.relpath(os.path.join(top, name), folder)
                  for top, _, names in os.walk(folder) for name in names)


def main():
    cli, writer = sys.argv[1], sys.argv[2]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([writer, "--bombs", work], check=True)
        for method in METHODS:
            archive = os.path.join(work, "bomb-%s.zip" % method)
            dest = os.path.join(work, "out-" + method)
            os.makedirs(dest)
            code = cancel([cli, "x", archive, "-d", dest, "-q"], lambda p: wait_until_writing(p, dest))
            left = files_below(dest)
            if code == 80 and not left:
                print("ok   x %s" % method)
            else:
                failures += 1
                print("FAIL x %s: exit %s (80 expected, None: still running after %d s), left: %s"
                      % (method, code, ENDS_WITHIN, left))
        code = cancel([cli, "t", os.path.join(work, "bomb-bzip2.zip")], lambda p: time.sleep(0.3))
        if code == 80:
            print("ok   t bzip2")
        else:
            failures += 1
            print("FAIL t bzip2: exit %s, 80 expected" % code)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
