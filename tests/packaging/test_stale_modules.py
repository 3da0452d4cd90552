"""A configure leaves in each module folder of the build tree that module's
own file alone, of every _Elderpath* an earlier build left there (with
elderpath.py beside it): Python would
import a tagged name, or the plain .so, before the stable-ABI one.

Usage: test_stale_modules.py PROJECT CMAKE PYTHON2 SWIG3 [unittest args]
The configure is a scratch one, handed the Python 3 SWIG already built.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status
from artifacts import setting

PROJECT = CMAKE = PYTHON2 = SWIG3 = None
TAGGED = "_Elderpath.cpython-311-x86_64-linux-gnu.so"

# What an earlier build may have left in each folder, and the one file kept.
FOLDERS = {
    "python2": (["_Elderpath.so", "_Elderpath.abi3.so", TAGGED, "_Elderpath.pyd"],
                "_Elderpath.so"),
    "python3": (["_Elderpath.abi3.so", "_Elderpath.so", TAGGED, "_Elderpath.pyd"],
                "_Elderpath.abi3.so"),
}


class StaleModulesTest(unittest.TestCase):
    def test_each_folder_keeps_its_own_module_alone(self):
        tree = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, tree)
        for folder, (planted, _) in FOLDERS.items():
            os.makedirs(os.path.join(tree, folder))
            for name in planted + ["Elderpath.py"]:  # and SWIG's proxy, which is no module
                open(os.path.join(tree, folder, name), "w").close()
        subprocess.check_call([CMAKE, "-S", PROJECT, "-B", tree, "-DELDERPATH_TESTS=OFF",
                               "-DPython3_EXECUTABLE=/usr/bin/python3",
                               "-DPython2_EXECUTABLE=" + PYTHON2,
                               "-DELDERPATH_PYTHON3_SWIG=" + SWIG3],
                              stdout=open(os.devnull, "w"))
        # Beside the kept module, the Python that ships with it (elderpath.py),
        # which the configure puts there.
        python = [path for path in setting("ships") if path.endswith(".py")]
        for folder, (_, kept) in FOLDERS.items():
            self.assertEqual(sorted(os.listdir(os.path.join(tree, folder))),
                             sorted([kept, "Elderpath.py"] + python), folder)


if __name__ == "__main__":
    PROJECT, CMAKE, PYTHON2, SWIG3 = sys.argv[1:5]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[5:])
