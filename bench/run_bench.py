#!/usr/bin/env python3
"""Times tamarack-cli x against the usual extractors on the generated corpora.

Every tool extracts the same archive into a fresh empty folder below --out
(a tmpfs folder keeps the disk out of the figures); each run is measured for
its wall clock time, CPU time and the peak RSS of its process. Prints a
Markdown table per corpus: median seconds, MB/s of uncompressed output, the
time ratio of each tool to tamarack, median CPU seconds (user + system) with
the same ratio, and peak memory. Encrypted corpora are extracted with the
password by the tools that can decrypt them, and tamarack's time is also set
against its own time for the same tool's unencrypted archive.

The start of a process: tamarack-cli t of three-kb.zip against the peers'
tests of it, in ten times as many rounds, each process timed on its own
(no /usr/bin/time between: its start would weigh as much as theirs).

A million entries: tamarack-cli l, t and x of million-entries.zip against
the peers' listing, test and extraction, wall time and peak memory, with the
bounds: l in at most half of 7zz's time and memory, x no higher than l.

With --legacy (the folder of the shared benchmark archives of the old
methods: shrink, reduce, implode), those are timed too, against the tools
that decode each method, in three times as many rounds.

With --window (bench/window_bench, which drives the desktop program's window
offscreen), the window extracts the 20,000 small files as when started as
"tamarack ARCHIVE DEST", against tamarack-cli in the same rounds; and the
window's file list opens the 100,000 entries of many-entries.zip and sorts
them by every column, against tamarack-cli l listing the same archive.
With --earlier (another build of tamarack-cli, for instance of the commit
before a change), that build extracts the corpora too, in the same rounds.
Usage: run_bench.py CLI --out DIR [--corpus DIR] [--legacy DIR] [--window WINDOW_BENCH] [--earlier CLI]
                    [--runs N] [--only ARCHIVE ...]
"""
import argparse
import filecmp
import hashlib
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

from make_corpus import PASSWORD

# Title, archive, kind of encryption, and for an encrypted one the same
# tool's unencrypted archive of the same files.
CORPORA = [
    ("large files, deflated", "large-deflated.zip", None, None),
    ("20,000 small files, deflated", "small-deflated.zip", None, None),
    ("large files, stored", "large-stored.zip", None, None),
    ("large files, deflated, traditional encryption (zip -P)", "large-zipcrypto.zip", "traditional",
     "large-zip-plain.zip"),
    ("large files, deflated, AES-256 (7zz -mem=AES256)", "large-aes256.zip", "aes", "large-7zz-plain.zip"),
]

# The methods of today's writers on the large text-like files (7zz wrote
# them), and the peers that decode them.
MODERN = [
    ("large text files, bzip2 (7zz -mm=BZip2)", "large-text-bzip2.zip", ("7zz", "bsdtar", "unzip")),
    ("one large text file, bzip2 (7zz -mm=BZip2)", "one-text-bzip2.zip", ("7zz", "bsdtar", "unzip")),
    ("large text files, LZMA (7zz -mm=LZMA -mx=1)", "large-text-lzma.zip", ("7zz", "bsdtar")),
    ("large text files, Deflate64 (7zz -mm=Deflate64)", "large-text-deflate64.zip", ("7zz", "unzip")),
    ("large text files, PPMd (7zz -mm=PPMd)", "large-text-ppmd.zip", ("7zz",)),
    ("one large text file, LZMA (7zz -mm=LZMA -mx=1)", "one-text-lzma.zip", ("7zz", "bsdtar")),
    ("one large text file, Deflate64 (7zz -mm=Deflate64)", "one-text-deflate64.zip", ("7zz", "unzip")),
    ("one large text file, PPMd (7zz -mm=PPMd)", "one-text-ppmd.zip", ("7zz",)),
]

# The old methods, and the peers that decode them (none decodes reduce).
LEGACY = [
    ("shrink, 8 MiB of text", "legacy-shrink.zip", ("unzip", "7zz")),
    ("reduce (factor 4), 8 MiB of text", "legacy-reduce.zip", ()),
    ("implode (8 KiB, literal tree), 8 MiB of text", "legacy-implode.zip", ("unzip", "7zz")),
]


