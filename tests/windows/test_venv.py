"""The module in a virtual environment that this Windows Python makes, whose
Scripts\\python.exe is CPython's venv launcher: installed by the environment's
own pip, then run by a script that the launcher starts and by a console script
whose launcher pip makes, each under a cmd.exe. Both find the launcher as their
parent, and the README's recipe over the line of creators finds that cmd.exe.
Run by that Python, under Wine, started by the cmd.exe that ELDERPATH_PARENT
names.

Usage: test_venv.py WHEEL README [unittest args]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

import unittest_status

WHEEL = README = None
REPORT = "print(repr((_Elderpath.ElderpathW(), _Elderpath.ElderpathsW(), started_from())))"


def recipe():
    """The README's code that finds the program the user started this one from."""
    with open(README, encoding="utf-8") as readme:
        blocks = re.findall(r"```python\n(.*?)```", readme.read(), re.S)
    (code,) = [block for block in blocks if "def started_from(" in block]
    return code


def console_script_wheel(folder):
    """A wheel of one module, chainwalk, whose console script chainwalk runs
    the recipe and prints what REPORT prints."""
    wheel = os.path.join(folder, "chainwalk-1.0-py3-none-any.whl")
    info = "chainwalk-1.0.dist-info/"
    files = {
        "chainwalk.py": recipe() + "\n\ndef main():\n    " + REPORT + "\n",
        info + "METADATA": "Metadata-Version: 2.1\nName: chainwalk\nVersion: 1.0\n",
        info + "WHEEL": "Wheel-Version: 1.0\nGenerator: test_venv\nRoot-Is-Purelib: true\n"
                        "Tag: py3-none-any\n",
        info + "entry_points.txt": "[console_scripts]\nchainwalk = chainwalk:main\n",
    }
    files[info + "RECORD"] = "".join(name + ",,\n" for name in list(files) + [info + "RECORD"])
    with zipfile.ZipFile(wheel, "w") as archive:
        for name, text in files.items():
            archive.writestr(name, text)
    return wheel


def same_files(paths):
    return [os.path.normcase(path) for path in paths]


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
                               console_script_wheel(cls.root)])
        cls.script = os.path.join(cls.root, "script.py")
        with open(cls.script, "w") as script:
            script.write("import _Elderpath\n" + recipe() + "\n" + REPORT + "\n")
        # The cmd.exe that this Python starts: System32's, which Windows hands a
        # 32-bit process on 64-bit Windows from SysWOW64 instead.
        wow64 = "PROCESSOR_ARCHITEW6432" in os.environ
        cls.cmd = os.path.join(os.environ["SystemRoot"], "SysWOW64" if wow64 else "System32",
                               "cmd.exe")
        cls.above = [cls.cmd, sys.executable, os.environ["ELDERPATH_PARENT"]]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, True)

    def run_under_cmd(self, *command):
        """What REPORT prints in the program that a cmd.exe started by this
        Python runs."""
        return eval(subprocess.check_output(["cmd", "/c"] + list(command)))

    def test_script_run_by_the_environments_python(self):
        found, (end, paths), started = self.run_under_cmd(self.python, self.script)
        self.assertEqual((found[0], same_files([found[1]])), (True, same_files([self.python])))
        self.assertEqual((end, same_files(paths)), ("root", same_files([self.python] + self.above)))
        self.assertEqual(same_files([started]), same_files([self.cmd]))

    def test_console_script_installed_by_the_environments_pip(self):
        chainwalk = os.path.join(self.scripts, "chainwalk.exe")
        found, (end, paths), started = self.run_under_cmd(chainwalk)
        self.assertEqual((found[0], same_files([found[1]])), (True, same_files([self.python])))
        self.assertEqual((end, same_files(paths)),
                         ("root", same_files([self.python, chainwalk] + self.above)))
        self.assertEqual(same_files([started]), same_files([self.cmd]))


if __name__ == "__main__":
    WHEEL, README = sys.argv[1:3]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[3:])
