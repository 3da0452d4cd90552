"""The built _Elderpath module, under Python 2.7 and 3, on Linux and on Windows.

What holds on every platform. The test's own parent, which whoever runs it
chose, is named by ELDERPATH_PARENT, and the module file that the build just
made by ELDERPATH_MODULE; on Windows, ELDERPATH_PROGRAMS names the folder of
the Windows test programs (memory.exe).
"""
import gc
import inspect
import os
import platform
import subprocess
import sys
import sysconfig
import threading
import unittest

import _Elderpath
import unittest_status
from ends import ENDS

WINDOWS = sys.platform == "win32"
REPORT = "import _Elderpath; print(repr(_Elderpath.Elderpath()))"
REPORT_LINE = "import _Elderpath; print(repr(_Elderpath.ElderpathsW()))"
TEXT = type(u"")  # unicode on Python 2, str on Python 3
FUNCTIONS = (_Elderpath.Elderpath, _Elderpath.ElderpathW, _Elderpath.ElderpathsW)
PYPY = platform.python_implementation() == "PyPy"
# The calls that a test of what they keep makes: twice as many on PyPy, whose
# memory is a less exact measure.
MEASURED = 20000 if PYPY else 10000
# SWIG 4.0 or 4.1 builds Python 2.7's module, and one for a single CPython 3
# with an interpreter lock, whose tag its name then bears: of runtime version 4.
# Every other module comes from SWIG 4.4.1 or later, of runtime version 5: the
# stable-ABI one, and those for a free-threaded CPython or PyPy, which the
# stable ABI does not serve.
STABLE_ABI = (sys.version_info[0] >= 3
              and os.path.basename(_Elderpath.__file__) in ("_Elderpath.abi3.so", "_Elderpath.pyd"))
ONE_PYTHON = PYPY or bool(sysconfig.get_config_var("Py_GIL_DISABLED"))
SWIG_RUNTIME = "swig_runtime_data%d" % (5 if STABLE_ABI or ONE_PYTHON else 4)


def hashable(result):
    """A result with ElderpathsW's list of paths as a tuple."""
    return tuple(tuple(part) if isinstance(part, list) else part for part in result)


def same_file(path):
    """A path in the form the lookup gives: as it stands on Windows, where case
    does not count, and with every link resolved elsewhere."""
    if WINDOWS:
        return os.path.normcase(path)
    return os.path.realpath(path)


def found_path(result):
    """The result with its path as text, as same_file gives it."""
    found, path = result
    if not isinstance(path, TEXT):
        path = path.decode("mbcs" if WINDOWS else "utf-8")
    return found, os.path.normcase(path)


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

    import ctypes

    # Under AddressSanitizer, which keeps freed memory aside for a while, the
    # bytes it counts as allocated stand for the resident size.
    allocated = getattr(ctypes.CDLL(None), "__sanitizer_get_current_allocated_bytes", None)
    if allocated:
        allocated.restype = ctypes.c_size_t

    def memory_mark():
        if allocated:
            return allocated()
        with open("/proc/self/statm") as statm:
            return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def reference_counts():
    """The references to True and False, which a kept answer would hold, where
    Python counts them: PyPy counts none."""
    if PYPY:
        return None
    return sys.getrefcount(True), sys.getrefcount(False)


