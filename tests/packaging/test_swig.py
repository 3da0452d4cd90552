"""Both build routes, setup.py and CMake, find SWIG by the one rule that
cmake/swig-rule.txt sets down, build the same module with each SWIG for each
Python, and refuse the same SWIGs with the same message.

Usage: test_swig.py <source tree> <cmake> [unittest arguments]
ELDERPATH_PYTHON2 names a Python 2.7, and ELDERPATH_ABI3_SWIG a SWIG that
builds the stable-ABI module, to which a fake one hands its work.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status

source_tree = None
cmake = None

# What a fake swig prints for -version, the Python built for (2 or 3), and what
# both routes make of it: the module it builds ("python2"; "abi3", on the
# stable ABI; "bound", for the running Python 3 alone), or the start of the
# refusal.
PYTHON3_REFUSAL = ("SWIG {version} found ({{swig}}), but the binding for Python 3 needs SWIG 4.0 "
                   "or 4.1, or 4.4.1 or later for the stable ABI: the modules of SWIG 4.2 and "
                   "4.3 crash at exit where warnings are errors")
CASES = [
    ("4.1.0 for Python 2.7", "\nSWIG Version 4.1.0\n\nCompiled with g++\n", 2, "python2"),
    ("4.0.0 for Python 2.7", "\nSWIG Version 4.0.0\n", 2, "python2"),
    ("4.2.0 for Python 2.7", "\nSWIG Version 4.2.0\n", 2,
     "SWIG 4.2.0 found ({swig}), but the binding for Python 2.7 needs SWIG 4.0 or 4.1"),
    ("3.0 for Python 2.7", "\nSWIG Version 3.0\n", 2,
     "SWIG 3.0 found ({swig}), but the binding for Python 2.7 needs SWIG 4.0 or 4.1"),
    ("4.0.0 for Python 3", "\nSWIG Version 4.0.0\n", 3, "bound"),
    ("4.1.1 for Python 3", "\nSWIG Version 4.1.1\n", 3, "bound"),
    ("4.4.1 for Python 3", "\nSWIG Version 4.4.1\n", 3, "abi3"),
    ("4.5.1 for Python 3", "\nSWIG Version 4.5.1\n", 3, "abi3"),
    ("5.0 for Python 3", "\nSWIG Version 5.0\n", 3, "abi3"),
    # Their stable-ABI modules crash at exit where warnings are errors (4.2,
    # 4.3), or fail with 3.13's headers (4.4.0).
    ("4.2.0 for Python 3", "\nSWIG Version 4.2.0\n", 3, PYTHON3_REFUSAL.format(version="4.2.0")),
    ("4.3.0 for Python 3", "\nSWIG Version 4.3.0\n", 3, PYTHON3_REFUSAL.format(version="4.3.0")),
    ("4.4.0 for Python 3", "\nSWIG Version 4.4.0\n", 3, PYTHON3_REFUSAL.format(version="4.4.0")),
    ("3.0 for Python 3", "\nSWIG Version 3.0\n", 3, PYTHON3_REFUSAL.format(version="3.0")),
    ("4.5.1 for Python 2.7", "\nSWIG Version 4.5.1\n", 2,
     "SWIG 4.5.1 found ({swig}), but the binding for Python 2.7 needs SWIG 4.0 or 4.1"),
    ("garbage", "Usage: frobnicate [options]\n", 2,
     "{swig} is not SWIG: its -version names no SWIG version"),
    ("no output", "", 3, "{swig} is not SWIG: its -version names no SWIG version"),
]
OUTCOMES = ("python2", "abi3", "bound")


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

    def by_setup_py(self, swig, python):
        sys.path.insert(0, source_tree)
        try:
            import setup
        finally:
            sys.path.pop(0)
        try:
            return setup.check_swig(swig, python2=python == 2)
        except Exception as error:
            return words(str(error))

    def by_cmake(self, swig, python):
        checked = subprocess.run(
            [cmake, "-DSWIG_EXECUTABLE=" + swig, "-DELDERPATH_PYTHON=%d" % python,
             "-P", os.path.join(source_tree, "cmake", "Swig.cmake")],
            stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        output = words(checked.stdout.decode())
        return output[len("-- "):] if checked.returncode == 0 else output

    def test_both_routes_judge_alike(self):
        for name, output, python, expected in CASES:
            with self.subTest(name):
                swig = self.fake_swig(output)
                by_setup_py = self.by_setup_py(swig, python)
                by_cmake = self.by_cmake(swig, python)
                if expected in OUTCOMES:
                    self.assertEqual((by_setup_py, by_cmake), (expected, expected))
                    continue
                # The same reason, then how each route names another SWIG.
                reason, _, hint = by_setup_py.partition(" Name another with ")
                self.assertTrue(reason.startswith(expected.format(swig=swig)), by_setup_py)
                self.assertEqual(hint, "the environment variable SWIG")
                option = "SWIG_EXECUTABLE" if python == 2 else "ELDERPATH_PYTHON3_SWIG"
                self.assertIn("%s Name another with -D%s=..." % (reason, option), by_cmake)

    # setup.py judges for the Python that runs it: the same SWIG 4.5.1 is
    # refused for Python 2.7 and builds the stable-ABI module for Python 3.
    def test_setup_py_judges_for_the_python_it_runs_under(self):
        swig = os.path.join(self.scratch, "swig")
        with open(swig, "w") as script:
            script.write('#!/bin/sh\n[ "$1" = -version ] && exec printf "\\nSWIG Version 4.5.1\\n"\n'
                         'exec "$ELDERPATH_ABI3_SWIG" "$@"\n')
        os.chmod(swig, 0o755)
        environment = dict(os.environ, SWIG=swig)
        for python, builds in ((os.environ["ELDERPATH_PYTHON2"], False), (sys.executable, True)):
            with self.subTest(python):
                built = subprocess.run([python, "setup.py", "build_ext"], cwd=source_tree,
                                       env=environment, stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT)
                output = words(built.stdout.decode())
                if builds:
                    self.assertEqual(built.returncode, 0, output)
                    self.assertIn("builds the module on the stable ABI", output)
                    self.assertIn("-DPy_LIMITED_API=0x03070000", output)
                    self.assertIn("_Elderpath.abi3.so", output)
                else:
                    self.assertNotEqual(built.returncode, 0, output)
                    self.assertIn("SWIG 4.5.1 found (%s), but the binding for Python 2.7 needs "
                                  "SWIG 4.0 or 4.1" % swig, output)

    # What setup.py says it builds with Debian 12's SWIG 4.1: the module for
    # Python 2.7 there, and for Python 3 a module for that Python alone.
    def test_setup_py_says_what_the_swig_builds(self):
        swig = shutil.which("swig4.0") or shutil.which("swig")
        for python, said, unsaid in [
                (os.environ["ELDERPATH_PYTHON2"],
                 "SWIG %s builds the module for Python 2.7" % swig, "alone"),
                (sys.executable, "SWIG %s builds a module for this Python %d.%d alone, which no "
                 "other Python loads" % ((swig,) + tuple(sys.version_info[:2])), "Python 2.7")]:
            with self.subTest(python):
                built = subprocess.run([python, "setup.py", "build_ext"], cwd=source_tree,
                                       env=dict(os.environ, SWIG=swig), stdout=subprocess.PIPE,
                                       stderr=subprocess.STDOUT)
                output = words(built.stdout.decode())
                self.assertEqual(built.returncode, 0, output)
                self.assertIn(said, output)
                self.assertNotIn(unsaid, output)

    def configure(self, *arguments, **environment):
        """A scratch configure of the module for both Pythons, handed the
        arguments; its status and its words."""
        tree = tempfile.mkdtemp(dir=self.scratch)
        run = subprocess.run([cmake, "-S", source_tree, "-B", tree, "-DELDERPATH_TESTS=OFF",
                              "-DPython3_EXECUTABLE=/usr/bin/python3",
                              "-DPython2_EXECUTABLE=" + os.environ["ELDERPATH_PYTHON2"]]
                             + list(arguments), env=dict(os.environ, **environment),
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        return run.returncode, words(run.stdout.decode())

    # A real configure holds each SWIG it is handed to the rule, and stops.
    def test_configure_stops_for_a_swig_the_rule_refuses(self):
        abi3 = "-DELDERPATH_PYTHON3_SWIG=" + os.environ["ELDERPATH_ABI3_SWIG"]
        for version, arguments, refusal in [
            ("4.2.0", ["-DSWIG_EXECUTABLE={swig}", abi3],
             "SWIG 4.2.0 found ({swig}), but the binding for Python 2.7 needs SWIG 4.0 or 4.1"),
            ("4.1.0", ["-DELDERPATH_PYTHON3_SWIG={swig}"],
             "ELDERPATH_PYTHON3_SWIG ({swig}) is older than 4.4.1, so it cannot build the module "
             "on the stable ABI"),
            ("4.3.0", ["-DELDERPATH_PYTHON3_SWIG={swig}"], PYTHON3_REFUSAL.format(version="4.3.0")),
        ]:
            with self.subTest(version):
                swig = self.fake_swig("\nSWIG Version %s\n" % version)
                status, output = self.configure(*[a.format(swig=swig) for a in arguments])
                self.assertNotEqual(status, 0, output)
                self.assertIn(refusal.format(swig=swig), output)

    # Both routes look for swig4.0 before swig on the PATH: each refuses the
    # swig4.0 that a PATH made for the test holds first, where the swig beside
    # it would do.
    def test_both_routes_find_the_same_swig_on_the_path(self):
        folder = os.path.join(self.scratch, "path")
        os.mkdir(folder)
        for name, version in (("swig4.0", "3.0"), ("swig", "4.1.0")):
            with open(os.path.join(folder, name), "w") as script:
                script.write("#!/bin/sh\nprintf '\\nSWIG Version %s\\n'\n" % version)
            os.chmod(os.path.join(folder, name), 0o755)
        path = folder + os.pathsep + os.environ["PATH"]
        first = os.path.join(folder, "swig4.0")
        environment = dict(os.environ, PATH=path)
        environment.pop("SWIG", None)
        built = subprocess.run([sys.executable, "setup.py", "build_ext"], cwd=source_tree,
                               env=environment, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertIn("SWIG 3.0 found (%s)" % first, words(built.stdout.decode()))
        status, output = self.configure("-DELDERPATH_PYTHON3_SWIG=" + os.environ["ELDERPATH_ABI3_SWIG"],
                                        PATH=path)
        self.assertIn("SWIG 3.0 found (%s)" % first, output)


if __name__ == "__main__":
    source_tree, cmake = sys.argv[1:3]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[3:])
