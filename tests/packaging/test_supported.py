"""The README's "Supported versions" names, for each artifact, the Pythons
that pythons.txt's rows test it in, and no others: each Python version that a
row of the artifact's system, processor and kind has, where the row proves that
artifact, stands in the row's "tested in" cell, and the cell names no other.

Usage: test_supported.py PROJECT [unittest args]
"""
import os
import re
import sys
import unittest

import unittest_status
from artifacts import pythons

PROJECT = None

# Each artifact's row in the README, by its first cell, and what the table's
# rows of it hold: system, processors (Windows' wheels serve both), kinds, the
# major version of a CPython, and proves.
ARTIFACTS = {
    "`cp27-cp27m` wheels": ("windows", None, "cpython", "2", "wheel"),
    "`cp37-abi3` Windows wheels": ("windows", None, "cpython", "3", "wheel"),
    "`cp313t` Windows wheels": ("windows", None, "freethreaded", None, "wheel"),
    "`manylinux2014` wheel": ("linux", "x86_64", "cpython", "3", "wheel"),
    "`cp313t` manylinux wheel": ("linux", "x86_64", "freethreaded", None, "wheel"),
    "`pp311` manylinux wheel": ("linux", "x86_64", "pypy", None, "wheel"),
    "`manylinux2014_aarch64` wheel": ("linux", "aarch64", "cpython", "3", "wheel"),
    "`manylinux2014_i686` wheel": ("linux", "i686", "cpython", "3", "wheel"),
    "the sdist": ("linux", "x86_64", None, None, "sdist"),
    "the module a checkout builds": ("linux", "x86_64", None, None, "module"),
}


def named_versions(cell):
    """The Python versions that a cell names, as X.Y: a release (3.13.5) by
    its series, a range (3.7 to 3.13) by each of its series; PyPy's own
    version (PyPy 7.3) is none."""
    cell = re.sub(r"PyPy \d+\.\d+", "PyPy", cell)
    versions = set()
    for first, last in re.findall(r"\b(\d+\.\d+)(?:\.\d+)?(?: to (\d+\.\d+))?\b", cell):
        major, minor = first.split(".")
        end = int(last.split(".")[1]) if last else int(minor)
        versions.update("%s.%d" % (major, number) for number in range(int(minor), end + 1))
    return versions


def tested_versions(system, processor, kind, major, proves):
    return set(row["version"] for row in pythons()
               if row["system"] == system and processor in (None, row["processor"])
               and kind in (None, row["kind"])
               and (major is None or row["version"].split(".")[0] == major)
               and proves in row["proves"])


class SupportedVersionsTest(unittest.TestCase):
    def test_named_versions_read_releases_and_ranges(self):
        self.assertEqual(named_versions("pyenv's 2.7.18 and 3.7 to 3.9, Debian 12's 3.11, "
                                        "and trixie's PyPy 7.3 (3.11)"),
                         set(["2.7", "3.7", "3.8", "3.9", "3.11"]))

    def test_each_artifact_names_the_pythons_its_rows_test_it_in(self):
        with open(os.path.join(PROJECT, "README.md")) as readme:
            text = readme.read()
        section = text[text.index("## Supported versions"):]
        section = section[:section.index("\n\n", section.index("| artifact |"))]
        rows = [line.strip("| ").split(" | ") for line in section.splitlines()[4:]]
        cells = dict((row[0], row[2]) for row in rows)
        self.assertEqual(sorted(cells), sorted(ARTIFACTS))
        for artifact, held in ARTIFACTS.items():
            self.assertEqual(named_versions(cells[artifact]), tested_versions(*held), artifact)


if __name__ == "__main__":
    PROJECT = sys.argv[1]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
