"""Which pyenv Python the build takes for a release series (cmake/Pyenv.cmake):
the newest release of it, by version and not by text (3.9.18 after 3.9.2),
and none of another series; without one, a stop that names the install.

Usage: test_pyenv.py PROJECT CMAKE [unittest args]
Each case runs the build's own function over a pyenv root made for it.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status

PROJECT = CMAKE = None

# The releases in the root, the series asked for, and the release taken.
CASES = [
    (["3.9.2", "3.9.18"], "3.9", "3.9.18"),
    (["3.9.18", "3.9.2", "3.10.1"], "3.9", "3.9.18"),
    (["3.1.5", "3.10.13", "3.11.7"], "3.1", "3.1.5"),
    (["3.13.0", "3.13.10", "3.13.9"], "3.13", "3.13.10"),
]


class PyenvChoiceTest(unittest.TestCase):
    def choose(self, releases, series):
        """The build's choice, and its messages, over a root holding releases."""
        root = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, root)
        for release in releases:
            folder = os.path.join(root, "versions", release, "bin")
            os.makedirs(folder)
            open(os.path.join(folder, "python" + ".".join(release.split(".")[:2])), "w").close()
        script = os.path.join(root, "choose.cmake")
        with open(script, "w") as choose:
            choose.write('include("%s/cmake/Pyenv.cmake")\n'
                         'elderpath_pyenv_python(%s found)\nmessage(NOTICE "found ${found}")\n'
                         % (PROJECT, series))
        os.makedirs(os.path.join(root, "home"))
        os.symlink(root, os.path.join(root, "home", ".pyenv"))
        run = subprocess.run([CMAKE, "-P", script], stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, universal_newlines=True,
                             env=dict(os.environ, PYENV_ROOT=root, HOME=os.path.join(root, "home")))
        return run.returncode, run.stdout, root

    def test_takes_the_newest_release_of_the_series(self):
        for releases, series, taken in CASES:
            status, output, root = self.choose(releases, series)
            python = os.path.join(root, "versions", taken, "bin", "python" + series)
            self.assertEqual((status, output.strip()), (0, "found " + python), releases)

    def test_without_the_series_names_the_install(self):
        status, output, _ = self.choose(["3.10.13"], "3.9")
        self.assertNotEqual(status, 0)
        self.assertIn("install it with 'pyenv install 3.9'", " ".join(output.split()))


if __name__ == "__main__":
    PROJECT, CMAKE = sys.argv[1:3]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[3:])
