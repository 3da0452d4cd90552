"""arm64_system.py without qemu: the initramfs it packs, read back entry by
entry, and what it makes of a console's text.

Usage: test_arm64_system.py [unittest arguments]
"""
import io
import os
import shutil
import stat
import sys
import tempfile
import unittest

import unittest_status

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import arm64_system  # noqa: E402


def entries(archive):
    """Each entry of a cpio "newc" archive, by name: its mode and its data."""
    found = {}
    at = 0
    while True:
        header = archive[at:at + 110]
        assert header[:6] == b"070701", header
        fields = [int(header[6 + 8 * index:14 + 8 * index], 16) for index in range(13)]
        mode, size, name_size = fields[1], fields[6], fields[11]
        at += 110
        name = archive[at:at + name_size - 1].decode()
        at += name_size + (-(110 + name_size) % 4)
        if name == "TRAILER!!!":
            return found
        found[name] = (mode, archive[at:at + size])
        at += size + (-size % 4)


class PackTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        root = os.path.join(self.scratch, "root")
        for path, content in [("bin/dash", b"dash"), ("usr/bin/python3.11", b"python"),
                              ("lib/aarch64-linux-gnu/libc.so.6", b"libc"),
                              ("usr/share/doc/dash/copyright", b"unread"),
                              ("usr/include/stdio.h", b"unread"),
                              ("usr/lib/aarch64-linux-gnu/libgtest.a", b"unread"),
                              (".debs", b"unread")]:
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "wb") as made:
                made.write(content)
        os.symlink("dash", os.path.join(root, "bin", "sh"))
        self.module = os.path.join(self.scratch, "build", "_Elderpath.abi3.so")
        os.makedirs(os.path.dirname(self.module))
        with open(self.module, "wb") as made:
            made.write(b"module")
        packed = io.BytesIO()
        arm64_system.pack([root], [os.path.dirname(self.module)], "#!/bin/bash\n", packed)
        self.entries = entries(packed.getvalue())

    def test_packages_are_laid_out_as_a_merged_usr(self):
        for top in ("bin", "sbin", "lib"):
            mode, target = self.entries[top]
            self.assertEqual((stat.S_ISLNK(mode), target), (True, ("usr/" + top).encode()))
        self.assertEqual(self.entries["usr/bin/dash"][1], b"dash")
        self.assertEqual(self.entries["usr/bin/sh"][1], b"dash")
        self.assertEqual(self.entries["usr/lib/aarch64-linux-gnu/libc.so.6"][1], b"libc")
        self.assertEqual(self.entries["usr/bin/python3.11"][1], b"python")

    def test_what_no_test_reads_is_left_out(self):
        for name in ("usr/share/doc/dash/copyright", "usr/include/stdio.h",
                     "usr/lib/aarch64-linux-gnu/libgtest.a", ".debs"):
            self.assertNotIn(name, self.entries)

    def test_files_keep_their_paths_and_the_init_runs(self):
        self.assertEqual(self.entries[self.module.lstrip("/")][1], b"module")
        mode, script = self.entries["init"]
        self.assertEqual((script, mode & 0o111), (b"#!/bin/bash\n", 0o111))
        self.assertEqual(self.entries["tmp"][0] & 0o7777, 0o1777)
        for _, folder in arm64_system.MOUNTS:
            self.assertTrue(stat.S_ISDIR(self.entries[folder.lstrip("/")][0]), folder)


CONSOLE = """[    2.1] a kernel line
@elderpath-system start linux 2.50
[ RUN      ] ImageNameTest/0.IsTheExecutablesPath
[  FAILED  ] ImageNameTest/0.IsTheExecutablesPath, where TypeParam = char (32 ms)
[  FAILED  ] 1 test, listed below:
[  FAILED  ] ImageNameTest/0.IsTheExecutablesPath, where TypeParam = char
@elderpath-system status linux 1 66.25
@elderpath-system start python.linux 66.30\r
test_exports (__main__.LinuxTest.test_exports) ... ERROR
test_fine (__main__.LinuxTest.test_fine) ... ok
ERROR: test_exports (__main__.LinuxTest.test_exports)
@elderpath-system status python.linux 0 90.00
@elderpath-system start venv 90.10
half a line
"""


class ConsoleTest(unittest.TestCase):
    def test_each_suite_has_its_own_output_status_and_times(self):
        output, status, times = arm64_system.outcome(CONSOLE, ["linux", "python.linux", "venv"])
        self.assertEqual(status, {"linux": 1, "python.linux": 0, "venv": None})
        self.assertEqual(times["linux"], [2.5, 66.25])
        self.assertEqual(output["venv"], ["half a line"])
        self.assertNotIn("a kernel line", " ".join(sum(output.values(), [])))

    def test_failed_cases_are_named_once(self):
        output, _, _ = arm64_system.outcome(CONSOLE, ["linux", "python.linux", "venv"])
        self.assertEqual(arm64_system.failed_cases(output["linux"]),
                         ["ImageNameTest/0.IsTheExecutablesPath"])
        self.assertEqual(arm64_system.failed_cases(output["python.linux"]),
                         ["test_exports (__main__.LinuxTest.test_exports)"])


if __name__ == "__main__":
    unittest_status.main()
