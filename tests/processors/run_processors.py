#!/usr/bin/env python3
"""Every output of a large document is the same whatever the processors the
tool may use (Linux only): all of them, two, and one (taskset), and, given
--reference, those of a second build (the one without threads).

The documents (about 12 MB of XML and its JSON form, three shapes) are large
enough that with two or more processors the tool reads them with readers
ahead, checks JSON beside its walk, cleans in parts and writes with helpers;
with one, it does none of that. Every command of the tool is run on each,
and its standard output, standard error and status compared.

  run_processors.py --binary build/native/qmcfg [--reference build/nothreads/qmcfg]
"""
import argparse
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
GEN = os.path.join(HERE, "..", "..", "bench", "gen_docs.py")
DEVICE = "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG"


def outcome(cmd):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=dict(os.environ, LOGGER_DISCARD="1"))
    return (hashlib.sha256(r.stdout).hexdigest(), r.stderr.decode(errors="replace"), r.returncode)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("--reference")
    args = ap.parse_args()
    usable = sorted(os.sched_getaffinity(0))
    if len(usable) < 2 or shutil.which("taskset") is None:
        print("fewer than two processors, or no taskset: only the reference is compared")
    work = tempfile.mkdtemp(prefix="qmcfg-processors-")
    problems = []
    try:
        docs = []
        for shape in ("default", "small-folders", "shared-folders"):
            out = os.path.join(work, shape)
            subprocess.run([sys.executable, GEN, "--size", "12M", "--out", out, "--shape", shape],
                           check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for name in sorted(os.listdir(out)):
                docs.append(os.path.join(out, name))
        # A document that does not load, past its readers' points: the same
        # error wherever it is read from.
        with open(docs[0], "rb") as f:
            text = f.read()
        bad = os.path.join(work, "late-error.xml")
        cut = text.rfind(b"<folder ")
        with open(bad, "wb") as f:
            f.write(text[:cut] + b'<folder rescanIntervalS="x"></folder>' + text[cut:])
        docs.append(bad)

        runners = [("all processors", [])]
        if len(usable) >= 2 and shutil.which("taskset"):
            runners.append(("two processors", ["taskset", "-c", f"{usable[0]},{usable[1]}"]))
            runners.append(("one processor", ["taskset", "-c", str(usable[0])]))
        runs = 0
        failing = 0
        for doc in docs:
            fmt = ["-json"] if doc.endswith(".json") else []
            for mode in ([], ["-print-config"], ["-validate", DEVICE, "-print-config"],
                         ["-print-devices"], ["-print-folders"]):
                cmd = fmt + mode + [doc]
                want = outcome([args.binary] + cmd)
                failing += want[2] != 0
                others = [(name, prefix + [args.binary]) for name, prefix in runners[1:]]
                if args.reference:
                    others.append(("the reference build", [args.reference]))
                for name, prefix in others:
                    got = outcome(prefix + cmd)
                    runs += 1
                    if got != want:
                        problems.append(f"{' '.join(cmd)}: {name} differs from all processors: "
                                        f"{got[1:]} against {want[1:]}")
        print(f"processors: {runs} runs compared over {len(docs)} documents "
              f"({failing} commands end in an error)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
