#!/usr/bin/env python3
"""Checks that the folders of lib/ form layers.

Every folder's library declares in CMakeLists.txt (qm_library(NAME DEPS ...))
exactly the folders that its sources include, the declarations form no
cycle, and a folder's tests include nothing from a folder that its library
does not reach (they link against that library alone). Prints what is wrong
and exits 1, or prints the layers lowest first.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^#include "lib/([a-z0-9_]+)/', re.M)
DECL = re.compile(r"^qm_library\((\w+)(?:\s+DEPS\s+([^)]*))?\)", re.M)


def includes(folder, tests):
    found = set()
    path = os.path.join(ROOT, "lib", folder)
    for name in os.listdir(path):
        if not name.endswith((".h", ".cc")) or name.endswith("_test.cc") != tests:
            continue
        with open(os.path.join(path, name), encoding="utf-8") as f:
            found |= set(INCLUDE.findall(f.read()))
    found.discard(folder)
    return found


def main():
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        declared = {name: {d.removeprefix("qm_") for d in (deps or "").split()}
                    for name, deps in DECL.findall(f.read())}
    folders = sorted(n for n in os.listdir(os.path.join(ROOT, "lib"))
                     if os.path.isdir(os.path.join(ROOT, "lib", n)))
    problems = []
    for folder in folders:
        if folder not in declared:
            problems.append(f"lib/{folder} has no qm_library declaration")
            continue
        used = includes(folder, tests=False)
        if used != declared[folder]:
            problems.append(f"lib/{folder} includes {sorted(used)} but declares "
                            f"{sorted(declared[folder])}")

    # Layers: a folder comes after everything it declares.
    layers, placed = [], set()
    while len(placed) < len(declared):
        layer = sorted(n for n in declared if n not in placed and declared[n] <= placed)
        if not layer:
            problems.append("the declarations form a cycle among " +
                            ", ".join(sorted(set(declared) - placed)))
            break
        layers.append(layer)
        placed |= set(layer)

    def reach(name, seen=None):
        seen = set() if seen is None else seen
        for dep in declared.get(name, ()):
            if dep not in seen:
                seen.add(dep)
                reach(dep, seen)
        return seen

    for folder in folders:
        if folder in declared:
            above = includes(folder, tests=True) - reach(folder)
            if above:
                problems.append(f"the tests of lib/{folder} include {sorted(above)}, "
                                "which its library does not reach")
    for p in problems:
        print("layers: " + p)
    if problems:
        return 1
    print("layers: " + " < ".join(" ".join(layer) for layer in layers))
    return 0


if __name__ == "__main__":
    sys.exit(main())
