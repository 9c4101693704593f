#!/usr/bin/env python3
"""The export tables of the documents name exactly what the library exports:
docs/windows-host.md the DLL's names (faces gnu, msvc, msvc-data of
src/library/expected-exports.txt), docs/packages.md the shared library's
(gnu, so). A table's names are the backquoted decorated names of the first
table after its heading.

Usage: check_export_docs.py ROOT   (the checkout). Exits 0 when both agree
with the list, 1 otherwise, naming each name missing or extra.
"""
import os
import re
import sys

LIST = "src/library/expected-exports.txt"
# Document, the heading its table follows, the faces it shows.
TABLES = [
    ("docs/windows-host.md", "### The exports", {"gnu", "msvc", "msvc-data"}),
    ("docs/packages.md", "### The ABI that the SONAME promises", {"gnu", "so"}),
]
DECORATED = re.compile(r"`((?:_Z|\?)[^`]+)`")


def exports(root):
    """{name: face} of the list."""
    faces = {}
    with open(os.path.join(root, LIST), encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) >= 4 and not line.startswith("#"):
                faces[fields[0]] = fields[1]
    return faces


def table_names(path, heading):
    """The decorated names in the first table after `heading`, or None."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    if heading not in lines:
        return None
    names, in_table = set(), False
    for line in lines[lines.index(heading) + 1:]:
        if line.startswith("|"):
            in_table = True
            names.update(DECORATED.findall(line.split("|")[1]))
        elif in_table:
            break
    return names


def main(argv):
    if len(argv) != 2:
        print(__doc__.split("Usage:")[1], file=sys.stderr)
        return 2
    root = argv[1]
    faces = exports(root)
    if not faces:
        print(f"{LIST}: no exports read", file=sys.stderr)
        return 2
    problems = 0
    for document, heading, shown in TABLES:
        expected = {name for name, face in faces.items() if face in shown}
        found = table_names(os.path.join(root, document), heading)
        if found is None:
            print(f"{document}: no heading '{heading}'")
            problems += 1
            continue
        for name in sorted(expected - found):
            print(f"{document}: the table after '{heading}' lacks {name} ({LIST})")
            problems += 1
        for name in sorted(found - expected):
            print(f"{document}: the table after '{heading}' names {name}, not an export of {LIST}")
            problems += 1
    if problems:
        return 1
    print(f"export tables: both documents name exactly the exports of {LIST}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
