#!/usr/bin/env python3
"""The Windows programs on what the golden cases cannot set up: a console,
paths beyond the system's length limit, and the programs' manifests.

Under wine, a pseudo-terminal is the program's console. A run on it must
show the characters the program writes (the case's expected output, as
text on the screen) whatever the console's code page, and the same run with
standard output redirected to a file must give the case's bytes, which the
golden cases hold the Linux program to. A document typed or pasted into the
console, ended by Ctrl+Z at the start of a line, must read as the file does.
A document under a path longer than MAX_PATH must be read, given absolute
(with "." and ".." and "/") or relative. Both programs must carry a manifest
that declares them long-path aware.

  run_windows.py --binary qmcfg.exe --lint qmcfg-lint.exe --runner wine CASES

CASES is the golden cases' folder: the runs use its documents and
expectations. Prints what is wrong and exits 1.
"""
import argparse
import difflib
import fcntl
import os
import re
import select
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import xml.etree.ElementTree as ET

ROWS, COLUMNS = 60, 250  # wide enough that no line of the cases wraps
CSI = re.compile(r"\x1b\[([0-9;?]*)([@A-Za-z])")
OSC = re.compile(r"\x1b\][^\x07\x1b]*(?:\x07|\x1b\\)")


class Screen:
    """The text a terminal shows for what was written to it: enough of a
    terminal for how wine draws its console (text, line ends, cursor moves,
    erasing to the end of a line)."""

    def __init__(self):
        self.lines = [[]]
        self.row = self.col = 0

    def _line(self):
        while len(self.lines) <= self.row:
            self.lines.append([])
        return self.lines[self.row]

    def _put(self, ch):
        line = self._line()
        while len(line) < self.col:
            line.append(" ")
        if self.col < len(line):
            line[self.col] = ch
        else:
            line.append(ch)
        self.col += 1

    def _csi(self, params, final):
        nums = [int(p) if p.isdigit() else 0 for p in params.lstrip("?").split(";")]
        n = nums[0] or 1
        if params.startswith("?") or final == "m":
            return  # cursor shown or hidden, colours
        if final == "C":
            self.col += n
        elif final == "D":
            self.col = max(0, self.col - n)
        elif final == "A":
            self.row = max(0, self.row - n)
        elif final == "B":
            self.row += n
        elif final == "G":
            self.col = n - 1
        elif final in "Hf":
            top = max(0, len(self.lines) - ROWS)
            self.row = top + (nums[0] or 1) - 1
            self.col = (nums[1] if len(nums) > 1 and nums[1] else 1) - 1
        elif final == "K" and nums[0] == 0:
            del self._line()[self.col:]
        elif final == "J" and nums[0] == 2:
            self.lines, self.row, self.col = [[]], 0, 0

    def feed(self, data):
        text = data.decode("utf-8", "replace")
        i = 0
        while i < len(text):
            c = text[i]
            if c == "\x1b":
                m = CSI.match(text, i) or OSC.match(text, i)
                if m:
                    if m.re is CSI:
                        self._csi(m.group(1), m.group(2))
                    i = m.end()
                    continue
            elif c == "\r":
                self.col = 0
            elif c == "\n":
                self.row += 1
            elif c == "\b":
                self.col = max(0, self.col - 1)
            elif c == "\t":
                self.col = (self.col // 8 + 1) * 8
            elif c >= " ":
                self._put(c)
            i += 1

    def text(self):
        return "\n".join("".join(line).rstrip() for line in self.lines).rstrip("\n")


def as_shown(data):
    """Bytes as a terminal shows them (tabs expanded, line ends as lines)."""
    screen = Screen()
    screen.feed(data.replace(b"\n", b"\r\n"))
    return screen.text()


def console_run(argv, cwd, env, stdin_tty=True, stdout_tty=True, typing=(), timeout=30):
    """Runs argv with standard error, and standard input and output unless
    told otherwise, on a new pseudo-terminal. Standard input that is no
    terminal is empty; standard output that is none goes to a file. Types
    each piece of typing once the console is ready for input. Returns the
    status, what the terminal received and the bytes of standard output's
    file (None when it was the terminal)."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLUMNS, 0, 0))
    # On Linux, Ctrl+Z on a terminal stops the job, and wine leaves that to
    # the terminal: turned off, the key reaches the console as on Windows.
    attrs = termios.tcgetattr(slave)
    attrs[6][termios.VSUSP] = b"\0"
    termios.tcsetattr(slave, termios.TCSANOW, attrs)

    def controlling_terminal():
        os.setsid()
        fcntl.ioctl(slave, termios.TIOCSCTTY, 0)

    with tempfile.TemporaryFile() as out_file:
        proc = subprocess.Popen(argv, cwd=cwd, env=env,
                                stdin=slave if stdin_tty else subprocess.DEVNULL,
                                stdout=slave if stdout_tty else out_file, stderr=slave,
                                pass_fds=(slave,), preexec_fn=controlling_terminal)
        os.close(slave)
        received = bytearray()

        def drain(seconds):
            end = time.monotonic() + seconds
            while True:
                left = end - time.monotonic()
                ready, _, _ = select.select([master], [], [], max(0, min(left, 0.05)))
                if ready:
                    try:
                        data = os.read(master, 65536)
                    except OSError:  # the other side is closed
                        return False
                    if not data:
                        return False
                    received.extend(data)
                elif left <= 0:
                    return True

        if typing:
            # The console takes keys once wine has put the terminal into raw
            # mode; typed before that, the terminal's own line editing would
            # see them.
            end = time.monotonic() + timeout
            while termios.tcgetattr(master)[3] & termios.ICANON:
                if time.monotonic() > end or proc.poll() is not None:
                    break
                drain(0.05)
            for piece in typing:
                os.write(master, piece)
                drain(0.3)
        end = time.monotonic() + timeout
        open_ = True
        while open_ and proc.poll() is None and time.monotonic() < end:
            open_ = drain(0.1)
        try:
            proc.wait(max(0, end - time.monotonic()))
        except subprocess.TimeoutExpired:
            proc.kill()
        if open_:
            drain(0.3)
        os.close(master)
        status = proc.wait()
        out_file.seek(0)
        return status, bytes(received), None if stdout_tty else out_file.read()


def read(path):
    with open(path, "rb") as f:
        return f.read()


def expected(case, name):
    variant = os.path.join(case, name + ".windows")
    return read(variant if os.path.exists(variant) else os.path.join(case, name))


class Checks:
    def __init__(self):
        self.failed = self.passed = 0

    def equal(self, label, want, got):
        if want == got:
            self.passed += 1
            return
        self.failed += 1
        print(f"FAIL {label}")
        if not isinstance(want, (bytes, str)) or not isinstance(got, (bytes, str)):
            print(f"  want {want!r}, got {got!r}")
            return
        if isinstance(want, bytes):
            want = want.decode("utf-8", "backslashreplace")
            got = got.decode("utf-8", "backslashreplace")
        diff = difflib.unified_diff(want.splitlines(True), got.splitlines(True), "expected",
                                    "actual")
        sys.stdout.write("".join(list(diff)[:60]) + "\n")


def windows_path(unix_path):
    """The path under wine's drive Z:, which is the Linux root."""
    return "Z:" + unix_path.replace("/", "\\")


def check_console(checks, qmcfg, runner, env, cases):
    labels = os.path.join(cases, "print-folders-any-script")
    want = expected(labels, "stdout")
    for ch in ("\u00dc", "\u00e9", "\u5199\u771f", "\u0424\u043e\u0442\u043e"):
        assert ch in want.decode("utf-8"), "the case must hold the characters looked for"
    argv = runner + [qmcfg, "-print-folders", "labels.xml"]

    status, screen, _ = console_run(argv, labels, env)
    checks.equal("labels printed on the console: status", 0, status)
    shown = Screen()
    shown.feed(screen)
    checks.equal("labels printed on the console: the screen", as_shown(want), shown.text())

    status, _, out = console_run(argv, labels, env, stdout_tty=False)
    checks.equal("labels printed to a file: the bytes", want, out)

    flag = os.path.join(cases, "cli-undefined-flag-any-script")
    status, screen, out = console_run(runner + [qmcfg, "-\u00dcbersicht"], flag, env,
                                      stdout_tty=False)
    checks.equal("an unknown option: status", 2, status)
    checks.equal("an unknown option: the usage in a file", expected(flag, "stdout"), out)
    shown = Screen()
    shown.feed(screen)
    checks.equal("an unknown option: the error on the console",
                 as_shown(expected(flag, "stderr")), shown.text())

    # Typed line by line, and pasted at once; Enter is CR on a terminal.
    lines = [line + b"\r" for line in read(os.path.join(labels, "labels.xml")).splitlines()]
    for how, typing in (("typed", lines + [b"\x1a\r"]), ("pasted", [b"".join(lines) + b"\x1a\r"])):
        status, _, out = console_run(runner + [qmcfg, "-print-folders"], labels, env,
                                     stdout_tty=False, typing=typing)
        checks.equal(f"a document {how} into the console: status", 0, status)
        checks.equal(f"a document {how} into the console: the print", want, out)


def check_long_print(checks, qmcfg, runner, env, work):
    # A print several times the output's buffer, in many scripts.
    doc = ['<configuration version="29">']
    for i in range(150):
        doc.append(f'    <folder id="f-{i:03d}" label="\u00dcbersicht caf\u00e9 \u5199\u771f '
                   f'\u0424\u043e\u0442\u043e {i:03d}" path="C:\\Daten\\\u00c4rger-{i}"></folder>')
    doc.append("</configuration>")
    with open(os.path.join(work, "long.xml"), "w", encoding="utf-8") as f:
        f.write("\n".join(doc) + "\n")
    argv = runner + [qmcfg, "-print-config", "long.xml"]
    status, _, out = console_run(argv, work, env, stdout_tty=False)
    checks.equal("a long print to a file: status", 0, status)
    if len(out) <= 64 * 1024:
        raise SystemExit("the long print must be longer than the output's buffer")
    status, screen, _ = console_run(argv, work, env)
    shown = Screen()
    shown.feed(screen)
    checks.equal("a long print on the console: the screen", as_shown(out), shown.text())


def check_long_paths(checks, qmcfg, runner, env, cases, work):
    labels = os.path.join(cases, "print-folders-any-script")
    want = expected(labels, "stdout")
    # Three levels of 100 characters below work: past MAX_PATH in all.
    names = [c * 100 for c in "abc"]
    deep = os.path.join(work, *names)
    os.makedirs(deep)
    shutil.copy(os.path.join(labels, "labels.xml"), deep)
    if len(windows_path(deep)) < 300:
        raise SystemExit("the deep directory must be longer than MAX_PATH")
    runs = [
        ("absolute", work, windows_path(os.path.join(deep, "labels.xml"))),
        ("absolute, with . and .. and /",
         work, "Z:" + os.path.join(deep, "..", names[2], ".", "labels.xml")),
        ("relative", work, "\\".join(names + ["labels.xml"])),
        ("relative, with ..", os.path.join(work, names[0]),
         "\\".join([names[1], names[2], "..", names[2], "labels.xml"])),
    ]
    for label, cwd, path in runs:
        proc = subprocess.run(runner + [qmcfg, "-print-folders", path], cwd=cwd, env=env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        checks.equal(f"a long path, {label}", want, proc.stdout)
    path = windows_path(deep)
    proc = subprocess.run(runner + [qmcfg, "-print-config", path], cwd=work, env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    checks.equal("a directory under a long path",
                 f"Loading config: read {path}: Is a directory\n".encode(), proc.stdout)


def check_manifests(checks, programs):
    asm = "{urn:schemas-microsoft-com:asm.v1}"
    v3 = "{urn:schemas-microsoft-com:asm.v3}"
    compat = "{urn:schemas-microsoft-com:compatibility.v1}"
    settings = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
    utf8_page = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}activeCodePage"
    systems = {"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
               "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
               "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
               "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11"}
    for program in programs:
        name = os.path.basename(program)
        data = read(program)
        start, end = data.find(b"<?xml"), data.find(b"</assembly>")
        if start < 0 or end < 0:
            checks.equal(f"{name}: a manifest", "present", "none")
            continue
        root = ET.fromstring(data[start:end + len("</assembly>")])
        aware = root.find(f"{v3}application/{v3}windowsSettings/{settings}longPathAware")
        checks.equal(f"{name}: longPathAware", "true", None if aware is None else aware.text)
        found = sorted(systems.get(e.get("Id"), e.get("Id")) for e in
                       root.iter(f"{compat}supportedOS"))
        checks.equal(f"{name}: supported systems", sorted(systems.values()), found)
        level = root.find(f".//{v3}requestedExecutionLevel")
        checks.equal(f"{name}: execution level", "asInvoker",
                     None if level is None else level.get("level"))
        checks.equal(f"{name}: no UTF-8 code page", [], [e.tag for e in root.iter(utf8_page)])
        identity = root.find(f"{asm}assemblyIdentity")
        checks.equal(f"{name}: identity", os.path.splitext(name)[0],
                     None if identity is None else identity.get("name"))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--lint", required=True)
    parser.add_argument("--runner", default="wine")
    parser.add_argument("cases")
    opts = parser.parse_args()
    qmcfg = os.path.abspath(opts.binary)
    runner = shlex.split(opts.runner)
    cases = os.path.abspath(opts.cases)
    # The terminal of a user: UTF-8, which wine writes the console's text in.
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    for name in ("DISPLAY", "WAYLAND_DISPLAY"):
        env.pop(name, None)
    checks = Checks()
    check_manifests(checks, [qmcfg, os.path.abspath(opts.lint)])
    with tempfile.TemporaryDirectory(prefix="qmcfg-windows-") as work:
        check_console(checks, qmcfg, runner, env, cases)
        check_long_print(checks, qmcfg, runner, env, work)
        check_long_paths(checks, qmcfg, runner, env, cases, work)
    print(f"windows: {checks.passed} passed, {checks.failed} failed")
    return 1 if checks.failed else 0


if __name__ == "__main__":
    sys.exit(main())
