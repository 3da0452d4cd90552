"""A manylinux wheel, as an index takes it: the manylinux checker
(auditwheel) finds it consistent with the tags it carries, as it was packed,
and it holds what every wheel holds, with the metadata of its Linux Python
alone. The same tree gives the same module and wheel, to the byte: built from
two copies of the tree, in folders of different names and depths, and by the
build itself; the stable ABI's copies give the same sdist too. There are
three for x86-64: the stable ABI's, a free-threaded CPython's and PyPy's; and
the stable ABI's for each other processor, cross-built, whose tag names it.

Usage: test_manylinux.py WHEEL MODULE PROJECT CMAKE SYSROOT SWIG CHECKER KIND
                         TESTED [unittest arguments]
MODULE is the module the build packed; SYSROOT and SWIG are what it was built
with; CHECKER the folder the checker's packages are unpacked into; KIND the
wheel's Python: 3 (the stable ABI), or for a module built for one Python,
Python3t=INTERPRETER or PyPy3=INTERPRETER, as cmake/OnePython.cmake names them;
TESTED lists, with commas, the releases of that Python the module's tests run
in on Linux.
"""
import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import unittest_status
from artifacts import classifiers, digest, wheel_files
from project_files import copy_project

WHEEL = MODULE = PROJECT = CMAKE = SYSROOT = SWIG = CHECKER = KIND = INTERPRETER = None
TESTED = []
EPOCH = 1700000000  # a packager's SOURCE_DATE_EPOCH
# Each kind's module, the interpreter and ABI of its tags, and what its
# metadata claims beside the versions.
KINDS = {
    "3": ("_Elderpath.abi3.so", "cp37-abi3", ["Implementation :: CPython"]),
    "Python3t": ("_Elderpath.cpython-313t-x86_64-linux-gnu.so", "cp313-cp313t",
                 ["Free Threading :: 3 - Stable", "Implementation :: CPython"]),
    "PyPy3": ("_Elderpath.pypy311-pp73-x86_64-linux-gnu.so", "pp311-pypy311_pp73",
              ["Implementation :: PyPy"]),
}


class ManylinuxWheelTest(unittest.TestCase):
    def setUp(self):
        self.name, self.version, self.tag = os.path.basename(WHEEL)[:-len(".whl")].split("-", 2)
        self.info = "%s-%s.dist-info/" % (self.name, self.version)
        # The processor, as the wheel's last platform tag names it.
        self.processor = self.tag.rsplit("manylinux_2_17_", 1)[1]

    def read(self, member):
        with zipfile.ZipFile(WHEEL) as archive:
            return archive.read(self.info + member).decode("utf-8")

    def test_checker_finds_it_consistent_with_its_tags(self):
        lines = self.read("WHEEL").splitlines()
        tags = [line.split(": ", 1)[1] for line in lines if line.startswith("Tag: ")]
        python = KINDS[KIND][1]
        self.assertEqual(tags, [python + "-manylinux2014_" + self.processor,
                                python + "-manylinux_2_17_" + self.processor])
        # A native module installs into the platform's folder.
        self.assertIn("Root-Is-Purelib: false", lines)
        (packages,) = glob.glob(os.path.join(CHECKER, "usr", "lib", "python3", "dist-packages"))
        shown = subprocess.run([sys.executable, "-m", "auditwheel", "show", WHEEL],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                               env=dict(os.environ, PYTHONPATH=packages))
        report = " ".join(shown.stdout.decode().split())
        self.assertEqual(shown.returncode, 0, report)
        # The checker names the oldest policy it is consistent with: manylinux_2_17's,
        # or for i686, where glibc's versions start older, an older one.
        consistent = re.search(r'is consistent with the following platform tag: '
                               r'"manylinux_2_(\d+)_%s"' % self.processor, report)
        self.assertTrue(consistent, report)
        self.assertLessEqual(int(consistent.group(1)), 17, report)

    def test_holds_the_module_and_linux_metadata(self):
        module, _, claims = KINDS[KIND]
        with zipfile.ZipFile(WHEEL) as archive:
            self.assertEqual(sorted(archive.namelist()), wheel_files(module, self.version))
            packed = hashlib.sha256(archive.read(module)).hexdigest()
        self.assertEqual(packed, digest(MODULE))
        metadata = self.read("METADATA")
        self.assertEqual(classifiers(metadata, "Operating System :: "), ["POSIX :: Linux"])
        self.assertEqual(classifiers(metadata, "Programming Language :: Python :: "),
                         ["3"] + TESTED + claims)
        self.assertIn("\nRequires-Python: >=3.7\n", metadata)

    def test_two_copies_give_the_same_module_and_wheel(self):
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        # The module of this wheel's Python alone.
        if INTERPRETER:
            pythons = ["-DELDERPATH_ONE_PYTHONS=" + KIND,
                       "-DELDERPATH_%s_EXECUTABLE=%s" % (KIND, INTERPRETER)]
            folder = KIND.lower()
        else:
            pythons, folder = ["-DELDERPATH_ONE_PYTHONS="], "python3"
        built = []
        for copy in (os.path.join(scratch, "a"), os.path.join(scratch, "second", "copy", "b")):
            copy_project(PROJECT, copy)
            tree = os.path.join(copy, "build-manylinux")
            with open(os.devnull, "w") as quiet:
                subprocess.check_call(
                    [CMAKE, "-S", copy, "-B", tree, "-DCMAKE_BUILD_TYPE=Release",
                     "-DCMAKE_TOOLCHAIN_FILE=%s/cmake/manylinux2014-%s.cmake"
                     % (copy, self.processor),
                     "-DELDERPATH_SYSROOT=" + SYSROOT, "-DSWIG_EXECUTABLE=" + SWIG,
                     "-DELDERPATH_TESTS=OFF", "-DELDERPATH_PYTHON2=OFF",
                     "-DPython3_INCLUDE_DIR=" + glob.glob(SYSROOT + "/usr/include/python3*")[0]]
                    + pythons, stdout=quiet)
                subprocess.check_call([CMAKE, "--build", tree], stdout=quiet)
                module = os.path.join(tree, folder, KINDS[KIND][0])
                dist = os.path.join(copy, "dist")
                subprocess.check_call([os.path.join(copy, "scripts", "pack-wheel"), module,
                                       self.tag, dist], stdout=quiet, stderr=quiet,
                                      env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH)))
            (wheel,) = os.listdir(dist)
            made = [digest(module), digest(os.path.join(dist, wheel))]
            # The sdist, once: the stable ABI's copies make it as the others would.
            if not INTERPRETER:
                sdists = os.path.join(copy, "sdist")
                with open(os.devnull, "w") as quiet:
                    subprocess.check_call(
                        ["/usr/bin/python3", "-m", "build", "--sdist", "--no-isolation", "-o",
                         sdists, copy], stdout=quiet, stderr=quiet,
                        env=dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH), ELDERPATH_ABI3_SWIG=SWIG))
                (sdist,) = os.listdir(sdists)
                made.append(digest(os.path.join(sdists, sdist)))
            built.append(made)
        self.assertEqual(built[0], built[1])
        self.assertEqual(built[0][0], digest(MODULE), "the build's own module differs")


if __name__ == "__main__":
    WHEEL, MODULE, PROJECT, CMAKE, SYSROOT, SWIG, CHECKER, KIND = sys.argv[1:9]
    KIND, _, INTERPRETER = KIND.partition("=")
    TESTED = sys.argv[9].split(",")
    unittest_status.main(argv=sys.argv[:1] + sys.argv[10:])
