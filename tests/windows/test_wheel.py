"""A Windows wheel of the module, installed and removed by the pip of the
Windows Python that runs this, offline.

Usage: python.exe test_wheel.py WHEEL VERSION TESTED [unittest arguments]
VERSION is the distribution's; TESTED lists, with commas, the releases of this
Python's major version that the module's tests run in under Wine (2.7, or
3.11,3.13).
"""
import os
import shutil
import subprocess
import sys
import sysconfig
import tempfile
import unittest
import zipfile

import creators
import unittest_status
from artifacts import classifiers, setting, wheel_files
from project_files import files_under

# Both functions' results, as text, and where the module lies.
REPORT = ("import _Elderpath; found, path = _Elderpath.Elderpath(); "
          "print(repr((found, path.decode('mbcs') if isinstance(path, bytes) else path))); "
          "print(repr(_Elderpath.ElderpathW())); print(_Elderpath.__file__)")
wheel = version = None
tested = []
FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))


def expected_tag():
    """The tag of the one wheel for this Python: Python 2.7's own, the
    free-threaded 3.13's own, or the stable ABI's from 3.7 on, for this
    Python's platform."""
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    if sys.version_info[0] == 2:
        return "cp27-cp27m-" + platform
    if FREE_THREADED:
        return "cp3%d-cp3%dt-%s" % (sys.version_info[1], sys.version_info[1], platform)
    return "cp37-abi3-" + platform


# The module a wheel holds: the tagged name of a module for this Python alone.
MODULE = "_Elderpath" + (sysconfig.get_config_var("EXT_SUFFIX") if FREE_THREADED else ".pyd")
# What its classifiers claim beside the versions.
CLAIMS = (["Free Threading :: 3 - Stable"] if FREE_THREADED else []) + ["Implementation :: CPython"]


def pip(*args):
    command = [sys.executable, "-m", "pip", "--disable-pip-version-check", "--no-input"]
    return subprocess.check_output(command + list(args)).decode()


class WheelTest(unittest.TestCase):
    def test_is_named_and_tagged_for_this_python(self):
        name = "Elderpath"
        tag = expected_tag()
        self.assertEqual(os.path.basename(wheel), "%s-%s-%s.whl" % (name, version, tag))
        info = "%s-%s.dist-info/" % (name, version)
        with zipfile.ZipFile(wheel) as archive:
            self.assertEqual(sorted(archive.namelist()), wheel_files(MODULE, version))
            lines = archive.read(info + "WHEEL").decode("utf-8").splitlines()
            metadata = archive.read(info + "METADATA").decode("utf-8")
        self.assertEqual([line for line in lines if line.startswith("Tag:")], ["Tag: " + tag])
        # A native module installs into the platform's folder.
        self.assertIn("Root-Is-Purelib: false", lines)
        # Each wheel says which Pythons it serves, and no field is left UNKNOWN.
        serves = "==2.7.*" if sys.version_info[0] == 2 else ">=3.7"
        self.assertIn("\nRequires-Python: %s\n" % serves, metadata)
        self.assertNotIn("UNKNOWN", metadata)
        # Its classifiers name Windows alone, and the Pythons the tests run it in.
        self.assertEqual(classifiers(metadata, "Programming Language :: Python :: "),
                         [str(sys.version_info[0])] + tested + CLAIMS)
        self.assertEqual(classifiers(metadata, "Operating System :: "), ["Microsoft :: Windows"])

    def test_installs_works_from_elsewhere_and_uninstalls_leaving_nothing(self):
        site = os.path.join(sys.prefix, "Lib", "site-packages")
        before = files_under(site)
        pip("install", "--no-index", wheel)
        try:
            elsewhere = tempfile.mkdtemp()
            try:
                output = subprocess.check_output([sys.executable, "-W", "error", "-c", REPORT],
                                                 cwd=elsewhere)
            finally:
                shutil.rmtree(elsewhere)
            narrow, wide, module = output.decode().splitlines()
            # This Python started the one that called.
            for result in narrow, wide:
                found, path = eval(result)
                self.assertEqual((found, os.path.normcase(path)),
                                 (True, os.path.normcase(sys.executable)))
            self.assertEqual(os.path.normcase(os.path.dirname(module)), os.path.normcase(site))
            for path in setting("ships"):
                self.assertTrue(os.path.isfile(os.path.join(site, path)), path)
            # The console script, in this Python's own Scripts folder.
            creators.assert_console_script(
                self, os.path.join(sys.prefix, "Scripts", "elderpath.exe"), sys.executable)

            fields = dict(line.split(": ", 1) for line in pip("show", "Elderpath").splitlines()
                          if ": " in line)
            self.assertEqual((fields["Name"], fields["Version"]), ("Elderpath", version))
            self.assertEqual(fields["License"], "MIT")
        finally:
            pip("uninstall", "--yes", "Elderpath")
        self.assertEqual(files_under(site), before)


if __name__ == "__main__":
    wheel, version, tested = sys.argv[1], sys.argv[2], sys.argv[3].split(",")
    unittest_status.main(argv=sys.argv[:1] + sys.argv[4:])
