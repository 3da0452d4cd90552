"""The wheels of a release: the build's dist/ holds one for each system,
processor and kind of Python whose rows in pythons.txt prove a wheel, and no
more (Linux's Python 2.7 takes the sdist alone). A wheels-preset tree given another
interpreter for a Python of its own (-DELDERPATH_PyPy3_EXECUTABLE) packs that
interpreter's wheel.

Usage: test_wheels.py DIST PROJECT CMAKE PYPY [unittest arguments]
PYPY is a PyPy of another series than the one the build takes by default.
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status
from artifacts import pythons, setting
from build_environment import own_environment
from project_files import copy_project

DIST = PROJECT = CMAKE = PYPY = None
PLATFORMS = {
    ("linux", "x86_64"): "manylinux2014_x86_64.manylinux_2_17_x86_64",
    ("linux", "i686"): "manylinux2014_i686.manylinux_2_17_i686",
    ("linux", "aarch64"): "manylinux2014_aarch64.manylinux_2_17_aarch64",
    ("windows", "i686"): "win32",
    ("windows", "x86_64"): "win_amd64",
}


def tag_of(row):
    """The interpreter and ABI tags of the wheel that a row of pythons.txt
    proves."""
    number = row["version"].replace(".", "")
    if row["kind"] == "pypy":
        return "pp%s-pypy%s_pp73" % (number, number)
    if row["kind"] == "freethreaded":
        return "cp%s-cp%st" % (number, number)
    if number.startswith("2"):
        return "cp%s-cp%sm" % (number, number)
    return "%s-abi3" % setting("limited-tag")[0]


def wheel_tags(folder):
    """The tags of each wheel in folder, as its name gives them."""
    return sorted(os.path.basename(name)[:-len(".whl")].split("-", 2)[2]
                  for name in glob.glob(os.path.join(folder, "*.whl")))


class WheelsTest(unittest.TestCase):
    def test_one_wheel_for_each_row_that_proves_a_wheel(self):
        expected = sorted(set("%s-%s" % (tag_of(row), PLATFORMS[row["system"], row["processor"]])
                              for row in pythons() if "wheel" in row["proves"]))
        self.assertEqual(wheel_tags(DIST), expected)

    def test_a_pypy_given_to_the_build_is_the_one_its_wheel_serves(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        copy_project(PROJECT, scratch)
        tree = os.path.join(scratch, "build-wheels")
        for command in ([CMAKE, "--preset", "wheels", "-DELDERPATH_WINDOWS=OFF",
                         "-DELDERPATH_PyPy3_EXECUTABLE=" + PYPY],
                        [CMAKE, "--build", tree, "--target", "manylinux_wheel"]):
            run = subprocess.run(command, cwd=scratch, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, env=own_environment())
            self.assertEqual(run.returncode, 0, run.stdout.decode())
        series = subprocess.check_output(
            [PYPY, "-c", "import sys; sys.stdout.write('%d%d' % sys.version_info[:2])"]).decode()
        pypy = [tags for tags in wheel_tags(os.path.join(tree, "dist")) if tags.startswith("pp")]
        self.assertEqual(pypy, ["pp%s-pypy%s_pp73-%s" % (series, series, PLATFORMS[
            "linux", "x86_64"])])


if __name__ == "__main__":
    DIST, PROJECT, CMAKE, PYPY = sys.argv[1:5]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[5:])
