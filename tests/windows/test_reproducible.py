"""The same commit gives the same Windows files: Python 2.7's _Elderpath.pyd for
32-bit Windows, built from two fresh clones in folders of different names and
depths, is the same to the byte, and so is the wheel that scripts/pack-wheel
packs from each, at another time.

Usage: test_reproducible.py PROJECT CMAKE PYTHON [unittest args]
PYTHON is the 32-bit Windows CPython 2.7 that the build made (its headers and
import library).
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import unittest_status

PROJECT = CMAKE = PYTHON = None


def digest(path):
    with open(path, "rb") as built:
        return hashlib.sha256(built.read()).hexdigest()


class ReproducibleTest(unittest.TestCase):
    def build(self, clone):
        """The module and the wheel that a fresh clone at clone makes."""
        subprocess.check_call(["git", "clone", "-q", PROJECT, clone])
        tree = os.path.join(clone, "build-win32")
        quiet = open(os.devnull, "w")
        self.addCleanup(quiet.close)
        subprocess.check_call(
            [CMAKE, "-S", clone, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/mingw-w64-i686.cmake" % clone,
             "-DELDERPATH_TESTS=OFF", "-DELDERPATH_PYTHON3=OFF",
             "-DPython2_INCLUDE_DIR=%s/include" % PYTHON,
             "-DPython2_LIBRARY=%s/libs/libpython27.dll.a" % PYTHON], stdout=quiet)
        subprocess.check_call([CMAKE, "--build", tree], stdout=quiet)
        module = os.path.join(tree, "python2", "_Elderpath.pyd")
        dist = os.path.join(clone, "dist")
        subprocess.check_call([os.path.join(clone, "scripts", "pack-wheel"), module,
                               "cp27-cp27m-win32", dist], stdout=quiet, stderr=quiet)
        (wheel,) = os.listdir(dist)
        return digest(module), digest(os.path.join(dist, wheel))

    def test_two_clones_give_the_same_module_and_wheel(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        first = self.build(os.path.join(scratch, "one"))
        time.sleep(2)  # past a zip entry's two-second grain
        second = self.build(os.path.join(scratch, "another", "clone"))
        self.assertEqual(first, second)


if __name__ == "__main__":
    PROJECT, CMAKE, PYTHON = sys.argv[1:4]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[4:])
