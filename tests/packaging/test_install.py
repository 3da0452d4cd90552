"""The module installed the way Python users install it, from a clean copy of
the tree into throwaway places, and called from there; under Python 2.7 and 3.

Usage: test_install.py <source tree> [unittest arguments]
ELDERPATH_ABI3_SWIG names a SWIG that builds the module on the stable ABI (the
sdist carries its binding). Under Python 3, ELDERPATH_SECOND_PYTHON names
another Python 3 to load it in, and
ELDERPATH_TESTED_PYTHON3_LINUX and _WINDOWS the releases the module's tests
run in.
"""
import fnmatch
import glob
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import unittest
import zipfile

import unittest_status
from artifacts import ABI3_MODULE, classifiers, sdist_files, setting, wheel_files
from build_environment import own_environment, path_without_swig
from project_files import copy_project, files_under

PY2 = sys.version_info[0] == 2
# Run under a shell that stays its parent (the "&& :" keeps it from replacing
# itself with Python, and passes on Python's failure), from outside every tree.
REPORT = "import _Elderpath; print(repr(_Elderpath.Elderpath())); print(_Elderpath.__file__)"
STARTED = "import elderpath; print(repr(elderpath.started_from())); print(elderpath.__file__)"
SHELL = "/bin/bash"
INIT = "init_Elderpath" if PY2 else "PyInit__Elderpath"  # all the module exports
# What an editable install leaves in the tree, and .gitignore names: Python
# 2.7's setup.py develop its egg-info too, a PEP 660 build the module alone.
EDITABLE_LEFTOVERS = ["_Elderpath*.so"] + (["Elderpath.egg-info/*"] if PY2 else [])
# Debian 12's wheels of setuptools and wheel: a folder that pip fills an
# isolated build from, as from an index.
DEBIAN_WHEELS = "/usr/share/python-wheels"
DEVNULL = open(os.devnull, "w")  # pip's progress; its errors go to stderr

source_tree = None


def tested_python3(*systems):
    """The Python 3 releases that the module's tests run in on the systems
    (LINUX, WINDOWS), in order, as CMake registers the tests."""
    versions = set(version for system in systems
                   for version in os.environ["ELDERPATH_TESTED_PYTHON3_" + system].split())
    return sorted(versions, key=lambda version: int(version.split(".")[1]))


