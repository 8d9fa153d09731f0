#!/usr/bin/env python3
"""Collects seed corpora for the fuzz targets from the files kept in the tree.

  collect_seeds.py OUTDIR

Writes OUTDIR/<target>/<name> for every target. Documents (the golden cases'
standard inputs and .xml/.json files, the samples) seed the document readers
and the whole run; device identifiers and URLs found in them, the arguments
of the cases and a few enumeration words seed the text targets. The seeds
are not kept in the repository but made anew for each run; what the fuzzing
reached beyond them is kept in fuzz/corpus/<target>, and the inputs of past
findings in fuzz/regressions/<target> (see fuzz/README.md).
"""
import hashlib
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

ID_RE = re.compile(rb"[A-Z2-7]{7}(?:-[A-Z2-7]{7}){7}")
URL_RE = re.compile(rb"[a-z][a-z0-9+.-]*://[^\s<>\"']+|(?:dynamic|default)")
# JSON documents for the whole run, so that its validating JSON load starts
# from old revisions (migrations, the folder-marker repair) and folders too.
RUN_JSON = [
    b'{}',
    b'{"folders":[{}]}',
    b'{"version": 10, "folders": [{"id": "a", "path": "/a", "devices": [{"deviceID": '
    b'"G4QATJJ-2PDJYC5-WJIMMAZ-33LVHDF-HMBYYO3-MVH7GJR-4PFR5TB-Z5V7VQE"}]}], "devices": '
    b'[{"deviceID": "G4QATJJ-2PDJYC5-WJIMMAZ-33LVHDF-HMBYYO3-MVH7GJR-4PFR5TB-Z5V7VQE", '
    b'"addresses": ["dynamic"]}], "options": {"globalAnnounceServers": '
    b'["https://ann.example.com/?id=abc", "default"], "listenAddresses": ["tcp://:22000"]}}',
    b'{"version": 22, "folders": [{"id": "b", "path": "~/b", "filesystemType": "fake", '
    b'"markerName": ".m"}, {"id": "c", "path": "fake:///c?files=3"}], "gui": {"apiKey": ""}}',
]
ENUM_WORDS = [b"sendreceive", b"sendonly", b"receiveonly", b"receiveencrypted", b"readonly",
              b"readwrite", b"random", b"alphabetic", b"smallestFirst", b"largestFirst",
              b"oldestFirst", b"newestFirst", b"auto", b"small", b"large", b"static",
              b"ldap", b"plain", b"tls", b"starttls", b"basic", b"fake", b"metadata",
              b"always", b"never", b""]


def documents():
    for base in (os.path.join(ROOT, "tests", "golden", "cases"), os.path.join(ROOT, "samples")):
        for dirpath, _, files in os.walk(base):
            for name in sorted(files):
                if name == "stdin" or name.endswith((".xml", ".json")):
                    path = os.path.join(dirpath, name)
                    with open(path, "rb") as f:
                        yield f.read()


def texts(docs):
    for root, _, files in os.walk(os.path.join(ROOT, "tests", "golden", "cases")):
        if "args" in files:
            with open(os.path.join(root, "args"), "rb") as f:
                for line in f.read().split(b"\n"):
                    yield line.split(b"=", 1)[-1]
    for d in docs:
        yield from ID_RE.findall(d)


def write(outdir, target, items):
    path = os.path.join(outdir, target)
    os.makedirs(path, exist_ok=True)
    seen = set()
    for item in items:
        name = hashlib.sha1(item).hexdigest()
        if name in seen:
            continue
        seen.add(name)
        with open(os.path.join(path, name), "wb") as f:
            f.write(item)
    return len(seen)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: collect_seeds.py OUTDIR")
    out = sys.argv[1]
    docs = list(documents())
    xml = [d for d in docs if not d.lstrip().startswith(b"{")]
    js = [d for d in docs if d.lstrip().startswith(b"{")]
    ids = list(texts(docs))
    urls = [u for d in docs for u in URL_RE.findall(d)]
    urls += [b"tcp://[::1]:22000/a%20b?x=1#frag", b"http://user:pass@host/p", b"mailto:x@y",
             b"relay://h:22067/?id=AAAA&token=t", b"../a:b", b"//host/path?q"]
    counts = {
        "fuzz_xml_reader": write(out, "fuzz_xml_reader", xml),
        "fuzz_json_reader": write(out, "fuzz_json_reader", js + [b"{}", b'{"folders":[{}]}']),
        "fuzz_run": write(out, "fuzz_run", docs + RUN_JSON),
        "fuzz_texts": write(out, "fuzz_texts", ids + ENUM_WORDS),
        "fuzz_url": write(out, "fuzz_url", urls),
        # The first byte picks the form and whether the load validates.
        "fuzz_lint": write(out, "fuzz_lint", [m + d for d in xml for m in (b"\x00", b"\x02")] +
                           [m + d for d in js for m in (b"\x01", b"\x03")]),
    }
    print(" ".join(f"{k}={v}" for k, v in counts.items()))


if __name__ == "__main__":
    main()
