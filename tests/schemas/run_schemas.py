#!/usr/bin/env python3
"""Checks the editor schemas against the program that reads the documents.

schemas/qmcfg.xsd and schemas/qmcfg.schema.json are written from the field
tables (lib/config/schemas_test.cc). Here they meet what the program does:

- xmllint with the XML Schema accepts the canonical print (-print-config, and
  -validate ID -print-config) of every document that loads: the samples, the
  golden cases' documents, and the kept fuzzing corpora of the document
  readers (those only as decoded, without -validate);
- jsonschema with the JSON Schema accepts the JSON samples and golden JSON
  documents that load, but for keys the reader skips: a document without
  them must print the same;
- both accept the fixtures in tests/schemas/accept, which the reader loads;
- both reject the fixtures in tests/schemas/reject, each for its one typo,
  which the reader passes over without a word, and accept it once mended;
- the XML Schema takes a number or boolean text exactly when the reader
  converts it, on a table of texts in attributes and elements.

The tools are not optional: xmllint is in libxml2-utils and jsonschema in
python3-jsonschema (tools/packages-test.txt).
"""
import argparse
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
XSD = os.path.join(ROOT, "schemas", "qmcfg.xsd")
JSON_SCHEMA = os.path.join(ROOT, "schemas", "qmcfg.schema.json")
HERE = os.path.join(ROOT, "tests", "schemas")
MY_ID = "AAAQEAY-EAUDAOB-CAJBIFQ-YDIOB4B-IBCEQTC-QKRMFYX-YDENBWH-A5DYPQG"

# The golden cases of both programs: the lint program's documents are the
# ones with mistakes that load all the same.
CASE_DIRS = [os.path.join(ROOT, "tests", "golden", d) for d in ("cases", "lint-cases")]

# Files of a golden case that are not documents (see tests/golden/run_golden.py).
CASE_FILES = re.compile(r"^(args|args\.json|env|platforms|stdin-delay|stdout-delay|stdout-to|"
                        r"log-lines|(stdout|stderr|status)(\.regex)?(\.[a-z]+)?)$")
FUZZ_DIRS = ["fuzz/corpus/fuzz_xml_reader", "fuzz/corpus/fuzz_json_reader", "fuzz/corpus/fuzz_run",
             "fuzz/regressions/fuzz_xml_reader", "fuzz/regressions/fuzz_json_reader"]

# Each rejected fixture: the typo, as the schema's error names it, and what
# it should read (every place of it is mended).
REJECTED = [
    ("misspelt-element.xml", "ignoreDelet", "ignoreDelete"),
    ("misspelt-attribute.xml", "rescanInterval", "rescanIntervalS"),
    ("enum-typo.xml", "sendrecieve", "sendreceive"),
    ("misspelt-param-attribute.xml", "value", "val"),
    ("misspelt-key.json", "rescanInterval", "rescanIntervalS"),
    ("misspelt-nested-key.json", "units", "unit"),
    ("enum-typo.json", "sendrecieve", "sendreceive"),
]