def assertIndexAccepts(path):
    """A package index takes the artifact at path: twine finds its description
    and metadata sound, warnings included."""
    subprocess.check_call(["twine", "check", "--strict", path], stdout=DEVNULL)


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="elderpath-install-")
        self.tree = os.path.join(self.scratch, "tree")
        self.tree_files = copy_project(source_tree, self.tree)
        # The temporary directory of every build, so that what a build leaves
        # there is seen.
        self.temporary = self.place("tmp")
        os.mkdir(self.temporary)

    def tearDown(self):
        leftovers = [name for name in os.listdir(self.temporary)
                     if name.startswith("Elderpath-build-")]
        shutil.rmtree(self.scratch)
        self.assertEqual(leftovers, [], "a build left its scratch folder behind")

    def place(self, name):
        return os.path.join(self.scratch, name)

    def environment(self, **extra):
        """This environment without what would lead Python to another
        _Elderpath, or pip to another folder of wheels, with the test's own
        temporary directory."""
        return own_environment(TMPDIR=self.temporary, **extra)

    def run_quietly(self, command, **environment):
        subprocess.check_call(command, stdout=DEVNULL, cwd=self.scratch,
                              env=self.environment(**environment))

    def pip(self, python, *args, **environment):
        self.run_quietly([python, "-m", "pip", "--disable-pip-version-check", "--no-input"]
                         + list(args), **environment)

    def venv(self, name, system_site_packages=False):
        """A new virtual environment of Debian's Python 3; its interpreter."""
        where = self.place(name)
        command = [sys.executable, "-m", "venv", where]
        if system_site_packages:
            command.append("--system-site-packages")
        self.run_quietly(command)
        return os.path.join(where, "bin", "python")

    def sdist(self):
        """An sdist of the tree, made as the README makes it; its path."""
        dist = self.place("dist")
        subprocess.check_call(["/usr/bin/python3", "-m", "build", "--sdist", "--no-isolation",
                               "-o", dist, self.tree], stdout=DEVNULL, env=self.environment())
        (archive,) = os.listdir(dist)
        return os.path.join(dist, archive)

    def report(self, python, code=REPORT, **environment):
        """What code's module, imported by python (in that environment), finds,
        and where it lies."""
        output = subprocess.check_output(
            [SHELL, "-c", '"$0" -W error -c "$1" && :', python, code], cwd=self.scratch,
            env=self.environment(**environment)).decode().splitlines()
        return output[0], os.path.realpath(output[1])

    def printed(self, command, **environment):
        """What command prints, run by the shell, less its line end."""
        return subprocess.check_output([SHELL, "-c", '"$@" && :', SHELL] + command,
                                       cwd=self.scratch,
                                       env=self.environment(**environment)).rstrip(b"\n")

    def added_to_tree(self):
        return sorted(set(files_under(self.tree)) - set(self.tree_files))

    def assertInstalledAndWorking(self, python, place, **environment):
        """The module imported by python (in that environment) is the one under
        place, alone there, exports its init function alone, and finds the
        shell that started the interpreter, as elderpath beside it does; the
        module's path."""
        found, module = self.report(python, **environment)
        self.assertEqual(found, repr((True, os.path.realpath(SHELL).encode())))
        self.assertTrue(module.startswith(os.path.realpath(place) + os.sep), module)
        started, elderpath = self.report(python, STARTED, **environment)
        self.assertEqual(eval(started), os.path.realpath(SHELL))
        self.assertEqual(os.path.dirname(elderpath), os.path.dirname(module))
        beside = os.listdir(os.path.dirname(module))
        self.assertNotIn("Elderpath.py", beside, "SWIG's proxy was installed")
        # What ships beside the module, the stubs as packages of their own, as
        # type checkers look.
        for path in setting("ships"):
            self.assertTrue(os.path.isfile(os.path.join(os.path.dirname(module), path)), beside)
        table = subprocess.check_output(["nm", "-D", "--defined-only", module]).decode()
        self.assertEqual([line.split()[-1] for line in table.splitlines()], [INIT])
        return module

    def assertEditableInstall(self, python, **environment):
        """An editable install: the module built into the tree, importable
        from elsewhere until uninstalled, and nothing else left in the tree."""
        self.assertInstalledAndWorking(python, self.tree, **environment)
        added = self.added_to_tree()
        for pattern in EDITABLE_LEFTOVERS:
            self.assertTrue(fnmatch.filter(added, pattern), pattern)
        self.assertEqual([name for name in added
                          if not any(fnmatch.fnmatch(name, pattern)
                                     for pattern in EDITABLE_LEFTOVERS)], [])
        # git, in a repository of the tree, sees the tree's own files alone.
        subprocess.check_call(["git", "init", "-q", self.tree])
        status = subprocess.check_output(["git", "-C", self.tree, "status", "--porcelain",
                                          "--untracked-files=all"]).decode()
        self.assertEqual(sorted(line[3:] for line in status.splitlines()), self.tree_files)
        self.pip(python, "uninstall", "--yes", "Elderpath", **environment)
        # Gone from the interpreter's path, though it may have another of its own.
        try:
            _, module = self.report(python, **environment)
        except subprocess.CalledProcessError:
            return
        self.assertFalse(module.startswith(os.path.realpath(self.tree) + os.sep), module)

    def assertTreeUntouched(self):
        self.assertEqual(self.added_to_tree(), [], "the build left these in the tree")


