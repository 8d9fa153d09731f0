#!/usr/bin/env python3
"""Resource safety of a built qmcfg on hostile inputs (Linux only).

  run_resources.py --binary PATH [CASE...]

Every input is generated on the fly and fed through a pipe (nothing is kept
on disk). Each case must end with the expected status and output, within a
time bound, and with a peak resident set (taken from the child's own rusage)
within a bound stated as a multiple of the input size plus a fixed allowance
for the program itself, or, for documents refused as too large, within the
bound that the refusal names.
"""
import argparse
import base64
import os
import random
import re
import subprocess
import sys
import threading
import time

MB = 1 << 20
BASE_KB = 40 * 1024  # the program, its libraries and fixed buffers


def repeat(chunk, total):
    """Yields chunk repeated to exactly total bytes, in blocks of about 1 MB."""
    block = chunk * max(1, MB // len(chunk))
    left = total
    while left > 0:
        piece = block[:left]
        left -= len(piece)
        yield piece


def nested_elements(n):
    yield b"<configuration>"
    yield from repeat(b"<a>", 3 * n)
    yield from repeat(b"</a>", 4 * n)
    yield b"</configuration>"


def big_attribute(size):
    yield b'<configuration version="29"><folder id="big" path="/p" label="'
    yield from repeat(b"abcdefgh", size)
    yield b'"></folder></configuration>'


def many_attributes(n):
    yield b"<configuration"
    # Distinct names, so that nothing can collapse them.
    for start in range(0, n, 100000):
        yield b"".join(b' a%d="1"' % i for i in range(start, min(n, start + 100000)))
    yield b' version="29"></configuration>'


def whole(chunk, total):
    """chunk repeated to at most total bytes, never cut."""
    return repeat(chunk, total - total % len(chunk))


def empty_elements(element, total):
    """A document of about total bytes: nothing but one empty element, repeated."""
    head, tail = b'<configuration version="29">', b"</configuration>"
    yield head
    yield from whole(element, total - len(head) - len(tail))
    yield tail


def attributes_then_folders(attribute_bytes, folder_bytes):
    """Empty attributes on the root element, then empty folders."""
    yield b'<configuration version="29"'
    yield from whole(b' a=""', attribute_bytes)
    yield b">"
    yield from whole(b"<folder/>", folder_bytes)
    yield b"</configuration>"


def empty_json_records(key, total):
    """{"key":[{},{},...]} of about total bytes."""
    head, tail = b'{"%s":[{}' % key, b"]}"
    yield head
    yield from whole(b",{}", total - len(head) - len(tail))
    yield tail


def members_then_folders(member_bytes, folder_bytes):
    """Empty members of the root object, then empty folders."""
    yield b'{"a":""'
    yield from whole(b',"a":""', member_bytes)
    yield b',"folders":[{}'
    yield from whole(b",{}", folder_bytes)
    yield b"]}"


def folder_ids(n):
    """n distinct folder IDs of four characters."""
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"
    for i in range(n):
        yield bytes(alphabet[(i >> shift) & 63] for shift in (18, 12, 6, 0))


def shortest_folders(n, json=False, distinct=False):
    """n folders that name only an ID and a path, as short as they can be
    written; the IDs are distinct when asked for."""
    if json:
        head, tail, sep = b'{"folders":[', b"]}", b","
        folder = b'{"id":"%s","path":"b"}'
    else:
        head, tail, sep = b'<configuration version="29">', b"</configuration>", b""
        folder = b'<folder id="%s" path="b"/>'
    yield head
    ids = folder_ids(n) if distinct else (b"a" for _ in range(n))
    batch = []
    for i, folder_id in enumerate(ids):
        batch.append((sep if i else b"") + folder % folder_id)
        if len(batch) == 100000:
            yield b"".join(batch)
            batch = []
    yield b"".join(batch)
    yield tail


def fake_folders(n, files):
    """A short document of n fake folders, each with its own tree of files."""
    yield b'<configuration version="29">'
    for i in range(n):
        yield (f'<folder id="f{i}" path="p{i}?files={files}">'
               f'<filesystemType>fake</filesystemType></folder>').encode()
    yield b"</configuration>"


def devices(n, shared_head):
    """n devices with distinct identifiers; with shared_head all of them begin
    with the same 8 bytes, as one would pick them to collide in a hash that
    reads only those."""
    rng = random.Random(n)
    yield b'<configuration version="29">'
    batch = []
    for _ in range(n):
        raw = (b"\x11" * 8 if shared_head else rng.randbytes(8)) + rng.randbytes(24)
        batch.append(b'<device id="%s"></device>' % base64.b32encode(raw)[:52])
        if len(batch) == 10000:
            yield b"".join(batch)
            batch = []
    yield b"".join(batch)
    yield b"</configuration>"


def nested_json(n, open_, close):
    yield b'{"folders":'
    yield from repeat(open_, len(open_) * n)
    yield from repeat(close, len(close) * n)
    yield b"}"


def endless_text(total):
    yield b"<configuration>"
    yield from repeat(b"an endless text\n", total)


def minimal_print(binary, args):
    proc = subprocess.run([binary] + args, input=b"<configuration></configuration>",
                          capture_output=True, check=True)
    return proc.stdout


class Sink(threading.Thread):
    """Reads a stream to its end, keeping the first bytes and the count."""

    def __init__(self, stream, keep=1 << 16):
        super().__init__(daemon=True)
        self.stream, self.keep = stream, keep
        self.head, self.count = b"", 0

    def run(self):
        while True:
            data = self.stream.read(1 << 20)
            if not data:
                return
            if len(self.head) < self.keep:
                self.head += data[: self.keep - len(self.head)]
            self.count += len(data)


TOO_LARGE = re.compile(rb"Loading config: document too large: its entries would take "
                       rb"more than (\d+) MiB of memory\n")


def run_case(binary, name, args, chunks, input_size, mem_factor, time_limit, check, limit_mb=None):
    """Runs one case. Without mem_factor the document must be refused as too
    large, and the bound that the refusal names holds for the whole process;
    limit_mb, if given, is a fixed bound instead."""
    start = time.monotonic()
    proc = subprocess.Popen([binary] + args, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    out, err = Sink(proc.stdout), Sink(proc.stderr)
    out.start()
    err.start()
    fed = 0
    try:
        for chunk in chunks:
            if time.monotonic() - start > time_limit:
                break
            proc.stdin.write(chunk)
            fed += len(chunk)
        proc.stdin.close()
    except BrokenPipeError:
        pass  # the program may stop reading early
    killed = False
    deadline = start + time_limit
    while True:
        pid, status, usage = os.wait4(proc.pid, os.WNOHANG)
        if pid != 0:
            break
        if time.monotonic() > deadline:
            proc.kill()
            killed = True
            pid, status, usage = os.wait4(proc.pid, 0)
            break
        time.sleep(0.01)
    proc.returncode = os.waitstatus_to_exitcode(status)
    out.join()
    err.join()
    elapsed = time.monotonic() - start
    run_case.elapsed = elapsed
    peak_kb = usage.ru_maxrss
    problems = []
    if limit_mb is not None:
        limit_kb = limit_mb * 1024
    elif mem_factor is not None:
        limit_kb = int(mem_factor * input_size / 1024) + BASE_KB
    elif refusal := TOO_LARGE.fullmatch(out.head):
        limit_kb = int(refusal.group(1)) * 1024
    else:
        limit_kb = None
        problems.append(f"stdout {out.head[:200]!r}, want the refusal of a document too large")
    if killed:
        problems.append(f"still running after {time_limit} s")
    if proc.returncode < 0:
        problems.append(f"ended by signal {-proc.returncode}")
    if limit_kb is not None and peak_kb > limit_kb:
        problems.append(f"peak memory {peak_kb} KB above {limit_kb} KB")
    problems += check(proc.returncode, out, err)
    verdict = "ok" if not problems else "FAILED: " + "; ".join(problems)
    print(f"{name}: fed {fed // MB} MB, {elapsed:.1f} s, peak {peak_kb // 1024} MB, "
          f"status {proc.returncode}: {verdict}")
    sys.stdout.flush()
    return not problems


def expect(status, stdout=None, stdout_head=None, stderr=b""):
    def check(code, out, err):
        problems = []
        if code != status:
            problems.append(f"status {code}, want {status}")
        if stdout is not None and (out.head != stdout or out.count != len(stdout)):
            problems.append(f"stdout {out.head[:200]!r}, want {stdout[:200]!r}")
        if stdout_head is not None and not out.head.startswith(stdout_head):
            problems.append(f"stdout begins {out.head[:200]!r}, want {stdout_head[:200]!r}")
        if err.head != stderr:
            problems.append(f"stderr {err.head[:200]!r}")
        return problems
    return check


def as_fast_on_colliding_devices(binary, name, args, check):
    """Devices whose identifiers share their first 8 bytes must not take much
    longer than devices with random identifiers."""
    n = 100000
    size = 76 * n
    if not run_case(binary, f"{name}, random identifiers", args, devices(n, False), size, 56, 60,
                    check):
        return False
    plain = run_case.elapsed
    if not run_case(binary, f"{name}, identifiers sharing 8 bytes", args, devices(n, True), size,
                    56, 60, check):
        return False
    bound = max(5 * plain, 1.0)
    if run_case.elapsed > bound:
        print(f"{name}: {run_case.elapsed:.2f} s against {plain:.2f} s for random identifiers "
              f"(bound {bound:.2f} s): FAILED")
        return False
    return True


def lines(status, count, length):
    def check(code, out, err):
        problems = []
        if code != status:
            problems.append(f"status {code}, want {status}")
        if out.count != count * length:
            problems.append(f"{out.count} bytes of output, want {count} lines of {length}")
        if err.head:
            problems.append(f"stderr {err.head[:200]!r}")
        return problems
    return check


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True)
    ap.add_argument("cases", nargs="*")
    args = ap.parse_args()
    if not sys.platform.startswith("linux"):
        print("resource checks run on Linux only")
        return 0
    b = args.binary
    empty_print = minimal_print(b, ["-print-config"])
    label = 100 * MB
    # Large enough that a record and the growth of its list dwarf the program;
    # small enough to stay in a few seconds and under a gigabyte.
    empty = 16 * MB
    validate = ["-validate", "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG"]
    too_large = expect(1)
    shortest = (1 << 19) + 1
    big_head = (b'<configuration version="29">\n    <folder id="big" label="abcdefgh')

    cases = {
        # Unknown elements are passed over without recursion.
        "nested-elements": lambda: run_case(
            b, "a million nested elements", ["-print-config"], nested_elements(1000000),
            7 * 1000000, 4, 20, expect(0, stdout=empty_print)),
        "big-attribute": lambda: run_case(
            b, "a 100 MB attribute value", ["-print-config"], big_attribute(label), label, 3.5, 60,
            expect(0, stdout_head=big_head)),
        # Each attribute costs a small fixed record beside its text, so the
        # bound is looser than for text-heavy inputs.
        "many-attributes": lambda: run_case(
            b, "a million attributes on one element", ["-print-config"],
            many_attributes(1000000), 10 * 1000000, 12, 30,
            expect(0, stdout_head=b'<configuration version="29">')),
        # Empty elements cost whole records, and their lists' growth: such
        # documents are refused before the process outgrows the bound that
        # the refusal names, also when loaded as the daemon would.
        "empty-devices": lambda: run_case(
            b, "16 MB of empty devices", [], empty_elements(b"<device/>", empty), empty, None,
            60, too_large),
        "empty-devices-validate": lambda: run_case(
            b, "16 MB of empty devices, validated", validate,
            empty_elements(b"<device/>", empty), empty, None, 60, too_large),
        "empty-folders": lambda: run_case(
            b, "16 MB of empty folders", [], empty_elements(b"<folder/>", empty), empty, None,
            60, too_large),
        "empty-folders-validate": lambda: run_case(
            b, "16 MB of empty folders, validated", validate,
            empty_elements(b"<folder/>", empty), empty, None, 60, too_large),
        # The attributes of one element are held together until it is read.
        "empty-attributes": lambda: run_case(
            b, "8 MB of empty attributes on one element, then 8 MB of empty folders", [],
            attributes_then_folders(empty // 2, empty // 2), empty, None, 60, too_large),
        "json-empty-devices": lambda: run_case(
            b, "16 MB of empty JSON devices", ["-json"], empty_json_records(b"devices", empty),
            empty, None, 60, too_large),
        "json-empty-devices-validate": lambda: run_case(
            b, "16 MB of empty JSON devices, validated", ["-json"] + validate,
            empty_json_records(b"devices", empty), empty, None, 60, too_large),
        "json-empty-folders": lambda: run_case(
            b, "16 MB of empty JSON folders", ["-json"], empty_json_records(b"folders", empty),
            empty, None, 60, too_large),
        "json-empty-members": lambda: run_case(
            b, "8 MB of empty JSON members in one object, then 8 MB of empty folders", ["-json"],
            members_then_folders(empty // 2, empty // 2), empty, None, 60, too_large),
        # Real documents must still load, within the bound that a refusal
        # would name (56 bytes per input byte). The shortest folders are the
        # densest real records, and 2^19 + 1 of them make their list grow for
        # the last one, when the old and the new array both hold every entry.
        "shortest-folders": lambda: run_case(
            b, "the shortest folders, half a million", [], shortest_folders(shortest),
            25 * shortest, 56, 60, expect(0, stdout=b"")),
        "json-shortest-folders": lambda: run_case(
            b, "the shortest JSON folders, half a million", ["-json"],
            shortest_folders(shortest, json=True), 22 * shortest, 56, 60, expect(0, stdout=b"")),
        "json-shortest-folders-validate": lambda: run_case(
            b, "the shortest JSON folders with distinct IDs, half a million, validated",
            ["-json"] + validate, shortest_folders(shortest, json=True, distinct=True),
            25 * shortest, 56, 60, expect(0, stdout=b"")),
        # Every fake folder path makes a tree of its own, paid from the same
        # bound as the entries: a short document that asks for large trees is
        # refused before the process outgrows the bound that the refusal
        # names, however many trees it asks for.
        "fake-tree": lambda: run_case(
            b, "a fake folder of two million files, validated", validate,
            fake_folders(1, 2000000), 150, None, 60, too_large),
        "fake-trees": lambda: run_case(
            b, "8 fake folders of a million files each, validated", validate,
            fake_folders(8, 1 << 20), 800, None, 60, too_large),
        "many-fake-trees": lambda: run_case(
            b, "1000 fake folders of 2000 files each, validated", validate,
            fake_folders(1000, 2000), 88000, None, 60, too_large),
        # Sets of identifiers hash them whole, under a key an author cannot know.
        "colliding-devices-validate": lambda: as_fast_on_colliding_devices(
            b, "100,000 devices, validated", validate, expect(0, stdout=b"")),
        "colliding-devices-print": lambda: as_fast_on_colliding_devices(
            b, "100,000 devices, listed", ["-print-devices"], lines(0, 100000, 64)),
        # A text read whole is looked at once its head has come: input that
        # cannot be a document fails at once instead of after all of it.
        "zeros": lambda: run_case(
            b, "2 GB of zero bytes", [], repeat(b"\0", 2048 * MB), 2048 * MB, None, 60,
            expect(1, stdout=b"Loading config: XML syntax error on line 1: "
                   b"illegal character code U+0000\n"), limit_mb=100),
        "json-zeros": lambda: run_case(
            b, "2 GB of zero bytes as JSON", ["-json"], repeat(b"\0", 2048 * MB), 2048 * MB,
            None, 60, expect(1, stdout=b"Loading config: invalid character '\\x00' looking for "
                             b"beginning of value (line 1, column 1)\n"), limit_mb=100),
        "whitespace": lambda: run_case(
            b, "200 MB of white space", [], repeat(b" \n\t\r", 200 * MB), 200 * MB, 2.5, 60,
            expect(1, stdout=b"Loading config: EOF\n")),
        "json-arrays": lambda: run_case(
            b, "a million nested JSON arrays", ["-json"], nested_json(1000000, b"[", b"]"),
            2 * 1000000, 8, 20, expect(1, stdout=b"Loading config: exceeded max depth\n")),
        "json-objects": lambda: run_case(
            b, "a million nested JSON objects", ["-json"],
            nested_json(1000000, b'{"a":', b"}"), 6 * 1000000, 8, 20,
            expect(1, stdout=b"Loading config: exceeded max depth\n")),
        "json-skipped-depth": lambda: run_case(
            b, "9000 nested JSON arrays under an unknown key", ["-json", "-print-config"],
            iter([b'{"nothing":', b"[" * 9000, b"]" * 9000, b"}"]), 18000, 0, 20,
            expect(0, stdout=empty_print)),
        # The input is cut after 300 MB: the tool must have been reading all
        # along and then report the unfinished document.
        "endless-input": lambda: run_case(
            b, "300 MB of an endless document, then closed", [], endless_text(300 * MB),
            300 * MB, 2.5, 90,
            expect(1, stdout=b"Loading config: XML syntax error on line 19660801: "
                   b"unexpected EOF\n")),
    }
    names = args.cases or list(cases)
    failed = [n for n in names if not cases[n]()]
    print(f"{len(names) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
