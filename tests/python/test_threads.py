"""The module's three functions called by many threads at once, in Python 3.
Each result must be a single call's: the module keeps its shared state safe
without an interpreter lock too, as a free-threaded CPython runs it. There the
module keeps the GIL off.
"""
import os
import subprocess
import sys
import sysconfig
import threading
import unittest

import _Elderpath
import unittest_status

FUNCTIONS = (_Elderpath.Elderpath, _Elderpath.ElderpathW, _Elderpath.ElderpathsW)
# How many threads, each calling every function how many times: fewer where a
# call is slow (under ThreadSanitizer) or a contended lock is (under Wine).
THREADS = int(os.environ.get("ELDERPATH_THREADS", "32"))
CALLS = int(os.environ.get("ELDERPATH_THREAD_CALLS", "500"))
FREE_THREADED = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))


def hashable(result):
    """A result with ElderpathsW's list of paths as a tuple."""
    return tuple(tuple(part) if isinstance(part, list) else part for part in result)


# Run by a fresh interpreter: threads released at once each make the first call
# of their own, with none before them, then the main thread one of its own;
# prints how many threads' answers differed from it.
FIRST_CALLS = """
import sys, threading
import _Elderpath
threads = int(sys.argv[1])
start = threading.Barrier(threads)
answers = []

def first():
    start.wait()
    answers.append((_Elderpath.ElderpathW(), _Elderpath.Elderpath(), _Elderpath.ElderpathsW()))

workers = [threading.Thread(target=first) for _ in range(threads)]
for worker in workers:
    worker.start()
for worker in workers:
    worker.join()
own = (_Elderpath.ElderpathW(), _Elderpath.Elderpath(), _Elderpath.ElderpathsW())
print(len(answers), sum(answer != own for answer in answers), own[0][0])
"""


class ThreadsTest(unittest.TestCase):
    # Every thread calls each function in turn, all released at once, and
    # counts what differs from one call's answer.
    def test_threads_at_once_agree_with_a_single_call(self):
        expected = [hashable(function()) for function in FUNCTIONS]
        start = threading.Barrier(THREADS)
        differing = []

        def work():
            start.wait()
            seen = [0] * len(FUNCTIONS)
            for _ in range(CALLS):
                for at, function in enumerate(FUNCTIONS):
                    if hashable(function()) != expected[at]:
                        seen[at] += 1
            differing.append(seen)

        threads = [threading.Thread(target=work) for _ in range(THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        self.assertEqual(differing, [[0] * len(FUNCTIONS)] * THREADS)

    # What each thread learns of /proc on its first call is its own: under
    # ThreadSanitizer, a race between the first calls fails the interpreter.
    def test_first_calls_of_fresh_threads_at_once_agree(self):
        output = subprocess.check_output([sys.executable, "-c", FIRST_CALLS, str(THREADS)])
        self.assertEqual(output.split(), [str(THREADS).encode(), b"0", b"True"])

    if FREE_THREADED:
        # A module that does not declare that it runs without the GIL turns it
        # back on when imported, and warns that it did.
        def test_import_keeps_the_gil_off(self):
            environment = dict(os.environ)
            environment.pop("PYTHON_GIL", None)
            output = subprocess.check_output(
                [sys.executable, "-W", "error::RuntimeWarning", "-c",
                 "import sys, _Elderpath; print(sys._is_gil_enabled())"],
                env=environment, stderr=subprocess.STDOUT)
            self.assertEqual(output.splitlines(), [b"False"])
            self.assertFalse(sys._is_gil_enabled())


if __name__ == "__main__":
    unittest_status.main()
