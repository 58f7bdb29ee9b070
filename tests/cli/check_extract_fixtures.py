#!/usr/bin/env python3
"""Extracts every archive of tests/fixtures and of ../shared that has a
NAME.EXPECTED beside it with `tamarack-cli x` and compares the tree with
that list (`sha256  size  path`, `dir  -  path/`).

Entries of every method with a decoder (stored, shrunk, reduced, imploded,
deflated, Deflate64, bzip2, LZMA, XZ, Zstandard, PPMd) must come out byte for byte,
encrypted ones too (every peer-made encrypted archive uses the password
PASSWORD). Entries of other methods may be missing (they are reported and
skipped), but whatever does appear must match. Nothing may appear that
EXPECTED does not list, and nothing may appear outside the destination.

usage: check_extract_fixtures.py TAMARACK_CLI REPO_ROOT
"""

import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import zipfile

# stored, shrunk, reduced 1-4, imploded, deflated, deflate64; bzip2, LZMA, Zstandard, XZ;
# PPMd
DECODED_METHODS = (0, 1, 2, 3, 4, 5, 6, 8, 9, 12, 14, 20, 93, 95, 98)
PASSWORD = "Geheim!"
AES_METHOD = 99
# Codes the program gives for archives that are handled but not fully
# extracted: warnings, a failed check, unsupported method, wrong password.
PARTIAL_EXIT_CODES = (1, 2, 81, 82)
NOT_A_ZIP_EXIT_CODE = 9


def safe_parts(name):
    """The path components that an extractor keeps: '.', '..' and empty
    components are dropped, both slashes separate."""
    return [p for p in name.replace("\\", "/").split("/") if p not in ("", ".", "..")]


def real_method(method, extra):
    """The method an AES entry names in its extra block (0x9901), else method."""
    pos = 0
    while method == AES_METHOD and pos + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, pos)
        if tag == 0x9901 and size >= 7:
            return struct.unpack_from("<H", extra, pos + 9)[0]
        pos += 4 + size
    return method


def entry_kinds_from_directory(archive):
    """{normalized path: (method, encrypted)} from the central directory."""
    with zipfile.ZipFile(archive) as z:
        return {"/".join(safe_parts(i.filename)): (real_method(i.compress_type, i.extra),
                                                   bool(i.flag_bits & 1))
                for i in z.infolist() if not i.is_dir()}


def entry_kinds_from_local_headers(archive):
    """The same from a scan for local headers, for archives without a
    readable directory."""
    data = open(archive, "rb").read()
    kinds = {}
    pos = data.find(b"PK\x03\x04")
    while pos >= 0 and pos + 30 <= len(data):
        flags, method = struct.unpack_from("<HH", data, pos + 6)
        name_length = struct.unpack_from("<H", data, pos + 26)[0]
        raw = data[pos + 30:pos + 30 + name_length]
        name = raw.decode("utf-8" if flags & 0x800 else "cp437", errors="replace")
        if not name.endswith("/"):
            kinds["/".join(safe_parts(name))] = (method, bool(flags & 1))
        pos = data.find(b"PK\x03\x04", pos + 4)
    return kinds


def stored_names(archive):
    try:
        with zipfile.ZipFile(archive) as z:
            return {i.filename for i in z.infolist()}
    except (zipfile.BadZipFile, OSError, ValueError):
        return set()


def entry_kinds(archive):
    try:
        return entry_kinds_from_directory(archive)
    except (zipfile.BadZipFile, OSError, ValueError):
        return entry_kinds_from_local_headers(archive)


