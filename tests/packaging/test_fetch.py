"""scripts/fetch holds every source tarball to sources.lock: the cache's
copy is taken only when its SHA-256 is the lock's, and refused, naming the
package, both hashes and the lock, when it is not, and its signature is never
taken for it. A binary package is held to the lock's upstream version, in the
cache and as fetched, whatever its Debian revision. A package the lock lacks is
refused; a suite that the machine's archive does not serve is named with the
setting that gives another archive for it, and no host; any other failure of
apt's is told by apt's own reason. Fetches started together into one empty
cache each get the tarball. The versions of the
sources that the README and the contributors' guide give are the lock's.

Usage: test_fetch.py PROJECT [unittest args]
"""
import fcntl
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


# apt-get as fetch runs it, slow, and holding apt's lock on its lists while it
# works, as apt does: "source" leaves TARBALL as demo's, "download" a .deb of
# demo at FAKE_APT_VERSION; FAKE_APT_SAYS, when set, is what "update" fails with.
FAKE_APT = r"""#!/bin/bash
for option; do
  case $option in Dir::State::Lists=*) lists=${option#*=} ;; esac
done
exec 8>"$lists/lock"
flock -n 8 || { echo "E: Could not get lock $lists/lock. It is held by process 1 (apt-get)"; exit 100; }
sleep 0.5
case " $* " in
  *" update "*) [ -z "$FAKE_APT_SAYS" ] || { echo "$FAKE_APT_SAYS"; exit 100; } ;;
  *" source "*) printf 'a tarball\n' >demo_1.0.orig.tar.gz ;;
  *" download "*) make-deb "$FAKE_APT_VERSION" ;;
esac
"""
# A .deb of demo at the given version, made here and named as Debian names it.
MAKE_DEB = r"""#!/bin/bash
set -e
root=$(mktemp -d)
mkdir "$root/DEBIAN"
printf 'Package: demo\nVersion: %s\nArchitecture: all\nMaintainer: nobody <nobody@invalid>\nDescription: demo\n' \
  "$1" >"$root/DEBIAN/control"
dpkg-deb -Zgzip --build "$root" "demo_${1/:/%3a}_all.deb" >/dev/null
rm -rf "$root"
"""


