"""The module installed the way Python users install it, from a clean copy of
the tree into throwaway places, and called from there; under Python 2.7 and 3.

Usage: test_install.py <source tree> <module-sources.txt> [unittest arguments]
The second file lists, one a line, what CMake compiles the module from.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

PY2 = sys.version_info[0] == 2
# Run under a shell that stays its parent (the trailing ":" keeps it from
# replacing itself with Python), from outside every tree.
REPORT = "import _Elderpath; print(repr(_Elderpath.Elderpath())); print(_Elderpath.__file__)"
SHELL = "/bin/bash"
DEVNULL = open(os.devnull, "w")  # pip's progress; its errors go to stderr

source_tree = None
cmake_sources = None


def files_under(root):
    return sorted(os.path.relpath(os.path.join(directory, name), root)
                  for directory, _, names in os.walk(root) for name in names)


def clean_environment(**extra):
    """This environment without what would lead Python to another _Elderpath."""
    environment = dict((name, value) for name, value in os.environ.items()
                       if name not in ("PYTHONPATH", "PYTHONHOME", "PYTHONUSERBASE"))
    environment.update(extra)
    return environment


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="elderpath-install-")
        self.tree = os.path.join(self.scratch, "tree")
        shutil.copytree(source_tree, self.tree, ignore=shutil.ignore_patterns(
            ".git", "build", "build-*", "*.egg-info", "__pycache__", "*.pyc"))
        self.tree_files = files_under(self.tree)

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def place(self, name):
        return os.path.join(self.scratch, name)

    def run_quietly(self, command, **options):
        subprocess.check_call(command, stdout=DEVNULL, **options)

    def pip(self, python, *args, **options):
        self.run_quietly([python, "-m", "pip", "--disable-pip-version-check", "--no-input"]
                         + list(args), **options)

    def venv(self, name, system_site_packages=False):
        """A new virtual environment of Debian's Python 3; its interpreter."""
        where = self.place(name)
        command = [sys.executable, "-m", "venv", where]
        if system_site_packages:
            command.append("--system-site-packages")
        self.run_quietly(command)
        return os.path.join(where, "bin", "python")

    def sdist(self, python):
        """An sdist of the tree, made by the given Python; its path."""
        dist = self.place("dist")
        self.run_quietly([python, "setup.py", "-q", "sdist", "-d", dist], cwd=self.tree)
        (archive,) = os.listdir(dist)
        return os.path.join(dist, archive)

    def assertInstalledAndWorking(self, python, place, **environment):
        """The module imported by python (in that environment) is the one under
        place, alone there, and finds the shell that started the interpreter."""
        output = subprocess.check_output(
            [SHELL, "-c", '"$0" -c "$1"; :', python, REPORT], cwd=self.scratch,
            env=clean_environment(**environment)).decode().splitlines()
        self.assertEqual(output[0], repr((True, os.path.realpath(SHELL).encode())))
        module = os.path.realpath(output[1])
        self.assertTrue(module.startswith(os.path.realpath(place) + os.sep), module)
        beside = os.listdir(os.path.dirname(module))
        self.assertNotIn("Elderpath.py", beside, "SWIG's proxy was installed")
        self.assertEqual(sorted(set(files_under(self.tree)) - set(self.tree_files)), [],
                         "the build left these in the tree")


class Sources(unittest.TestCase):
    def test_setup_py_compiles_what_cmake_compiles(self):
        sys.path.insert(0, source_tree)
        try:
            import setup
        finally:
            sys.path.pop(0)
        with open(cmake_sources) as listing:
            self.assertEqual(setup.module_sources(), listing.read().split())


if PY2:
    class Python2Install(InstallTest):
        python = sys.executable

        def test_pip_install(self):
            user_base = self.place("user")
            self.pip(self.python, "install", "--no-index", "--user", self.tree,
                     env=clean_environment(PYTHONUSERBASE=user_base))
            self.assertInstalledAndWorking(self.python, user_base, PYTHONUSERBASE=user_base)

        def test_pip_install_target(self):
            target = self.place("target")
            self.pip(self.python, "install", "--no-index", "--target", target, self.tree)
            self.assertInstalledAndWorking(self.python, target, PYTHONPATH=target)

        def test_sdist_installs(self):
            archive = self.sdist(self.python)
            target = self.place("target")
            self.pip(self.python, "install", "--no-index", "--target", target, archive)
            self.assertInstalledAndWorking(self.python, target, PYTHONPATH=target)
else:
    class Python3Install(InstallTest):
        def test_pip_install_into_a_venv(self):
            python = self.venv("venv", system_site_packages=True)
            self.pip(python, "install", "--no-index", "--no-build-isolation", self.tree)
            self.assertInstalledAndWorking(python, self.place("venv"))
            shown = subprocess.check_output([python, "-m", "pip", "show", "Elderpath"])
            fields = dict(line.split(": ", 1) for line in shown.decode().splitlines()
                          if ": " in line)
            self.assertEqual(fields["Name"], "Elderpath")
            self.assertRegex(fields["Version"], r"^\d+\.\d+\.\d+$")
            self.assertEqual(fields["License"], "MIT")
            self.assertIn("parent process", fields["Summary"])

        def test_wheel_installs_in_a_clean_venv(self):
            wheels = self.place("wheels")
            self.pip(sys.executable, "wheel", "--no-index", "--no-build-isolation", "--no-deps",
                     "-w", wheels, self.tree)
            (wheel,) = os.listdir(wheels)
            python = self.venv("clean")
            self.pip(python, "install", "--no-index", os.path.join(wheels, wheel))
            self.assertInstalledAndWorking(python, self.place("clean"))

        def test_sdist_installs_in_a_clean_venv(self):
            archive = self.sdist(sys.executable)
            python = self.venv("clean")
            self.pip(python, "install", "--no-index", "--no-build-isolation", archive)
            self.assertInstalledAndWorking(python, self.place("clean"))


if __name__ == "__main__":
    source_tree, cmake_sources = sys.argv[1:3]
    unittest.main(argv=sys.argv[:1] + sys.argv[3:])
