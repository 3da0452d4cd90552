"""The module's use of the interpreter's memory (Python 3's _testcapi and
tracemalloc, which sees the interpreter's allocators whichever is in use)."""
import sys
import tracemalloc
import unittest

import _Elderpath
import unittest_status
import _testcapi

FUNCTIONS = (_Elderpath.Elderpath, _Elderpath.ElderpathW, _Elderpath.ElderpathsW)
SWEEPS = 50


class MemoryTest(unittest.TestCase):
    def test_calls_leave_nothing_behind(self):
        for function in FUNCTIONS:
            with self.subTest(function.__name__):
                tracemalloc.start()
                try:
                    function()
                    before, _ = tracemalloc.get_traced_memory()
                    for _ in range(10000):
                        function()
                    after, _ = tracemalloc.get_traced_memory()
                finally:
                    tracemalloc.stop()
                # A path buffer, tuple or string left behind by every call would
                # come to hundreds of kilobytes.
                self.assertLess(after - before, 10000)

    def test_each_failed_allocation_raises_memory_error_and_leaks_nothing(self):
        for function in FUNCTIONS:
            with self.subTest(function.__name__):
                expected = function()
                failures = sweep(function, expected)
                self.assertGreater(failures, 0)
                # What a failed call leaks (its flag, its path or list, a
                # reference to True, False or the empty string) adds up over
                # repeated sweeps.
                references = [sys.getrefcount(value) for value in (True, False, "")]
                tracemalloc.start()
                try:
                    before, _ = tracemalloc.get_traced_memory()
                    for _ in range(SWEEPS):
                        sweep(function, expected)
                    after, _ = tracemalloc.get_traced_memory()
                finally:
                    tracemalloc.stop()
                self.assertEqual([sys.getrefcount(value) for value in (True, False, "")],
                                 references)
                self.assertLess(after - before, 2000)
                self.assertEqual(function(), expected)


def sweep(function, expected):
    """Fails the n-th allocation of a call, for every n until a call needs no
    more; each failed call must raise MemoryError, and the first that does not
    fail must answer as ever. The number of failed calls."""
    failures = 0
    for nth in range(1000):
        _testcapi.set_nomemory(nth, nth + 1)
        try:
            result = function()
        except MemoryError:
            failures += 1
            continue
        finally:
            _testcapi.remove_mem_hooks()
        if result != expected:
            raise AssertionError("%r after %d failures, not %r" % (result, failures, expected))
        return failures
    raise AssertionError("every call ran out of memory")


if __name__ == "__main__":
    unittest_status.main()
