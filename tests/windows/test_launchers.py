"""python.org's launchers py.exe and pyw.exe, as Windows users start Python
through them: the test interpreters registered as python.org's installers
register them, each with the wheel its own pip installs, and scripts run by
py.exe and pyw.exe, in a virtual environment after activate.bat, through a
console script, a wrapper and a file association. Each case pins ElderpathW(),
the whole of ElderpathsW() and elderpath.started_from().
Run by the 64-bit Python 3.13 under Wine, in a 64-bit prefix, started by the
cmd.exe that ELDERPATH_PARENT names; what it registers and installs it takes
away again.

Usage: test_launchers.py ROOT64 ROOT32 WHEEL64 WHEEL32 WHEEL27 [unittest args]
ROOT64 and ROOT32 hold the x86_64 and i686 builds (python313\\, python27\\); the
wheels are 3's for each processor, and 2.7's for i686.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import winreg

import creators
import unittest_status
from creators import assert_line, same_files

ROOT64 = ROOT32 = WHEEL64 = WHEEL32 = WHEEL27 = None
SYSTEM32 = os.path.join(os.environ["SystemRoot"], "System32")
CMD = os.path.join(SYSTEM32, "cmd.exe")
WOW64_CMD = os.path.join(os.environ["SystemRoot"], "SysWOW64", "cmd.exe")
START = os.path.join(SYSTEM32, "start.exe")


def register(root, path, values, view=0):
    """Sets each (subkey, name, value) of values under root\\path as REG_SZ;
    name None is the key's default value."""
    for subkey, name, value in values:
        with winreg.CreateKeyEx(root, path + subkey, 0, winreg.KEY_WRITE | view) as key:
            winreg.SetValueEx(key, name, 0, winreg.REG_SZ, value)


def unregister(root, path, view=0):
    """Deletes root\\path and every key under it."""
    try:
        with winreg.OpenKey(root, path, 0, winreg.KEY_ALL_ACCESS | view) as key:
            while True:
                try:
                    unregister(root, path + "\\" + winreg.EnumKey(key, 0), view)
                except OSError:
                    break
    except FileNotFoundError:
        return
    winreg.DeleteKeyEx(root, path, view)


def pip(python, *args):
    subprocess.check_call([python, "-m", "pip", "--disable-pip-version-check", "--no-input"]
                          + list(args), stdout=subprocess.DEVNULL)


class LauncherTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.python64 = os.path.join(ROOT64, "python313", "python.exe")
        cls.python32 = os.path.join(ROOT32, "python313", "python.exe")
        cls.python27 = os.path.join(ROOT32, "python27", "python.exe")
        cls.py = os.path.join(ROOT64, "python313", "Launcher", "py.exe")
        cls.pyw = os.path.join(ROOT64, "python313", "Launcher", "pyw.exe")
        cls.py32 = os.path.join(ROOT32, "python313", "Launcher", "py.exe")
        # What a cmd.exe that this Python starts has above it.
        cls.above = [sys.executable, os.environ["ELDERPATH_PARENT"]]
        cls.root = tempfile.mkdtemp()
        cls.addClassCleanup(shutil.rmtree, cls.root, True)
        cls.script = creators.write_script(os.path.join(cls.root, "script.py"))
        cls.windowed = creators.write_script(os.path.join(cls.root, "script.pyw"))

        # PEP 514's keys, as python.org's installers write them: 3.13's per
        # user, the 32-bit 2.7's as its installer writes it on 64-bit Windows.
        core = "Software\\Python\\PythonCore\\"
        for tag, root, architecture in ("3.13", ROOT64, "64bit"), ("3.13-32", ROOT32, "32bit"):
            folder = os.path.join(root, "python313")
            cls.addClassCleanup(unregister, winreg.HKEY_CURRENT_USER, core + tag)
            register(winreg.HKEY_CURRENT_USER, core + tag, [
                ("", "DisplayName", "Python 3.13 (%s)" % architecture),
                ("", "SysVersion", "3.13"),
                ("", "SysArchitecture", architecture),
                ("\\InstallPath", None, folder + "\\"),
                ("\\InstallPath", "ExecutablePath", os.path.join(folder, "python.exe")),
                ("\\InstallPath", "WindowedExecutablePath", os.path.join(folder, "pythonw.exe")),
            ])
        cls.addClassCleanup(unregister, winreg.HKEY_LOCAL_MACHINE, core + "2.7",
                            winreg.KEY_WOW64_32KEY)
        register(winreg.HKEY_LOCAL_MACHINE, core + "2.7",
                 [("\\InstallPath", None, os.path.dirname(cls.python27) + "\\")],
                 winreg.KEY_WOW64_32KEY)

        # The module, by each interpreter's pip, and a console script into the
        # 64-bit base install.
        for python, wheel in ((cls.python64, WHEEL64), (cls.python32, WHEEL32),
                              (cls.python27, WHEEL27)):
            cls.addClassCleanup(pip, python, "uninstall", "--yes", "Elderpath")
            pip(python, "install", "--no-index", wheel)
        # A console script, into the 64-bit base install and its user scheme.
        chainwalk = creators.console_script_wheel(cls.root)
        for scheme in [], ["--user", "--ignore-installed"]:
            cls.addClassCleanup(pip, cls.python64, "uninstall", "--yes", "chainwalk")
            pip(cls.python64, "install", "--no-index", *(scheme + [chainwalk]))

        # A virtual environment of the 64-bit 3.13, with the module by its pip.
        cls.venv = os.path.join(cls.root, "venv")
        subprocess.check_call([cls.python64, "-m", "venv", cls.venv])
        cls.venv_scripts = os.path.join(cls.venv, "Scripts")
        pip(os.path.join(cls.venv_scripts, "python.exe"), "install", "--no-index", WHEEL64)

    def under_cmd(self, *command, **options):
        return creators.run(["cmd", "/c"] + list(command), **options)

    def test_py_runs_the_version_asked_for(self):
        for version, python in ("-3.13", self.python64), ("-3.13-32", self.python32):
            with self.subTest(version=version):
                (report,) = self.under_cmd(self.py, version, self.script)
                assert_line(self, report, [self.py, CMD] + self.above, CMD, python)

    def test_32_bit_py_under_the_32_bit_cmd(self):
        (report,) = creators.run([WOW64_CMD, "/c", self.py32, "-3.13-32", self.script])
        assert_line(self, report, [self.py32, WOW64_CMD] + self.above, WOW64_CMD, self.python32)

    def test_py_follows_the_shebang(self):
        (report,) = self.under_cmd(self.py, self.script)
        assert_line(self, report, [self.py, CMD] + self.above, CMD, self.python64)

    def test_py_runs_python_2_7_as_its_installer_registers_it(self):
        (report,) = self.under_cmd(self.py, "-2.7", self.script)
        assert_line(self, report, [self.py, CMD] + self.above, CMD, self.python27)

    def test_py_in_an_activated_virtual_environment(self):
        activate = os.path.join(self.venv_scripts, "activate.bat")
        launcher = os.path.join(self.venv_scripts, "python.exe")
        script, child = self.under_cmd("call", activate, "&&", self.py, self.script, child=[])
        line = [launcher, self.py, CMD] + self.above
        assert_line(self, script, line, CMD, launcher)
        # The child that it starts as sys.executable: the environment's launcher
        # again, over the base interpreter that ran the script.
        assert_line(self, child, [launcher, self.python64] + line, CMD, launcher)

    def test_console_scripts_of_the_base_install_and_its_user_scheme(self):
        user = subprocess.check_output([self.python64, "-c", "import sysconfig; "
                                        "print(sysconfig.get_path('scripts', 'nt_user'))"])
        for folder in os.path.join(ROOT64, "python313", "Scripts"), user.decode().strip():
            chainwalk = os.path.join(folder, "chainwalk.exe")
            (report,) = self.under_cmd(chainwalk)
            assert_line(self, report, [chainwalk, CMD] + self.above, CMD, self.python64)

    # As tox or nox, installed in the base, run a virtual environment's Python.
    def test_virtual_environment_run_by_a_console_script_of_the_base(self):
        chainwalk = os.path.join(ROOT64, "python313", "Scripts", "chainwalk.exe")
        launcher = os.path.join(self.venv_scripts, "python.exe")
        _, child = self.under_cmd(chainwalk, child=[launcher, self.script])
        assert_line(self, child, [launcher, self.python64, chainwalk, CMD] + self.above, CMD,
                        launcher)

    def test_skip_passes_over_a_wrapper_named_in_any_case(self):
        folder = os.path.join(self.root, "wrapper")
        os.mkdir(folder)
        wrapper = os.path.join(folder, "wrapper.exe")
        shutil.copy(CMD, wrapper)
        (report,) = self.under_cmd(wrapper, "/c", self.py, self.script, skip=["WRAPPER.EXE"])
        assert_line(self, report, [self.py, wrapper, CMD] + self.above, wrapper, self.python64)
        self.assertEqual(same_files([report[3]]), same_files([CMD]))

    def test_windowed_scripts(self):
        pythonw = os.path.join(ROOT64, "python313", "pythonw.exe")
        (report,) = self.under_cmd(self.pyw, self.windowed)
        assert_line(self, report, [self.pyw, CMD] + self.above, CMD, pythonw)
        launcher = os.path.join(self.venv_scripts, "pythonw.exe")
        (report,) = self.under_cmd(launcher, self.windowed)
        assert_line(self, report, [launcher, CMD] + self.above, CMD, launcher)

    def test_file_association_run_by_start(self):
        # Wine reads file associations from HKLM alone.
        classes = "Software\\Classes\\"
        for key in ".py", "Python.File":
            self.addCleanup(unregister, winreg.HKEY_LOCAL_MACHINE, classes + key)
        register(winreg.HKEY_LOCAL_MACHINE, classes, [
            (".py", None, "Python.File"),
            ("Python.File\\shell\\open\\command", None, '"%s" "%%L" %%*' % self.py),
        ])
        (report,) = self.under_cmd("start", "", "/wait", self.script)
        assert_line(self, report, [self.py, START, CMD] + self.above, START, self.python64)


if __name__ == "__main__":
    ROOT64, ROOT32, WHEEL64, WHEEL32, WHEEL27 = sys.argv[1:6]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[6:])
