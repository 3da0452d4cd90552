"""The built _Elderpath module, under Python 2.7 and 3, on Linux and on Windows.

What holds on every platform. The test's own parent, which whoever runs it
chose, is named by ELDERPATH_PARENT; on Windows, ELDERPATH_PROGRAMS names the
folder of the Windows test programs (memory.exe).
"""
import os
import subprocess
import sys
import threading
import unittest

import _Elderpath

WINDOWS = sys.platform == "win32"
REPORT = "import _Elderpath; print(repr(_Elderpath.Elderpath()))"
CALLS = 10000


def same_file(path):
    """A path in the form the lookup gives: as it stands on Windows, where case
    does not count, and with every link resolved elsewhere."""
    if WINDOWS:
        return os.path.normcase(path)
    return os.path.realpath(path)


def found_path(result):
    found, path = result
    return found, os.path.normcase(path.decode("mbcs")) if WINDOWS else path.decode()


if WINDOWS:
    try:
        from _winapi import CreatePipe, CloseHandle
    except ImportError:  # Python 2
        from _subprocess import CreatePipe

        def CloseHandle(handle):
            handle.Close()

    def handle_mark():
        """The value of a fresh handle: Windows hands out the lowest free one,
        so it stays put while nothing leaks and climbs with each handle leaked
        (Wine counts no handles of a process)."""
        reader, writer = CreatePipe(None, 0)
        mark = int(reader)
        CloseHandle(reader)
        CloseHandle(writer)
        return mark

    def memory_mark():
        """This process's private bytes, as memory.exe reads them."""
        memory = os.path.join(os.environ["ELDERPATH_PROGRAMS"], "memory.exe")
        return int(subprocess.check_output([memory, str(os.getpid())]))
else:
    def handle_mark():
        return len(os.listdir("/proc/self/fd"))

    def memory_mark():
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class ElderpathTest(unittest.TestCase):
    def test_result_is_a_found_flag_and_a_byte_string(self):
        result = _Elderpath.Elderpath()
        self.assertIs(type(result), tuple)
        self.assertEqual(len(result), 2)
        self.assertIs(result[0], True)
        self.assertIs(type(result[1]), bytes)

    def test_own_parent_is_found_by_its_full_path(self):
        self.assertEqual(found_path(_Elderpath.Elderpath()),
                         (True, same_file(os.environ["ELDERPATH_PARENT"])))

    def test_child_python_finds_this_python(self):
        output = subprocess.check_output([sys.executable, "-c", REPORT])
        self.assertEqual(found_path(eval(output)), (True, same_file(sys.executable)))

    def test_arguments_are_refused(self):
        for call in (lambda: _Elderpath.Elderpath(1),
                     lambda: _Elderpath.Elderpath(x=1)):
            with self.assertRaises(TypeError) as raised:
                call()
            self.assertIn("Elderpath", str(raised.exception))

    def test_each_call_returns_a_new_equal_tuple(self):
        first, second = _Elderpath.Elderpath(), _Elderpath.Elderpath()
        self.assertIsNot(first, second)
        self.assertEqual(first, second)

    def test_many_calls_give_one_answer_and_keep_nothing(self):
        expected = _Elderpath.Elderpath()
        references = sys.getrefcount(True), sys.getrefcount(False)
        handles, memory = handle_mark(), memory_mark()
        # Counted, not kept: a kept answer would hold a reference to True.
        others = sum(1 for _ in range(CALLS) if _Elderpath.Elderpath() != expected)
        self.assertEqual((sys.getrefcount(True), sys.getrefcount(False)), references)
        self.assertEqual(others, 0)
        self.assertEqual(handle_mark(), handles)
        # A path buffer or tuple left behind by every call would come to
        # megabytes.
        self.assertLess(memory_mark() - memory, 1 << 20)

    def test_threads_agree(self):
        seen = []

        def work():
            seen.append(set(_Elderpath.Elderpath() for _ in range(2000)))

        threads = [threading.Thread(target=work) for _ in range(8)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(seen, [set([_Elderpath.Elderpath()])] * 8)

    def test_joins_the_swig_type_registry(self):
        registry = sys.modules["swig_runtime_data4"]
        self.assertTrue(hasattr(registry, "type_pointer_capsule"))

    def test_namespace_holds_only_the_function(self):
        public = [name for name in dir(_Elderpath) if not name.startswith("__")]
        self.assertEqual(public, ["Elderpath"])


if __name__ == "__main__":
    unittest.main()
