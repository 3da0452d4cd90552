"""The module when the interpreter's allocator fails (Python 3's _testcapi)."""
import unittest

import _Elderpath
import _testcapi


class OutOfMemoryTest(unittest.TestCase):
    def test_each_failed_allocation_raises_memory_error(self):
        expected = _Elderpath.Elderpath()
        failures = 0
        # Fail the n-th allocation of a call, for every n until a call needs no more.
        for nth in range(1000):
            _testcapi.set_nomemory(nth, nth + 1)
            try:
                result = _Elderpath.Elderpath()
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


if __name__ == "__main__":
    unittest.main()
