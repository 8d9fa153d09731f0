#!/usr/bin/env python3
"""Runs the golden command-line cases against a built qmcfg.

Each folder under the cases directory is one run of the program:
  args      the arguments, one per line (missing or empty: none)
  args.json the arguments as a JSON list of strings, for arguments that hold
            line breaks or must be empty; wins over args
  stdin     bytes fed to standard input (missing: empty input)
  env       extra environment variables, NAME=VALUE per line
  stdout    expected standard output, byte for byte (missing: empty)
  stderr    expected standard error (missing: empty)
  status    expected exit status (missing: 0)
  stdout-to a path that standard output is written to instead of a pipe
            (e.g. /dev/full); the stdout expectation is then not checked
  platforms the platforms the case is for, one per line (missing: all)
  stdin-delay  seconds to wait before standard input is written and closed
  stdout-delay seconds to wait before standard output is read (a slow
            consumer: the program blocks on a full pipe meanwhile)
  log-lines a regular expression; whole lines of standard output that match
            it are taken out before the comparison (at least one must be
            there), so a case can check that log lines from another thread
            stand between whole result lines
  stdout.regex, stderr.regex
            instead of stdout/stderr: a regular expression that the whole
            output must match (for lines that carry the time of day)
An expectation file may have a per-platform variant, e.g. stdout.windows,
which wins on that platform. With --update, the expectations of the cases
that fail are rewritten from what the program did (the file that the case
reads on this platform: stdout or stdout.windows, and so on; never a .regex
pattern or a case with log-lines), to be reviewed with git diff. The program runs with the case folder as its
working directory, so arguments may name files kept there.
"""
import argparse
import difflib
import json
import os
import re
import shlex
import subprocess
import sys
import time


def read(path, default=b""):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return default


def expected(case, name, platform):
    specific = os.path.join(case, f"{name}.{platform}")
    if os.path.exists(specific):
        return read(specific)
    return read(os.path.join(case, name))


def show_diff(label, want, got):
    lines = difflib.unified_diff(
        want.decode("utf-8", "backslashreplace").splitlines(keepends=True),
        got.decode("utf-8", "backslashreplace").splitlines(keepends=True),
        f"expected {label}", f"actual {label}")
    sys.stdout.write("".join(list(lines)[:80]))
    sys.stdout.write("\n")


def update_case(case, platform, proc):
    """Writes what the run produced over the expectations it was checked with."""
    for name, got in (("stdout", proc.stdout), ("stderr", proc.stderr), ("status", None)):
        if name == "status":
            got = b"" if proc.returncode == 0 else f"{proc.returncode}\n".encode()
        if got is None or os.path.exists(os.path.join(case, name + ".regex")):
            continue
        specific = os.path.join(case, f"{name}.{platform}")
        path = specific if os.path.exists(specific) else os.path.join(case, name)
        if got == b"" and not os.path.exists(path):
            continue
        with open(path, "wb") as f:
            f.write(got)


def run_case(case, binary, runner, platform, timeout, update=False):
    args_json = os.path.join(case, "args.json")
    if os.path.exists(args_json):
        args = json.loads(read(args_json))
    else:
        args_text = read(os.path.join(case, "args")).decode("utf-8")
        args = [a for a in args_text.split("\n") if a != ""]
    env = dict(os.environ)
    for line in read(os.path.join(case, "env")).decode("utf-8").splitlines():
        if "=" in line:
            name, value = line.split("=", 1)
            env[name] = value
    stdin = read(os.path.join(case, "stdin"))
    stdout_to = read(os.path.join(case, "stdout-to")).decode("utf-8").strip()
    delay = float(read(os.path.join(case, "stdin-delay")).strip() or b"0")
    out_delay = float(read(os.path.join(case, "stdout-delay")).strip() or b"0")
    try:
        if out_delay > 0:
            proc = subprocess.Popen(runner + [binary] + args, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=case,
                                    env=env)
            proc.stdin.write(stdin)
            proc.stdin.close()
            proc.stdin = None
            time.sleep(out_delay)
            out, err = proc.communicate(timeout=timeout)
            proc = subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
        elif delay > 0:
            proc = subprocess.Popen(runner + [binary] + args, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=case,
                                    env=env)
            time.sleep(delay)
            out, err = proc.communicate(stdin, timeout=timeout)
            proc = subprocess.CompletedProcess(proc.args, proc.returncode, out, err)
        elif stdout_to:
            with open(stdout_to, "wb") as out:
                proc = subprocess.run(runner + [binary] + args, input=stdin, stdout=out,
                                      stderr=subprocess.PIPE, cwd=case, env=env, timeout=timeout)
        else:
            proc = subprocess.run(runner + [binary] + args, input=stdin, capture_output=True,
                                  cwd=case, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return ["timed out"]
    problems = []
    want_status = int(expected(case, "status", platform).strip() or b"0")
    if proc.returncode != want_status:
        problems.append(f"status {proc.returncode}, want {want_status}")
    if update and os.path.exists(os.path.join(case, "log-lines")):
        update = False
    log_lines = read(os.path.join(case, "log-lines")).strip()
    if log_lines and proc.stdout is not None:
        lines = proc.stdout.splitlines(keepends=True)
        kept = [line for line in lines if not re.fullmatch(log_lines, line.rstrip(b"\n"))]
        if len(kept) == len(lines):
            problems.append("no whole log line in stdout")
        proc = subprocess.CompletedProcess(proc.args, proc.returncode, b"".join(kept),
                                           proc.stderr)
    for name, got in (("stdout", proc.stdout), ("stderr", proc.stderr)):
        if got is None:
            continue
        pattern = expected(case, name + ".regex", platform)
        if pattern:
            if not re.fullmatch(pattern, got):
                problems.append(f"{name} does not match {name}.regex")
                show_diff(name + " (pattern)", pattern, got)
            continue
        want = expected(case, name, platform)
        if got != want:
            problems.append(f"{name} differs")
            show_diff(name, want, got)
    if problems and update:
        update_case(case, platform, proc)
        problems = [p + " (expectations updated)" for p in problems]
    return problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runner", default="", help="command prefix, e.g. wine")
    parser.add_argument("--platform", default="windows" if os.name == "nt" else "linux")
    parser.add_argument("--timeout", type=float, default=60)
    parser.add_argument("cases", help="folder of case folders")
    parser.add_argument("only", nargs="*", help="names of cases to run (default: all)")
    parser.add_argument("--update", action="store_true",
                        help="rewrite the expectations of failing cases from the program's output")
    opts = parser.parse_args()

    binary = os.path.abspath(opts.binary)
    runner = shlex.split(opts.runner)
    names = sorted(n for n in os.listdir(opts.cases)
                   if os.path.isdir(os.path.join(opts.cases, n)))
    if opts.only:
        names = [n for n in names if n in opts.only]
    passed = failed = 0
    for name in names:
        case = os.path.join(opts.cases, name)
        only_on = read(os.path.join(case, "platforms")).decode("utf-8").split()
        if only_on and opts.platform not in only_on:
            continue
        problems = run_case(case, binary, runner, opts.platform, opts.timeout, opts.update)
        if problems:
            failed += 1
            print(f"FAIL {name}: {'; '.join(problems)}")
        else:
            passed += 1
    print(f"golden: {passed} passed, {failed} failed")
    return 1 if failed or passed == 0 else 0


if __name__ == "__main__":
    sys.exit(main())