def differing(function, expected):
    """How many of MEASURED calls of function gave other than expected: counted,
    not kept. PyPy collects after each thousand, so that its heap holds what the
    calls leave behind and little else."""
    others = 0
    for _ in range(MEASURED // 1000):
        others += sum(1 for _ in range(1000) if function() != expected)
        if PYPY:
            gc.collect()
    return others


class ElderpathTest(unittest.TestCase):
    # Python takes a tagged name (.cpython-311-*.so, .cp311-win_amd64.pyd)
    # before the plain one: a module an earlier build left would stand in.
    def test_module_is_the_one_just_built(self):
        self.assertEqual(same_file(_Elderpath.__file__), same_file(os.environ["ELDERPATH_MODULE"]))
        folder = os.path.dirname(_Elderpath.__file__)
        self.assertEqual([name for name in os.listdir(folder) if name.startswith("_Elderpath.")],
                         [os.path.basename(_Elderpath.__file__)])

    def test_result_is_a_found_flag_and_a_path(self):
        for function, path_type in ((_Elderpath.Elderpath, bytes), (_Elderpath.ElderpathW, TEXT)):
            result = function()
            self.assertIs(type(result), tuple)
            self.assertEqual(len(result), 2)
            self.assertIs(result[0], True)
            self.assertIs(type(result[1]), path_type)

    def test_line_is_an_end_and_a_list_of_text_led_by_the_parent(self):
        result = _Elderpath.ElderpathsW()
        self.assertIs(type(result), tuple)
        self.assertEqual(len(result), 2)
        end, paths = result
        self.assertIs(type(end), str)  # the native str of each Python
        self.assertIn(end, ENDS)
        self.assertIs(type(paths), list)
        self.assertEqual([type(path) for path in paths], [TEXT] * len(paths))
        self.assertEqual(paths[:1], [_Elderpath.ElderpathW()[1]])

    # The child's line is this Python, then this process's own line.
    def test_child_python_lists_this_python_then_this_line(self):
        output = subprocess.check_output([sys.executable, "-c", REPORT_LINE])
        end, paths = eval(output)
        own_end, own_paths = _Elderpath.ElderpathsW()
        self.assertEqual([same_file(path) for path in paths[:1]], [same_file(sys.executable)])
        self.assertEqual((end, paths[1:]), (own_end, own_paths))

    def test_own_parent_is_found_by_its_full_path(self):
        expected = (True, same_file(os.environ["ELDERPATH_PARENT"]))
        for function in (_Elderpath.Elderpath, _Elderpath.ElderpathW):
            self.assertEqual(found_path(function()), expected, function.__name__)
        paths = _Elderpath.ElderpathsW()[1]
        self.assertEqual([same_file(path) for path in paths[:1]], [expected[1]])

    def test_child_python_finds_this_python(self):
        output = subprocess.check_output([sys.executable, "-c", REPORT])
        self.assertEqual(found_path(eval(output)), (True, same_file(sys.executable)))

    def test_arguments_are_refused(self):
        for function in FUNCTIONS:
            for call in (lambda: function(1), lambda: function(x=1)):
                with self.assertRaises(TypeError) as raised:
                    call()
                self.assertIn(function.__name__, str(raised.exception))

    def test_each_call_returns_a_new_equal_tuple(self):
        for function in FUNCTIONS:
            first, second = function(), function()
            self.assertIsNot(first, second)
            self.assertEqual(first, second)

    def test_many_calls_give_one_answer_and_keep_nothing(self):
        for function in FUNCTIONS:
            expected = function()
            if PYPY:
                differing(function, expected)  # PyPy's heap grows over its first calls
            references = reference_counts()
            handles, memory = handle_mark(), memory_mark()
            others = differing(function, expected)
            self.assertEqual(reference_counts(), references)
            self.assertEqual(others, 0)
            self.assertEqual(handle_mark(), handles)
            # A path buffer or tuple left behind by every call would come to
            # megabytes.
            self.assertLess(memory_mark() - memory, 1 << 20, function.__name__)

    def test_threads_agree(self):
        for function in FUNCTIONS:
            seen = []

            def work():
                seen.append(set(hashable(function()) for _ in range(250)))

            threads = [threading.Thread(target=work) for _ in range(8)]
            for thread in threads:
                thread.start()
            for thread in threads:
                thread.join()
            self.assertEqual(seen, [set([hashable(function())])] * 8)

    # ElderpathW and ElderpathsW have docstrings, which help() shows; on
    # Python 3 each function has a signature too, which editors show, read
    # from the docstring's head and stripped from __doc__.
    def test_docstrings_and_signatures(self):
        for function, head in [(_Elderpath.ElderpathW, "ElderpathW() -> (found, path)\n\n"),
                               (_Elderpath.ElderpathsW, "ElderpathsW() -> (end, paths)\n\n")]:
            self.assertTrue(function.__doc__.startswith(head), function.__doc__)
            self.assertTrue(function.__doc__.endswith("Other\nthreads run while it looks."))
            self.assertNotIn("--", function.__doc__)
        for end in ENDS:
            self.assertIn("\n  '%s': " % end, _Elderpath.ElderpathsW.__doc__)
        self.assertIsNone(_Elderpath.Elderpath.__doc__)
        self.assertIsNone(_Elderpath.__doc__)
        for function in FUNCTIONS:
            if sys.version_info[0] == 2:
                self.assertFalse(hasattr(function, "__text_signature__"))
            else:
                self.assertEqual(function.__text_signature__, "()")
                self.assertEqual(str(inspect.signature(function)), "()")

    # The only SWIG module here, it makes the registry that such modules share
    # (joining one that another made is tests/binding/test_registry.py's).
    def test_makes_the_swig_type_registry(self):
        registries = [name for name in sys.modules if name.startswith("swig_runtime_data")]
        self.assertEqual(registries, [SWIG_RUNTIME])
        self.assertTrue(hasattr(sys.modules[SWIG_RUNTIME], "type_pointer_capsule"))

    if sys.version_info[0] >= 3:
        # Python's development mode shows every warning, at import and at exit
        # too, where SWIG's runtime once warned of its types: the module and
        # its calls write nothing at all.
        def test_development_mode_shows_nothing(self):
            program = ("import _Elderpath\n"
                       "for function in (_Elderpath.Elderpath, _Elderpath.ElderpathW, "
                       "_Elderpath.ElderpathsW):\n"
                       "    function()\n")
            run = subprocess.Popen([sys.executable, "-X", "dev", "-c", program],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            output, errors = run.communicate()
            self.assertEqual((run.returncode, output, errors), (0, b"", b""))

    def test_namespace_holds_only_the_functions(self):
        public = [name for name in dir(_Elderpath) if not name.startswith("__")]
        self.assertEqual(public, ["Elderpath", "ElderpathW", "ElderpathsW"])


if __name__ == "__main__":
    unittest_status.main()
