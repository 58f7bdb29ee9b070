#!/usr/bin/env python3
"""Times tamarack-cli x against the usual extractors on the generated corpora.

Every tool extracts the same archive into a fresh empty folder below OUT_DIR
(a tmpfs folder keeps the disk out of the figures); each run is measured for
its wall clock time, CPU time and the peak RSS of its process. Prints a
Markdown table per corpus: median seconds, MB/s of uncompressed output, the
time ratio of each tool to tamarack, CPU seconds (user + system) and peak
memory. Encrypted corpora are extracted with the password by the tools that
can decrypt them, and tamarack's time is also set against its own time for
the same tool's unencrypted archive.
Usage: run_bench.py CLI CORPUS_DIR OUT_DIR [RUNS]
"""
import filecmp
import os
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


def tools(cli, encryption):
    """(name, command maker) for every tool that extracts this kind of archive."""
    secret = encryption is not None
    found = [
        ("tamarack", lambda a, o: [cli, "x", a, "-d", o, "-o", "-q"] + (["-P", PASSWORD] if secret else [])),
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


def timed(cmd):
    """Runs cmd; returns (wall seconds, CPU seconds, peak RSS in KiB).

    The peak RSS comes from /usr/bin/time: a child forked straight from this
    Python process would count Python's own pages until its exec."""
    start = time.perf_counter()
    res = subprocess.run(["/usr/bin/time", "-f", "%U %S %M"] + cmd,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    seconds = time.perf_counter() - start
    if res.returncode != 0:
        raise RuntimeError(f"{cmd[0]} failed ({res.returncode}): {res.stderr[-500:]}")
    user, system, rss = res.stderr.strip().splitlines()[-1].split()
    return seconds, float(user) + float(system), int(rss)


def same_tree(expected_root, names, out):
    return all(filecmp.cmp(os.path.join(expected_root, n), os.path.join(out, n), shallow=False)
               for n in names)


def main():
    cli, corpus = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    out = os.path.join(os.path.abspath(sys.argv[3]), "out")
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    for title, archive_name, encryption, plain_name in CORPORA:
        archive = os.path.join(corpus, archive_name)
        with zipfile.ZipFile(archive) as z:
            infos = [i for i in z.infolist() if not i.is_dir()]
        total = sum(i.file_size for i in infos)
        runners = tools(cli, encryption)
        if plain_name:
            # Our own time for the same files unencrypted, in the same rounds.
            runners.append(("tamarack, unencrypted", lambda a, o: [cli, "x", os.path.join(corpus, plain_name),
                                                                   "-d", o, "-o", "-q"]))
        # Rounds over all tools, so that a slow phase of the machine hits
        # every tool alike.
        samples = {name: ([], [], []) for name, _ in runners}
        for _ in range(runs):
            for name, make_cmd in runners:
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                subprocess.run(["sync"])
                t, c, m = timed(make_cmd(archive, out))
                samples[name][0].append(t)
                samples[name][1].append(c)
                samples[name][2].append(m)
                if name.startswith("tamarack") and not same_tree(corpus, [i.filename for i in infos], out):
                    raise RuntimeError(f"{name}'s output differs from the corpus for {archive_name}")
        results = {name: (statistics.median(times), statistics.median(cpu), max(rss))
                   for name, (times, cpu, rss) in samples.items()}
        shutil.rmtree(out, ignore_errors=True)
        ours = results["tamarack"][0]
        peers = {k: v for k, v in results.items() if not k.startswith("tamarack")}
        fastest = min(peers, key=lambda k: peers[k][0])
        print(f"\n### {title} ({len(infos)} files, {total / 1e6:.0f} MB uncompressed, "
              f"median of {runs} runs)\n")
        print("| tool | median s | MB/s | tamarack time / tool time | CPU s | peak RSS MiB |")
        print("|---|---:|---:|---:|---:|---:|")
        for name, (t, c, m) in results.items():
            speed = total / 1e6 / t if t > 0 else float("inf")
            ratio = ours / t if t > 0 else float("nan")
            print(f"| {name} | {t:.3f} | {speed:.0f} | {ratio:.2f} | {c:.2f} | {m / 1024:.1f} |")
        print(f"\nFastest peer: {fastest}; tamarack takes {ours / peers[fastest][0]:.2f} x its time.")
        if plain_name:
            print(f"Decryption costs tamarack {ours / results['tamarack, unencrypted'][0]:.2f} x its time "
                  f"for the same archive unencrypted ({plain_name}).")


if __name__ == "__main__":
    main()