def tools(cli, encryption=None):
    """(name, command maker) for every tool that extracts this kind of archive."""
    secret = encryption is not None
    found = [
        ("tamarack", lambda a, o: [cli, "x", a, "-d", o, "-o", "-q"] + (["-P", PASSWORD] if secret else [])),
        ("tamarack, 1 worker", lambda a, o: [cli, "x", a, "-d", o, "-o", "-q", "-J", "1"]
         + (["-P", PASSWORD] if secret else [])),
        ("bsdtar", lambda a, o: ["bsdtar", "-xf", a, "-C", o] + (["--passphrase", PASSWORD] if secret else [])),
        ("7zz", lambda a, o: ["7zz", "x", "-y", "-bd", "-o" + o, a] + (["-p" + PASSWORD] if secret else [])),
    ]
    # unzip knows no AES; python's traditional decryption runs in Python and
    # would take minutes.
    if encryption in (None, "traditional"):
        found.append(("unzip", lambda a, o: ["unzip", "-q", "-o"] + (["-P", PASSWORD] if secret else [])
                      + [a, "-d", o]))
    if encryption is None:
        found.append(("python zipfile", lambda a, o: [sys.executable, "-m", "zipfile", "-e", a, o]))
    return found


def with_earlier(tool_list, earlier, encryption=None):
    """tool_list with an earlier build of tamarack-cli (with workers and with
    one) right after this build's rows, in the same rounds: what a change
    costs, free of the drift of a shared machine between two calls."""
    if not earlier:
        return tool_list
    secret = ["-P", PASSWORD] if encryption is not None else []
    ours = [t for t in tool_list if t[0].startswith("tamarack")]
    others = [t for t in tool_list if not t[0].startswith("tamarack")]
    return ours + [
        ("tamarack, earlier build", lambda a, o: [earlier, "x", a, "-d", o, "-o", "-q"] + secret),
        ("tamarack, earlier build, 1 worker",
         lambda a, o: [earlier, "x", a, "-d", o, "-o", "-q", "-J", "1"] + secret),
    ] + others


def tools_of(cli, peers):
    """Tamarack (with workers and with one) and those of peers."""
    return [t for t in tools(cli) if t[0].startswith("tamarack") or t[0] in peers]


def timed(cmd):
    """Runs cmd; returns (wall seconds, CPU seconds, peak RSS in KiB).

    The peak RSS comes from /usr/bin/time: a child forked straight from this
    Python process would count Python's own pages until its exec. The CPU
    time tells more than the wall time on a machine that others share."""
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    res = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = (after.ru_utime - usage.ru_utime) + (after.ru_stime - usage.ru_stime)
    if res.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed ({res.returncode}): {res.stderr[-500:]}")
    return seconds, cpu, int(res.stderr.strip().splitlines()[-1])


def timed_start(cmd):
    """Runs cmd with its output thrown away; returns (wall seconds, CPU seconds)."""
    with open(os.devnull, "wb") as devnull:
        start = time.perf_counter()
        pid = os.posix_spawnp(cmd[0], cmd, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, devnull.fileno(), 1),
                                            (os.POSIX_SPAWN_DUP2, devnull.fileno(), 2)])
        _, status, usage = os.wait4(pid, 0)
        seconds = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{cmd[0]} failed on a quick-start run")
    return seconds, usage.ru_utime + usage.ru_stime


def bench_quick_start(cli, archive, runs):
    """Testing a 3 KB archive: mostly the start of each process."""
    tool_list = [
        ("tamarack-cli t", [cli, "t", archive]),
        ("unzip -tq", ["unzip", "-tq", archive]),
        ("7zz t", ["7zz", "t", "-bd", archive]),
        ("bsdtar -xOf", ["bsdtar", "-xOf", archive]),
    ]
    samples = {name: ([], []) for name, _ in tool_list}
    for _ in range(runs):
        for name, cmd in tool_list:
            for sample, value in zip(samples[name], timed_start(cmd)):
                sample.append(value)
    ours = statistics.median(samples["tamarack-cli t"][0])
    print(f"\n### The start of a process: testing {os.path.basename(archive)} "
          f"({os.path.getsize(archive)} bytes, median of {runs} runs)\n")
    print("| tool | median ms | tamarack time / tool time | median CPU ms |")
    print("|---|---:|---:|---:|")
    for name, (wall, cpu) in samples.items():
        median = statistics.median(wall)
        print(f"| {name} | {median * 1000:.2f} | {ours / median:.2f} | {statistics.median(cpu) * 1000:.2f} |")


