#!/usr/bin/env python3
"""Checks that the manual page of qmcfg-lint describes the program as built.

- RULES has one entry for every rule of lib/lint/rules.cc, tagged with its
  ID and severity as the table gives them, and none for a rule that is gone;
- each entry shows a finding of its own rule, and that finding is one that
  the program writes: a line of the expected output of a golden case under
  tests/golden/lint-cases (an entry may leave out the middle of a long line
  as "...");
- OPTIONS has one entry for every option that --help lists, and none for an
  option that it does not.

The page is read from its source (doc/qmcfg-lint.1.in); only the few roff
requests and escapes it uses are understood, and anything else fails the
check rather than passing unread.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

FONT_MACROS = {"B", "I", "R", "BI", "BR", "IB", "IR", "RB", "RI"}
# Requests that carry no text of their own.
LAYOUT = {"TH", "PP", "LP", "P", "TP", "IP", "RS", "RE", "nf", "fi", "nh", "hy", "ad", "br", "sp"}
ESCAPES = [(r"\-", "-"), (r"\&", ""), (r"\(lq", '"'), (r"\(rq", '"'), (r"\(bu", "*"),
           (r"\e", "\\"), (r"\c", ""), (r"\%", ""), (r"\ ", " ")]


def unescape(text):
    text = re.sub(r"\\f(\(..|\[[^]]*\]|.)", "", text)
    out = ""
    i = 0
    while i < len(text):
        for esc, plain in ESCAPES:
            if text.startswith(esc, i):
                out += plain
                i += len(esc)
                break
        else:
            if text[i] == "\\":
                raise ValueError(f"escape not understood: {text[i:i + 4]!r} in {text!r}")
            out += text[i]
            i += 1
    return out


def roff_args(rest):
    """Macro arguments: split at spaces, with double quotes grouping."""
    args, cur, quoted, any_ = [], "", False, False
    i = 0
    while i < len(rest):
        c = rest[i]
        if quoted and c == '"' and rest.startswith('""', i):
            cur += '"'
            i += 2
            continue
        if c == '"':
            quoted = not quoted
            any_ = True
        elif c == " " and not quoted:
            if cur or any_:
                args.append(cur)
            cur, any_ = "", False
        else:
            cur += c
        i += 1
    if cur or any_:
        args.append(cur)
    return args


def sections(path):
    """{section: [(request or None, plain text)]}, from the page's source."""
    out = {}
    current = None
    with open(path, encoding="utf-8") as f:
        for raw in f.read().splitlines():
            if raw.startswith('.\\"'):
                continue
            if raw.startswith("."):
                name, _, rest = raw[1:].partition(" ")
                if name == "SH":
                    current = unescape(" ".join(roff_args(rest)))
                    out[current] = []
                    continue
                if name == "SS":
                    out[current].append((None, unescape(" ".join(roff_args(rest)))))
                    continue
                if name in FONT_MACROS:
                    args = roff_args(rest)
                    joiner = " " if len(name) == 1 else ""
                    out.setdefault(current, []).append((name, unescape(joiner.join(args))))
                    continue
                if name in LAYOUT:
                    out.setdefault(current, []).append((name, ""))
                    continue
                raise ValueError(f"request not understood: {raw!r}")
            out.setdefault(current, []).append((None, unescape(raw)))
    return out


def tags(lines):
    """The tag of every .TP entry: the line after the request."""
    return [lines[i + 1][1] for i, (req, _) in enumerate(lines[:-1]) if req == "TP"]


def rules_table(path):
    with open(path, encoding="utf-8") as f:
        source = f.read()
    found = re.findall(r'\{Rule::k\w+,\s*"([a-z-]+)",\s*Severity::k(\w+),', source)
    if not found:
        raise ValueError(f"no rules found in {path}")
    return [(rule, severity.lower()) for rule, severity in found]


def golden_lines(cases):
    lines = set()
    for case in sorted(os.listdir(cases)):
        for name in os.listdir(os.path.join(cases, case)):
            if name == "stdout" or name.startswith("stdout."):
                with open(os.path.join(cases, case, name), encoding="utf-8") as f:
                    lines.update(f.read().splitlines())
    return lines


def shown(example, outputs):
    """Whether the example is a line the program writes, "..." standing for
    the part of it that is left out."""
    head, dots, tail = example.partition(" ...")
    if not dots:
        return example in outputs
    return any(line.startswith(head + " ") and line.endswith(tail) and
               len(line) > len(head) + len(tail) for line in outputs)


def help_options(binary, runner):
    proc = subprocess.run(shlex.split(runner) + [binary, "--help"], capture_output=True,
                          text=True, check=False)
    if proc.returncode != 0:
        raise ValueError(f"--help exited with {proc.returncode}: {proc.stderr}")
    options = re.findall(r"^ +(--[a-z][a-z-]*)", proc.stdout.replace("\r", ""), re.M)
    if not options:
        raise ValueError(f"no options in the output of --help:\n{proc.stdout}")
    return options


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True, help="the built qmcfg-lint")
    ap.add_argument("--runner", default="", help="prefix for running it, e.g. wine")
    ap.add_argument("--manual", default=os.path.join(ROOT, "doc", "qmcfg-lint.1.in"))
    ap.add_argument("--rules", default=os.path.join(ROOT, "lib", "lint", "rules.cc"))
    ap.add_argument("--cases", default=os.path.join(ROOT, "tests", "golden", "lint-cases"))
    args = ap.parse_args()

    page = sections(args.manual)
    faults = []
    for needed in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "OUTPUT", "RULES", "EXIT STATUS",
                   "FILES", "SEE ALSO"):
        if needed not in page:
            faults.append(f"the page has no section {needed}")
    rules_section = page.get("RULES", [])
    options_section = page.get("OPTIONS", [])

    # RULES: the entries, each with the text up to the next entry.
    entries = {}
    current = None
    for i, (req, text) in enumerate(rules_section):
        if req == "TP" and i + 1 < len(rules_section):
            current = rules_section[i + 1][1]
            entries[current] = []
        elif current is not None and text and text != current:
            entries[current].append(text)
    outputs = golden_lines(args.cases)
    table = rules_table(args.rules)
    for rule, severity in table:
        tag = f"{rule} ({severity})"
        if tag not in entries:
            others = [t for t in entries if t.split(" ")[0] == rule]
            faults.append(f"RULES: no entry for {rule}" +
                          (f" as {tag!r} (there is {others[0]!r})" if others else ""))
            continue
        examples = [t for t in entries[tag] if t.endswith(f"[{rule}]")]
        if not examples:
            faults.append(f"RULES: the entry for {rule} shows no finding of it")
        for example in examples:
            if not shown(example, outputs):
                faults.append(f"RULES: the finding shown for {rule} is not one that a golden "
                              f"case of the program writes: {example!r}")
    known = {f"{rule} ({severity})" for rule, severity in table}
    for tag in entries:
        if tag not in known:
            faults.append(f"RULES: entry {tag!r} is not a rule of {args.rules}")

    options = help_options(args.binary, args.runner)
    documented = [re.split(r"[ =,]", tag, maxsplit=1)[0] for tag in tags(options_section)]
    for option in options:
        if option not in documented:
            faults.append(f"OPTIONS: no entry for {option}, which --help lists")
    for option in documented:
        if option not in options:
            faults.append(f"OPTIONS: entry {option} is not an option that --help lists")

    for fault in faults:
        print(fault)
    print(f"manual page: {len(table)} rules, {len(options)} options, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
