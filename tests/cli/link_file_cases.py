#!/usr/bin/env python3
"""A symbolic-link entry and a file entry of one name, in both orders, with
-o, -n and the default (asked without a terminal, so kept), serially and on
four workers: a table of what stands at the name afterwards, the exit code
and how the link entry is reported. Links are made after every other entry,
by the overwrite rule as it stands then; a link never replaces a file that
a later entry of the run wrote, and replaces one an earlier entry wrote only
with -o. A file there before the run is treated like the earlier entry's.

usage: link_file_cases.py TAMARACK_CLI
"""

import os
import shutil
import subprocess
import sys
import tempfile
import warnings
import zipfile

KEPT = "skipped: a: exists, kept (-o overwrites)"
OVERTAKEN = "skipped: a: exists, kept: a later entry of the same name was extracted there"
MADE = "extracted: a"

# archive | rule | file "a" there before | exit code | what stands at "a" | line of the link entry
CASES = [
    ("link-file", [], False, 1, "file", OVERTAKEN),
    ("link-file", ["-n"], False, 1, "file", OVERTAKEN),
    ("link-file", ["-o"], False, 1, "file", OVERTAKEN),
    ("file-link", [], False, 1, "file", KEPT),
    ("file-link", ["-n"], False, 1, "file", KEPT),
    ("file-link", ["-o"], False, 0, "link", MADE),
    ("link-only", ["-n"], True, 1, "old", KEPT),
    ("link-only", ["-o"], True, 0, "link", MADE),
]

FAILURES = []


def add_link(archive, name, target):
    info = zipfile.ZipInfo(name)
    info.create_system = 3  # Unix, so that the mode bits count
    info.external_attr = 0o120777 << 16
    archive.writestr(info, target)


def make_archive(path, order):
    """t.txt, a few small files (more than one batch, so that workers run where they may), then
    the entries of "a" in the order the name gives."""
    warnings.simplefilter("ignore", UserWarning)  # the duplicate name is meant
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr("t.txt", "target\n")
        for i in range(1100):
            archive.writestr("pad/%d.txt" % i, "pad %d\n" % i)
        for kind in order.split("-"):
            if kind == "link":
                add_link(archive, "a", "t.txt")
            elif kind == "file":
                archive.writestr("a", "file data\n")


def what_stands(path):
    if os.path.islink(path):
        return "link" if os.readlink(path) == "t.txt" else "another link"
    if not os.path.isfile(path):
        return "nothing"
    with open(path) as f:
        return {"file data\n": "file", "old\n": "old"}.get(f.read(), "other data")


def run_case(cli, work, order, rule, existing, code, stands, line, jobs):
    name = "%s %s%s -J %s" % (order, " ".join(rule) or "default", ", a file there" if existing else "", jobs)
    out = os.path.join(work, "out")
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    if existing:
        with open(os.path.join(out, "a"), "w") as f:
            f.write("old\n")
    result = subprocess.run([cli, "x", os.path.join(work, order + ".zip"), "-d", out, "-J", jobs] + rule,
                            stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=120)
    lines = (result.stdout + result.stderr).splitlines()
    if result.returncode != code:
        FAILURES.append("%s: exit %d, expected %d" % (name, result.returncode, code))
    if what_stands(os.path.join(out, "a")) != stands:
        FAILURES.append("%s: %s stands at a, expected %s" % (name, what_stands(os.path.join(out, "a")), stands))
    if line not in lines:
        FAILURES.append("%s: no line %r in %r" % (name, line, [l for l in lines if ": a" in l]))


def main():
    cli = sys.argv[1]
    work = tempfile.mkdtemp()
    try:
        for order in sorted({case[0] for case in CASES}):
            make_archive(os.path.join(work, order + ".zip"), order)
        for case in CASES:
            for jobs in ("1", "4"):
                run_case(cli, work, *case, jobs)
    finally:
        shutil.rmtree(work)
    for failure in FAILURES:
        print("FAIL:", failure)
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
