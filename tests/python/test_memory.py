"""The module's use of the interpreter's memory (Python 3's _testcapi and
tracemalloc, which sees the interpreter's allocators whichever is in use)."""
import tracemalloc
import unittest

import _Elderpath
import unittest_status
import _testcapi

FUNCTIONS = (_Elderpath.Elderpath, _Elderpath.ElderpathW, _Elderpath.ElderpathsW)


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

    def test_each_failed_allocation_raises_memory_error(self):
        for function in FUNCTIONS:
            with self.subTest(function.__name__):
                expected = function()
                failures = 0
                # Fail the n-th allocation of a call, for every n until a call
                # needs no more.
                for nth in range(1000):
                    _testcapi.set_nomemory(nth, nth + 1)
                    try:
                        result = function()
                    except MemoryError:
                        failures += 1
                        continue
                    finally:
                        _testcapi.remove_mem_hooks()
                    self.assertEqual(result, expected)
                    break
                else:
                    self.fail("every call ran out of memory")
                self.assertGreater(failures, 0)
                self.assertEqual(function(), expected)


if __name__ == "__main__":
    unittest_status.main()