# Number and boolean texts, each in an attribute and in an element of a
# folder, that the reader converts (True) or refuses (False).
FLOAT_OUT_OF_RANGE = {"1e400", "-1e400"}  # the float pattern does not check the range
LEXICAL = {
    ("rescanIntervalS", "copiers"): [
        ("", True), ("0", True), ("-0", True), ("+7", True), (" 7 ", True), ("\t7\n", True),
        ("\u00a07\u3000", True), ("\u20287\u0085", True), ("007", True),
        ("9223372036854775807", True), ("-9223372036854775808", True),
        ("+0009223372036854775807", True),
        (" ", False), ("9223372036854775808", False), ("-9223372036854775809", False),
        ("1.0", False), ("1e3", False), ("0x10", False), ("7 7", False), ("+", False),
        ("-", False), ("1_000", False), ("\u0663", False), ("\u200b7", False),
    ],
    ("ignorePerms", "paused"): [
        ("", True), ("true", True), ("True", True), ("TRUE", True), ("t", True), ("T", True),
        ("1", True), ("0", True), ("f", True), ("F", True), ("false", True), ("False", True),
        ("FALSE", True), (" true\n", True), ("\u2028false\u2029", True),
        (" ", False), ("tRUE", False), ("yes", False), ("on", False), ("2", False),
        ("truee", False), ("ture", False),
    ],
    (None, "minDiskFree"): [
        ("", True), ("1", True), ("-1.5", True), (".5", True), ("5.", True), ("1e-3", True),
        ("1E+3", True), ("+Inf", True), ("-inf", True), ("Infinity", True), ("NaN", True),
        ("nan", True), ("0x1.8p3", True), ("0x_1p-2", True), (" 2.5\u00a0", True),
        ("1e-400", True), ("1e400", False), ("-1e400", False),
        (" ", False), ("+NaN", False), ("1.2.3", False), ("0x1p", False), ("1,5", False),
        ("inff", False), ("1_0", False), ("5 %", False),
    ],
}

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(binary, args, cwd):
    env = {k: v for k, v in os.environ.items() if not k.startswith("QMTRACE")}
    env.update(LOGGER_DISCARD="1", HOME=cwd)
    proc = subprocess.run([binary] + args, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=60)
    return proc.returncode, proc.stdout


def xmllint(files):
    """Validates files against the XML Schema: {file: (valid, messages)}."""
    results = {}
    for start in range(0, len(files), 500):
        batch = files[start:start + 500]
        proc = subprocess.run(["xmllint", "--noout", "--schema", XSD] + batch,
                              capture_output=True, text=True, errors="replace")
        if "failed to compile" in proc.stderr:
            sys.exit("run_schemas: the XML Schema does not compile:\n" + proc.stderr)
        lines = proc.stderr.splitlines()
        for f in batch:
            messages = [line for line in lines if line.startswith(f + ":")]
            results[f] = (f + " validates" in lines, messages)
    return results


def documents():
    """(label, path, loads with -validate too) of every document to print."""
    docs = [(os.path.join("samples", n), os.path.join(ROOT, "samples", n), True)
            for n in sorted(os.listdir(os.path.join(ROOT, "samples")))]
    for cases in CASE_DIRS:
        for case in sorted(os.listdir(cases)):
            for name in sorted(os.listdir(os.path.join(cases, case))):
                path = os.path.join(cases, case, name)
                if os.path.isfile(path) and not CASE_FILES.match(name):
                    docs.append((f"golden {case}/{name}", path, True))
    for d in FUZZ_DIRS:
        for name in sorted(os.listdir(os.path.join(ROOT, d))):
            docs.append((f"{d}/{name}", os.path.join(ROOT, d, name), False))
    return docs


def check_prints(binary, work):
    """The canonical prints of every document that loads, against the XSD."""
    docs = documents()
    jobs = []
    for i, (label, path, validate) in enumerate(docs):
        for form in (["-print-config"], ["-json", "-print-config"]):
            jobs.append((label, form, path))
            if validate:
                jobs.append((label, ["-validate", MY_ID] + form, path))
    printed = {}

    def one(index_job):
        index, (label, args, path) = index_job
        # Each run in a directory of its own: -validate may repair the marker
        # of a folder in the current directory.
        cwd = os.path.join(work, f"run{index}")
        os.mkdir(cwd)
        status, out = run(binary, args + [path], cwd)
        if status != 0:
            return None
        out_path = os.path.join(work, f"print{index}.xml")
        with open(out_path, "wb") as f:
            f.write(out)
        return out_path, f"{label} ({' '.join(args).replace(MY_ID, 'ID')})"

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        for result in pool.map(one, enumerate(jobs)):
            if result:
                printed[result[0]] = result[1]
    results = xmllint(sorted(printed))
    for f, (valid, messages) in results.items():
        if not valid:
            fail(f"the XML Schema rejects the print of {printed[f]}: " + " / ".join(messages[:3]))
    # A sample that does not load would leave the schemas unchecked on it.
    for label, _, _ in docs:
        if label.startswith("samples/") and not any(p.startswith(label + " (") for p in printed.values()):
            fail(f"{label} does not load")
    print(f"prints: {len(printed)} prints of {len(docs)} documents checked")


