"""The same tree gives the same Windows files: Python 2.7's _Elderpath.pyd for
32-bit Windows, built from two copies of the tree as the working tree holds it
(changes not yet committed included), in folders of different names and
depths, is the same to the byte, and so is the wheel that scripts/pack-wheel
packs from each, at another time. Each wheel entry bears the packager's
SOURCE_DATE_EPOCH where it is set, and the time of the tree's commit where not.

Usage: test_reproducible.py PROJECT CMAKE PYTHON [unittest args]
PYTHON is the 32-bit Windows CPython 2.7 that the build made (its headers and
import library).
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

import unittest_status
from artifacts import digest
from project_files import copy_project

PROJECT = CMAKE = PYTHON = None
EPOCH = 1700000000  # a packager's SOURCE_DATE_EPOCH, in even seconds as zip keeps them


def entry_times(wheel):
    with zipfile.ZipFile(wheel) as archive:
        return set(entry.date_time for entry in archive.infolist())


def zip_time(seconds):
    """The time of a zip entry stamped at seconds since 1970, UTC."""
    return time.gmtime(seconds - seconds % 2)[:6]


class ReproducibleTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        self.quiet = open(os.devnull, "w")
        self.addCleanup(self.quiet.close)

    def pack(self, tree, module, dist, epoch=None):
        """The wheel that tree's pack-wheel packs of module into dist, with
        SOURCE_DATE_EPOCH epoch, or unset."""
        environment = dict((name, value) for name, value in os.environ.items()
                           if name != "SOURCE_DATE_EPOCH")
        if epoch is not None:
            environment["SOURCE_DATE_EPOCH"] = str(epoch)
        subprocess.check_call([os.path.join(tree, "scripts", "pack-wheel"), module,
                               "cp27-cp27m-win32", dist], stdout=self.quiet, stderr=self.quiet,
                              env=environment)
        (wheel,) = os.listdir(dist)
        return os.path.join(dist, wheel)

    def build(self, copy):
        """The module that a copy of the tree at copy builds, and the wheel that
        it packs with the packager's time."""
        copy_project(PROJECT, copy)
        tree = os.path.join(copy, "build-win32")
        subprocess.check_call(
            [CMAKE, "-S", copy, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
             "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/mingw-w64-i686.cmake" % copy,
             "-DELDERPATH_TESTS=OFF", "-DELDERPATH_PYTHON3=OFF",
             "-DPython2_INCLUDE_DIR=%s/include" % PYTHON,
             "-DPython2_LIBRARY=%s/libs/libpython27.dll.a" % PYTHON], stdout=self.quiet)
        subprocess.check_call([CMAKE, "--build", tree], stdout=self.quiet)
        module = os.path.join(tree, "python2", "_Elderpath.pyd")
        wheel = self.pack(copy, module, os.path.join(copy, "dist"), EPOCH)
        return module, wheel

    def test_two_copies_give_the_same_module_and_wheel(self):
        first = self.build(os.path.join(self.scratch, "one"))
        time.sleep(2)  # past a zip entry's two-second grain
        second = self.build(os.path.join(self.scratch, "another", "copy"))
        self.assertEqual([digest(path) for path in first], [digest(path) for path in second])
        self.assertEqual(entry_times(first[1]), {zip_time(EPOCH)})

        # In the project's own tree, a git repository, the packager's time still
        # wins; without one, pack-wheel takes the commit's.
        wheel = self.pack(PROJECT, first[0], os.path.join(self.scratch, "packager's"), EPOCH)
        self.assertEqual(entry_times(wheel), {zip_time(EPOCH)})
        committed = int(subprocess.check_output(["git", "-C", PROJECT, "log", "-1",
                                                 "--format=%ct"]))
        wheel = self.pack(PROJECT, first[0], os.path.join(self.scratch, "committed"))
        self.assertEqual(entry_times(wheel), {zip_time(committed)})

if __name__ == "__main__":
    PROJECT, CMAKE, PYTHON = sys.argv[1:4]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[4:])
