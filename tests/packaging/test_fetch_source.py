"""scripts/fetch-source holds every source tarball to sources.lock: the cache's
copy is taken only when its SHA-256 is the lock's, and refused, naming the
package, both hashes and the lock, when it is not, and its signature is never
taken for it; a package the lock lacks is
refused; a suite that the machine's archive does not serve is named with the
setting that gives another archive for it, and no host. The versions of the
sources that the README and the contributors' guide give are the lock's.

Usage: test_fetch_source.py PROJECT [unittest args]
"""
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status

PROJECT = None
TARBALL = b"a tarball\n"


class FetchSourceTest(unittest.TestCase):
    def setUp(self):
        self.cache = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.cache)
        self.lock = os.path.join(self.cache, "sources.lock")

    def fetch(self, package, lock_lines, cached=None):
        """fetch-source's status, standard output and error, over a lock of
        lock_lines and a cache holding cached (suite, name, content)."""
        with open(self.lock, "w") as lock:
            lock.write("# package suite upstream sha256 revision\n" + "".join(lock_lines))
        if cached:
            suite, name, content = cached
            folder = os.path.join(self.cache, "sources", suite, package)
            os.makedirs(folder)
            with open(os.path.join(folder, name), "wb") as tarball:
                tarball.write(content)
        run = subprocess.run([os.path.join(PROJECT, "scripts", "fetch-source"), package],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             env=dict(os.environ, ELDERPATH_CACHE=self.cache,
                                      ELDERPATH_SOURCES_LOCK=self.lock))
        return run.returncode, run.stdout.decode(), " ".join(run.stderr.decode().split())

    def test_cached_tarball_is_taken_only_as_the_lock_has_it(self):
        locked = hashlib.sha256(TARBALL).hexdigest()
        line = ["demo stable 1.0 %s 1.0-1\n" % locked]
        status, output, _ = self.fetch("demo", line, ("stable", "demo_1.0.orig.tar.gz", TARBALL))
        self.assertEqual((status, output.strip()), (0, os.path.join(
            self.cache, "sources", "stable", "demo", "demo_1.0.orig.tar.gz")))

        shutil.rmtree(os.path.join(self.cache, "sources"))
        changed = b"another tarball\n"
        status, output, errors = self.fetch("demo", line,
                                            ("stable", "demo_1.0.orig.tar.gz", changed))
        self.assertEqual((status, output), (1, ""))
        for named in ("demo's tarball", hashlib.sha256(changed).hexdigest(), locked, self.lock):
            self.assertIn(named, errors)

    # A signature beside a tarball is not the tarball, even with the lock's hash:
    # alone in the cache, the tarball is fetched (from a suite no archive serves).
    def test_signature_is_never_taken_for_the_tarball(self):
        line = ["demo nosuchsuite 1.0 %s 1.0-1\n" % hashlib.sha256(TARBALL).hexdigest()]
        status, output, _ = self.fetch("demo", line,
                                       ("nosuchsuite", "demo_1.0.orig.tar.gz.asc", TARBALL))
        self.assertEqual((status, output), (1, ""))

    def test_package_the_lock_lacks_is_refused(self):
        status, _, errors = self.fetch("demo", ["other stable 1.0 %s 1.0-1\n" % ("0" * 64)])
        self.assertEqual(status, 1)
        self.assertIn("demo is not in " + self.lock, errors)

    def test_suite_the_archive_does_not_serve_names_the_setting(self):
        status, _, errors = self.fetch("swig", ["swig nosuchsuite 4.3.0 %s 4.3.0-1\n" % ("0" * 64)])
        self.assertEqual(status, 1)
        refusal = errors[errors.rindex("fetch-source: "):]
        self.assertIn("nosuchsuite is not served by the archive that this machine's apt sources "
                      "name: give another that serves it with ELDERPATH_ARCHIVE_NOSUCHSUITE",
                      refusal)
        self.assertNotIn("://", refusal)

    # Each upstream version as the guides name it (zlib's without Debian's
    # repack suffix).
    def test_readme_names_the_locked_versions(self):
        with open(os.path.join(PROJECT, "sources.lock")) as lock:
            entries = [line.split() for line in lock if line.strip() and not line.startswith("#")]
        text = ""
        for guide in ("README.md", "CONTRIBUTING.md"):
            with open(os.path.join(PROJECT, guide)) as readme:
                text += " ".join(readme.read().split()) + " "
        names = {"swig": "SWIG", "zlib": "zlib", "libffi": "libffi"}
        for package, _, version, _, _ in entries:
            name = names.get(package, "CPython")
            version = re.sub(r"[.+~]dfsg.*$", "", version)
            self.assertIn("%s %s" % (name, version) if name != "CPython" else version, text,
                          package)


if __name__ == "__main__":
    PROJECT = sys.argv[1]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