class FetchTest(unittest.TestCase):
    def setUp(self):
        self.cache = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.cache)
        self.lock = os.path.join(self.cache, "sources.lock")
        self.fake_bin = os.path.join(self.cache, "fake-bin")
        os.mkdir(self.fake_bin)
        for name, program in ("apt-get", FAKE_APT), ("make-deb", MAKE_DEB):
            with open(os.path.join(self.fake_bin, name), "w") as script:
                script.write(program)
            os.chmod(os.path.join(self.fake_bin, name), 0o755)

    def write_lock(self, lock_lines):
        with open(self.lock, "w") as lock:
            lock.write("# kind package suite upstream sha256 revision\n" + "".join(lock_lines))

    def deb(self, version, folder):
        """A .deb of demo at version (epoch and revision included), made in
        folder as Debian names it; its path."""
        if not os.path.isdir(folder):
            os.makedirs(folder)
        subprocess.check_call([os.path.join(self.fake_bin, "make-deb"), version], cwd=folder)
        return os.path.join(folder, "demo_%s_all.deb" % version.replace(":", "%3a"))

    def start(self, package, **environment):
        # package is the arguments: "demo", or "demo stable" with its suite.
        """fetch, started for package over the test's lock and cache."""
        return subprocess.Popen([os.path.join(PROJECT, "scripts", "fetch")] + package.split(),
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=dict(os.environ, ELDERPATH_CACHE=self.cache,
                                         ELDERPATH_SOURCES_LOCK=self.lock, **environment))

    @staticmethod
    def outcome(run):
        """A run's status, standard output and error (its white space folded)."""
        output, errors = run.communicate()
        return run.returncode, output.decode(), " ".join(errors.decode().split())

    def fetch(self, package, lock_lines, cached=None, **environment):
        """fetch's status, standard output and error, over a lock of
        lock_lines and a cache holding cached (suite, name, content)."""
        self.write_lock(lock_lines)
        if cached:
            suite, name, content = cached
            folder = os.path.join(self.cache, "sources", suite, package)
            os.makedirs(folder)
            with open(os.path.join(folder, name), "wb") as tarball:
                tarball.write(content)
        return self.outcome(self.start(package, **environment))

    def fake_apt(self, says="", version="1:1.0-2"):
        """The environment that puts FAKE_APT first on the path."""
        return dict(PATH=self.fake_bin + os.pathsep + os.environ["PATH"], FAKE_APT_SAYS=says,
                    FAKE_APT_VERSION=version)

    def test_fetches_started_together_each_get_the_tarball(self):
        self.write_lock(["source demo stable 1.0 %s 1.0-1\n" % hashlib.sha256(TARBALL).hexdigest()])
        environment = self.fake_apt()
        runs = [self.start("demo", **environment) for _ in range(4)]
        tarball = os.path.join(self.cache, "sources", "stable", "demo", "demo_1.0.orig.tar.gz")
        for run in runs:
            status, output, errors = self.outcome(run)
            self.assertEqual((status, output.strip()), (0, tarball), errors)

    # Only the archive's word that it has no such suite is told as that; a
    # held lock, or any other failure, by apt's own reason.
    def test_only_a_missing_suite_is_told_as_not_served(self):
        line = ["source demo stable 1.0 %s 1.0-1\n" % hashlib.sha256(TARBALL).hexdigest()]
        environment = self.fake_apt(
            "E: The repository 'archive stable Release' does not have a Release file.")
        _, _, errors = self.fetch("demo", line, **environment)
        self.assertIn("stable is not served by the archive", errors)

        # The lists that the fetch before made.
        with open(os.path.join(self.cache, "apt", "stable", "lists", "lock"), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            status, _, errors = self.fetch("demo", line, **dict(environment, FAKE_APT_SAYS=""))
        self.assertEqual(status, 1)
        self.assertIn("could not update the lists of stable's packages: E: Could not get lock",
                      errors)
        self.assertNotIn("not served", errors)

        environment["FAKE_APT_SAYS"] = "E: Failed to fetch archive/InRelease  Connection refused"
        status, _, errors = self.fetch("demo", line, **environment)
        self.assertEqual(status, 1)
        self.assertIn("Connection refused", errors)
        self.assertNotIn("not served", errors)

    def test_cached_tarball_is_taken_only_as_the_lock_has_it(self):
        locked = hashlib.sha256(TARBALL).hexdigest()
        line = ["source demo stable 1.0 %s 1.0-1\n" % locked]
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
        line = ["source demo nosuchsuite 1.0 %s 1.0-1\n" % hashlib.sha256(TARBALL).hexdigest()]
        status, output, _ = self.fetch("demo", line,
                                       ("nosuchsuite", "demo_1.0.orig.tar.gz.asc", TARBALL))
        self.assertEqual((status, output), (1, ""))

    def test_package_the_lock_lacks_is_refused(self):
        status, _, errors = self.fetch("demo", ["source other stable 1.0 %s 1.0-1\n" % ("0" * 64)])
        self.assertEqual(status, 1)
        self.assertIn("demo is not in " + self.lock, errors)

    def test_suite_the_archive_does_not_serve_names_the_setting(self):
        status, _, errors = self.fetch("swig", ["source swig nosuchsuite 4.3.0 %s 4.3.0-1\n" % ("0" * 64)])
        self.assertEqual(status, 1)
        refusal = errors[errors.rindex("fetch: "):]
        self.assertIn("nosuchsuite is not served by the archive that this machine's apt sources "
                      "name: give another that serves it with ELDERPATH_ARCHIVE_NOSUCHSUITE",
                      refusal)
        self.assertNotIn("://", refusal)

    # A .deb's upstream version is the lock's, whatever its epoch and revision:
    # the cache's is taken as it is, a fetched one of another version is
    # refused, and so is a cached one, which is fetched again.
    def test_binary_package_is_held_to_the_locked_upstream_version(self):
        line = ["binary demo stable 1.0 - 1.0-1\n"]
        folder = os.path.join(self.cache, "packages", "stable", "demo")
        cached = self.deb("1:1.0-5+deb1u2", folder)
        status, output, _ = self.fetch("demo", line)
        self.assertEqual((status, output.strip()), (0, cached))

        newer = ["binary demo stable 1.1 - 1.1-1\n"]
        status, output, errors = self.fetch("demo", newer, **self.fake_apt(version="1.0-8"))
        self.assertEqual((status, output), (1, ""))
        self.assertIn("stable no longer has demo 1.1, the version %s names: update the lock"
                      % self.lock, errors)

        status, output, _ = self.fetch("demo", newer, **self.fake_apt(version="1.1-3"))
        self.assertEqual((status, output.strip()), (0, os.path.join(folder, "demo_1.1-3_all.deb")))
        self.assertEqual(os.listdir(folder), ["demo_1.1-3_all.deb"])

    # A package in two suites is fetched from the one named, and only so.
    def test_package_of_two_suites_is_taken_from_the_suite_named(self):
        lines = ["binary demo stable 1.0 - 1.0-1\n", "binary demo testing 1.1 - 1.1-1\n"]
        cached = self.deb("1.1-1", os.path.join(self.cache, "packages", "testing", "demo"))
        status, output, errors = self.fetch("demo", lines)
        self.assertEqual((status, output), (1, ""))
        self.assertIn("names demo in more than one suite: give the suite", errors)
        status, output, _ = self.fetch("demo testing", lines)
        self.assertEqual((status, output.strip()), (0, cached))
        status, _, errors = self.fetch("demo unstable", lines)
        self.assertEqual(status, 1)
        self.assertIn("demo from unstable is not in " + self.lock, errors)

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
        for kind, package, _, version, _, _ in entries:
            if kind != "source":
                continue
            name = names.get(package, "CPython")
            version = re.sub(r"[.+~]dfsg.*$", "", version)
            self.assertIn("%s %s" % (name, version) if name != "CPython" else version, text,
                          package)


if __name__ == "__main__":
    PROJECT = sys.argv[1]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
