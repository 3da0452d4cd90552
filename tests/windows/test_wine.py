"""The lookup built for Windows, run under Wine's Win32 API.

Usage: test_wine.py <programs> --loader WINE [--shell WINE CMD]... [unittest args]
<programs> holds one build of probe.exe, launcher.exe and ids.exe; WINE is
the Wine loader that runs them. Each --shell names a cmd.exe, with the loader
that starts it, under which the probe must find that very cmd.exe. The prefix
comes from the environment (WINEPREFIX).
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import sys
import unittest

import unittest_status
from reused_id import while_reused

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


def orphaned_probe(*between, **probe):
    """The probe, waiting for a line on its standard input, once the launcher
    that created it (or the first of the programs between) has exited; with
    the launcher's process id. With line=True it prints its line."""
    command = between + (windows_path(program("probe")), "--wait")
    if probe.get("line"):
        command += ("--line",)
    launcher = start(program("launcher"), *command)
    creator = launcher.stdout.readline().strip().decode()
    if launcher.wait(timeout=TIMEOUT) != 0:
        raise AssertionError("the launcher failed")
    return launcher, creator


def launcher_copy(test):
    """A copy of launcher.exe in a folder of its own, as Wine's programs name it."""
    folder = tempfile.mkdtemp()
    test.addCleanup(shutil.rmtree, folder)
    copy = os.path.join(folder, "launcher.exe")
    shutil.copyfile(program("launcher"), copy)
    return windows_path(copy)


class UnderWine(unittest.TestCase):
    def test_parent_shell_is_found_twice_alike(self):
        self.assertTrue(options.shell, "no shell to start the probe from")
        for loader, shell in options.shell:
            with self.subTest(shell=shell, loader=os.path.basename(loader)):
                found = run(loader, shell, "/c", windows_path(program("probe")), "2")
                self.assertEqual([line.lower() for line in found],
                                 ["1 " + shell.lower()] * 2)

    # The probe's line through two launchers, each waiting for what it started,
    # is they and then the shell, which Wine gives no creator (end 0, root).
    def test_line_of_launchers_is_listed_exactly(self):
        first, copy = windows_path(program("launcher")), launcher_copy(self)
        for loader, shell in options.shell:
            with self.subTest(shell=shell, loader=os.path.basename(loader)):
                found = run(loader, shell, "/c", first, "--wait", copy, "--wait",
                            windows_path(program("probe")), "--line")
                self.assertEqual([line.lower() for line in found],
                                 [path.lower() for path in (copy, first, shell)] + ["end 0"])

    # The launcher above the copy has exited and its id is free (end 1, exited).
    def test_line_ends_where_a_launcher_has_exited(self):
        copy = launcher_copy(self)
        probe, creator = orphaned_probe(copy, "--wait", line=True)
        run(options.loader, program("ids"), "gone", creator)
        output, _ = probe.communicate(b"\n", timeout=TIMEOUT)
        self.assertEqual([line.lower() for line in lines(output)], [copy.lower(), "end 1"])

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
        try:
            output, _ = while_reused(lambda *args: start(program("ids"), *args), creator,
                                     lambda: probe.communicate(b"\n", timeout=TIMEOUT),
                                     timeout=TIMEOUT)
        finally:
            probe.kill()
            probe.wait()
        self.assertEqual(lines(output), ["0"])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("programs")
    parser.add_argument("--loader", required=True)
    parser.add_argument("--shell", nargs=2, action="append", default=[],
                        metavar=("WINE", "CMD"))
    options, rest = parser.parse_known_args()
    unittest_status.main(argv=[sys.argv[0]] + rest)
