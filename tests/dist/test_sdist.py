"""The sdist as the build makes it, and as PEP 517 builds make it: it carries
the binding that SWIG generates for Python 2.7 (from SWIG 4.0 or 4.1) and the
one for the stable ABI (from 4.4.1 or later), and no compiled Python; making it
stops, saying which, when either SWIG is missing or of the wrong version, before
it writes anything, rather than ship half. python -m build, isolated, with the
setuptools of a folder of wheels, makes the sdist and, from it, the stable-ABI
wheel, whatever SWIG is on PATH, and leaves the tree as it was. The wheels
preset's tree makes the same sdist. One commit makes the same bytes, whenever
its files were last touched.

Usage: test_sdist.py SDIST PROJECT ABI3_SWIG WHEELS CMAKE [unittest arguments]
ABI3_SWIG is the SWIG that the build made the sdist's stable-ABI binding with;
WHEELS the folder of wheels that stands in for an index.
"""
import glob
import grp
import gzip
import io
import os
import pwd
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

import unittest_status
from artifacts import WRAPPERS
from build_environment import own_environment
from project_files import copy_project, files_under

SDIST = PROJECT = ABI3_SWIG = WHEELS = CMAKE = None


def swig_version(wrapper_text):
    """The version of the SWIG that generated a binding, from its banner."""
    return re.search(r"Version (\d+)\.(\d+)\.(\d+)", wrapper_text).groups()


class SdistTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        self.tree = os.path.join(self.scratch, "tree")
        self.files = copy_project(PROJECT, self.tree)

    def make(self, *arguments, **environment):
        """python -m build on the copy of the tree, into a folder of its own:
        the run, and what it made."""
        dist = os.path.join(self.scratch, "dist")
        shutil.rmtree(dist, ignore_errors=True)
        run = subprocess.run(["/usr/bin/python3", "-m", "build", "-o", dist] + list(arguments)
                             + [self.tree], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                             env=own_environment(**environment))
        made = sorted(os.listdir(dist)) if os.path.isdir(dist) else []
        return run, made

    def test_carries_a_binding_for_each_python(self):
        with tarfile.open(SDIST) as archive:
            top = archive.getnames()[0].split("/")[0]
            texts = [archive.extractfile(top + "/" + wrapper).read().decode("utf-8", "replace")
                     for wrapper in WRAPPERS]
        python2, abi3 = [tuple(int(part) for part in swig_version(text)) for text in texts]
        self.assertTrue((4, 0) <= python2 < (4, 2), python2)
        self.assertGreaterEqual(abi3, (4, 4, 1))
        # The stable-ABI binding declares, where the GIL can be off, that the
        # module runs without it; Python 2.7 has no such build.
        nogil = "\n#define SWIGPYTHON_NOGIL\n"
        self.assertEqual([nogil in text for text in texts], [False, True])

    def test_isolated_build_makes_the_sdist_and_the_stable_abi_wheel_from_it(self):
        run, made = self.make("--config-setting=--quiet", PIP_NO_INDEX="1",
                              PIP_FIND_LINKS=WHEELS, ELDERPATH_ABI3_SWIG=ABI3_SWIG)
        self.assertEqual(run.returncode, 0, run.stdout.decode())
        sdist, wheel = [name for name in made if name.endswith(".tar.gz")], \
            [name for name in made if name.endswith(".whl")]
        self.assertEqual(len(sdist), 1, made)
        (wheel,) = wheel
        self.assertRegex(wheel, r"^Elderpath-[\d.]+-cp37-abi3-linux_x86_64\.whl$")
        self.assertEqual(files_under(self.tree), self.files, "the build changed the tree")

    # The wheels preset's tree (scripts/setup wheels's), whose build neither
    # builds the module nor tests, makes the same sdist: in a copy of the
    # project with no other tree beside it, as in a fresh clone, and without
    # the Windows builds, which that tree makes as this one does.
    def test_wheels_preset_makes_the_same_sdist(self):
        tree = os.path.join(self.tree, "build-wheels")
        for command in ([CMAKE, "--preset", "wheels", "-DELDERPATH_WINDOWS=OFF"],
                        [CMAKE, "--build", tree, "--target", "sdist"]):
            run = subprocess.run(command, cwd=self.tree, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, env=own_environment())
            self.assertEqual(run.returncode, 0, run.stdout.decode())
        (made,) = glob.glob(os.path.join(tree, "dist", "*.tar.gz"))
        self.assertEqual(os.path.basename(made), os.path.basename(SDIST))
        with tarfile.open(made) as archive, tarfile.open(SDIST) as built:
            self.assertEqual(sorted(archive.getnames()), sorted(built.getnames()))

    # The same bytes from one commit, its files touched between the builds:
    # each file has the commit's time, or SOURCE_DATE_EPOCH's where that is
    # set, and owner and group 0; the gzip header has no name and no time.
    def test_one_commit_makes_the_same_bytes(self):
        committed, epoch = 1600000000, 1700000000
        git = ["git", "-C", self.tree, "-c", "user.name=test", "-c", "user.email=test@test"]
        environment = own_environment(GIT_COMMITTER_DATE="@%d +0000" % committed)
        for command in (["init", "-q"], ["add", "-A"], ["commit", "-q", "-m", "one commit"]):
            subprocess.check_call(git + command, env=environment)
        for setting, stamped in [({}, committed), ({"SOURCE_DATE_EPOCH": str(epoch)}, epoch)]:
            made = []
            for _ in range(2):
                later = time.time() + 1000 * (len(made) + 1)
                for name in self.files:
                    os.utime(os.path.join(self.tree, name), (later, later))
                run, (name,) = self.make("--sdist", "--no-isolation", ELDERPATH_ABI3_SWIG=ABI3_SWIG,
                                         **setting)
                self.assertEqual(run.returncode, 0, run.stdout.decode())
                with open(os.path.join(self.scratch, "dist", name), "rb") as sdist:
                    made.append(sdist.read())
            self.assertEqual(made[0], made[1], setting)
            # No name (flag 8) and no time (bytes 4 to 8) in the gzip header.
            self.assertEqual((made[0][3] & 8, made[0][4:8]), (0, b"\0\0\0\0"))
            with tarfile.open(fileobj=gzip.GzipFile(fileobj=io.BytesIO(made[0]))) as archive:
                entries = archive.getmembers()
            names = [entry.name for entry in entries]
            self.assertEqual(names, sorted(names))
            self.assertEqual(set((entry.mtime, entry.uid, entry.gid) for entry in entries),
                             set([(stamped, 0, 0)]), setting)

    # Entries name no owner or group, whoever owns the tree's files, and keep
    # the executable bit alone: scripts/setup runs from an unpacked sdist.
    def test_entries_name_no_owner_and_executables_stay_executable(self):
        owner, group = pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid
        os.lchown(self.tree, owner, group)
        for name in files_under(self.tree):
            os.lchown(os.path.join(self.tree, name), owner, group)
        run, (name,) = self.make("--sdist", "--no-isolation", ELDERPATH_ABI3_SWIG=ABI3_SWIG)
        self.assertEqual(run.returncode, 0, run.stdout.decode())
        with tarfile.open(os.path.join(self.scratch, "dist", name)) as archive:
            entries = archive.getmembers()
        self.assertEqual(set((entry.uid, entry.gid, entry.uname, entry.gname)
                             for entry in entries), set([(0, 0, "", "")]))
        modes = dict((entry.name.split("/", 1)[-1], entry.mode) for entry in entries)
        executables = [name for name in self.files
                       if os.stat(os.path.join(self.tree, name)).st_mode & 0o100]
        self.assertIn("scripts/setup", executables)
        shipped = [name for name in self.files if name in modes]
        self.assertEqual(dict((name, modes[name]) for name in shipped),
                         dict((name, 0o755 if name in executables else 0o644)
                              for name in shipped))
        self.assertEqual(set(mode for entry_name, mode in modes.items()
                             if entry_name not in self.files), set([0o644, 0o755]))

    # An sdist unpacked inside another project's checkout makes its files'
    # own times, as they came from the sdist, not that checkout's commit time.
    def test_an_unpacked_sdist_in_another_checkout_keeps_its_own_times(self):
        outer = os.path.join(self.scratch, "outer")
        with tarfile.open(SDIST) as archive:
            times = dict((entry.name.split("/", 1)[-1], entry.mtime)
                         for entry in archive.getmembers() if entry.isfile())
            archive.extractall(outer)
        (self.tree,) = glob.glob(os.path.join(outer, "Elderpath-*"))
        with open(os.path.join(outer, "README"), "w") as readme:
            readme.write("another project\n")
        git = ["git", "-C", outer, "-c", "user.name=test", "-c", "user.email=test@test"]
        environment = own_environment(GIT_COMMITTER_DATE="@1500000000 +0000")
        for command in (["init", "-q"], ["add", "README"], ["commit", "-q", "-m", "another"]):
            subprocess.check_call(git + command, env=environment)
        run, (name,) = self.make("--sdist", "--no-isolation", ELDERPATH_ABI3_SWIG=ABI3_SWIG)
        self.assertEqual(run.returncode, 0, run.stdout.decode())
        with tarfile.open(os.path.join(self.scratch, "dist", name)) as archive:
            again = dict((entry.name.split("/", 1)[-1], entry.mtime)
                         for entry in archive.getmembers() if entry.isfile())
        # The files that the sdist makes anew bear the time they are made.
        made = set(WRAPPERS + ["PKG-INFO", "setup.cfg"])
        self.assertEqual(dict((name, time) for name, time in again.items() if name not in made),
                         dict((name, time) for name, time in times.items() if name not in made))

    # Compiled Python that a run left in the tree is no file of the project's.
    def test_leaves_out_compiled_python(self):
        for name in ("elderpath.pyc", "tests/__pycache__/artifacts.cpython-311.pyc",
                     "tests/python/test_module.pyo"):
            path = os.path.join(self.tree, name)
            if not os.path.isdir(os.path.dirname(path)):
                os.makedirs(os.path.dirname(path))
            with open(path, "wb") as compiled:
                compiled.write(b"compiled")
        run, made = self.make("--sdist", "--no-isolation", ELDERPATH_ABI3_SWIG=ABI3_SWIG)
        self.assertEqual(run.returncode, 0, run.stdout.decode())
        with tarfile.open(os.path.join(self.scratch, "dist", made[0])) as archive:
            names = archive.getnames()
        self.assertEqual([name for name in names if name.endswith((".pyc", ".pyo"))
                          or "__pycache__" in name], [])

    # Before it writes anything, into the tree or beside it.
    def test_a_missing_or_wrong_swig_stops_the_sdist_saying_which(self):
        missing = os.path.join(self.scratch, "no-such-swig")
        python2_swig = shutil.which("swig4.0") or shutil.which("swig")
        for setting, reason in [
                ({"ELDERPATH_ABI3_SWIG": missing}, missing + " is not there"),
                ({"ELDERPATH_ABI3_SWIG": python2_swig},
                 "the sdist's binding for the stable ABI needs SWIG 4.4.1 or later, which SWIG "
                 "%s is not" % python2_swig),
                ({"ELDERPATH_ABI3_SWIG": ABI3_SWIG, "SWIG": ABI3_SWIG},
                 "the binding for Python 2.7 needs SWIG 4.0 or 4.1")]:
            with self.subTest(setting):
                run, made = self.make("--sdist", "--no-isolation", **setting)
                output = " ".join(run.stdout.decode().split())
                self.assertNotEqual(run.returncode, 0, output)
                self.assertEqual(made, [])
                self.assertIn(reason, output)
                self.assertEqual(files_under(self.tree), self.files, "the sdist left files")


if __name__ == "__main__":
    SDIST, PROJECT, ABI3_SWIG, WHEELS, CMAKE = sys.argv[1:6]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[6:])