if PY2:
    # pip 19.2 builds a project with a pyproject.toml in an isolated
    # environment, which it fills from an index, unless told not to.
    class Python2Install(InstallTest):
        python = sys.executable

        def pip(self, python, *args, **environment):
            if args[0] == "install":
                args = ("install", "--no-use-pep517") + args[1:]
            InstallTest.pip(self, python, *args, **environment)

        def test_pip_install(self):
            user_base = self.place("user")
            self.pip(self.python, "install", "--no-index", "--user", self.tree,
                     PYTHONUSERBASE=user_base)
            self.assertInstalledAndWorking(self.python, user_base, PYTHONUSERBASE=user_base)
            # The installed metadata serves 2.7 alone.
            (info,) = glob.glob(os.path.join(user_base, "lib", "python2.7", "site-packages",
                                             "Elderpath-*.egg-info"))
            with open(os.path.join(info, "PKG-INFO")) as metadata:
                self.assertIn("\nRequires-Python: ==2.7.*\n", metadata.read())
            # setup.py install wrote the console script, which prints what
            # python -m elderpath prints from the same shell.
            script = os.path.join(user_base, "bin", "elderpath")
            for command in [script], [self.python, "-m", "elderpath"]:
                self.assertEqual(self.printed(command, PYTHONUSERBASE=user_base),
                                 os.path.realpath(SHELL).encode())
            self.assertTreeUntouched()

        def test_pip_install_target(self):
            target = self.place("target")
            self.pip(self.python, "install", "--no-index", "--target", target, self.tree)
            self.assertInstalledAndWorking(self.python, target, PYTHONPATH=target)
            self.assertTreeUntouched()

        def test_pip_install_editable(self):
            user_base = self.place("user")
            # setup.py develop links into the user's site folder, which a user
            # of pip --user has.
            os.makedirs(subprocess.check_output(
                [self.python, "-c", "import site; print(site.getusersitepackages())"],
                env=self.environment(PYTHONUSERBASE=user_base)).decode().strip())
            self.pip(self.python, "install", "--no-index", "--user", "-e", self.tree,
                     PYTHONUSERBASE=user_base)
            self.assertEditableInstall(self.python, PYTHONUSERBASE=user_base)

        # From the binding it carries: no SWIG is reachable.
        def test_sdist_installs_without_swig(self):
            archive = self.sdist()
            target = self.place("target")
            self.pip(self.python, "install", "--no-index", "--target", target, archive,
                     PATH=path_without_swig(self.place("bin")))
            self.assertInstalledAndWorking(self.python, target, PYTHONPATH=target)
            self.assertTreeUntouched()
