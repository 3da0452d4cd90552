"""A Debian Python that the build unpacked runs with what it was unpacked with
alone: each extension module whose library the build unpacks beside it imports,
and every shared object in the process lies under its prefix, the folder it
was unpacked into, none of this machine's (an older libcrypto, say, which ssl
then fails on or takes).

Usage: python3.14 test_debian_python.py [unittest arguments]
"""
import importlib
import sys
import unittest

import unittest_status

# The modules that load the libraries unpacked beside the interpreter.
MODULES = ["ssl", "hashlib", "ctypes", "zlib", "pyexpat", "sqlite3", "lzma", "bz2", "readline",
           "curses", "uuid", "decimal", "compression.zstd"]


class DebianPythonTest(unittest.TestCase):
    def test_loads_its_own_libraries_alone(self):
        for name in MODULES:
            importlib.import_module(name)
        with open("/proc/self/maps") as maps:
            objects = set(line.split()[-1] for line in maps if len(line.split()) == 6)
        shared = sorted(path for path in objects if path.startswith("/") and ".so" in path)
        self.assertTrue(any("libssl" in path for path in shared), shared)
        self.assertEqual([path for path in shared if not path.startswith(sys.prefix + "/")], [])


if __name__ == "__main__":
    unittest_status.main()
