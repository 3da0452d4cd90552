"""What unittest_status tells ctest for each outcome of a test file: 0 when
every case passed, 77 (skipped) when every case that ran passed and one at
least was skipped, and 1 when any failed or erred, or none ran; by main(argv)
in a file and by python -m unittest_status MODULE alike. Under Python 2.7 and
3. Judged by unittest's own main, not by the module it tests."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))

CASES = {
    "passed": "pass",
    "skipped": "raise unittest.SkipTest('not here')",
    "failed": "self.fail('wrong')",
    "erred": "raise RuntimeError('broken')",
}

# The cases of a file, and the status it must exit with.
OUTCOMES = [
    ((), 1),
    (("passed",), 0),
    (("passed", "passed"), 0),
    (("skipped",), 77),
    (("passed", "skipped"), 77),
    (("failed",), 1),
    (("skipped", "failed"), 1),
    (("passed", "erred"), 1),
    (("skipped", "erred"), 1),
]


def test_file(cases):
    """A test module with one case a name in cases."""
    lines = ["import unittest", "import unittest_status", "",
             "class Cases(unittest.TestCase):", "    pass"]
    for number, case in enumerate(cases):
        lines += ["", "    def test_%d_%s(self):" % (number, case), "        " + CASES[case]]
    lines += ["", "if __name__ == '__main__':", "    unittest_status.main()", ""]
    return "\n".join(lines)


class StatusTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.folder)

    def status(self, cases, by_name):
        with open(os.path.join(self.folder, "cases.py"), "w") as module:
            module.write(test_file(cases))
        command = ([sys.executable, "-m", "unittest_status", "cases"] if by_name
                   else [sys.executable, "cases.py"])
        environment = dict(os.environ, PYTHONPATH=HERE)
        with open(os.devnull, "w") as quiet:
            return subprocess.call(command, cwd=self.folder, env=environment,
                                   stdout=quiet, stderr=quiet)

    def test_each_outcome_exits_with_its_status(self):
        for by_name in (False, True):
            for cases, expected in OUTCOMES:
                self.assertEqual(self.status(cases, by_name), expected,
                                 "%s%s" % (cases, " by name" if by_name else ""))


if __name__ == "__main__":
    unittest.main()