def read_expected(path):
    dirs, files = set(), {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            digest, size, name = line.split("  ", 2)
            if digest == "dir":
                dirs.add(name.rstrip("/"))
            else:
                files[name] = (digest, int(size))
    return dirs, files


def read_tree(root):
    dirs, files = set(), {}
    for top, subdirs, names in os.walk(root):
        for d in subdirs:
            dirs.add(os.path.relpath(os.path.join(top, d), root))
        for n in names:
            full = os.path.join(top, n)
            with open(full, "rb") as f:
                files[os.path.relpath(full, root)] = (hashlib.sha256(f.read()).hexdigest(),
                                                      os.path.getsize(full))
    return dirs, files


def run_cli(cli, args, cwd, text=True):
    return subprocess.run([cli, *args], cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True,
                          text=text, errors="replace" if text else None, timeout=300)


def run_extract(cli, archive, dest, cwd, extra):
    return run_cli(cli, ["x", archive, "-d", dest, "-o", "-q", "-P", PASSWORD, *extra], cwd)


def check_archive(cli, archive, expected_path):
    """Returns a list of problems, empty when the archive extracted as expected."""
    problems = []
    want_dirs, want_files = read_expected(expected_path)
    kinds = entry_kinds(archive)
    with tempfile.TemporaryDirectory() as root:
        cwd = os.path.join(root, "cwd")
        dest = os.path.join(root, "out", "deeper", "dest")
        os.makedirs(cwd)
        extra = []
        result = run_extract(cli, archive, dest, cwd, extra)
        if result.returncode == NOT_A_ZIP_EXIT_CODE:
            # Without its trailer the archive is refused by default; the
            # rebuilt directory must then give the whole tree.
            extra = ["--repair"]
            result = run_extract(cli, archive, dest, cwd, extra)
        code = result.returncode
        if code < 0 or code >= 128 or "Sanitizer" in result.stderr:
            return [f"crashed (exit {code}): {result.stderr.strip()}"]

        outside = []
        for top, subdirs, names in os.walk(root):
            for n in subdirs + names:
                rel = os.path.relpath(os.path.join(top, n), root)
                if not (rel in ("cwd", "out", "out/deeper", "out/deeper/dest")
                        or rel.startswith("out/deeper/dest/")):
                    outside.append(rel)
        if outside:
            problems.append(f"written outside the destination: {sorted(outside)}")

        got_dirs, got_files = read_tree(dest) if os.path.isdir(dest) else (set(), {})

    for name, want in sorted(want_files.items()):
        method, _ = kinds.get("/".join(safe_parts(name)), (0, False))
        demanded = method in DECODED_METHODS
        if name in got_files:
            if got_files[name] != want:
                problems.append(f"{name}: got sha256/size {got_files[name]}, want {want}")
        elif demanded:
            problems.append(f"{name}: missing")
    for name in sorted(set(got_files) - set(want_files)):
        problems.append(f"{name}: not expected")
    for name in sorted(want_dirs - got_dirs):
        problems.append(f"{name}/: folder missing")
    for name in sorted(got_dirs - want_dirs):
        problems.append(f"{name}/: folder not expected")

    # The test reaches the extraction's verdict without writing anything.
    here = os.path.dirname(archive)
    tested = run_cli(cli, ["t", archive, "-P", PASSWORD, *extra], here)
    if tested.returncode != code:
        problems.append(f"t: exit {tested.returncode}, x gave {code}: {tested.stderr.strip()}")
    # p gives the bytes of the first entry that came out right under its
    # stored name.
    for name, want in sorted(want_files.items()):
        if got_files.get(name) == want and name in stored_names(archive) and not any(c in name for c in "*?["):
            printed = run_cli(cli, ["p", archive, name, "-P", PASSWORD, *extra], here, text=False)
            if (hashlib.sha256(printed.stdout).hexdigest(), len(printed.stdout)) != want:
                problems.append(f"p {name}: not the entry's bytes")
            break

    complete = len(want_files) == len(kinds) and all(m in DECODED_METHODS for m, _ in kinds.values())
    # A rebuilt directory may miss entries: a warning at best.
    clean_exit = 1 if "rebuilt from the local headers" in result.stderr else 0
    if complete and code != clean_exit:
        problems.append(f"exit {code}, want {clean_exit}: {result.stderr.strip()}")
    elif not complete and code not in (0, *PARTIAL_EXIT_CODES):
        problems.append(f"exit {code}: {result.stderr.strip()}")
    return problems


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    cli, repo = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    shared = os.path.join(os.path.dirname(os.path.abspath(repo)), "shared")
    folders = [os.path.join(repo, "tests", "fixtures"), os.path.join(shared, "fixtures"),
               os.path.join(shared, "legacy")]

    failed = checked = 0
    for folder in folders:
        for top, _, names in sorted(os.walk(folder)):
            for n in sorted(names):
                if not n.endswith(".EXPECTED"):
                    continue
                archive = os.path.join(top, n[:-len(".EXPECTED")])
                problems = check_archive(cli, archive, os.path.join(top, n))
                checked += 1
                label = os.path.relpath(archive, os.path.dirname(shared))
                if problems:
                    failed += 1
                    print(f"FAIL {label}")
                    for p in problems:
                        print(f"     {p}")
                else:
                    print(f"ok   {label}")
    print(f"{checked - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
