"""The module in a virtual environment that this Windows Python makes, whose
Scripts\\python.exe is CPython's venv launcher: installed by the environment's
own pip, then run by a script that the launcher starts and by a console script
whose launcher pip makes, each under a cmd.exe. Both find the launcher as their
parent, and elderpath.started_from() passes over the launchers to that cmd.exe.
elderpath's own console script prints there what python -m elderpath prints.
Run by that Python, under Wine, started by the cmd.exe that ELDERPATH_PARENT
names.

Usage: test_venv.py WHEEL [unittest args]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import creators
import unittest_status

WHEEL = None


class VirtualEnvironmentTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp()
        environment = os.path.join(cls.root, "venv")
        subprocess.check_call([sys.executable, "-m", "venv", environment])
        cls.scripts = os.path.join(environment, "Scripts")
        cls.python = os.path.join(cls.scripts, "python.exe")
        subprocess.check_call([cls.python, "-m", "pip", "install", "--no-index", "--no-cache-dir",
                               "--disable-pip-version-check", WHEEL,
                               creators.console_script_wheel(cls.root)])
        cls.script = creators.write_script(os.path.join(cls.root, "script.py"))
        # The cmd.exe that this Python starts: System32's, which Windows hands a
        # 32-bit process on 64-bit Windows from SysWOW64 instead.
        wow64 = "PROCESSOR_ARCHITEW6432" in os.environ
        cls.cmd = os.path.join(os.environ["SystemRoot"], "SysWOW64" if wow64 else "System32",
                               "cmd.exe")
        cls.above = [cls.cmd, sys.executable, os.environ["ELDERPATH_PARENT"]]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, True)

    def assertReport(self, command, line):
        (report,) = creators.run(["cmd", "/c"] + command)
        creators.assert_line(self, report, line, self.cmd)

    def test_script_run_by_the_environments_python(self):
        self.assertReport([self.python, self.script], [self.python] + self.above)

    def test_console_script_installed_by_the_environments_pip(self):
        chainwalk = os.path.join(self.scripts, "chainwalk.exe")
        self.assertReport([chainwalk], [self.python, chainwalk] + self.above)

    def test_elderpaths_own_console_script_prints_what_python_m_prints(self):
        creators.assert_console_script(self, os.path.join(self.scripts, "elderpath.exe"),
                                       self.python)


if __name__ == "__main__":
    WHEEL = sys.argv[1]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