def same_tree(expected_root, names, out):
    return all(filecmp.cmp(os.path.join(expected_root, n), os.path.join(out, n), shallow=False)
               for n in names)


def matches_expected(expected_file, out):
    """Whether out holds exactly the files NAME.EXPECTED lists (sha256  size  path)."""
    with open(expected_file, encoding="utf-8") as f:
        for line in f:
            digest, _, name = line.rstrip("\n").split("  ", 2)
            path = os.path.join(out, name)
            if not os.path.isfile(path):
                return False
            with open(path, "rb") as data:
                if hashlib.sha256(data.read()).hexdigest() != digest:
                    return False
    return True


def bench_archive(title, archive, tool_list, runs, out, is_right, reference="tamarack"):
    """Times every tool of tool_list on archive, extracting into out; checks
    each tamarack run's output with is_right(out). Prints the table, with the
    ratios of the reference tool's times to each tool's."""
    with zipfile.ZipFile(archive) as z:
        infos = [i for i in z.infolist() if not i.is_dir()]
    total = sum(i.file_size for i in infos)
    # Rounds over all tools, so that a slow phase of the machine hits
    # every tool alike.
    samples = {name: ([], [], []) for name, _ in tool_list}
    for _ in range(runs):
        for name, make_cmd in tool_list:
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            subprocess.run(["sync"])
            for sample, value in zip(samples[name], timed(make_cmd(archive, out))):
                sample.append(value)
            if name.startswith("tamarack") and not is_right(out):
                raise RuntimeError(f"{name}'s output is wrong for {os.path.basename(archive)}")
    results = {name: (statistics.median(times), statistics.median(cpus), max(rss))
               for name, (times, cpus, rss) in samples.items()}
    shutil.rmtree(out, ignore_errors=True)
    ours, our_cpu = results[reference][0], results[reference][1]
    print(f"\n### {title} ({len(infos)} files, {total / 1e6:.0f} MB uncompressed, "
          f"median of {runs} runs)\n")
    print(f"| tool | median s | MB/s | {reference} time / tool time | median CPU s "
          f"| {reference} CPU / tool CPU | peak RSS MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name, (t, cpu, m) in results.items():
        speed = total / 1e6 / t if t > 0 else float("inf")
        ratio = ours / t if t > 0 else float("nan")
        cpu_ratio = our_cpu / cpu if cpu > 0 else float("nan")
        print(f"| {name} | {t:.3f} | {speed:.0f} | {ratio:.2f} | {cpu:.3f} | {cpu_ratio:.2f} "
              f"| {m / 1024:.1f} |")
    peers = {k: v for k, v in results.items() if not k.startswith("tamarack")}
    if peers:
        fastest = min(peers, key=lambda k: peers[k][0])
        one_worker = results.get("tamarack, 1 worker")
        print(f"\nFastest peer: {fastest}; tamarack takes {ours / peers[fastest][0]:.2f} x its time"
              + (f", {one_worker[0] / peers[fastest][0]:.2f} x with one worker." if one_worker else "."))
    return results


# tamarack's l of a million entries against 7zz's, time and peak memory.
MILLION_LIST_BOUND = 0.5


def count_files(root):
    return sum(len(files) for _, _, files in os.walk(root))


def bench_million(cli, archive, runs, out):
    """l, t and x of an archive of a million entries: every tool's median
    wall and CPU time and its largest peak RSS, in rounds over the tools."""
    with zipfile.ZipFile(archive) as z:
        entries = len(z.infolist())
    work = {
        "l": [("tamarack", [cli, "l", archive]), ("7zz", ["7zz", "l", "-bd", archive]),
              ("unzip", ["unzip", "-l", archive]), ("bsdtar", ["bsdtar", "-tf", archive])],
        "t": [("tamarack", [cli, "t", archive]), ("7zz", ["7zz", "t", "-bd", archive]),
              ("unzip", ["unzip", "-tq", archive]), ("bsdtar", ["bsdtar", "-xOf", archive])],
        "x": [("tamarack", [cli, "x", archive, "-d", out, "-o", "-q"]),
              ("tamarack, 1 worker", [cli, "x", archive, "-d", out, "-o", "-q", "-J", "1"]),
              ("7zz", ["7zz", "x", "-y", "-bd", "-o" + out, archive]),
              ("unzip", ["unzip", "-q", "-o", archive, "-d", out]),
              ("bsdtar", ["bsdtar", "-xf", archive, "-C", out])],
    }
    results = {}
    for command, tool_list in work.items():
        samples = {name: ([], [], []) for name, _ in tool_list}
        for _ in range(runs):
            for name, cmd in tool_list:
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                for sample, value in zip(samples[name], timed(cmd)):
                    sample.append(value)
                if command == "x" and name.startswith("tamarack") and count_files(out) != entries:
                    raise RuntimeError(f"{name} x left other than {entries} files")
        results[command] = {name: (statistics.median(t), statistics.median(c), max(m))
                            for name, (t, c, m) in samples.items()}
    shutil.rmtree(out, ignore_errors=True)
    print(f"\n### A million entries: {os.path.basename(archive)} ({entries} entries, median of {runs} runs)\n")
    print("| work | tool | median s | median CPU s | peak RSS MiB | tamarack time / tool time "
          "| tamarack peak / tool peak |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for command, by_tool in results.items():
        ours = by_tool["tamarack"]
        for name, (t, cpu, m) in by_tool.items():
            print(f"| {command} | {name} | {t:.3f} | {cpu:.3f} | {m / 1024:.1f} | {ours[0] / t:.2f} "
                  f"| {ours[2] / m:.2f} |")
    listing, peer = results["l"]["tamarack"], results["l"]["7zz"]
    met = listing[0] <= MILLION_LIST_BOUND * peer[0] and listing[2] <= MILLION_LIST_BOUND * peer[2]
    print(f"\nl: {listing[0] / peer[0]:.2f} x 7zz's time, {listing[2] / peer[2]:.2f} x its peak memory; "
          f"bound {MILLION_LIST_BOUND} x both: {'met' if met else 'MISSED'}.")
    extraction = results["x"]["tamarack"][2]
    print(f"x peaks at {extraction / listing[2]:.2f} x l's peak ({extraction / 1024:.1f} MiB against "
          f"{listing[2] / 1024:.1f} MiB); bound 1.0 x: {'met' if extraction <= listing[2] else 'MISSED'}.")


# The bounds of the desktop program: its run at most this many times the
# time of tamarack-cli with one worker, its file list's steps within seconds.
WINDOW_RUN_BOUND = 1.3
FILE_LIST_BOUND_SECONDS = 0.5


def bench_window_run(window, cli, archive, runs, out, is_right):
    """The window's extraction against tamarack-cli, in the same rounds."""
    tool_list = [
        ("tamarack window", lambda a, o: [window, "extract", a, o]),
        ("tamarack, 1 worker", lambda a, o: [cli, "x", a, "-d", o, "-o", "-q", "-J", "1"]),
        ("tamarack", lambda a, o: [cli, "x", a, "-d", o, "-o", "-q"]),
    ]
    results = bench_archive("20,000 small files, deflated, from the window (offscreen)", archive, tool_list,
                            runs, out, is_right, reference="tamarack window")
    ratio = results["tamarack window"][0] / results["tamarack, 1 worker"][0]
    cpu_ratio = results["tamarack window"][1] / results["tamarack, 1 worker"][1]
    print(f"\nThe window takes {ratio:.2f} x the time of tamarack-cli x -J 1 ({cpu_ratio:.2f} x its CPU time); "
          f"bound {WINDOW_RUN_BOUND} x: {'met' if ratio <= WINDOW_RUN_BOUND else 'MISSED'}.")


def bench_file_list(window, cli, archive, runs):
    """The window's file list: opening (directory read, rows, first paint)
    and each sort, each step's median wall and CPU time over the runs; and
    tamarack-cli l listing the same archive."""
    steps = {}
    rows = None
    listing = ([], [])
    for _ in range(runs):
        res = subprocess.run([window, "list", archive], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             text=True, check=True)
        for line in res.stdout.splitlines():
            what, *figures = line.split("\t")
            if what == "rows":
                rows = int(figures[0])
                continue
            wall, cpu = steps.setdefault(what, ([], []))
            wall.append(float(figures[0]))
            cpu.append(float(figures[1]))
        seconds, cpu, _ = timed([cli, "l", archive])
        listing[0].append(seconds)
        listing[1].append(cpu)
    print(f"\n### The file list of {os.path.basename(archive)} ({rows} entries, median of {runs} runs)\n")
    print("| step | median s | median CPU s | within 0.5 s |")
    print("|---|---:|---:|---|")
    for what, (wall, cpu) in steps.items():
        median = statistics.median(wall)
        print(f"| {what} | {median:.3f} | {statistics.median(cpu):.3f} "
              f"| {'yes' if median < FILE_LIST_BOUND_SECONDS else 'NO'} |")
    print(f"| tamarack-cli l (the whole process, for scale) | {statistics.median(listing[0]):.3f} "
          f"| {statistics.median(listing[1]):.3f} | |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("--out", required=True, help="where the tools extract (a tmpfs folder)")
    parser.add_argument("--corpus", help="the generated corpora (bench/make_corpus.py)")
    parser.add_argument("--legacy", help="the old methods' benchmark archives")
    parser.add_argument("--window", help="bench/window_bench, to time the desktop program's window")
    parser.add_argument("--earlier", help="an earlier build of tamarack-cli, timed beside this one")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--only", action="append", metavar="ARCHIVE",
                        help="time only this archive (for instance small-deflated.zip); may be repeated")
    args = parser.parse_args()

    def wanted(archive_name):
        return not args.only or archive_name in args.only

    cli = os.path.abspath(args.cli)
    out = os.path.join(os.path.abspath(args.out), "out")
    if args.corpus:
        corpus = os.path.abspath(args.corpus)
        for title, archive_name, encryption, plain_name in CORPORA:
            if not wanted(archive_name):
                continue
            archive = os.path.join(corpus, archive_name)
            with zipfile.ZipFile(archive) as z:
                names = [i.filename for i in z.infolist() if not i.is_dir()]
            tool_list = with_earlier(tools(cli, encryption), args.earlier, encryption)
            if plain_name:
                # Our own time for the same files unencrypted, in the same rounds.
                plain = os.path.join(corpus, plain_name)
                tool_list.append(("tamarack, unencrypted", lambda a, o: [cli, "x", plain, "-d", o, "-o", "-q"]))
            results = bench_archive(title, archive, tool_list, args.runs, out,
                                    lambda o, names=names: same_tree(corpus, names, o))
            if plain_name:
                print(f"Decryption costs tamarack {results['tamarack'][0] / results['tamarack, unencrypted'][0]:.2f} "
                      f"x its time for the same archive unencrypted ({plain_name}).")
        for title, archive_name, peers in MODERN:
            if not wanted(archive_name):
                continue
            archive = os.path.join(corpus, archive_name)
            with zipfile.ZipFile(archive) as z:
                names = [i.filename for i in z.infolist() if not i.is_dir()]
            bench_archive(title, archive, with_earlier(tools_of(cli, peers), args.earlier), args.runs, out,
                          lambda o, names=names: same_tree(corpus, names, o))
    if args.corpus and wanted("three-kb.zip"):
        bench_quick_start(cli, os.path.join(corpus, "three-kb.zip"), 10 * args.runs)
    if args.corpus and wanted("million-entries.zip"):
        # A round of x over every tool lasts minutes: fewer rounds.
        bench_million(cli, os.path.join(corpus, "million-entries.zip"), max(2, args.runs // 3), out)
    if args.window and args.corpus:
        window = os.path.abspath(args.window)
        if wanted("small-deflated.zip"):
            archive = os.path.join(corpus, "small-deflated.zip")
            with zipfile.ZipFile(archive) as z:
                names = [i.filename for i in z.infolist() if not i.is_dir()]
            bench_window_run(window, cli, archive, args.runs, out, lambda o, names=names: same_tree(corpus, names, o))
        if wanted("many-entries.zip"):
            bench_file_list(window, cli, os.path.join(corpus, "many-entries.zip"), args.runs)
    if args.legacy:
        legacy = os.path.abspath(args.legacy)
        for title, archive_name, peers in LEGACY:
            if not wanted(archive_name):
                continue
            archive = os.path.join(legacy, archive_name)
            # Three times the rounds: a run lasts a twentieth of a second,
            # where a single hiccup of the machine weighs much more.
            bench_archive(title, archive, with_earlier(tools_of(cli, peers), args.earlier), 3 * args.runs, out,
                          lambda o, a=archive: matches_expected(a + ".EXPECTED", o))


if __name__ == "__main__":
    main()
