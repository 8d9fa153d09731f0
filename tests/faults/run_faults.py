#!/usr/bin/env python3
"""Runs qmcfg under faults of its surroundings (Linux only):

- a sparse JSON file of 4 GiB fails at its first byte, at once and without
  being held in memory;
- the input file is truncated by another process while the tool runs: the
  run either succeeds on what it read whole or reports a read error with
  status 1, and never ends by a signal;
- a file whose system reports no length (a file of /proc) reads as the same
  bytes through a pipe do;
- the input file is rewritten in place by one write of the same length that
  runs when the tool opens it: the tool prints one document or the other
  whole, or reports the change;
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


def check_rewritten_while_opened(binary, work, problems):
    # Another process rewrites the file in place with one write of the same
    # length, and the tool opens the file while that write runs: the system
    # has set the time of the last change when the write began, and the
    # length stays, so only a second read shows the change. Every run must
    # print one document or the other whole, or report the change.
    old, new = document(170000), document(170000).replace(b'label="Folder', b'label="Mapper')
    assert len(old) == len(new)
    path = os.path.join(work, "rewritten.xml")
    prints = set()
    for doc in (old, new):
        with open(path, "wb") as f:
            f.write(doc)
        prints.add(subprocess.run([binary, "-print-folders", path], capture_output=True,
                                  check=True).stdout)
    outcomes = {}
    for attempt in range(20):
        with open(path, "wb") as f:
            f.write(old)
        time.sleep(0.02)  # so that the rewrite's start moves the time on
        before = os.stat(path).st_mtime_ns
        fd = os.open(path, os.O_WRONLY)
        writer = threading.Thread(target=os.pwrite, args=(fd, new, 0))
        writer.start()
        while os.stat(path).st_mtime_ns == before and writer.is_alive():
            pass
        proc = subprocess.run([binary, "-print-folders", path], capture_output=True)
        writer.join()
        os.close(fd)
        if proc.returncode == 0 and proc.stdout in prints:
            outcome = "whole"
        elif proc.returncode == 1 and proc.stdout == (
                b"Loading config: read " + path.encode() +
                b": the file changed while it was read\n"):
            outcome = "changed"
        else:
            outcome = "mixed"
            problems.append(f"rewritten while opened: status {proc.returncode}, "
                            f"{len(proc.stdout)} bytes matching neither document")
        outcomes[outcome] = outcomes.get(outcome, 0) + 1
    print(f"rewritten while opened: {outcomes}")


def check_size_zero_file(binary, problems):
    # Files of /proc (and of some FUSE systems) report a length of 0 and
    # have content all the same: read to their end, they give what the same
    # bytes give through a pipe. A process's command line is such a file.
    doc = '{"folders":[{"id":"a","path":"/p"}]}'
    holder = subprocess.Popen([doc, "30"], executable="/bin/sleep")
    try:
        path = f"/proc/{holder.pid}/cmdline"
        # Until the holder has started sleep, the line is not the document's.
        deadline = time.monotonic() + 10
        while True:
            with open(path, "rb") as f:
                content = f.read()
            if content.startswith(doc.encode()) or time.monotonic() > deadline:
                break
            time.sleep(0.01)
        for args in (["-json", "-print-folders"], ["-print-folders"]):
            from_file = subprocess.run([binary] + args + [path], capture_output=True)
            from_pipe = subprocess.run([binary] + args, input=content, capture_output=True)
            if (from_file.returncode, from_file.stdout) != (from_pipe.returncode, from_pipe.stdout):
                problems.append(f"size-0 file {args}: {from_file.stdout!r} (status "
                                f"{from_file.returncode}), through a pipe {from_pipe.stdout!r}")
    finally:
        holder.kill()
        holder.wait()


def check_sparse_file(binary, work, problems):
    # A JSON text is read whole before it is decoded; one whose first bytes
    # already cannot be JSON fails at once, without reading the rest.
    path = os.path.join(work, "sparse.json")
    with open(path, "wb") as f:
        f.truncate(4 << 30)
    start = time.monotonic()
    proc = subprocess.Popen([binary, "-json", path], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    out, err = proc.stdout.read(), proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    elapsed = time.monotonic() - start
    peak_mb = usage.ru_maxrss // 1024
    want = (b"Loading config: invalid character '\\x00' looking for beginning of value "
            b"(line 1, column 1)\n")
    if proc.returncode != 1 or out != want or err or elapsed > 2 or peak_mb > 200:
        problems.append(f"sparse file: status {proc.returncode}, {out[:200]!r}, "
                        f"{elapsed:.1f} s, peak {peak_mb} MB")
    os.remove(path)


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
        # First, while this script is small: a child's peak counts what it
        # shared with this process before it started the program.
        check_sparse_file(binary, work, problems)
        check_truncated_while_read(binary, work, problems)
        check_size_zero_file(binary, problems)
        check_rewritten_while_opened(binary, work, problems)
        check_nonblocking_stdin(binary, problems)
        check_nonblocking_stdout(binary, work, problems)
        check_reader_closes_early(binary, work, problems)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for p in problems:
        print("FAIL " + p)
    checks = 7
    failed = len({p.split(":")[0].split(" after")[0] for p in problems})
    print(f"faults: {checks - failed} passed, {failed} failed")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
