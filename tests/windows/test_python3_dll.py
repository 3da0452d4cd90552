"""The Python 3 module on the stable ABI loads through python3.dll alone: in a
copy of the interpreter that lacks python3.dll it does not load, where the
interpreter itself, which has it, loads it.

Usage: python.exe test_python3_dll.py PYTHON_ROOT MODULE [unittest arguments]
"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status

IMPORT = "import _Elderpath; print(_Elderpath.ElderpathW()[0])"
root = None
module = None


def run(python):
    """What importing the module in that interpreter printed, and whether it worked."""
    environment = dict(os.environ, PYTHONHOME=root, PYTHONPATH=os.path.dirname(module))
    child = subprocess.Popen([python, "-W", "error", "-c", IMPORT], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, env=environment)
    output = child.communicate()[0].decode()
    return child.returncode == 0, output


class Python3DllTest(unittest.TestCase):
    def test_loads_with_python3_dll_and_not_without(self):
        self.assertTrue(os.path.isfile(os.path.join(root, "python3.dll")))
        self.assertEqual(run(os.path.join(root, "python.exe")), (True, "True\r\n"))

        bare = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, bare)
        for path in [os.path.join(root, "python.exe")] + glob.glob(os.path.join(root, "python3?*.dll")):
            shutil.copy(path, bare)
        self.assertFalse(os.path.exists(os.path.join(bare, "python3.dll")))
        loaded, output = run(os.path.join(bare, "python.exe"))
        self.assertFalse(loaded, output)
        self.assertIn("DLL load failed while importing _Elderpath", output)


if __name__ == "__main__":
    root, module = sys.argv[1:3]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[3:])