def json_errors(validator, doc):
    return sorted(validator.iter_errors(doc), key=lambda e: list(e.absolute_path))


def unknown_keys(error):
    """The keys of an additionalProperties error that no key or pattern takes."""
    props = error.schema.get("properties", {})
    patterns = error.schema.get("patternProperties", {})
    return [k for k in error.instance
            if k not in props and not any(re.search(p, k) for p in patterns)]


def check_json_documents(binary, validator, work):
    """The JSON samples and golden documents that load, against the JSON Schema."""
    paths = [os.path.join(ROOT, "samples", n) for n in sorted(os.listdir(os.path.join(ROOT, "samples")))]
    # The documents themselves, not their prints: the lint program's, which
    # hold the mistakes that the schema is to reject, are not among them.
    for cases in CASE_DIRS[:1]:
        for case in sorted(os.listdir(cases)):
            for name in sorted(os.listdir(os.path.join(cases, case))):
                path = os.path.join(cases, case, name)
                if os.path.isfile(path) and not CASE_FILES.match(name):
                    paths.append(path)
    checked = 0
    for path in paths:
        label = os.path.relpath(path, ROOT)
        status, printed = run(binary, ["-json", "-print-config", path], work)
        if status != 0:
            if label.startswith("samples/") and label.endswith(".json"):
                fail(f"{label} does not load")
            continue
        checked += 1
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        duplicates = []

        def pairs(members):
            keys = [k for k, _ in members]
            duplicates.extend(k for k in set(keys) if keys.count(k) > 1)
            return dict(members)

        doc = json.loads(text, object_pairs_hook=pairs)
        errors = json_errors(validator, doc)
        if not errors:
            continue
        others = [e for e in errors if e.validator != "additionalProperties"]
        if others:
            fail(f"the JSON Schema rejects {label}: " + "; ".join(e.message[:200] for e in others))
            continue
        if duplicates:
            print(f"note: {label} repeats keys ({', '.join(sorted(set(duplicates)))}); "
                  "its unknown keys are not checked")
            continue
        # The keys the schema does not know must be keys the reader skips:
        # without them, the document prints the same.
        for e in errors:
            for key in unknown_keys(e):
                del e.instance[key]
        stripped = os.path.join(work, "stripped.json")
        with open(stripped, "w", encoding="utf-8") as f:
            json.dump(doc, f)
        status, again = run(binary, ["-json", "-print-config", stripped], work)
        if status != 0 or again != printed:
            fail(f"{label}: keys that the JSON Schema rejects are read by the program")
        if json_errors(validator, doc):
            fail(f"{label}: still rejected without its unknown keys")
    print(f"JSON documents: {checked} checked")


def schema_verdicts(validator, paths):
    """{path: (valid, messages)} under the schema of the file's kind."""
    verdicts = {}
    xml = [p for p in paths if p.endswith(".xml")]
    verdicts.update(xmllint(xml))
    for p in paths:
        if p.endswith(".json"):
            with open(p, encoding="utf-8") as f:
                errors = json_errors(validator, json.load(f))
            verdicts[p] = (not errors, [e.message for e in errors])
    return verdicts


def load_args(path):
    return (["-json"] if path.endswith(".json") else []) + ["-print-config", path]


