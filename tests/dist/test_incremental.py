"""The default tree's artifacts follow an edit: once elderpath.py changes, and
then a C++ source of the module, building again puts each change into the
manylinux module and wheel and into a Windows wheel; an edit of
libs/settings.txt configures the tree anew. The edits are made in the source
tree itself and taken back, and the tree built again, whatever happens, so the
test runs alone.

Usage: test_incremental.py PROJECT BUILD CMAKE MODULE WHEEL WINDOWS_WHEEL [unittest args]
MODULE and WHEEL are the manylinux module and wheel; WINDOWS_WHEEL a Windows
wheel of the stable-ABI module.
"""
import os
import signal
import subprocess
import sys
import time
import unittest
import zipfile

import unittest_status

PROJECT = BUILD = CMAKE = MODULE = WHEEL = WINDOWS_WHEEL = None
TARGETS = ["manylinux_wheel", "windows_wheels"]


def build():
    subprocess.check_call([CMAKE, "--build", BUILD, "--target"] + TARGETS,
                          stdout=subprocess.DEVNULL)


class IncrementalBuildTest(unittest.TestCase):
    def assertMarked(self, mark, wheel, member):
        with zipfile.ZipFile(wheel) as archive:
            self.assertTrue(mark.encode() in archive.read(member),
                            "%s's %s is stale" % (os.path.basename(wheel), member))

    # One edit after the other, each built on its own: each alone must reach
    # the artifacts, not ride on a rebuild that the other set off.
    def test_each_edit_reaches_every_artifact(self):
        mark = "elderpath-edit-%d" % time.time_ns()
        module_source = os.path.join(PROJECT, "libs", "Elderpath", "Elderpath.cpp")
        python_source = os.path.join(PROJECT, "elderpath.py")
        sources = {}
        for path in (module_source, python_source):
            with open(path, "rb") as source:
                sources[path] = source.read()
        # ctest ends a test that runs too long with SIGTERM: the sources still go back.
        signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended"))
        try:
            with open(python_source, "ab") as source:
                source.write(("\n# %s\n" % mark).encode())
            build()
            for wheel in (WHEEL, WINDOWS_WHEEL):
                self.assertMarked(mark, wheel, "elderpath.py")

            with open(module_source, "ab") as source:
                source.write(('\nextern "C" __attribute__((used)) const char elderpathEditMark[] = '
                              '"%s";\n' % mark).encode())
            build()
            with open(MODULE, "rb") as module:
                self.assertTrue(mark.encode() in module.read(), "the manylinux module is stale")
            self.assertMarked(mark, WHEEL, "_Elderpath.abi3.so")
            self.assertMarked(mark, WINDOWS_WHEEL, "_Elderpath.pyd")
        finally:
            for path, text in sources.items():
                with open(path, "wb") as source:
                    source.write(text)
            build()

    # Both build routes read libs/settings.txt, so an edit of it configures
    # the tree anew, as CMake's own files would.
    def test_an_edit_of_the_settings_configures_the_tree_anew(self):
        settings = os.path.join(PROJECT, "libs", "settings.txt")
        generated = os.path.join(BUILD, "CMakeFiles", "Makefile.cmake")
        with open(settings, "rb") as source:
            text = source.read()
        signal.signal(signal.SIGTERM, lambda *_: sys.exit("ended"))
        try:
            before = os.stat(generated).st_mtime_ns
            time.sleep(0.01)
            with open(settings, "ab") as source:
                source.write(b"# an edit\n")
            subprocess.check_call([CMAKE, "--build", BUILD, "--target", "win32"],
                                  stdout=subprocess.DEVNULL)
            self.assertGreater(os.stat(generated).st_mtime_ns, before,
                               "the build did not configure the tree anew")
        finally:
            with open(settings, "wb") as source:
                source.write(text)
            build()


if __name__ == "__main__":
    PROJECT, BUILD, CMAKE, MODULE, WHEEL, WINDOWS_WHEEL = sys.argv[1:7]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[7:])
