"""The words of a walk's ends are written once, in Elderpath.h's table
ELDERPATH_ENDS, which gives the enum and the binding's words: the stub's
Literal, the README's table of ends and the tests' shared list are held to it,
word for word and in its order.

Usage: test_ends.py PROJECT [unittest args]
"""
import os
import re
import sys
import unittest

import unittest_status
from ends import ENDS

PROJECT = None


def read(*path):
    with open(os.path.join(PROJECT, *path)) as text:
        return text.read()


def table():
    """The table's words, in the enum's order."""
    header = read("libs", "Elderpath", "Elderpath.h")
    return tuple(re.findall(r'^\s*ELDERPATH_END\(\w+, "(\w+)"', header, re.M))


class EndsTest(unittest.TestCase):
    def test_table_has_every_end_but_the_stop(self):
        header = read("libs", "Elderpath", "Elderpath.h")
        members = re.findall(r"^\s*ELDERPATH_END\((\w+),", header, re.M)
        self.assertEqual(members, ["ELDERPATH_" + word.upper() for word in table()])
        self.assertNotIn("ELDERPATH_STOPPED", members)

    def test_tests_shared_list_is_the_table(self):
        self.assertEqual(ENDS, table())

    def test_stubs_literal_is_the_table(self):
        (literal,) = re.findall(r"^_End = Literal\[(.*)\]$",
                                read("_Elderpath-stubs", "__init__.pyi"), re.M)
        self.assertEqual(tuple(re.findall(r'"(\w+)"', literal)), table())

    def test_readmes_table_of_ends_is_the_table(self):
        readme = read("README.md")
        rows = readme[readme.index("| `end` | the list stops because |"):].split("\n\n")[0]
        self.assertEqual(tuple(re.findall(r"^\| `'(\w+)'` \|", rows, re.M)), table())


if __name__ == "__main__":
    PROJECT = sys.argv[1]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
