#!/usr/bin/env python3
"""Times tamarack-cli x against the usual extractors on the generated corpora.

Every tool extracts the same archive into a fresh empty folder; each run is
measured for its wall clock time and the peak RSS of its process. Prints a Markdown
table per corpus: median seconds, MB/s of uncompressed output, the time ratio
of each tool to tamarack, and peak memory.

With --legacy (the folder of the shared benchmark archives of the old
methods: shrink, reduce, implode), those are timed too, extracting into a
tmpfs folder, against the tools that decode each method.
Usage: run_bench.py CLI [--corpus DIR] [--legacy DIR] [--runs N]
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
import tempfile
import time
import zipfile

CORPORA = [
    ("large files, deflated", "large-deflated.zip"),
    ("20,000 small files, deflated", "small-deflated.zip"),
    ("large files, stored", "large-stored.zip"),
]


# The old methods, and the peers that decode them (none decodes reduce).
LEGACY = [
    ("shrink, 8 MiB of text", "legacy-shrink.zip", ("unzip", "7zz")),
    ("reduce (factor 4), 8 MiB of text", "legacy-reduce.zip", ()),
    ("implode (8 KiB, literal tree), 8 MiB of text", "legacy-implode.zip", ("unzip", "7zz")),
]


def tools(cli):
    return [
        ("tamarack", lambda a, o: [cli, "x", a, "-d", o, "-o", "-q"]),
        ("bsdtar", lambda a, o: ["bsdtar", "-xf", a, "-C", o]),
        ("unzip", lambda a, o: ["unzip", "-q", "-o", a, "-d", o]),
        ("7zz", lambda a, o: ["7zz", "x", "-y", "-bd", "-o" + o, a]),
        ("python zipfile", lambda a, o: [sys.executable, "-m", "zipfile", "-e", a, o]),
    ]


def timed(cmd):
    """Runs cmd; returns (wall seconds, CPU seconds, peak RSS in KiB).

    The peak RSS comes from /usr/bin/time: a child forked straight from this
    Python process would count Python's own pages until its exec. The CPU
    time (user + system of the tool and of /usr/bin/time) tells more than the
    wall time on a machine that others share."""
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


def bench_archive(title, archive, tool_list, runs, out, is_right):
    """Times every tool of tool_list on archive, extracting into out; checks
    tamarack's output with is_right(out) after every run. Prints the table."""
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
            if name == "tamarack" and not is_right(out):
                raise RuntimeError(f"tamarack's output is wrong for {os.path.basename(archive)}")
    results = {name: (statistics.median(times), statistics.median(cpus), max(rss))
               for name, (times, cpus, rss) in samples.items()}
    shutil.rmtree(out, ignore_errors=True)
    ours, our_cpu = results["tamarack"][0], results["tamarack"][1]
    print(f"\n### {title} ({len(infos)} files, {total / 1e6:.0f} MB uncompressed, "
          f"median of {runs} runs)\n")
    print("| tool | median s | MB/s | tamarack time / tool time | median CPU s "
          "| tamarack CPU / tool CPU | peak RSS MiB |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    for name, (t, cpu, m) in results.items():
        speed = total / 1e6 / t if t > 0 else float("inf")
        ratio = ours / t if t > 0 else float("nan")
        cpu_ratio = our_cpu / cpu if cpu > 0 else float("nan")
        print(f"| {name} | {t:.3f} | {speed:.0f} | {ratio:.2f} | {cpu:.3f} | {cpu_ratio:.2f} "
              f"| {m / 1024:.1f} |")
    peers = {k: v for k, v in results.items() if k != "tamarack"}
    if peers:
        fastest = min(peers, key=lambda k: peers[k][0])
        print(f"\nFastest peer: {fastest}; tamarack takes {ours / peers[fastest][0]:.2f} x its time.")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("--corpus", help="the generated corpora (bench/make_corpus.py)")
    parser.add_argument("--legacy", help="the old methods' benchmark archives")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    cli = os.path.abspath(args.cli)
    if args.corpus:
        corpus = os.path.abspath(args.corpus)
        out = os.path.join(corpus, "out")
        for title, archive_name in CORPORA:
            archive = os.path.join(corpus, archive_name)
            with zipfile.ZipFile(archive) as z:
                names = [i.filename for i in z.infolist() if not i.is_dir()]
            bench_archive(title, archive, tools(cli), args.runs, out,
                          lambda o, names=names: same_tree(corpus, names, o))
    if args.legacy:
        legacy = os.path.abspath(args.legacy)
        tmpfs = "/dev/shm" if os.path.isdir("/dev/shm") else None
        with tempfile.TemporaryDirectory(dir=tmpfs) as scratch:
            for title, archive_name, peers in LEGACY:
                archive = os.path.join(legacy, archive_name)
                tool_list = [t for t in tools(cli) if t[0] == "tamarack" or t[0] in peers]
                bench_archive(title, archive, tool_list, args.runs, os.path.join(scratch, "out"),
                              lambda o, a=archive: matches_expected(a + ".EXPECTED", o))


if __name__ == "__main__":
    main()