def check_fixtures(binary, validator, work):
    accepted = [os.path.join(HERE, "accept", n) for n in sorted(os.listdir(os.path.join(HERE, "accept")))]
    for path, (valid, messages) in schema_verdicts(validator, accepted).items():
        name = os.path.relpath(path, HERE)
        if run(binary, load_args(path), work)[0] != 0:
            fail(f"{name} does not load")
        if not valid:
            fail(f"the schema rejects {name}: " + " / ".join(messages[:3]))
    mended = {}
    for name, typo, right in REJECTED:
        path = os.path.join(HERE, "reject", name)
        with open(path, encoding="utf-8") as f:
            text = f.read()
        if typo not in text:
            fail(f"reject/{name} should hold {typo!r}")
            continue
        if run(binary, load_args(path), work)[0] != 0:
            fail(f"reject/{name} does not load: its typo should pass unnoticed")
        fixed = os.path.join(work, "mended-" + name)
        with open(fixed, "w", encoding="utf-8") as f:
            f.write(text.replace(typo, right))
        mended[path] = fixed
    verdicts = schema_verdicts(validator, list(mended) + list(mended.values()))
    for path, fixed in mended.items():
        name = os.path.basename(path)
        typo = next(t for n, t, _ in REJECTED if n == name)
        valid, messages = verdicts[path]
        if valid:
            fail(f"the schema accepts reject/{name}")
        elif not any(repr(typo) in m or f"'{typo}'" in m for m in messages):
            fail(f"the schema rejects reject/{name}, but not for {typo!r}: " + " / ".join(messages))
        if not verdicts[fixed][0]:
            fail(f"the schema rejects reject/{name} mended: " + " / ".join(verdicts[fixed][1]))
    print(f"fixtures: {len(accepted)} accepted, {len(mended)} rejected")


def xml_text(s):
    """An attribute value or element text that reads as s (characters beyond
    printable ASCII as references, so that no normalisation touches them)."""
    out = []
    for c in s:
        if c in "&<>\"" or not (" " < c < "\x7f"):
            out.append(f"&#x{ord(c):X};")
        else:
            out.append(c)
    return "".join(out)


def check_lexical(binary, work):
    docs = {}
    for (attribute, element), texts in LEXICAL.items():
        for i, (text, loads) in enumerate(texts):
            value = xml_text(text)
            forms = [("element", f'<folder id="f" path="/p"><{element}>{value}</{element}></folder>')]
            if attribute:
                forms.append(("attribute", f'<folder id="f" path="/p" {attribute}="{value}"></folder>'))
            for where, folder in forms:
                path = os.path.join(work, f"lexical-{element}-{where}-{i}.xml")
                with open(path, "w", encoding="utf-8") as f:
                    f.write(f'<configuration version="29">{folder}</configuration>\n')
                name = attribute if where == "attribute" else element
                docs[path] = (f"{where} {name} {text!r}", loads, text in FLOAT_OUT_OF_RANGE)
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        statuses = dict(zip(docs, pool.map(lambda p: run(binary, [p], work)[0], docs)))
    verdicts = xmllint(sorted(docs))
    for path, (label, loads, out_of_range) in docs.items():
        if (statuses[path] == 0) != loads:
            fail(f"the table is wrong: {label} {'loads' if statuses[path] == 0 else 'fails'}")
        want = loads or out_of_range
        if verdicts[path][0] != want:
            fail(f"the XML Schema {'rejects' if want else 'accepts'} {label}")
    print(f"number and boolean texts: {len(docs)} checked")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--binary", required=True)
    opts = parser.parse_args()
    if shutil.which("xmllint") is None:
        sys.exit("run_schemas: xmllint not found; install libxml2-utils (tools/packages-test.txt)")
    try:
        import jsonschema
    except ImportError:
        sys.exit("run_schemas: the jsonschema module is missing; install python3-jsonschema "
                 "(tools/packages-test.txt)")
    with open(JSON_SCHEMA, encoding="utf-8") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    validator = jsonschema.Draft202012Validator(schema)
    binary = os.path.abspath(opts.binary)
    with tempfile.TemporaryDirectory(prefix="qmcfg-schemas-") as work:
        check_prints(binary, work)
        check_json_documents(binary, validator, work)
        check_fixtures(binary, validator, work)
        check_lexical(binary, work)
    if failures:
        print(f"{len(failures)} failures")
        return 1
    print("schemas: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
