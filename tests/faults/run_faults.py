#!/usr/bin/env python3
"""Runs qmcfg under faults of its surroundings (Linux only):

- the input file is truncated by another process while the tool runs: the
  run either succeeds on what it read whole or reports a read error with
  status 1, and never ends by a signal;
- standard input or output is a pipe in non-blocking mode whose other end
  comes 0.2 s late: the document and the output still come through whole;
- the reader of the output goes away early: the tool ends by SIGPIPE.

  run_faults.py --binary build/native/qmcfg
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

DEVICE = "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG"


def document(folders):
    parts = ['<configuration version="29">']
    for i in range(folders):
        parts.append(f'<folder id="f{i:07d}" label="Folder {i}" path="/srv/f{i}" rescanIntervalS="60">'
                     f'<device id="{DEVICE}"></device><copiers>1</copiers></folder>')
    parts.append("</configuration>\n")
    return "".join(parts).encode()


def check_truncated_while_read(binary, work, problems):
    # About 60 MB: reading takes tens of milliseconds, the whole run several
    # hundred, so the truncations below fall before, during and after the read.
    doc = document(330000)
    path = os.path.join(work, "shrinking.xml")
    outcomes = {}
    for delay in (0.0, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.3):
        with open(path, "wb") as f:
            f.write(doc)
        proc = subprocess.Popen([binary, "-print-config", path], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, env=dict(os.environ, LOGGER_DISCARD="1"))
        # The pipe is drained while the file is cut, so a full pipe never
        # holds the tool up.
        chunks = []
        reader = threading.Thread(target=lambda: chunks.append(proc.stdout.read()))
        reader.start()
        time.sleep(delay)
        os.truncate(path, 1000)
        reader.join()
        err = proc.stderr.read()
        proc.wait()
        out = chunks[0]
        if proc.returncode < 0:
            problems.append(f"truncate after {delay}s: killed by signal "
                            f"{signal.Signals(-proc.returncode).name}")
            continue
        if proc.returncode == 0:
            outcomes["whole"] = outcomes.get("whole", 0) + 1
            if not out.startswith(b"<configuration") or not out.endswith(b"</configuration>\n"):
                problems.append(f"truncate after {delay}s: status 0 but the print is not whole")
        elif proc.returncode == 1:
            outcomes["error"] = outcomes.get("error", 0) + 1
            print(f"truncate after {delay}s: {out.decode(errors='replace').strip()}")
            if not out.startswith(b"Loading config: ") or out.count(b"\n") != 1:
                problems.append(f"truncate after {delay}s: status 1 with {out[:200]!r}")
        else:
            problems.append(f"truncate after {delay}s: status {proc.returncode}, stderr {err!r}")
    print(f"truncated while read: {outcomes}")


def check_nonblocking_stdin(binary, problems):
    doc = document(20000)  # about 3.6 MB, many pipe buffers
    expected = subprocess.run([binary, "-print-folders"], input=doc, capture_output=True)
    r, w = os.pipe()
    os.set_blocking(r, False)
    proc = subprocess.Popen([binary, "-print-folders"], stdin=r, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    os.close(r)
    time.sleep(0.2)
    try:
        with os.fdopen(w, "wb") as f:
            f.write(doc)
    except BrokenPipeError:
        pass  # the tool gave up early: reported below
    out, err = proc.communicate(timeout=60)
    if proc.returncode != 0 or out != expected.stdout:
        problems.append(f"non-blocking stdin: status {proc.returncode}, "
                        f"{len(out)} of {len(expected.stdout)} bytes, {(out[:120] + err)!r}")


def check_nonblocking_stdout(binary, work, problems):
    path = os.path.join(work, "print.xml")
    with open(path, "wb") as f:
        f.write(document(3000))  # a print of about 5 MB
    expected = subprocess.run([binary, "-print-config", path], capture_output=True)
    r, w = os.pipe()
    os.set_blocking(w, False)
    proc = subprocess.Popen([binary, "-print-config", path], stdout=w, stderr=subprocess.PIPE)
    os.close(w)
    time.sleep(0.2)
    with os.fdopen(r, "rb") as f:
        out = f.read()
    err = proc.stderr.read()
    proc.wait(timeout=60)
    if proc.returncode != 0 or out != expected.stdout:
        problems.append(f"non-blocking stdout: status {proc.returncode}, "
                        f"{len(out)} of {len(expected.stdout)} bytes, {err!r}")


def check_reader_closes_early(binary, work, problems):
    # As for other filters, a reader that goes away ends the tool by SIGPIPE
    # (the documented behaviour that pipelines such as "| head" expect).
    path = os.path.join(work, "print.xml")
    proc = subprocess.Popen([binary, "-print-config", path], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    proc.stdout.read(100)
    proc.stdout.close()
    err = proc.stderr.read()
    proc.wait(timeout=60)
    if proc.returncode != -signal.SIGPIPE or err:
        problems.append(f"reader closes early: status {proc.returncode}, stderr {err!r}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    opts = parser.parse_args()
    binary = os.path.abspath(opts.binary)
    work = tempfile.mkdtemp(prefix="qmcfg-faults-")
    problems = []
    try:
        check_truncated_while_read(binary, work, problems)
        check_nonblocking_stdin(binary, problems)
        check_nonblocking_stdout(binary, work, problems)
        check_reader_closes_early(binary, work, problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print("FAIL " + p)
    checks = 4
    failed = len({p.split(":")[0].split(" after")[0] for p in problems})
    print(f"faults: {checks - failed} passed, {failed} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
