#!/usr/bin/env python3
"""Runs the hooks of .pre-commit-hooks.yaml with pre-commit itself.

The manifest must be one that pre-commit accepts (validate-manifest), and
each hook, used from a project's .pre-commit-config.yaml as a project would
use it, must hand qmcfg-lint the documents that its pattern names and no
others, read them in the right form, take the arguments that the project
adds, and fail the commit exactly when one of them has an error.

Each case is a project (a git repository of a few files) and one hook run on
all its files. A document that the hook must not check is one with an
error, so that a pattern that took it would show it in the output (and fail
the run). qmcfg-lint is the built program, found on PATH as the hooks
expect; pre-commit is in tools/packages-test.txt.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
MY_ID = "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG"


def sample(name):
    with open(os.path.join(ROOT, "samples", name), encoding="utf-8") as f:
        return f.read()


XML_CLEAN = sample("config.xml")
XML_ERROR = '<configuration version="29"><foo/></configuration>\n'
# A revision newer than the program knows: a warning, and nothing else.
XML_WARNING = '<configuration version="31">\n</configuration>\n'
JSON_CLEAN = sample("config.json")
JSON_ERROR = '{"version": 29, "foo": 1}\n'
# Loads only as decoded: two folders with one ID, which a load refuses.
JSON_DUPLICATE = ('{"version": 29, "folders": [{"id": "a", "path": "/a"}, '
                  '{"id": "a", "path": "/b"}]}\n')

# (what the case shows, hook, the args a project gives it, the project's
#  files, whether the run passes, texts the output must hold, texts it must
#  not hold)
CASES = [
    ("the XML documents the pattern names, and no others", "qmcfg-lint", None,
     {"config.xml": XML_ERROR, "sub/site.qmcfg.xml": XML_ERROR, "other.xml": XML_ERROR,
      "myconfig.xml": XML_ERROR, "config.xml.orig": XML_ERROR, "config.json": XML_ERROR,
      "sub/.qmcfg.xml": XML_ERROR},
     False, ["config.xml:1:29: error: unknown element <foo>",
             "sub/site.qmcfg.xml:1:29: error: unknown element <foo>"],
     ["other.xml", "myconfig.xml", "config.xml.orig", "config.json", "sub/.qmcfg.xml"]),
    ("warnings let the commit pass", "qmcfg-lint", None,
     {"config.xml": XML_CLEAN, "a.qmcfg.xml": XML_WARNING, "config.json": JSON_CLEAN},
     True, ["a.qmcfg.xml:1:16: warning: version 31 is newer"], ["error"]),
    ("the JSON documents, read as JSON", "qmcfg-lint-json", None,
     {"config.json": JSON_CLEAN, "sub/config.json": JSON_ERROR, "config.xml": XML_ERROR,
      "other.json": JSON_ERROR},
     False, ['sub/config.json:1:17: error: unknown key "foo"'],
     ["config.xml", "other.json", "does-not-load"]),
    ("a clean JSON document passes", "qmcfg-lint-json", None,
     {"config.json": JSON_CLEAN, "config.xml": XML_ERROR}, True, [], ["error"]),
    ("the project's args add to --json", "qmcfg-lint-json", [f"--validate={MY_ID}"],
     {"config.json": JSON_DUPLICATE}, False,
     ['config.json:1:56: error: folder "a": folder has duplicate ID'], []),
    ("without them the same document only decodes", "qmcfg-lint-json", None,
     {"config.json": JSON_DUPLICATE}, True, [], ["error"]),
    ("the project's args reach the XML hook", "qmcfg-lint", [f"--validate={MY_ID}"],
     {"config.xml": XML_CLEAN}, True, [], ["error"]),
]


def git(cwd, *args):
    subprocess.run(["git", *args], cwd=cwd, check=True, capture_output=True)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", required=True, help="the built qmcfg-lint")
    args = ap.parse_args()
    if shutil.which("pre-commit") is None:
        print("pre-commit is not installed (tools/packages-test.txt)")
        return 1

    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ)
        bindir = os.path.join(tmp, "bin")
        os.mkdir(bindir)
        os.symlink(os.path.abspath(args.binary), os.path.join(bindir, "qmcfg-lint"))
        env.update(PATH=bindir + os.pathsep + env.get("PATH", ""),
                   PRE_COMMIT_HOME=os.path.join(tmp, "cache"), PRE_COMMIT_COLOR="never",
                   GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@example.invalid",
                   GIT_COMMITTER_NAME="t", GIT_COMMITTER_EMAIL="t@example.invalid",
                   GIT_CONFIG_GLOBAL=os.devnull, GIT_CONFIG_NOSYSTEM="1")
        for var in ("GIT_DIR", "GIT_WORK_TREE", "GIT_INDEX_FILE"):
            env.pop(var, None)
        os.environ.clear()
        os.environ.update(env)

        manifest = os.path.join(ROOT, ".pre-commit-hooks.yaml")
        proc = subprocess.run(["pre-commit", "validate-manifest", manifest],
                              capture_output=True, text=True, check=False)
        if proc.returncode != 0:
            print(f"FAIL: pre-commit refuses the manifest:\n{proc.stdout}{proc.stderr}")
            failed += 1

        # The hooks' repository: the manifest alone, committed.
        hooks = os.path.join(tmp, "hooks")
        os.mkdir(hooks)
        shutil.copy(manifest, hooks)
        git(hooks, "init", "-q")
        git(hooks, "add", ".pre-commit-hooks.yaml")
        git(hooks, "commit", "-q", "-m", "hooks")
        rev = subprocess.run(["git", "rev-parse", "HEAD"], cwd=hooks, check=True,
                             capture_output=True, text=True).stdout.strip()

        for n, (what, hook, hook_args, files, passes, shown, hidden) in enumerate(CASES):
            project = os.path.join(tmp, f"project{n}")
            os.mkdir(project)
            git(project, "init", "-q")
            config = f"repos:\n- repo: {hooks}\n  rev: {rev}\n  hooks:\n  - id: {hook}\n"
            if hook_args is not None:
                config += "    args: [" + ", ".join(f'"{a}"' for a in hook_args) + "]\n"
            files = dict(files, **{".pre-commit-config.yaml": config})
            for name, text in files.items():
                path = os.path.join(project, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as f:
                    f.write(text)
            git(project, "add", "-A")
            proc = subprocess.run(["pre-commit", "run", hook, "--all-files", "--verbose",
                                   "--color=never"], cwd=project, capture_output=True,
                                  text=True, check=False)
            out = proc.stdout + proc.stderr
            faults = []
            if (proc.returncode == 0) != passes:
                faults.append(f"the run {'failed' if passes else 'passed'} "
                              f"(status {proc.returncode})")
            faults += [f"no {text!r} in the output" for text in shown if text not in out]
            # The hook's own lines: pre-commit's summary names the hook.
            hook_lines = "\n".join(line for line in out.splitlines()
                                   if not line.startswith(("qmcfg-lint (", "- hook id:")))
            faults += [f"{text!r} in the output" for text in hidden if text in hook_lines]
            if faults:
                print(f"FAIL: {hook}: {what}: " + "; ".join(faults) + f"\n{out}")
                failed += 1
    print(f"pre-commit hooks: {len(CASES)} cases, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
