#!/usr/bin/env python3
"""Times qmcfg against the tools a user would otherwise run on the same files.

  bench/run.py [--binary build/native/qmcfg] [--size 100M] [--size 10M] [--runs 5]
               [--work build/bench]

For each size, generates (once, into --work) a valid document as XML and the
same tree as JSON, then times side by side with hyperfine, in rounds that
run each command once: cat (the I/O floor), xmlwf, xmllint --noout, xmllint
--format, python3's json.load, jq ., and qmcfg's load check, -print-config,
-validate -print-config and -json load. Peak memory is measured with GNU time, one run per command. Prints a
table of median times, throughput, ratios and peak memory, and checks the
goals (throughput against the peers, -validate overhead, memory, growth
from the smaller to the larger size, and for sizes in K the start-up against
cat) when those sizes were run. --shape small-folders uses documents made
mostly of small folders shared with one to three devices, --shape
shared-folders documents whose folders are shared with about six devices.
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def human(n):
    return f"{n / (1 << 20):.1f} MB"


def generate(size, work, shape):
    prefix = "config" if shape == "default" else f"config-{shape}"
    base = os.path.join(work, f"{prefix}-{size}")
    if not (os.path.exists(base + ".xml") and os.path.exists(base + ".json")):
        subprocess.run([sys.executable, os.path.join(HERE, "gen_docs.py"), "--size", size,
                        "--shape", shape, "--out", work], check=True)
    return base + ".xml", base + ".json"


def first_device(xml):
    with open(xml, "rb") as f:
        m = re.search(rb'<device id="([A-Z2-7-]{63})"', f.read(1 << 20))
    return m.group(1).decode()


def commands(binary, xml, js):
    dev = first_device(xml)
    q = binary
    return [
        # name, command, input file, group (for ratios)
        ("cat", f"cat {xml}", xml),
        ("xmlwf", f"xmlwf {xml}", xml),
        ("xmllint --noout", f"xmllint --noout {xml}", xml),
        ("xmllint --format", f"xmllint --format {xml}", xml),
        ("python3 json.load", f"python3 -c 'import json,sys; json.load(open(sys.argv[1]))' {js}",
         js),
        ("jq .", f"jq . {js}", js),
        ("qmcfg (load check)", f"{q} {xml}", xml),
        ("qmcfg -print-config", f"{q} -print-config {xml}", xml),
        ("qmcfg -validate -print-config", f"{q} -validate={dev} -print-config {xml}", xml),
        ("qmcfg -json", f"{q} -json {js}", js),
        # The lint program reads on one thread: it is held to the validating
        # load on one processor.
        ("qmcfg -validate, one processor", f"taskset -c 0 {q} -validate={dev} {xml}", xml),
        ("qmcfg-lint --validate, one processor",
         f"taskset -c 0 {q}-lint --validate={dev} {xml}", xml),
    ]


def peak_kb(cmd):
    with tempfile.NamedTemporaryFile(mode="r") as t:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", t.name, "sh", "-c", cmd],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return int(t.read().strip().splitlines()[-1])


def run_size(binary, size, work, runs, warmup, shape):
    xml, js = generate(size, work, shape)
    cmds = commands(binary, xml, js)
    # Round by round: each round runs every command once, in an order turned
    # by one each round. This shared machine drifts by a third within minutes;
    # with each command's runs in one block, a drift lands on some commands
    # and not on others. In rounds it lands on all alike, and a ratio taken
    # within each round holds (the goals use the median of those).
    times = {name: [] for name, _, _ in cmds}
    export = os.path.join(work, f"hyperfine-{size}.json")
    for r in range(runs):
        turned = cmds[r % len(cmds):] + cmds[:r % len(cmds)]
        hf = ["hyperfine", "--shell=sh", "--style=none", "--runs", "1",
              "--warmup", str(warmup if r == 0 else 0), "--export-json", export]
        for name, cmd, _ in turned:
            hf += ["-n", name, cmd]
        subprocess.run(hf, check=True, stdout=sys.stderr)
        with open(export) as f:
            for res in json.load(f)["results"]:
                times[res["command"]] += res["times"]
    rows = {}
    for name, cmd, path in cmds:
        size_bytes = os.path.getsize(path)
        # The median, not the mean: on a shared virtual machine a run now and
        # then stalls (the host, or memory compaction for huge pages), and
        # one such run moves a mean of five by a tenth.
        time = statistics.median(times[name])
        rows[name] = {"time": time, "times": times[name], "bytes": size_bytes,
                      "mbps": size_bytes / (1 << 20) / time, "peak_kb": peak_kb(cmd)}
    return rows


def table(size, rows):
    print(f"\n### {size} documents\n")
    print("| command | input | median time | throughput | peak memory | memory / input |")
    print("|---|---|---|---|---|---|")
    for name, r in rows.items():
        ratio = r["peak_kb"] * 1024 / r["bytes"]
        print(f"| {name} | {human(r['bytes'])} | {r['time'] * 1000:.0f} ms | "
              f"{r['mbps']:.0f} MB/s | {r['peak_kb'] / 1024:.0f} MB | {ratio:.2f} |")


def goals(by_size):
    """Checks each goal; a check is (name, measured, ">=" or "<=", bound)."""
    checks = []
    for size, rows in by_size.items():
        def faster(a, b):
            """How many times a's throughput is b's, the median over rounds."""
            return statistics.median(
                (tb / rows[b]["bytes"]) / (ta / rows[a]["bytes"])
                for ta, tb in zip(rows[a]["times"], rows[b]["times"]))

        def slower(a, b):
            """How many times a's time is b's, the median over rounds."""
            return statistics.median(ta / tb for ta, tb in zip(rows[a]["times"], rows[b]["times"]))

        if size.upper().endswith("K"):
            # Small documents: start-up is all; keep up with cat.
            checks.append((f"{size}: load check time, times cat's",
                           slower("qmcfg (load check)", "cat"), "<=", 1.5))
            continue
        checks += [
            (f"{size}: load check throughput, times xmlwf's",
             faster("qmcfg (load check)", "xmlwf"), ">=", 3),
            (f"{size}: load check throughput, times xmllint --noout's",
             faster("qmcfg (load check)", "xmllint --noout"), ">=", 10),
            (f"{size}: -print-config throughput, times xmllint --format's",
             faster("qmcfg -print-config", "xmllint --format"), ">=", 7),
            (f"{size}: -json throughput, times python3 json.load's",
             faster("qmcfg -json", "python3 json.load"), ">=", 6),
            (f"{size}: -validate -print-config time, times -print-config's",
             slower("qmcfg -validate -print-config", "qmcfg -print-config"), "<=", 1.3),
        ]
        checks += [
            (f"{size}: qmcfg-lint --validate time, times qmcfg -validate's (one processor)",
             slower("qmcfg-lint --validate, one processor", "qmcfg -validate, one processor"),
             "<=", 2),
            (f"{size}: qmcfg-lint --validate peak memory, times qmcfg -validate's",
             rows["qmcfg-lint --validate, one processor"]["peak_kb"] /
             rows["qmcfg -validate, one processor"]["peak_kb"], "<=", 2),
        ]
        for n in ("qmcfg (load check)", "qmcfg -print-config", "qmcfg -validate -print-config",
                  "qmcfg -json"):
            r = rows[n]
            checks.append((f"{size}: {n} peak memory, times the input",
                           r["peak_kb"] * 1024 / r["bytes"], "<=", 2))
    if "10M" in by_size and "100M" in by_size:
        for n in ("qmcfg (load check)", "qmcfg -print-config", "qmcfg -json"):
            growth = by_size["100M"][n]["time"] / by_size["10M"][n]["time"]
            checks.append((f"10M -> 100M: {n} time grows, fold", growth, "<=", 10.5))
    print("\n### goals\n")
    print("Ratios against another command are medians of the ratios within each round.\n")
    ok = True
    for name, value, op, bound in checks:
        met = value >= bound if op == ">=" else value <= bound
        ok = ok and met
        print(f"- {'met' if met else 'MISSED'}: {name}: {value:.2f} ({op} {bound})")
    return ok


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "native", "qmcfg"))
    ap.add_argument("--size", action="append", help="document size, e.g. 10M (repeatable)")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--warmup", type=int, default=1)
    ap.add_argument("--work", default=os.path.join(ROOT, "build", "bench"))
    ap.add_argument("--check-goals", action="store_true",
                    help="exit non-zero when a goal is missed")
    ap.add_argument("--shape", choices=("default", "small-folders", "shared-folders"),
                    default="default",
                    help="document shape (see bench/gen_docs.py)")
    args = ap.parse_args()
    for tool in ("hyperfine", "xmlwf", "xmllint", "jq", "/usr/bin/time"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is missing (see tools/packages-test.txt)")
    binary = os.path.abspath(args.binary)
    os.makedirs(args.work, exist_ok=True)
    sizes = args.size or ["10M", "100M"]
    by_size = {}
    for size in sizes:
        by_size[size] = run_size(binary, size, args.work, args.runs, args.warmup, args.shape)
        table(size, by_size[size])
    ok = goals(by_size)
    return 0 if ok or not args.check_goals else 1


if __name__ == "__main__":
    sys.exit(main())