else:
    class Python3Install(InstallTest):
        # With SWIG 4.1, as a user of Debian 12 has it: a module for this
        # Python alone, named for it, as the build says.
        def test_pip_install_into_a_venv(self):
            python = self.venv("venv", system_site_packages=True)
            said = subprocess.check_output(
                [python, "-m", "pip", "--disable-pip-version-check", "--no-input", "install", "-v",
                 "--no-index", "--no-build-isolation", self.tree],
                stderr=subprocess.STDOUT, cwd=self.scratch, env=self.environment()).decode()
            self.assertIn("builds a module for this Python %d.%d alone, which no other Python "
                          "loads" % sys.version_info[:2], said)
            module = self.assertInstalledAndWorking(python, self.place("venv"))
            self.assertEqual(os.path.basename(module),
                             "_Elderpath" + sysconfig.get_config_var("EXT_SUFFIX"))
            self.assertTreeUntouched()
            shown = subprocess.check_output([python, "-m", "pip", "show", "Elderpath"])
            fields = dict(line.split(": ", 1) for line in shown.decode().splitlines()
                          if ": " in line)
            self.assertEqual(fields["Name"], "Elderpath")
            self.assertRegex(fields["Version"], r"^\d+\.\d+\.\d+$")
            self.assertEqual(fields["License"], "MIT")
            self.assertIn("parent process", fields["Summary"])

        # In compat mode, as the README has it: a path entry, which mypy
        # follows to the stubs, rather than setuptools' import hook.
        def test_pip_install_editable_into_a_venv(self):
            python = self.venv("venv", system_site_packages=True)
            self.pip(python, "install", "--no-index", "--no-build-isolation",
                     "--config-settings", "editable_mode=compat", "-e", self.tree)
            checked = subprocess.run(
                ["/usr/bin/python3", "-m", "mypy", "--python-executable", python,
                 "--no-incremental", "--cache-dir", os.devnull, "-c",
                 "import _Elderpath\nreveal_type(_Elderpath.ElderpathW())"],
                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=self.scratch,
                env=self.environment())
            self.assertIn('Revealed type is "Tuple[builtins.bool, builtins.str]"',
                          checked.stdout.decode())
            self.assertEditableInstall(python)

        # With SWIG 4.4.1 or later: the wheel of the stable-ABI module, which
        # another Python 3 loads too.
        def test_stable_abi_wheel_installs_in_a_clean_venv(self):
            wheels = self.place("wheels")
            self.pip(sys.executable, "wheel", "--no-index", "--no-build-isolation", "--no-deps",
                     "-w", wheels, self.tree, SWIG=os.environ["ELDERPATH_ABI3_SWIG"])
            (wheel,) = os.listdir(wheels)
            self.assertTrue(wheel.startswith("Elderpath-") and "-cp37-abi3-linux_" in wheel, wheel)
            assertIndexAccepts(os.path.join(wheels, wheel))
            # It names Linux alone, and the Pythons the tests run it in.
            with zipfile.ZipFile(os.path.join(wheels, wheel)) as archive:
                self.assertEqual(sorted(archive.namelist()),
                                 wheel_files(ABI3_MODULE, wheel.split("-")[1]))
                (name,) = [name for name in archive.namelist() if name.endswith("/METADATA")]
                metadata = archive.read(name).decode("utf-8")
                wheel_lines = archive.read(name[:-len("METADATA")] + "WHEEL").decode().splitlines()
            # A native module installs into the platform's folder.
            self.assertIn("Root-Is-Purelib: false", wheel_lines)
            self.assertEqual(classifiers(metadata, "Programming Language :: Python :: "),
                             ["3"] + tested_python3("LINUX") + ["Implementation :: CPython"])
            self.assertEqual(classifiers(metadata, "Operating System :: "), ["POSIX :: Linux"])
            self.assertIn("\nRequires-Python: >=3.7\n", metadata)
            python = self.venv("clean")
            self.pip(python, "install", "--no-index", os.path.join(wheels, wheel))
            module = self.assertInstalledAndWorking(python, self.place("clean"))
            # setuptools names the module as CMake does.
            self.assertEqual(os.path.basename(module), ABI3_MODULE)
            self.assertEqual(self.report(os.environ["ELDERPATH_SECOND_PYTHON"],
                                         PYTHONPATH=os.path.dirname(module)),
                             (repr((True, os.path.realpath(SHELL).encode())), module))
            self.assertTreeUntouched()

        # Built in isolation, from Debian's wheels.
        def test_sdist_installs_in_a_clean_venv(self):
            archive = self.sdist()
            python = self.venv("clean")
            self.pip(python, "install", "--no-index", "--find-links", DEBIAN_WHEELS, archive)
            self.assertInstalledAndWorking(python, self.place("clean"))
            self.assertTreeUntouched()

        # The sdist's long description is the README: every file of the tree
        # that it or the contributors' guide names is in the sdist, and so are the systems and Pythons of every
        # wheel, with the Pythons the stable ABI serves.
        def test_sdist_holds_what_the_readme_names(self):
            sdist = self.sdist()
            assertIndexAccepts(sdist)
            with tarfile.open(sdist) as archive:
                members = set(member.name.split("/", 1)[1] for member in archive.getmembers()
                              if member.isfile())
                self.assertEqual(sorted(members), sdist_files(self.tree_files))
                (info,) = [name for name in archive.getnames() if name.count("/") == 1
                           and name.endswith("/PKG-INFO")]
                metadata = archive.extractfile(info).read().decode("utf-8")
            self.assertEqual(classifiers(metadata, "Programming Language :: Python :: "),
                             ["2", "2.7", "3"] + tested_python3("LINUX", "WINDOWS")
                             + ["Free Threading :: 3 - Stable", "Implementation :: CPython",
                                "Implementation :: PyPy"])
            self.assertEqual(classifiers(metadata, "Operating System :: "),
                             ["Microsoft :: Windows", "POSIX :: Linux"])
            self.assertIn("\nRequires-Python: >=2.7, " + ", ".join(
                "!=3.%d.*" % minor for minor in range(7)) + "\n", metadata)
            # The build's C++ standard is the one the README promises a user's
            # compiler.
            (standard,) = setting("cxx-standard")
            self.assertIn("built with a C++%s compiler alone" % standard, metadata)
            text = ""
            for guide in ("README.md", "CONTRIBUTING.md"):
                with open(os.path.join(self.tree, guide)) as readme:
                    text += readme.read()
            # Paths in backticks, top-level files in backticks, and the paths
            # that start a line (the layout).
            named = set(name.rstrip("/") for name in
                        re.findall(r"`([\w.][^`\s]*/[^`\s]*)`", text)
                        + re.findall(r"`([\w.][\w.-]*\.\w+)`", text)
                        + re.findall(r"^([\w.][\w.-]*/[\w./-]*)", text, re.MULTILINE))
            def among(name, files):
                return any(path == name or path.startswith(name + "/") for path in files)
            missing = sorted(name for name in named
                             if among(name, self.tree_files) and not among(name, members))
            self.assertEqual(missing, [])


if __name__ == "__main__":
    source_tree = sys.argv[1]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
