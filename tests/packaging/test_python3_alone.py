"""Python 3 without Python 2.7: scripts/setup goes on and says what it skips
(but not for the tests, which need both), and CMake stops with a message that
names ELDERPATH_PYTHON2 unless that is off, and then builds the module for
Python 3 alone. pyenv, the only Python 2.7 here, is hidden.

Usage: test_python3_alone.py <source tree> <cmake> [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status

source_tree = None
cmake = None


class Python3AloneTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="elderpath-python3-")
        self.addCleanup(shutil.rmtree, self.scratch)
        self.environment = dict((name, value) for name, value in os.environ.items()
                                if not name.startswith(("PYENV", "PYTHON")))
        self.environment["PATH"] = os.pathsep.join(
            entry for entry in os.environ["PATH"].split(os.pathsep) if ".pyenv" not in entry)
        self.environment["PYENV_ROOT"] = os.path.join(self.scratch, "no-pyenv")

    def run_hidden(self, *command):
        done = subprocess.run(command, cwd=source_tree, env=self.environment,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return done.returncode, " ".join(done.stdout.decode().split())

    def test_setup_goes_on_but_not_for_the_tests(self):
        status, output = self.run_hidden("scripts/setup")
        self.assertEqual(status, 0, output)
        self.assertIn("only for Python 3", output)
        status, output = self.run_hidden("scripts/setup", "test")
        self.assertNotEqual(status, 0, output)
        self.assertIn("pyenv install 2.7.18", output)

    def test_cmake_builds_for_python3_alone_when_asked(self):
        build = os.path.join(self.scratch, "build")
        configure = [cmake, "-S", source_tree, "-B", build, "-DELDERPATH_TESTS=OFF",
                     "-DPython3_EXECUTABLE=/usr/bin/python3"]
        status, output = self.run_hidden(*configure)
        self.assertNotEqual(status, 0)
        self.assertIn("-DELDERPATH_PYTHON2=OFF", output)

        status, output = self.run_hidden(*configure + ["-DELDERPATH_PYTHON2=OFF"])
        self.assertEqual(status, 0, output)
        status, output = self.run_hidden(cmake, "--build", build, "-j", "2")
        self.assertEqual(status, 0, output)
        self.assertFalse(os.path.exists(os.path.join(build, "python2")))
        self.environment["PYTHONPATH"] = os.path.join(build, "python3")
        status, output = self.run_hidden("/usr/bin/python3", "-W", "error", "-c",
                                         "import _Elderpath; print(_Elderpath.Elderpath()[0])")
        self.assertEqual((status, output), (0, "True"))


if __name__ == "__main__":
    source_tree, cmake = sys.argv[1:3]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[3:])
