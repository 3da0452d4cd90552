"""Runs a Windows Python under Wine, started by a Windows shell, with this
machine's Python and pip settings kept from it.

Usage: wine_python.py --loader WINE --shell CMD --python PYTHON.EXE [--module FILE]
                      [--path DIR]... [--programs DIR] [--launcher FILE] [--] ARGUMENT...
The shell (a cmd.exe, started by the loader WINE) runs PYTHON.EXE with the
arguments; FILE and DIRs are Unix paths: the module's folder goes first on the
Python's path and the module is named to the tests by ELDERPATH_MODULE; each
--path goes on the path too, --programs is named by ELDERPATH_PROGRAMS and
--launcher by ELDERPATH_LAUNCHER.
The tests learn their parent from ELDERPATH_PARENT. Exits as Python does.
Send its output to a pipe (as ctest does): under Wine these Pythons cannot take
a file over as a standard stream.
"""
import argparse
import os
import subprocess
import sys


def windows_path(path):
    """The path as Wine's programs see it, through drive Z: (the Unix root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def windows_environment(shell, module, paths, programs, launcher=None):
    # Wine hands the Unix environment on: PIP_* and PYTHON* settings meant for
    # this machine's Pythons would steer the Windows one too. The locale fixes
    # the ANSI code page (C.UTF-8 gives 1252); no bytecode lands in the tree.
    environment = dict((name, value) for name, value in os.environ.items()
                       if not name.startswith(("PIP_", "PYTHON")))
    environment.update(LC_ALL="C.UTF-8", PYTHONDONTWRITEBYTECODE="1", ELDERPATH_PARENT=shell)
    if module:
        environment["ELDERPATH_MODULE"] = windows_path(module)
        paths = [os.path.dirname(module)] + paths
    if paths:
        environment["PYTHONPATH"] = ";".join(windows_path(path) for path in paths)
    if programs:
        environment["ELDERPATH_PROGRAMS"] = windows_path(programs)
    if launcher:
        environment["ELDERPATH_LAUNCHER"] = windows_path(launcher)
    return environment


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--loader", required=True)
    parser.add_argument("--shell", required=True)
    parser.add_argument("--python", required=True)
    parser.add_argument("--module")
    parser.add_argument("--path", action="append", default=[])
    parser.add_argument("--programs")
    parser.add_argument("--launcher")
    parser.add_argument("arguments", nargs=argparse.REMAINDER)
    options = parser.parse_args()
    arguments = options.arguments[1:] if options.arguments[:1] == ["--"] else options.arguments
    arguments = [windows_path(argument) if argument.startswith("/") else argument
                 for argument in arguments]
    command = [options.loader, options.shell, "/c", windows_path(options.python)] + arguments
    sys.stdout.flush()
    return subprocess.call(command, stdin=subprocess.DEVNULL,
                           env=windows_environment(options.shell, options.module, options.path,
                                                   options.programs, options.launcher))


if __name__ == "__main__":
    sys.exit(main())
