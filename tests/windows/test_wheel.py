"""A Windows wheel of the module, installed and removed by the pip of the
Windows Python that runs this, offline.

Usage: python.exe test_wheel.py WHEEL [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPORT = "import _Elderpath; print(repr(_Elderpath.Elderpath())); print(_Elderpath.__file__)"
wheel = None


def files_under(root):
    return sorted(os.path.relpath(os.path.join(directory, name), root)
                  for directory, _, names in os.walk(root) for name in names)


def pip(*args):
    command = [sys.executable, "-m", "pip", "--disable-pip-version-check", "--no-input"]
    return subprocess.check_output(command + list(args)).decode()


class WheelTest(unittest.TestCase):
    def test_installs_works_from_elsewhere_and_uninstalls_leaving_nothing(self):
        site = os.path.join(sys.prefix, "Lib", "site-packages")
        before = files_under(site)
        pip("install", "--no-index", wheel)
        try:
            elsewhere = tempfile.mkdtemp()
            try:
                output = subprocess.check_output([sys.executable, "-c", REPORT], cwd=elsewhere)
            finally:
                shutil.rmtree(elsewhere)
            found, module = output.decode().splitlines()
            self.assertTrue(eval(found)[0], found)
            self.assertEqual(os.path.normcase(os.path.dirname(module)), os.path.normcase(site))

            fields = dict(line.split(": ", 1) for line in pip("show", "Elderpath").splitlines()
                          if ": " in line)
            name, version = os.path.basename(wheel).split("-")[:2]
            self.assertEqual((fields["Name"], fields["Version"]), (name, version))
            self.assertEqual(fields["License"], "MIT")
        finally:
            pip("uninstall", "--yes", "Elderpath")
        self.assertEqual(files_under(site), before)


if __name__ == "__main__":
    wheel = sys.argv[1]
    unittest.main(argv=sys.argv[:1] + sys.argv[2:])
