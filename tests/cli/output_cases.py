#!/usr/bin/env python3
"""Exit codes where the command line is wrong, where stdout cannot take
what the program writes, and where a stop signal comes while a write waits
for a reader that never reads: a table of cases, each checked for its exit
code and the reason on stderr.

How each runs: stdout to "null" (/dev/null) or "full" (/dev/full: every
write fails for want of space); "stuck": stdout into a pipe nobody reads,
and SIGINT once it is full and the program waits on it; "asked": stdin a
terminal, the files there already, and SIGINT while the program waits for
the answer to its overwrite question.

usage: output_cases.py TAMARACK_CLI FIXTURES_DIR
"""

import os
import pty
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import zipfile

FULL = "No space left on device"
STOPPED = "User Aborted Operation|Interrupted system call"

# name | arguments (@FIXTURES, @WORK) | how it runs | exit code | stderr must match
CASES = [
    ("x into an empty folder name", ["x", "@FIXTURES/stored.zip", "-d", ""], "null", 10, "-d needs a folder"),
    ("x on an empty number of workers", ["x", "@FIXTURES/stored.zip", "-J", ""], "null", 10, "--jobs needs a number"),
    ("l to a full device", ["l", "@FIXTURES/stored.zip"], "full", 50, FULL),
    ("t to a full device", ["t", "@FIXTURES/stored.zip"], "full", 50, FULL),
    ("x lines to a full device", ["x", "@FIXTURES/stored.zip", "-d", "@WORK/out"], "full", 50, FULL),
    ("p to a full device", ["p", "@FIXTURES/stored.zip"], "full", 50, FULL),
    ("p stopped on a full pipe", ["p", "@WORK/zeros.zip"], "stuck", 80, STOPPED),
    ("l stopped on a full pipe", ["l", "@WORK/many.zip"], "stuck", 80, STOPPED),
    ("x stopped on a full pipe", ["x", "@WORK/many.zip", "-d", "@WORK/out", "-J", "1"], "stuck", 80, STOPPED),
    ("x on workers stopped on a full pipe", ["x", "@WORK/many.zip", "-d", "@WORK/out", "-J", "4"], "stuck", 80,
     STOPPED),
    ("x stopped at its question", ["x", "@FIXTURES/stored.zip", "-d", "@WORK/out", "-J", "1"], "asked", 80,
     STOPPED),
]


def make_archives(work):
    with zipfile.ZipFile(os.path.join(work, "zeros.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        archive.writestr("zeros.bin", bytes(8 << 20))
    # More listing and more "extracted:" lines than a pipe holds.
    with zipfile.ZipFile(os.path.join(work, "many.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        for i in range(4000):
            archive.writestr("a-folder-with-a-long-name/entry-%04d.txt" % i, "entry %d\n" % i)


def all_threads_waiting(pid):
    try:
        tasks = os.listdir("/proc/%d/task" % pid)
        return all(open("/proc/%d/task/%s/stat" % (pid, t)).read().rsplit(")", 1)[1].split()[0] == "S"
                   for t in tasks)
    except OSError:
        return False


def run_stopped(command, stdin, stdout):
    """Runs command; SIGINT once every thread has waited a while (for the
    pipe or the terminal) or after 20 s."""
    process = subprocess.Popen(command, stdin=stdin, stdout=stdout, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 20
    waiting = 0
    while waiting < 10 and time.monotonic() < deadline and process.poll() is None:
        waiting = waiting + 1 if all_threads_waiting(process.pid) else 0
        time.sleep(0.02)
    process.send_signal(signal.SIGINT)
    try:
        code = process.wait(timeout=30)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        return None, "did not end after SIGINT"
    err = process.stderr.read().decode("utf-8", "replace")
    process.stderr.close()
    if process.stdout:
        process.stdout.close()
    return code, err


def main():
    cli, fixtures = sys.argv[1], os.path.abspath(sys.argv[2])
    work = tempfile.mkdtemp()
    failures = 0
    try:
        make_archives(work)
        for name, args, how, expected, reason in CASES:
            shutil.rmtree(os.path.join(work, "out"), ignore_errors=True)
            command = [cli] + [a.replace("@FIXTURES", fixtures).replace("@WORK", work) for a in args]
            if how == "stuck":
                code, err = run_stopped(command, subprocess.DEVNULL, subprocess.PIPE)
            elif how == "asked":
                subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                terminal, typing_side = pty.openpty()
                code, err = run_stopped(command, typing_side, subprocess.DEVNULL)
                os.close(terminal)
                os.close(typing_side)
            else:
                with open("/dev/" + how, "wb") as out:
                    done = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.PIPE)
                code, err = done.returncode, done.stderr.decode("utf-8", "replace")
            if code == expected and re.search(reason, err):
                print("ok   %s (exit %d)" % (name, code))
                continue
            failures += 1
            print("FAIL %s: exit %s, expected %d; stderr %.300r should say %r" % (name, code, expected, err, reason))
    finally:
        shutil.rmtree(work)
    print("%d passed, %d failed" % (len(CASES) - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
