"""The wheels of a release: the build's dist/ holds one for each system and
kind of Python that setup.py's TESTED names, for each processor of Windows;
Linux's Python 2.7 takes the sdist alone. A wheels-preset tree given another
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
from artifacts import setting
from build_environment import own_environment
from project_files import copy_project

DIST = PROJECT = CMAKE = PYPY = None
PLATFORMS = {
    "POSIX :: Linux": ["manylinux2014_x86_64.manylinux_2_17_x86_64"],
    "Microsoft :: Windows": ["win32", "win_amd64"],
}


def tags_of(kind, versions):
    """The interpreter and ABI tags of a wheel of a kind of Python that
    setup.py names, tested in versions."""
    if kind == "2":
        return ["cp27-cp27m"]
    if kind == "3":
        return ["%s-abi3" % setting("limited-tag")[0]]
    series = [version.replace(".", "") for version in versions]
    if kind == "3t":
        return ["cp%s-cp%st" % (number, number) for number in series]
    return ["pp%s-pypy%s_pp73" % (number, number) for number in series]


def wheel_tags(folder):
    """The tags of each wheel in folder, as its name gives them."""
    return sorted(os.path.basename(name)[:-len(".whl")].split("-", 2)[2]
                  for name in glob.glob(os.path.join(folder, "*.whl")))


class WheelsTest(unittest.TestCase):
    def test_one_wheel_for_each_system_and_python_tested(self):
        sys.path.insert(0, PROJECT)
        try:
            import setup
        finally:
            sys.path.remove(PROJECT)
        expected = sorted("%s-%s" % (tag, platform)
                          for (system, kind), versions in setup.TESTED.items()
                          if (system, kind) != ("POSIX :: Linux", "2")
                          for tag in tags_of(kind, versions) for platform in PLATFORMS[system])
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
            "POSIX :: Linux"][0])])


if __name__ == "__main__":
    DIST, PROJECT, CMAKE, PYPY = sys.argv[1:5]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[5:])
