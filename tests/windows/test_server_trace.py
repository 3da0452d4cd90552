"""What the module asks of other processes' memory under Wine, from Wine's
server trace (WINEDEBUG=+server): the read_process_memory requests of a
Windows Python that makes some calls, less those of one that makes none.
ElderpathW() and ElderpathsW() read each path by the image name, a kernel
query, and make none; Elderpath() reads the parent's loader data, which shows
that the trace sees such reads.

Usage: test_server_trace.py --loader WINE --shell CMD --python PYTHON.EXE --module FILE
                            [unittest args]
"""
import argparse
import subprocess
import sys
import unittest

import unittest_status
import wine_python

CALLS = 5
options = None


def reads(code):
    """The read_process_memory requests in the trace of a Python running code."""
    environment = wine_python.windows_environment(options.shell, options.module, [], None)
    environment["WINEDEBUG"] = "+server"
    run = subprocess.run([options.loader, options.shell, "/c",
                          wine_python.windows_path(options.python), "-W", "error", "-c", code],
                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         env=environment, timeout=300, check=True)
    return run.stderr.count(b" read_process_memory(")


def reads_per_call(function, baseline):
    calls = "import _Elderpath\nfor _ in range(%d): _Elderpath.%s()" % (CALLS, function)
    per_call = (reads(calls) - baseline) / CALLS
    print("%s: %g read_process_memory requests a call" % (function, per_call))
    return per_call


class ServerTraceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.baseline = reads("import _Elderpath")

    def test_image_name_calls_read_no_other_process_memory(self):
        for function in ("ElderpathW", "ElderpathsW"):
            with self.subTest(function):
                self.assertEqual(reads_per_call(function, self.baseline), 0)

    def test_trace_sees_the_reads_of_the_loader_data(self):
        self.assertGreater(reads_per_call("Elderpath", self.baseline), 0)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    for option in ("--loader", "--shell", "--python", "--module"):
        parser.add_argument(option, required=True)
    options, rest = parser.parse_known_args()
    unittest_status.main(argv=[sys.argv[0]] + rest)
