#!/usr/bin/env python3
"""Checks what the users' README (doc/README.users.md), the manual page's
USE IN SCRIPTS section and the README's "Using qmcfg in scripts" say the
programs do, against the built programs.

- The outputs that the README shows are the programs' outputs: the sample's
  folders, and qmcfg-lint's findings on the document of its example.
- Every message of the README's reading-error tables is the one that a
  document with that fault gives, with status 1; an XML document with a
  byte order mark and CR LF line ends prints as one without them.
- The advice for scripts holds: an empty -validate value validates nothing;
  case, dashes and spaces do not matter in a device ID, and a value of
  dashes alone is the empty ID; LOGGER_DISCARD (any value) keeps log lines
  out of a printed document but not the "Loading config:" line; the proxy
  note comes for socks URLs only, with its exact text; redirecting onto the
  input leaves the error line as the file's content; a reader that stops
  early gives status 141 under pipefail; and the README's script, run by sh,
  stops on an unset ID, refuses a document that would not load and puts the
  canonical form of one that loads in place, leaving nothing behind.

Usage: check_users_readme.py --qmcfg QMCFG --lint QMCFG_LINT
"""
import argparse
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
README = os.path.join(ROOT, "doc", "README.users.md")
SOURCE_README = os.path.join(ROOT, "README.md")
MANUAL = os.path.join(ROOT, "doc", "qmcfg.1.in")
MY_ID = "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG"

DUPLICATE = ('<configuration version="29">\n'
             '    <folder id="a" path="/nonexistent/a"></folder>\n'
             '    <folder id="a" path="/nonexistent/b"></folder>\n'
             '</configuration>\n')
# Revision 5: loading with -validate warns that it is deprecated.
OLD = '<configuration version="5"><folder id="x" path="/nonexistent/x"></folder></configuration>\n'

# The faults of the reading-error tables: (file name, content, extra
# arguments, message).
FAULTS = [
    ("e.xml", '<configuration version="29">\n    <folder id="a" path="/p">\n', [],
     "XML syntax error on line 3: unexpected EOF"),
    ("e.xml", '<configuration version="29">\n    <folder id="a" path="/p">\n'
     '        <copiers>4x</copiers>\n    </folder>\n</configuration>\n', [],
     'line 3, <copiers>: parsing integer "4x": invalid syntax'),
    ("e.xml", '<configuration version="29">\n    <folder id="a" path="/p" ignorePerms="yes">\n'
     '    </folder>\n</configuration>\n', [],
     'line 2, <folder ignorePerms>: parsing boolean "yes": invalid syntax'),
    ("e.json", '{\n  "version": 29,\n  "folders": [{"id": "a"; "path": "/tmp"}]\n}\n', ["-json"],
     "invalid character ';' after object key:value pair (line 3, column 25)"),
    ("e.json", '{\n  "version": 29,\n  "folders": [\n    {"id": "a", "copiers": "4"}\n  ]\n}\n',
     ["-json"],
     "json: cannot unmarshal string into Configuration.folders.copiers of type int64 "
     "(line 4, column 28)"),
    ("e.json", '{\n  "version": 29,\n', ["-json"], "unexpected end of JSON input"),
    ("e.xml", "", [], "EOF"),
    ("e.xml", '<configuration version="29">\n    <device id="NOT-AN-ID"></device>\n'
     '</configuration>\n', [], '"NOT-AN-ID": device ID invalid: incorrect length'),
    ("e.xml", DUPLICATE, ["-validate", MY_ID], 'folder "a": folder has duplicate ID'),
    ("e.xml", '<configuration version="29"><folder id="a"></folder></configuration>\n',
     ["-validate", MY_ID], 'folder "a": folder has empty path'),
]

# qmcfg-lint's example in the README.
LINT_EXAMPLE = """<configuration version="29">
    <folder id="abcd-1234" label="Photos" path="~/Photos" type="sendrecieve" rescanInterval="60">
        <ignoreDelet>true</ignoreDelet>
        <minDiskFree unit="percent">1</minDiskFree>
    </folder>
</configuration>
"""

faults = []
checks = 0


def check(ok, what):
    global checks
    checks += 1
    if not ok:
        faults.append(what)


