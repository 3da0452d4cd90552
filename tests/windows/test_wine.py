"""The lookup built for 32-bit Windows, run under Wine's Win32 API.

Usage: test_wine.py <windows build directory>. Wine and its prefix come from
the environment (WINE, WINEPREFIX).
"""
import os
import subprocess
import sys
import unittest

WINE = os.environ.get("WINE", "wine")
TIMEOUT = 120
programs = None


def windows_path(path):
    """The path as Wine's programs see it, through drive Z: (the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def lines(output):
    return output.decode().splitlines()  # Windows' "\r\n" too


def wine(*args):
    return lines(subprocess.check_output((WINE,) + args, stdin=subprocess.DEVNULL,
                                         timeout=TIMEOUT))


class UnderWine(unittest.TestCase):
    def test_parent_shell_is_found_twice_alike(self):
        found = wine("cmd", "/c", windows_path(programs["probe"]), "2")
        self.assertEqual([line.lower() for line in found],
                         [r"1 c:\windows\system32\cmd.exe"] * 2)

    def test_program_without_a_windows_parent_finds_none(self):
        self.assertEqual(wine(programs["probe"]), ["0"])

    # The launcher starts the probe and exits; only once it is gone does the
    # probe, told through its standard input, look its creator up.
    def test_exited_parent_is_not_found(self):
        launcher = subprocess.Popen(
            [WINE, programs["launcher"], windows_path(programs["probe"])],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.assertEqual(launcher.wait(timeout=TIMEOUT), 0)
        output, _ = launcher.communicate(b"\n", timeout=TIMEOUT)
        self.assertEqual(lines(output), ["0"])


if __name__ == "__main__":
    build = sys.argv.pop(1)
    programs = {name: os.path.join(build, name + ".exe") for name in ("probe", "launcher")}
    unittest.main()
