"""scripts/build-python over a stand-in CPython tarball, whose configure and
make only lay out an interpreter, on a scratch cache: a relative cache is the
current folder's, and builds started together build once, into one folder,
each printing the interpreter's path.

Usage: test_build_python.py PROJECT [unittest args]
"""
import hashlib
import io
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

import unittest_status

PROJECT = None
VERSION = "3.13.0"

# The stand-in's configure writes a Makefile whose install lays out the
# interpreter under DESTDIR and the prefix; each build leaves a mark in
# $BUILDS, so that the test counts them. It takes a while, as a build does,
# so that builds started together overlap.
CONFIGURE = r"""#!/bin/sh
for option; do case $option in --prefix=*) prefix=${option#--prefix=} ;; esac; done
sleep 1
mkdir -p "$BUILDS" && mktemp "$BUILDS/build.XXXXXX" >/dev/null
printf 'all:\n\ninstall:\n\tmkdir -p "$(DESTDIR)%s/bin"\n\tprintf "#!/bin/sh\\n" >"$(DESTDIR)%s/bin/python3.13t"\n\tchmod 755 "$(DESTDIR)%s/bin/python3.13t"\n' \
  "$prefix" "$prefix" "$prefix" >Makefile
"""


def stand_in_tarball():
    """The stand-in's bytes: a top folder with configure and CPython's
    suppressions for ThreadSanitizer, which build-python copies."""
    data = io.BytesIO()
    with tarfile.open(fileobj=data, mode="w:xz") as archive:
        for name, text, mode in [("configure", CONFIGURE, 0o755),
                                 ("Tools/tsan/suppressions_free_threading.txt", "", 0o644)]:
            entry = tarfile.TarInfo("Python-%s/%s" % (VERSION, name))
            entry.size, entry.mode = len(text.encode()), mode
            archive.addfile(entry, io.BytesIO(text.encode()))
    return data.getvalue()


class BuildPythonTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        self.cache = os.path.join(self.scratch, "cache")
        tarball = stand_in_tarball()
        folder = os.path.join(self.cache, "sources", "trixie", "python3.13")
        os.makedirs(folder)
        with open(os.path.join(folder, "python3.13_%s.orig.tar.xz" % VERSION), "wb") as cached:
            cached.write(tarball)
        self.lock = os.path.join(self.scratch, "sources.lock")
        with open(self.lock, "w") as lock:
            lock.write("# kind package suite version source architecture sha256\n"
                       "source python3.13 trixie %s python3.13 - %s\n"
                       % (VERSION, hashlib.sha256(tarball).hexdigest()))
        self.builds = os.path.join(self.scratch, "builds")

    def start(self, cache, cwd):
        return subprocess.Popen(
            [os.path.join(PROJECT, "scripts", "build-python"), "free-threaded"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=cwd,
            env=dict(os.environ, ELDERPATH_CACHE=cache, ELDERPATH_SOURCES_LOCK=self.lock,
                     BUILDS=self.builds))

    def built(self):
        return len(os.listdir(self.builds)) if os.path.isdir(self.builds) else 0

    def test_a_relative_cache_is_the_current_folders(self):
        run = self.start(os.path.relpath(self.cache, self.scratch), self.scratch)
        output, errors = run.communicate()
        self.assertEqual(run.returncode, 0, errors.decode())
        interpreter = output.decode().strip()
        self.assertTrue(interpreter.startswith(os.path.join(self.cache, "builds") + os.sep),
                        interpreter)
        self.assertTrue(os.access(interpreter, os.X_OK), interpreter)
        self.assertEqual(self.built(), 1)

    def test_builds_started_together_build_once(self):
        runs = [self.start(self.cache, self.scratch) for _ in range(3)]
        outcomes = [(run.communicate(), run.returncode) for run in runs]
        for (output, errors), status in outcomes:
            self.assertEqual(status, 0, errors.decode())
        interpreters = set(output.decode().strip() for (output, _), _ in outcomes)
        self.assertEqual(len(interpreters), 1, interpreters)
        self.assertTrue(os.access(interpreters.pop(), os.X_OK))
        self.assertEqual(self.built(), 1)


if __name__ == "__main__":
    PROJECT = os.path.abspath(sys.argv[1])
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