def read(path, mode="r"):
    with open(path, mode, **({} if "b" in mode else {"encoding": "utf-8"})) as f:
        return f.read()


def write(path, data):
    with open(path, "wb" if isinstance(data, bytes) else "w",
              **({} if isinstance(data, bytes) else {"encoding": "utf-8", "newline": ""})) as f:
        f.write(data)


def env(**extra):
    e = {k: v for k, v in os.environ.items()
         if k not in ("LOGGER_DISCARD", "QMTRACE", "all_proxy", "ALL_PROXY",
                      "ALL_PROXY_NO_FALLBACK", "no_proxy")}
    e.update(extra)
    return e


def run(args, cwd, data=None, **extra):
    return subprocess.run(args, cwd=cwd, input=data, capture_output=True, env=env(**extra),
                          timeout=60)


def code_blocks(text):
    """[(info string, body)] of the fenced blocks of a Markdown text."""
    return [(m.group(1), m.group(2))
            for m in re.finditer(r"^```(\w*)\n(.*?)^```$", text, re.S | re.M)]


def flat(text):
    """The text with every run of white space one space, as Markdown and roff
    may break a line anywhere."""
    return re.sub(r"\s+", " ", text)


def scripts_subsection():
    """The README's "Using qmcfg in scripts", up to the next heading."""
    text = read(SOURCE_README)
    heading = "### Using qmcfg in scripts\n"
    start = text.find(heading)
    if start < 0:
        return ""
    text = text[start + len(heading):]
    end = re.search(r"^#", text, re.M)
    return text[:end.start()] if end else text


