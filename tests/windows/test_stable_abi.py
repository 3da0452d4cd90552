"""The Python 3 module calls into Python through the stable ABI of 3.7 alone:
every Python name it imports is listed in CPython's Misc/stable_abi.toml as
added in 3.7 or earlier. The headers it is compiled against are newer and
would let a later function slip in unnoticed. The build's limited-api setting
(libs/settings.txt) is that version's Py_LIMITED_API, and limited-tag its
wheel tag, so that a raised setting fails here whatever the module imports.

Usage: test_stable_abi.py STABLE_ABI.TOML VERSION [--so MODULE.so]...
                          [--pyd OBJDUMP MODULE.pyd]... [unittest arguments]
"""
import argparse
import re
import subprocess
import sys
import tomllib
import unittest

import unittest_status
from artifacts import setting
from test_pyd import tables

options = None


def linux_imports(module):
    """The Python names a Linux module leaves for the interpreter to give."""
    table = subprocess.check_output(["nm", "-D", "--undefined-only", module]).decode()
    names = [line.split()[-1] for line in table.splitlines()]
    return [name for name in names if re.match(r"_?Py", name)]


def windows_imports(objdump, module):
    """What a Windows module imports from python3.dll."""
    imports, _ = tables(objdump, module)
    return [function for name, functions in imports.items() if name.lower() == "python3.dll"
            for function in functions]


def version(text):
    return tuple(int(part) for part in text.split("."))


class StableAbiTest(unittest.TestCase):
    def setUp(self):
        with open(options.toml, "rb") as listing:
            stable = tomllib.load(listing)
        # Every kind (function, data, ...) with the version that added each name.
        self.added = {name: version(entry["added"])
                      for kind in stable.values() for name, entry in kind.items()
                      if "added" in entry}

    def assertInStableAbi(self, names):
        self.assertTrue(names, "no Python names imported: the tables were not read")
        late = sorted(name for name in names
                      if self.added.get(name, (99,)) > version(options.version))
        self.assertEqual(late, [], "not in the stable ABI of %s" % options.version)

    def test_modules(self):
        self.assertTrue(options.so or options.pyd, "no module given")
        for module in options.so:
            with self.subTest(module):
                self.assertInStableAbi(linux_imports(module))
        for objdump, module in options.pyd:
            with self.subTest(module):
                self.assertInStableAbi(windows_imports(objdump, module))

    def test_the_settings_are_this_versions(self):
        major, minor = version(options.version)
        self.assertEqual(setting("limited-api"), ["0x%02x%02x0000" % (major, minor)])
        self.assertEqual(setting("limited-tag"), ["cp%d%d" % (major, minor)])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("toml")
    parser.add_argument("version")
    parser.add_argument("--so", action="append", default=[])
    parser.add_argument("--pyd", nargs=2, action="append", default=[])
    options, rest = parser.parse_known_args()
    unittest_status.main(argv=[sys.argv[0]] + rest)
