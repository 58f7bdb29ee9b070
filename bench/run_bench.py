#!/usr/bin/env python3
"""Times tamarack-cli x against the usual extractors on the generated corpora.

Every tool extracts the same archive into a fresh empty folder; each run is
measured for its wall clock time and the peak RSS of its process. Prints a Markdown
table per corpus: median seconds, MB/s of uncompressed output, the time ratio
of each tool to tamarack, and peak memory.
Usage: run_bench.py CLI CORPUS_DIR [RUNS]
"""
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import time
import zipfile

CORPORA = [
    ("large files, deflated", "large-deflated.zip"),
    ("20,000 small files, deflated", "small-deflated.zip"),
    ("large files, stored", "large-stored.zip"),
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
    """Runs cmd; returns (wall seconds, peak RSS in KiB).

    The peak RSS comes from /usr/bin/time: a child forked straight from this
    Python process would count Python's own pages until its exec."""
    start = time.perf_counter()
    res = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if res.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed ({res.returncode}): {res.stderr[-500:]}")
    return seconds, int(res.stderr.strip().splitlines()[-1])


def same_tree(expected_root, names, out):
    return all(filecmp.cmp(os.path.join(expected_root, n), os.path.join(out, n), shallow=False)
               for n in names)


def main():
    cli, corpus = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    out = os.path.join(corpus, "out")
    for title, archive_name in CORPORA:
        archive = os.path.join(corpus, archive_name)
        with zipfile.ZipFile(archive) as z:
            infos = [i for i in z.infolist() if not i.is_dir()]
        total = sum(i.file_size for i in infos)
        # Rounds over all tools, so that a slow phase of the machine hits
        # every tool alike.
        samples = {name: ([], []) for name, _ in tools(cli)}
        for _ in range(runs):
            for name, make_cmd in tools(cli):
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                subprocess.run(["sync"])
                t, m = timed(make_cmd(archive, out))
                samples[name][0].append(t)
                samples[name][1].append(m)
                if name == "tamarack" and not same_tree(corpus, [i.filename for i in infos], out):
                    raise RuntimeError(f"tamarack's output differs from the corpus for {archive_name}")
        results = {name: (statistics.median(times), max(rss))
                   for name, (times, rss) in samples.items()}
        shutil.rmtree(out, ignore_errors=True)
        ours = results["tamarack"][0]
        peers = {k: v for k, v in results.items() if k != "tamarack"}
        fastest = min(peers, key=lambda k: peers[k][0])
        print(f"\n### {title} ({len(infos)} files, {total / 1e6:.0f} MB uncompressed, "
              f"median of {runs} runs)\n")
        print("| tool | median s | MB/s | tamarack time / tool time | peak RSS MiB |")
        print("|---|---:|---:|---:|---:|")
        for name, (t, m) in results.items():
            speed = total / 1e6 / t if t > 0 else float("inf")
            ratio = ours / t if t > 0 else float("nan")
            print(f"| {name} | {t:.3f} | {speed:.0f} | {ratio:.2f} | {m / 1024:.1f} |")
        print(f"\nFastest peer: {fastest}; tamarack takes {ours / peers[fastest][0]:.2f} x its time.")


if __name__ == "__main__":
    main()