def manual_text():
    """The manual page's source with the escapes it uses for plain text undone,
    and without the quotes that group a request's arguments."""
    text = read(MANUAL).replace('"', "")
    for escape, plain in ((r"\-", "-"), (r"\(aq", "'"), (r"\[:i]", "ï"), (r"\(dq", '"'),
                          (r"\(lq", "“"), (r"\(rq", "”"), (r"\&", "")):
        text = text.replace(escape, plain)
    return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--qmcfg", required=True)
    parser.add_argument("--lint", required=True)
    args = parser.parse_args()
    qmcfg = os.path.abspath(args.qmcfg)
    lint = os.path.abspath(args.lint)
    readme = read(README)
    blocks = code_blocks(readme)
    manual = flat(manual_text())
    subsection = flat(scripts_subsection())
    check(subsection != "", "the README has no section Using qmcfg in scripts")
    flat_readme = flat(readme)
    sample_xml = os.path.join(ROOT, "samples", "config.xml")
    work = tempfile.mkdtemp()
    try:
        # The sample's folders, as the README shows them.
        shown = [body for i, (_, body) in enumerate(blocks[1:], 1)
                 if "qmcfg -print-folders /usr/share/doc/qmcfg/examples/config.xml" in blocks[i - 1][1]]
        got = run([qmcfg, "-print-folders", sample_xml], work)
        check(len(shown) == 1 and got.stdout.decode() == shown[0],
              f"the sample's folders: the README shows {shown!r}, the program prints "
              f"{got.stdout.decode()!r}")

        # The reading errors.
        for name, content, extra, message in FAULTS:
            path = os.path.join(work, name)
            write(path, content)
            got = run([qmcfg] + extra + [path], work)
            check(got.returncode == 1 and got.stdout.decode() == f"Loading config: {message}\n",
                  f"{message}: the program gives status {got.returncode} and "
                  f"{got.stdout.decode()!r}")
            check(f"`{message}`" in flat_readme, f"the README does not show `{message}`")

        # Encodings: UTF-16 (XML and JSON), a byte order mark (JSON), and an
        # XML document with a byte order mark and CR LF line ends.
        sample = read(sample_xml)
        sample_json = read(os.path.join(ROOT, "samples", "config.json"))
        canonical = run([qmcfg, "-print-config", sample_xml], work).stdout
        cases = [
            ("u16.xml", b"\xff\xfe" + sample.encode("utf-16-le"), [],
             "XML syntax error on line 1: invalid UTF-8"),
            ("bom.json", b"\xef\xbb\xbf" + sample_json.encode(), ["-json"],
             "invalid character 'ï' looking for beginning of value (line 1, column 1)"),
            ("u16.json", b"\xff\xfe" + sample_json.encode("utf-16-le"), ["-json"],
             "invalid character 'ÿ' looking for beginning of value (line 1, column 1)"),
        ]
        for name, content, extra, message in cases:
            path = os.path.join(work, name)
            write(path, content)
            got = run([qmcfg] + extra + [path], work)
            check(got.returncode == 1 and got.stdout.decode() == f"Loading config: {message}\n",
                  f"{name}: status {got.returncode}, {got.stdout.decode()!r}, not {message!r}")
            check(f"`{message}`" in flat_readme, f"the README does not show `{message}`")
        for text, where in ((manual, "the manual page"), (subsection, "Using qmcfg in scripts")):
            check("XML syntax error on line 1: invalid UTF-8" in text,
                  f"{where} does not quote the UTF-16 error")
            check("invalid character 'ï' looking for beginning of value" in text,
                  f"{where} does not quote the error of a JSON byte order mark")
        bom = os.path.join(work, "bom.xml")
        write(bom, b"\xef\xbb\xbf" + sample.replace("\n", "\r\n").encode())
        got = run([qmcfg, "-print-config", bom], work)
        check(got.returncode == 0 and got.stdout == canonical,
              f"an XML document with a byte order mark and CR LF: status {got.returncode}, "
              "printed otherwise than without them")
        got = run([qmcfg, "-validate", MY_ID, bom], work)
        check(got.returncode == 0, f"an XML document with a byte order mark does not load: "
              f"{got.stdout.decode()!r}")

        # Boolean spellings inline, and both option forms.
        folders = run([qmcfg, "-print-folders", sample_xml], work).stdout
        for value in ("true", "false", "1", "0", "t", "f", "TRUE", "FALSE", "True", "False"):
            got = run([qmcfg, f"-print-folders={value}", sample_xml], work)
            want = folders if value in ("true", "1", "t", "TRUE", "True") else b""
            check(got.returncode == 0 and got.stdout == want, f"-print-folders={value}")
        got = run([qmcfg, "--json", "--print-folders", os.path.join(ROOT, "samples", "config.json")],
                  work)
        check(got.returncode == 0 and got.stdout == folders, "--json --print-folders")
        for option in ("-h", "-help"):
            check(run([qmcfg, option], work).returncode == 2, f"{option}: not status 2")
        got = run([qmcfg, "-print-folders", "/dev/stdin"], work, data=sample.encode())
        check(got.stdout == folders, "/dev/stdin is not read as standard input")

        # An empty -validate value validates nothing.
        duplicate = os.path.join(work, "bad.xml")
        write(duplicate, DUPLICATE)
        for extra in (["-validate", ""], ["-validate="]):
            got = run([qmcfg] + extra + [duplicate], work)
            check(got.returncode == 0, f"{extra}: the document with two folders a is refused")
        got = subprocess.run(["sh", "-c", 'qmcfg -validate "${MY_ID:?}" bad.xml && echo ok'],
                             cwd=work, capture_output=True, timeout=60,
                             env=env(PATH=os.path.dirname(qmcfg) + os.pathsep + os.environ["PATH"]))
        check(got.returncode != 0 and got.stdout == b"" and b"MY_ID" in got.stderr,
              f'"${{MY_ID:?}}" with MY_ID unset: status {got.returncode}, {got.stdout!r}')
        # Case, dashes and spaces do not matter; dashes alone are the empty ID.
        devices = run([qmcfg, "-validate", MY_ID, "-print-devices", sample_xml], work).stdout
        for form in (MY_ID.lower(), MY_ID.replace("-", ""), MY_ID.replace("-", " ")):
            got = run([qmcfg, "-validate", form, "-print-devices", sample_xml], work)
            check(got.returncode == 0 and got.stdout == devices, f"the ID written {form!r}")
        for value in ("--", " "):
            got = run([qmcfg, f"-validate={value}", "-print-config", sample_xml], work)
            check(got.returncode == 0 and b'<device id="" introducedBy=""></device>' in got.stdout,
                  f"-validate={value!r} is not the empty device ID")

        # Log lines: in the printed document without LOGGER_DISCARD, out of it
        # with any value, and the load's error line stays.
        old = os.path.join(work, "old.xml")
        write(old, OLD)
        got = run([qmcfg, "-validate", MY_ID, "-print-config", old], work)
        first = got.stdout.decode().split("\n", 1)[0]
        check(re.fullmatch(r"\d\d:\d\d:\d\d WARNING: Configuration version 5 is deprecated\..*",
                           first) is not None, f"the first line of a printed revision 5: {first!r}")
        check("`WARNING: Configuration version 5 is deprecated. ...`" in readme,
              "the README does not show the warning of revision 5")
        for value in ("1", "0", "yes"):
            got = run([qmcfg, "-validate", MY_ID, "-print-config", old], work, LOGGER_DISCARD=value)
            check(got.stdout.startswith(b"<configuration"), f"LOGGER_DISCARD={value}: a log line")
        got = run([qmcfg, "-validate", MY_ID, duplicate], work, LOGGER_DISCARD="1")
        check(got.returncode == 1 and got.stdout == b'Loading config: folder "a": folder has '
              b"duplicate ID\n", "LOGGER_DISCARD=1 takes the Loading config line away")

        # The proxy note: each run lasts two seconds, as it waits for its
        # input; the runs wait side by side.
        note = r"\d\d:\d\d:\d\d INFO: Proxy settings detected"
        fallback = r"\d\d:\d\d:\d\d INFO: Proxy fallback disabled"
        cases = [({"all_proxy": url}, [note]) for url in
                 ("socks5://127.0.0.1:9", "socks://127.0.0.1:9", "socks5h://127.0.0.1:9",
                  "SOCKS5://127.0.0.1:9")]
        cases += [({"all_proxy": "socks5://127.0.0.1:9", "ALL_PROXY_NO_FALLBACK": "1"},
                   [note, fallback]),
                  ({"all_proxy": "http://127.0.0.1:9"}, []), ({"all_proxy": "not a URL"}, []),
                  ({"all_proxy": "socks5://127.0.0.1:9", "LOGGER_DISCARD": "1"}, [])]
        runs = [subprocess.Popen([qmcfg, "-print-folders"], cwd=work, stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, env=env(**extra)) for extra, _ in cases]
        time.sleep(2)
        for (extra, want), p in zip(cases, runs):
            out, _ = p.communicate(sample.encode(), timeout=60)
            lines = [line for line in out.decode().splitlines() if " INFO: " in line]
            check(len(lines) == len(want) and
                  all(re.fullmatch(w, line) for w, line in zip(want, lines)) and
                  out.decode().endswith(folders.decode()), f"{extra}: {lines}")
        for text, where in ((flat_readme, "the users' README"),
                            (subsection, "Using qmcfg in scripts")):
            check("`HH:MM:SS INFO: Proxy settings detected`" in text and
                  "`HH:MM:SS INFO: Proxy fallback disabled`" in text,
                  f"{where} does not show the proxy notes")
        check("HH:MM:SS INFO: Proxy settings detected" in manual and
              "HH:MM:SS INFO: Proxy fallback disabled" in manual,
              "the manual page does not show the proxy notes")

        # Redirecting onto the input.
        path_env = os.path.dirname(qmcfg) + os.pathsep + os.environ["PATH"]
        for name, content, extra, message in (("c.xml", sample, "", "EOF"),
                                              ("c.json", sample_json, "-json ",
                                               "unexpected end of JSON input")):
            write(os.path.join(work, name), content)
            got = subprocess.run(["sh", "-c", f"qmcfg {extra}-print-config {name} > {name}"],
                                 cwd=work, capture_output=True, env=env(PATH=path_env), timeout=60)
            check(got.returncode == 1 and read(os.path.join(work, name)) ==
                  f"Loading config: {message}\n", f"redirected onto {name}")
        for text, where in ((flat_readme, "the users' README"), (manual, "the manual page"),
                            (subsection, "Using qmcfg in scripts")):
            check("Loading config: EOF" in text,
                  f"{where} does not tell the error of a redirection onto the input")
        # The one-line form: the canonical document in place.
        write(os.path.join(work, "in.xml"), sample)
        write(os.path.join(work, "config.xml"), "old\n")
        line = "LOGGER_DISCARD=1 qmcfg -print-config in.xml > out.tmp && mv out.tmp config.xml"
        check(f"```sh\n{line}\n```" in readme, "the README's one-line form is not the one tried")
        check(f"```sh {line} ```" in subsection,
              "the one-line form of Using qmcfg in scripts is not the one tried")
        got = subprocess.run(["sh", "-c", line], cwd=work, capture_output=True,
                             env=env(PATH=path_env), timeout=60)
        check(got.returncode == 0 and read(os.path.join(work, "config.xml"), "rb") == canonical,
              "the one-line form does not put the canonical document in place")

        # A reader that stops early.
        big = os.path.join(work, "big.xml")
        write(big, '<configuration version="29">\n' + "".join(
            f'<folder id="f{i}" path="/nonexistent/f{i}"></folder>\n' for i in range(3000)) +
            "</configuration>\n")
        got = subprocess.run(["bash", "-c", f"set -o pipefail; '{qmcfg}' -print-config big.xml | "
                              "head -n 1 >/dev/null"], cwd=work, env=env(), timeout=60)
        check(got.returncode == 141, f"qmcfg | head under pipefail: status {got.returncode}")

        # The README's script, as sh runs it.
        scripts = [body for info, body in blocks if body.startswith("#!/bin/sh\n")]
        check(len(scripts) == 1, f"the README has {len(scripts)} scripts, not one")
        if scripts:
            steps = os.path.join(work, "steps")
            os.mkdir(steps)
            write(os.path.join(steps, "step.sh"), scripts[0])

            def step(edited, my_id):
                write(os.path.join(steps, "edited.xml"), edited)
                write(os.path.join(steps, "config.xml"), "old\n")
                extra = {"PATH": path_env}
                if my_id is not None:
                    extra["MY_ID"] = my_id
                got = subprocess.run(["sh", "step.sh"], cwd=steps, capture_output=True,
                                     env=env(**extra), timeout=60)
                return got, sorted(os.listdir(steps))

            files = ["config.xml", "edited.xml", "step.sh"]
            for my_id in (None, ""):
                got, left = step(sample, my_id)
                check(got.returncode != 0 and read(os.path.join(steps, "config.xml")) == "old\n"
                      and left == files, f"the script with MY_ID={my_id!r}: status "
                      f"{got.returncode}, {left}")
            got, left = step(DUPLICATE, MY_ID)
            check(got.returncode == 1 and read(os.path.join(steps, "config.xml")) == "old\n" and
                  b'Loading config: folder "a": folder has duplicate ID' in got.stderr and
                  left == files, f"the script on a document that does not load: status "
                  f"{got.returncode}, {got.stderr!r}, {left}")
            got, left = step(sample, MY_ID)
            config = os.path.join(steps, "config.xml")
            check(got.returncode == 0 and read(config, "rb") == canonical and left == files,
                  f"the script on the sample: status {got.returncode}, {got.stderr!r}, {left}")
            check(stat.S_IMODE(os.stat(config).st_mode) == 0o600,
                  f"the script's config.xml has mode {oct(os.stat(config).st_mode)}, not 0600")

        # qmcfg-lint's example.
        lint_dir = os.path.join(work, "lint")
        os.mkdir(lint_dir)
        write(os.path.join(lint_dir, "config.xml"), LINT_EXAMPLE)
        got = run([lint, "config.xml"], lint_dir)
        shown = [body for _, body in blocks if body.startswith("$ qmcfg-lint config.xml\n")]
        check(len(shown) == 1 and got.returncode == 1 and
              shown[0] == "$ qmcfg-lint config.xml\n" + got.stdout.decode(),
              f"qmcfg-lint's example: the README shows {shown!r}, the program prints "
              f"{got.stdout.decode()!r}")
    finally:
        shutil.rmtree(work)

    for fault in faults:
        print(f"FAIL: {fault}")
    print(f"users README: {checks - len(faults)} passed, {len(faults)} failed")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
