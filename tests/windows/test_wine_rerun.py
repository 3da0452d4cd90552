"""wine_rerun.py runs a test once more only when Wine did not start a program,
and exits as the last run does, copying the test's output out as it comes.
The tests here run on Linux: each run of a stand-in test prints a line and
exits with a status of its script.
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status

RERUN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "wine_rerun.py")
NOTE = "wine_rerun: Wine did not start a program; running the test once more"

# Prints the next "status:line" of its arguments and exits with that status;
# the file counts the runs.
STAND_IN = """
import sys
with open(sys.argv[1], "a+") as runs:
    runs.seek(0)
    run = len(runs.read())
    runs.write("x")
status, line = sys.argv[2 + run].split(":", 1)
sys.stderr.write(line + "\\n")
sys.exit(int(status))
"""


class WineRerunTest(unittest.TestCase):
    def rerun(self, *script):
        """wine_rerun.py's exit status and output over a stand-in test, and
        how many times the stand-in ran."""
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        runs = os.path.join(folder, "runs")
        child = subprocess.run([sys.executable, RERUN, sys.executable, "-c", STAND_IN, runs]
                               + list(script), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               check=False)
        self.assertEqual(child.stderr, b"")
        with open(runs) as counted:
            return child.returncode, child.stdout.decode().splitlines(), len(counted.read())

    def test_a_program_that_wine_did_not_start_runs_the_test_once_more(self):
        for not_started in ("OSError: [WinError 1359] Internal error",
                            "WindowsError: [Error 1359] Internal error",
                            "launcher: CreateProcess failed (1359)",
                            "Can't recognize 'C:\\x\\launcher.exe --wait' as an internal or"
                            " external command, or batch script."):
            self.assertEqual(self.rerun("1:" + not_started, "0:passed"),
                             (0, [not_started, NOTE, "passed"], 2), not_started)

    def test_a_test_that_fails_otherwise_or_twice_fails(self):
        for script, expected in (
                (["1:AssertionError: [Error 1358]"], (1, ["AssertionError: [Error 1358]"], 1)),
                (["77:skipped"], (77, ["skipped"], 1)),
                (["1:[WinError 1359]", "3:[WinError 1359]", "0:never run"],
                 (3, ["[WinError 1359]", NOTE, "[WinError 1359]"], 2))):
            self.assertEqual(self.rerun(*script), expected, script)

    def test_a_test_that_passes_runs_once_whatever_it_printed(self):
        self.assertEqual(self.rerun("0:[WinError 1359]", "0:never run"),
                         (0, ["[WinError 1359]"], 1))

    # A test that its time-out ends keeps what it printed: each line comes out
    # while the test still runs, here before the stand-in goes on.
    def test_output_is_copied_out_as_it_comes(self):
        folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, folder)
        go = os.path.join(folder, "go")
        waiting = ("import os, sys, time\nprint('first', flush=True)\n"
                   "while not os.path.exists(sys.argv[1]):\n    time.sleep(0.01)\n"
                   "print('second')\n")
        # Its own flushes alone, as where PYTHONUNBUFFERED is not set.
        environment = dict(os.environ)
        environment.pop("PYTHONUNBUFFERED", None)
        with subprocess.Popen([sys.executable, RERUN, sys.executable, "-c", waiting, go],
                              stdout=subprocess.PIPE, env=environment) as child:
            came = select.select([child.stdout], [], [], 60)[0]
            first = child.stdout.readline() if came else b""
            open(go, "w").close()
            rest = child.stdout.read()
        self.assertEqual((first, rest, child.returncode), (b"first\n", b"second\n", 0))


if __name__ == "__main__":
    unittest_status.main()
