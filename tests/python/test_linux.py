"""The built _Elderpath module on Linux, under Python 2.7 and 3: real shells,
long paths, and the lookup failing for want of rights or descriptors."""
import errno
import os
import pwd
import resource
import shutil
import subprocess
import sys
import tempfile
import unittest

import _Elderpath

REPORT = "import _Elderpath; print(repr(_Elderpath.Elderpath()))"


def unprivileged_uid():
    try:
        return pwd.getpwnam("nobody").pw_uid
    except KeyError:
        return 65534  # nobody's usual id, which root may take without an account


def elderpath_under(shell):
    """What Elderpath() returns to a Python that the shell starts, as its text.

    The trailing ":" keeps the shell from replacing itself with Python.
    """
    output = subprocess.check_output([shell, "-c", '"$0" -c "$1"; :', sys.executable, REPORT])
    return output.decode().strip()


def elderpath_as_another_account():
    """Calls Elderpath() in a forked child running as another account.

    The child sends the flag and the path as raw bytes: once it has dropped
    root, it may not be able to load a codec to format anything.
    """
    reader, writer = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.setuid(unprivileged_uid())
            found, path = _Elderpath.Elderpath()
            os.write(writer, (b"1" if found else b"0") + path)
        finally:
            os._exit(0)
    os.close(writer)
    chunks = []
    while True:
        chunk = os.read(reader, 4096)
        if not chunk:
            break
        chunks.append(chunk)
    os.close(reader)
    os.waitpid(pid, 0)
    message = b"".join(chunks)
    return (message[:1] == b"1", message[1:]) if message else None


def exported_symbols(module):
    """What the module's dynamic symbol table offers other objects."""
    table = subprocess.check_output(["nm", "-D", "--defined-only", module]).decode()
    return [line.split()[-1] for line in table.splitlines()]


INIT = "init_Elderpath" if sys.version_info[0] == 2 else "PyInit__Elderpath"


class LinuxTest(unittest.TestCase):
    def test_exports_its_init_function_alone(self):
        self.assertEqual(exported_symbols(_Elderpath.__file__), [INIT])

    def test_parent_shell_is_found_by_its_full_path(self):
        for shell in ("/bin/bash", "/bin/dash"):
            expected = (True, os.path.realpath(shell).encode())
            self.assertEqual(elderpath_under(shell), repr(expected))

    def test_long_parent_path_is_cut_to_a_windows_path(self):
        root = tempfile.mkdtemp()
        try:
            directory = os.path.join(root, "d" * 120, "d" * 120)
            os.makedirs(directory)
            shell = os.path.join(directory, "dash")
            shutil.copy("/bin/dash", shell)
            full = os.path.realpath(shell).encode()
            self.assertGreater(len(full), 259)
            self.assertEqual(elderpath_under(shell), repr((True, full[:259])))
        finally:
            shutil.rmtree(root)

    @unittest.skipUnless(os.geteuid() == 0, "needs root")
    def test_failed_lookup_gives_false_and_an_empty_path(self):
        self.assertEqual(elderpath_as_another_account(), (False, b""))

    def test_no_descriptor_left_gives_false_until_some_are_free(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        resource.setrlimit(resource.RLIMIT_NOFILE, (min(soft, 64), hard))
        held = []
        try:
            while True:
                try:
                    held.append(os.open(os.devnull, os.O_RDONLY))
                except OSError as error:
                    self.assertEqual(error.errno, errno.EMFILE)
                    break
            self.assertEqual(_Elderpath.Elderpath(), (False, b""))
        finally:
            for descriptor in held:
                os.close(descriptor)
            resource.setrlimit(resource.RLIMIT_NOFILE, (soft, hard))
        self.assertIs(_Elderpath.Elderpath()[0], True)


if __name__ == "__main__":
    unittest.main()
