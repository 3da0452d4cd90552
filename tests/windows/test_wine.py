"""The lookup built for Windows, run under Wine's Win32 API.

Usage: test_wine.py <programs> --loader WINE [--shell WINE CMD]... [unittest args]
<programs> holds one build of probe.exe, launcher.exe and ids.exe; WINE is
the Wine loader that runs them. Each --shell names a cmd.exe, with the loader
that starts it, under which the probe must find that very cmd.exe. The prefix
comes from the environment (WINEPREFIX).
"""
import argparse
import os
import subprocess
import sys
import unittest

import unittest_status

TIMEOUT = 120
options = None


def windows_path(path):
    """The path as Wine's programs see it, through drive Z: (the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def program(name):
    return os.path.join(options.programs, name + ".exe")


def lines(output):
    return output.decode().splitlines()  # Windows' "\r\n" too


def run(loader, *args):
    return lines(subprocess.check_output((loader,) + args, stdin=subprocess.DEVNULL,
                                         timeout=TIMEOUT))


def start(*args):
    return subprocess.Popen((options.loader,) + args, stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE)


def orphaned_probe():
    """The probe, waiting for a line on its standard input, once the launcher
    that created it has exited; with the launcher's process id."""
    launcher = start(program("launcher"), windows_path(program("probe")), "--wait")
    creator = launcher.stdout.readline().strip().decode()
    if launcher.wait(timeout=TIMEOUT) != 0:
        raise AssertionError("the launcher failed")
    return launcher, creator


class UnderWine(unittest.TestCase):
    def test_parent_shell_is_found_twice_alike(self):
        self.assertTrue(options.shell, "no shell to start the probe from")
        for loader, shell in options.shell:
            with self.subTest(shell=shell, loader=os.path.basename(loader)):
                found = run(loader, shell, "/c", windows_path(program("probe")), "2")
                self.assertEqual([line.lower() for line in found],
                                 ["1 " + shell.lower()] * 2)

    def test_program_without_a_windows_parent_finds_none(self):
        self.assertEqual(run(options.loader, program("probe")), ["0"])

    def test_exited_parent_is_not_found(self):
        probe, creator = orphaned_probe()
        run(options.loader, program("ids"), "gone", creator)
        output, _ = probe.communicate(b"\n", timeout=TIMEOUT)
        self.assertEqual(lines(output), ["0"])

    # The creator's id goes to a younger process before the probe looks it up;
    # only the creation times tell that process from the creator.
    def test_reused_parent_id_is_not_taken_for_the_creator(self):
        probe, creator = orphaned_probe()
        reuser = start(program("ids"), "reuse", creator)
        try:
            newcomer = reuser.stdout.readline().strip().decode()
            self.assertEqual(newcomer, creator,
                             "the creator's id was not handed to a new process")
            output, _ = probe.communicate(b"\n", timeout=TIMEOUT)
        finally:
            reuser.communicate(b"\n", timeout=TIMEOUT)
            probe.kill()
            probe.wait()
        self.assertEqual(reuser.returncode, 0)
        self.assertEqual(lines(output), ["0"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("programs")
    parser.add_argument("--loader", required=True)
    parser.add_argument("--shell", nargs=2, action="append", default=[],
                        metavar=("WINE", "CMD"))
    options, rest = parser.parse_known_args()
    unittest_status.main(argv=[sys.argv[0]] + rest)
