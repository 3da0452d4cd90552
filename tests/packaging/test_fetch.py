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
# works, as apt does; each run is logged to FAKE_APT_LOG. "update" reads the
# one index its sources.list names; "source" then leaves TARBALL as demo's, from
# an index of sources. From an index of binary packages, apt-cache's "madison"
# lists the versions served of a package, and "download" of package=version
# leaves its .deb. The suite serves what FAKE_APT_SERVES lists (package=version,
# separated by spaces, package:architecture=version for an architecture that
# apt's configuration names), or else each package at FAKE_APT_VERSION; a .deb
# of the package that FAKE_APT_DEPENDS names (package|dependencies) depends on
# those. As real apt does:
# - it reads a relative folder against its own ones, and so finds nothing;
# - where the archive named is not FAKE_APT_ARCHIVE (when set), the update
#   only warns, and what follows finds nothing;
# - where the machine's installed packages count (a status file), the version
#   installed, FAKE_APT_INSTALLED, is the one it lists, and it has none;
# - it speaks German where the locale is German but for LC_ALL=C.
# FAKE_APT_SAYS, when set, is what "update" fails with.
FAKE_APT = r"""#!/bin/bash
value() { local name=$1 option; shift; for option; do [[ $option == "$name="* ]] && echo "${option#*=}"; done; }
asked=${!#}
package=${asked%%=*}
for option; do
  [[ $option != Dir::*=* || $option == Dir::*=/* ]] || { echo "E: Unable to locate package $package"; exit 100; }
done
lists=$(value Dir::State::Lists "$@")
architecture=$(sed -n 's/^APT::Architecture "\(.*\)";$/\1/p' "$APT_CONFIG" 2>/dev/null)
served() {
  local entry
  [ -n "$FAKE_APT_SERVES" ] || { echo "$FAKE_APT_VERSION"; return; }
  for entry in $FAKE_APT_SERVES; do
    [ "${entry%%=*}" != "$1${architecture:+:$architecture}" ] || echo "${entry#*=}"
  done
}
if [ "$(basename "$0")" = apt-cache ]; then
  [ "$(cat "$lists/index" 2>/dev/null)" = deb ] || exit 0
  if [ -n "$FAKE_APT_INSTALLED" ] && [ "$(value Dir::State::status "$@")" != /dev/null ]; then
    echo " $package | $FAKE_APT_INSTALLED | /var/lib/dpkg/status"
    exit 0
  fi
  for version in $(served "$package"); do
    echo " $package | $version | http://archive stable/main amd64 Packages"
  done
  exit 0
fi
exec 8>"$lists/lock"
flock -n 8 || { echo "E: Could not get lock $lists/lock. It is held by process 1 (apt-get)"; exit 100; }
[ -z "$FAKE_APT_LOG" ] || echo "$*" >>"$FAKE_APT_LOG"
sleep 0.5
read -r index _ archive _ <"$(value Dir::Etc::SourceList "$@")"
says=$FAKE_APT_SAYS
if [ "$LC_ALL" != C ] && [[ $LANGUAGE$LC_ALL$LANG == de* ]]; then
  says=${says/does not have a Release file/enthält keine Release-Datei}
fi
case " $* " in
  *" update "*)
    [ -z "$says" ] || { echo "$says"; exit 100; }
    if [ -n "$FAKE_APT_ARCHIVE" ] && [ "$archive" != "$FAKE_APT_ARCHIVE" ]; then
      echo "W: Failed to fetch $archive/InRelease  Could not connect (111: Connection refused)"
      echo "W: Some index files failed to download. They have been ignored, or old ones used instead."
      rm -f "$lists/index"
      exit 0
    fi
    echo "$index" >"$lists/index" ;;
  *" source "*)
    [ "$(cat "$lists/index" 2>/dev/null)" = deb-src ] || { echo "E: Unable to locate package $package"; exit 100; }
    printf 'a tarball\n' >demo_1.0.orig.tar.gz ;;
  *" download "*)
    [ "$(cat "$lists/index" 2>/dev/null)" = deb ] || { echo "E: Unable to locate package $package"; exit 100; }
    served "$package" | grep -qxF -- "${asked#*=}" ||
      { echo "E: Version '${asked#*=}' for '$package' was not found"; exit 100; }
    make-deb "$package" "${asked#*=}" ;;
esac
"""
# A .deb of a package at the given version, made here and named as Debian
# names it.
MAKE_DEB = r"""#!/bin/bash
set -e
root=$(mktemp -d)
mkdir "$root/DEBIAN"
printf 'Package: %s\nVersion: %s\nArchitecture: all\nMaintainer: nobody <nobody@invalid>\nDescription: demo\n' \
  "$1" "$2" >"$root/DEBIAN/control"
[ "${FAKE_APT_DEPENDS%%|*}" != "$1" ] || echo "Depends: ${FAKE_APT_DEPENDS#*|}" >>"$root/DEBIAN/control"
dpkg-deb -Zgzip --build "$root" "${1}_${2/:/%3a}_all.deb" >/dev/null
rm -rf "$root"
"""


