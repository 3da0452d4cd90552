"""Both build routes, setup.py and CMake, find SWIG by one rule and refuse the
same SWIGs with the same message.

Usage: test_swig.py <source tree> <cmake> [unittest arguments]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

source_tree = None
cmake = None

# What a fake swig prints for -version, whether Python 2.7 is built, and the
# start of the refusal, or None where the SWIG is accepted.
CASES = [
    ("4.1.0 for Python 2.7", "\nSWIG Version 4.1.0\n\nCompiled with g++\n", True, None),
    ("4.0.2 for Python 2.7", "\nSWIG Version 4.0.2\n", True, None),
    ("4.2.1 for Python 2.7", "\nSWIG Version 4.2.1\n", True,
     "SWIG 4.2.1 found ({swig}), but the binding for Python 2.7 needs SWIG 4.0 or 4.1"),
    ("4.2.1 for Python 3 alone", "\nSWIG Version 4.2.1\n", False, None),
    ("3.0.12 for Python 3 alone", "\nSWIG Version 3.0.12\n", False,
     "SWIG 3.0.12 found ({swig}), but the binding needs SWIG 4.0 or later"),
    ("garbage", "Usage: frobnicate [options]\n", True,
     "{swig} is not SWIG: its -version names no SWIG version"),
    ("no output", "", False, "{swig} is not SWIG: its -version names no SWIG version"),
]


def words(text):
    return " ".join(text.split())


class SwigRuleTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)

    def fake_swig(self, output):
        swig = os.path.join(self.scratch, "swig")
        with open(swig, "w") as script:
            script.write("#!/bin/sh\nprintf '%s' '" + output.replace("'", "'\\''") + "'\n")
        os.chmod(swig, 0o755)
        return swig

    def setup_py_refusal(self, swig, python2):
        sys.path.insert(0, source_tree)
        try:
            import setup
        finally:
            sys.path.pop(0)
        try:
            setup.check_swig(swig, python2)
        except Exception as error:
            return words(str(error))
        return None

    def cmake_refusal(self, swig, python2):
        checked = subprocess.run(
            [cmake, "-DSWIG_EXECUTABLE=" + swig, "-DELDERPATH_PYTHON2=" + ("ON" if python2 else "OFF"),
             "-P", os.path.join(source_tree, "cmake", "Swig.cmake")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return words(checked.stdout.decode()) if checked.returncode else None

    def test_both_routes_accept_and_refuse_alike(self):
        for name, output, python2, refusal in CASES:
            with self.subTest(name):
                swig = self.fake_swig(output)
                by_setup_py = self.setup_py_refusal(swig, python2)
                by_cmake = self.cmake_refusal(swig, python2)
                if refusal is None:
                    self.assertIsNone(by_setup_py)
                    self.assertIsNone(by_cmake)
                else:
                    expected = refusal.format(swig=swig)
                    self.assertTrue(by_setup_py and by_setup_py.startswith(expected), by_setup_py)
                    self.assertIn(by_setup_py, by_cmake or "")

    def test_names_are_looked_up_in_one_order(self):
        with open(os.path.join(source_tree, "cmake", "Pythons.cmake")) as pythons:
            cmake_names = re.search(r"find_program\(SWIG_EXECUTABLE NAMES ([^)]+)\)",
                                    pythons.read()).group(1).split()
        sys.path.insert(0, source_tree)
        try:
            import setup
        finally:
            sys.path.pop(0)
        self.assertEqual(list(setup.SWIG_NAMES), cmake_names)


if __name__ == "__main__":
    source_tree, cmake = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