class FetchTest(unittest.TestCase):
    def setUp(self):
        self.cache = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.cache)
        self.lock = os.path.join(self.cache, "sources.lock")
        self.fake_bin = os.path.join(self.cache, "fake-bin")
        os.mkdir(self.fake_bin)
        for name, program in ("apt-get", FAKE_APT), ("apt-cache", FAKE_APT), ("make-deb", MAKE_DEB):
            with open(os.path.join(self.fake_bin, name), "w") as script:
                script.write(program)
            os.chmod(os.path.join(self.fake_bin, name), 0o755)

    def write_lock(self, lock_lines):
        with open(self.lock, "w") as lock:
            lock.write("# kind package suite version source architecture sha256\n" + "".join(lock_lines))

    def deb(self, version, folder, package="demo"):
        """A .deb of package at version (epoch and revision included), made in
        folder as Debian names it; its path."""
        if not os.path.isdir(folder):
            os.makedirs(folder)
        subprocess.check_call([os.path.join(self.fake_bin, "make-deb"), package, version],
                              cwd=folder)
        return os.path.join(folder, "%s_%s_all.deb" % (package, version.replace(":", "%3a")))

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

    def fake_apt(self, says="", version="1:1.0-2", **settings):
        """The environment that puts FAKE_APT first on the path, with its
        settings (archive, installed, log: FAKE_APT_ARCHIVE, ...)."""
        environment = dict(PATH=self.fake_bin + os.pathsep + os.environ["PATH"], FAKE_APT_SAYS=says,
                           FAKE_APT_VERSION=version)
        environment.update(("FAKE_APT_" + name.upper(), value) for name, value in settings.items())
        return environment

    # Those that waited for the first find what it fetched: apt runs twice.
    def test_fetches_started_together_each_get_the_tarball_fetched_once(self):
        self.write_lock(["source demo stable 1.0 demo - %s\n" % hashlib.sha256(TARBALL).hexdigest()])
        log = os.path.join(self.cache, "apt-runs")
        environment = self.fake_apt(log=log)
        runs = [self.start("demo", **environment) for _ in range(4)]
        tarball = os.path.join(self.cache, "sources", "stable", "demo", "demo_1.0.orig.tar.gz")
        for run in runs:
            status, output, errors = self.outcome(run)
            self.assertEqual((status, output.strip()), (0, tarball), errors)
        with open(log) as runs_logged:
            self.assertEqual([line.split()[-1] for line in runs_logged], ["update", "demo"])

    # A relative cache is the current folder's, where apt would read it
    # against its own folders.
    def test_relative_cache_is_the_current_folders(self):
        self.write_lock(["binary demo stable 1.0.* demo - -\n"])
        work = tempfile.mkdtemp(dir=self.cache)
        run = subprocess.Popen([os.path.join(PROJECT, "scripts", "fetch"), "demo"], cwd=work,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=dict(os.environ, ELDERPATH_CACHE="relative",
                                        ELDERPATH_SOURCES_LOCK=self.lock, **self.fake_apt()))
        status, output, errors = self.outcome(run)
        self.assertEqual((status, output.strip()), (0, os.path.join(
            work, "relative", "packages", "stable", "demo", "demo_1%3a1.0-2_all.deb")), errors)

    # The archive that ELDERPATH_ARCHIVE_<SUITE> names, not the machine's.
    def test_archive_setting_stands_for_the_machines(self):
        line = ["binary demo stable 1.0.* demo - -\n"]
        elsewhere = "http://127.0.0.1:9/elsewhere"
        status, output, errors = self.fetch("demo", line, ELDERPATH_ARCHIVE_STABLE=elsewhere,
                                            **self.fake_apt(archive=elsewhere))
        self.assertEqual(status, 0, errors)

    # An archive out of reach: apt's update only warns, and what follows finds
    # nothing. The warnings are the reason, not the suite or the hold.
    def test_archive_out_of_reach_is_told_by_apts_warnings(self):
        for line in ("binary demo stable 1.0.* demo - -\n",
                     "source demo stable 1.0 demo - %s\n" % hashlib.sha256(TARBALL).hexdigest()):
            status, output, errors = self.fetch("demo", [line], **self.fake_apt(
                archive="http://127.0.0.1:9/the-one-that-answers"))
            self.assertEqual((status, output), (1, ""), line)
            refusal = errors[errors.rindex("fetch: "):]
            self.assertIn("could not update the lists of stable's packages: W: Failed to fetch", refusal)
            self.assertIn("Connection refused", refusal)
            if line.startswith("source"):
                self.assertIn("E: Unable to locate package demo", refusal)
            self.assertNotIn("not served", refusal)
            self.assertNotIn("left the suite", refusal)
            self.assertNotIn("hold", refusal)

    # What this machine has installed does not stand for the suite's version.
    def test_installed_packages_do_not_count(self):
        status, _, errors = self.fetch("demo", ["binary demo stable 1.0.* demo - -\n"],
                                       **self.fake_apt(installed="9.9-1"))
        self.assertEqual(status, 0, errors)

    # Only the archive's word that it has no such suite is told as that; a
    # held lock, or any other failure, by apt's own reason.
    def test_only_a_missing_suite_is_told_as_not_served(self):
        line = ["source demo stable 1.0 demo - %s\n" % hashlib.sha256(TARBALL).hexdigest()]
        environment = self.fake_apt(
            "E: The repository 'archive stable Release' does not have a Release file.")
        _, _, errors = self.fetch("demo", line, **environment)
        self.assertIn("stable is not served by the archive", errors)
        # In the user's language too.
        shutil.rmtree(os.path.join(self.cache, "apt"))
        _, _, errors = self.fetch("demo", line, LANGUAGE="de", LANG="de_DE.UTF-8", **environment)
        self.assertIn("stable is not served by the archive", errors)

        # The lists that the fetch before made.
        with open(os.path.join(self.cache, "apt", "stable", "lists", "lock"), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            status, _, errors = self.fetch("demo", line, **dict(environment, FAKE_APT_SAYS=""))
        self.assertEqual(status, 1)
        self.assertIn("could not update the lists of stable's packages: E: Could not get lock",
                      errors)
        self.assertNotIn("not served", errors)

        environment["FAKE_APT_SAYS"] = "E: Release file for archive/InRelease is not valid yet"
        status, _, errors = self.fetch("demo", line, **environment)
        self.assertEqual(status, 1)
        self.assertIn("could not update the lists of stable's packages: E: Release file", errors)
        self.assertNotIn("not served", errors)

    def test_cached_tarball_is_taken_only_as_the_lock_has_it(self):
        locked = hashlib.sha256(TARBALL).hexdigest()
        line = ["source demo stable 1.0 demo - %s\n" % locked]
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
        line = ["source demo nosuchsuite 1.0 demo - %s\n" % hashlib.sha256(TARBALL).hexdigest()]
        status, output, _ = self.fetch("demo", line,
                                       ("nosuchsuite", "demo_1.0.orig.tar.gz.asc", TARBALL))
        self.assertEqual((status, output), (1, ""))

    def test_package_the_lock_lacks_is_refused(self):
        status, _, errors = self.fetch("demo", ["source other stable 1.0 other - %s\n" % ("0" * 64)])
        self.assertEqual(status, 1)
        self.assertIn("demo is not in " + self.lock, errors)

    def test_suite_the_archive_does_not_serve_names_the_setting(self):
        status, _, errors = self.fetch("swig", ["source swig nosuchsuite 4.3.0 swig - %s\n" % ("0" * 64)])
        self.assertEqual(status, 1)
        refusal = errors[errors.rindex("fetch: "):]
        self.assertIn("nosuchsuite is not served by the archive that this machine's apt sources "
                      "name: give another that serves it with ELDERPATH_ARCHIVE_NOSUCHSUITE",
                      refusal)
        self.assertNotIn("://", refusal)

    def taken(self):
        """The cache's record of what was taken: (suite, package, version)s."""
        with open(os.path.join(self.cache, "taken")) as taken:
            return sorted(tuple(line.split()) for line in taken)

    # The newest that the suite serves within the hold is taken, told, and
    # recorded; a cached one within the hold is taken without asking apt, and
    # one outside it is fetched anew.
    def test_binary_package_is_taken_at_the_newest_version_within_its_hold(self):
        folder = os.path.join(self.cache, "packages", "stable", "demo")
        cached = self.deb("1:1.0-5+deb1u2", folder)
        log = os.path.join(self.cache, "apt-runs")
        status, output, _ = self.fetch("demo", ["binary demo stable 1.0.* demo - -\n"],
                                       **self.fake_apt(log=log))
        self.assertEqual((status, output.strip(), os.path.exists(log)), (0, cached, False))

        # A suite that has moved on within the hold, and past it.
        status, output, errors = self.fetch(
            "demo", ["binary demo stable >=1.0.3 demo - -\n"],
            **self.fake_apt(serves="demo=1.0-2 demo=1:1.0.4-1 demo=1.0.3-1"))
        self.assertEqual((status, output.strip()), (0, os.path.join(folder, "demo_1%3a1.0.4-1_all.deb")),
                         errors)
        self.assertEqual(os.listdir(folder), ["demo_1%3a1.0.4-1_all.deb"])
        self.assertIn("fetch: took demo 1:1.0.4-1 from stable, within >=1.0.3", errors)
        self.assertEqual(self.taken(), [("stable", "demo", "1:1.0.4-1")])

    # One sentence names the row, the suite, the hold and what the suite
    # serves, where it serves nothing within the hold.
    def test_suite_that_serves_nothing_within_the_hold_is_told_so(self):
        for hold, serves, said in [
                ("3.14.*", "demo=3.15.0-1 demo=3.13.9-1", "demo at 3.13.9-1,3.15.0-1"),
                (">=4.5.1,<5", "demo=5.0.0-1 demo=4.5.0-2", "demo at 4.5.0-2,5.0.0-1"),
                ("3.14.*", "other=3.14.2-1", "demo at no version")]:
            shutil.rmtree(os.path.join(self.cache, "packages"), ignore_errors=True)
            status, output, errors = self.fetch("demo", ["binary demo stable %s demo - -\n" % hold],
                                                **self.fake_apt(serves=serves))
            self.assertEqual((status, output), (1, ""), hold)
            self.assertIn("fetch: stable serves no version of demo within its hold in %s, %s: it "
                          "serves %s; update the lock" % (self.lock, hold, said), errors)

    # Another architecture's row is fetched by an apt of that architecture,
    # into a folder of its own, and recorded as apt names it; a row of this
    # machine's is not one of its.
    def test_another_architectures_rows_are_fetched_apart(self):
        lines = ["binary demo stable 1.* demo - -\n", "binary demo stable 1.* demo arm64 -\n"]
        apt = self.fake_apt(serves="demo=1.1-1 demo:arm64=1.2-1")
        status, output, errors = self.fetch("demo stable arm64", lines, **apt)
        self.assertEqual((status, output.strip()), (0, os.path.join(
            self.cache, "packages", "stable-arm64", "demo", "demo_1.2-1_all.deb")), errors)
        self.assertIn("fetch: took demo:arm64 1.2-1 from stable, within 1.*", errors)
        status, output, errors = self.fetch("demo stable", lines, **apt)
        self.assertEqual((status, output.strip()), (0, os.path.join(
            self.cache, "packages", "stable", "demo", "demo_1.1-1_all.deb")), errors)
        self.assertEqual(self.taken(), [("stable", "demo", "1.1-1"), ("stable", "demo:arm64", "1.2-1")])
        status, output, errors = self.fetch("demo stable i386", lines, **apt)
        self.assertEqual((status, output), (1, ""))
        self.assertIn("fetch: demo from stable for i386 is not in " + self.lock, errors)
        status, _, errors = self.fetch("demo stable", lines[1:], **apt)
        self.assertEqual(status, 1)
        self.assertIn("fetch: demo from stable is not in " + self.lock, errors)

    # A depended row stands for the package that its own depends on, at the
    # version it names: fetched with it, recorded, and then taken from the
    # cache without apt.
    def test_depended_row_gives_the_package_it_depends_on(self):
        lines = ["depended demo-meta stable 1.* demo arm64 -\n"]
        log = os.path.join(self.cache, "apt-runs")
        apt = self.fake_apt(serves="demo-meta:arm64=1.4-1 demo-image-9:arm64=1.4-1",
                            depends="demo-meta|demo-image-9 (= 1.4-1), other", log=log)
        image = os.path.join(self.cache, "packages", "stable-arm64", "demo-image-9",
                             "demo-image-9_1.4-1_all.deb")
        status, output, errors = self.fetch("demo-meta stable arm64", lines, **apt)
        self.assertEqual((status, output.strip()), (0, image), errors)
        self.assertEqual(self.taken(), [("stable", "demo-image-9:arm64", "1.4-1"),
                                        ("stable", "demo-meta:arm64", "1.4-1")])
        os.remove(log)
        status, output, errors = self.fetch("demo-meta stable arm64", lines, **apt)
        self.assertEqual((status, output.strip(), os.path.exists(log)), (0, image, False), errors)
        # One that depends on no one package at one version is refused.
        shutil.rmtree(os.path.join(self.cache, "packages"))
        status, output, errors = self.fetch(
            "demo-meta stable arm64", lines,
            **dict(apt, FAKE_APT_DEPENDS="demo-meta|demo-image-9 | demo-image-8"))
        self.assertEqual((status, output), (1, ""))
        self.assertIn("fetch: demo-meta, in %s for the package it depends on, depends on no one "
                      "package at one version: demo-image-9 | demo-image-8" % self.lock, errors)

    # The packages of one source package in a suite come at one version, the
    # newest all are served at, even where the suite (in a migration) or the
    # cache holds two.
    def test_packages_of_one_source_are_taken_at_one_version(self):
        lines = ["binary demo stable 1.* demo - -\n", "binary demo-lib stable 1.* demo - -\n",
                 "binary other stable 1.* other - -\n"]
        self.deb("1.3-1", os.path.join(self.cache, "packages", "stable", "demo"))
        self.deb("1.2-1", os.path.join(self.cache, "packages", "stable", "demo-lib"), "demo-lib")
        status, output, errors = self.fetch(
            "demo-lib", lines, **self.fake_apt(serves="demo=1.2-1 demo=1.3-1 demo-lib=1.2-1"))
        self.assertEqual((status, output.strip()), (0, os.path.join(
            self.cache, "packages", "stable", "demo-lib", "demo-lib_1.2-1_all.deb")), errors)
        self.assertEqual(self.taken(), [("stable", "demo", "1.2-1"), ("stable", "demo-lib", "1.2-1")])
        self.assertEqual(os.listdir(os.path.join(self.cache, "packages", "stable", "demo")),
                         ["demo_1.2-1_all.deb"])

        shutil.rmtree(os.path.join(self.cache, "packages"))
        status, output, errors = self.fetch(
            "demo", lines, **self.fake_apt(serves="demo=1.3-1 demo-lib=1.2-1 other=1.3-1"))
        self.assertEqual((status, output), (1, ""))
        self.assertIn("stable serves no version of demo within its hold in %s, 1.* that all of "
                      "demo's packages in the lock share: it serves demo at 1.3-1, demo-lib at "
                      "1.2-1; update the lock" % self.lock, errors)

    # Whether a version is within a hold: its upstream part, without epoch
    # and revision (split at the last "-"), is a series' own version, or the
    # series' followed by ".", "+" or "~"; or it lies in the range. A cached
    # package within it is taken without apt, which here would fail.
    def test_hold_is_read_against_the_upstream_version(self):
        folder = os.path.join(self.cache, "packages", "stable", "demo")
        refusal = "E: Release file for archive/InRelease is not valid yet"
        for hold, cached, within in [
                ("1.0.*", "1.0-1", True), ("1.0.*", "1:1.0.1-1", True),
                ("1.0.*", "1.0+dfsg-1", True), ("1.0.*", "1.0~rc1-1", True),
                ("1.0.*", "1.01-1", False), ("1.0.*", "1.1-1", False),
                ("1.0.*", "1.0-rc1-5", False), ("1.0-rc1.*", "1.0-rc1-5", True),
                (">=2.43", "2.43-7", True), (">=2.43", "2.100-1", True), (">=2.43", "2.42-9", False),
                (">=4.5.1,<5", "4.10.0-1", True), (">=4.5.1,<5", "5.0-1", False),
                (">=4.5.1,<5", "4.5.0-1", False)]:
            shutil.rmtree(folder, ignore_errors=True)
            path = self.deb(cached, folder)
            status, output, errors = self.fetch("demo", ["binary demo stable %s demo - -\n" % hold],
                                                **self.fake_apt(refusal))
            self.assertEqual((status, output.strip()), (0, path) if within else (1, ""),
                             (hold, cached, errors))

        status, _, errors = self.fetch("demo", ["binary demo stable 1.0 demo - -\n"])
        self.assertEqual(status, 1)
        self.assertIn("demo's hold in %s is 1.0: give a series (3.14.*) or a lowest version"
                      % self.lock, errors)

    # A package in two suites is fetched from the one named, and only so.
    def test_package_of_two_suites_is_taken_from_the_suite_named(self):
        lines = ["binary demo stable 1.0.* demo - -\n", "binary demo testing 1.1.* demo - -\n"]
        cached = self.deb("1.1-1", os.path.join(self.cache, "packages", "testing", "demo"))
        status, output, errors = self.fetch("demo", lines)
        self.assertEqual((status, output), (1, ""))
        self.assertIn("names demo in more than one suite: give the suite", errors)
        status, output, _ = self.fetch("demo testing", lines)
        self.assertEqual((status, output.strip()), (0, cached))
        status, _, errors = self.fetch("demo unstable", lines)
        self.assertEqual(status, 1)
        self.assertIn("demo from unstable is not in " + self.lock, errors)

    # Real apt, from the archive, with a copy of the machine's /etc/apt that
    # has the test's own apt.conf and a setting of the test's in apt.conf.d, in
    # a mount namespace of the test's own: a hook in either does not run, and
    # an Acquire:: setting there does apply.
    @unittest.skipUnless(os.geteuid() == 0, "needs root, to mount")
    def test_only_the_machines_acquire_settings_apply(self):
        with open(os.path.join(PROJECT, "sources.lock")) as lock:
            (line,) = [line for line in lock if line.split()[1:3] == ["libbz2-1.0", "forky"]]
        self.write_lock([line])
        etc = os.path.join(self.cache, "etc-apt")
        shutil.copytree("/etc/apt", etc, symlinks=True)
        marker, main_marker = (os.path.join(self.cache, name) for name in ("hook-ran",
                                                                             "main-hook-ran"))
        with open(os.path.join(etc, "apt.conf"), "w") as main:
            main.write('APT::Update::Post-Invoke-Success { "touch %s"; };\n' % main_marker)

        def fetch(setting):
            with open(os.path.join(etc, "apt.conf.d", "99elderpath-test"), "w") as test_setting:
                test_setting.write(setting)
            shutil.rmtree(os.path.join(self.cache, "apt"), ignore_errors=True)
            return self.outcome(subprocess.Popen(
                ["unshare", "-m", "sh", "-c",
                 'mount --bind "$0" /etc/apt && exec "$@"', etc,
                 os.path.join(PROJECT, "scripts", "fetch"), "libbz2-1.0", "forky"],
                stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                env=dict(os.environ, ELDERPATH_CACHE=self.cache,
                         ELDERPATH_SOURCES_LOCK=self.lock)))

        status, output, errors = fetch('APT::Update::Post-Invoke-Success { "touch %s"; };\n'
                                       % marker)
        self.assertEqual(status, 0, errors)
        self.assertTrue(output.strip().endswith(".deb"), output)
        self.assertFalse(os.path.exists(marker), "the machine's apt hook ran")
        self.assertFalse(os.path.exists(main_marker), "the hook of the machine's apt.conf ran")

        shutil.rmtree(os.path.join(self.cache, "packages"))
        status, output, errors = fetch('Acquire::http::Proxy "http://127.0.0.1:9";\n')
        self.assertEqual((status, output), (1, ""))
        self.assertIn("Could not connect to 127.0.0.1:9", errors)

    # Each upstream version as the guides name it (zlib's without Debian's
    # repack suffix).
    def test_readme_names_the_locked_versions(self):
        with open(os.path.join(PROJECT, "sources.lock")) as lock:
            entries = [line.split() for line in lock if line.strip() and not line.startswith("#")]
        text = ""
        for guide in ("README.md", "CONTRIBUTING.md"):
            with open(os.path.join(PROJECT, guide)) as readme:
                text += " ".join(readme.read().split()) + " "
        names = {"zlib": "zlib", "libffi": "libffi"}
        for kind, package, _, version, _, _, _ in entries:
            if kind != "source":
                continue
            name = names.get(package, "CPython")
            version = re.sub(r"[.+~]dfsg.*$", "", version)
            self.assertIn("%s %s" % (name, version) if name != "CPython" else version, text,
                          package)


if __name__ == "__main__":
    PROJECT = sys.argv[1]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
