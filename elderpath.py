"""Which program the user started this Python from: the first creator above
this process, in _Elderpath's line of creators, that is not this Python's own
launcher or interpreter. For Python 2.7 and 3, on Windows and Linux.
"""
import os
import sys
import sysconfig

import _Elderpath

__all__ = ["started_from"]

# python.org's launcher, which starts the interpreter as its child and waits.
_LAUNCHERS = ("py.exe", "pyw.exe")


def started_from(skip=()):
    """The path of the program that started this Python, or None.

    Walks _Elderpath.ElderpathsW()'s line of creators, nearest first, and
    gives the first that is not this Python's own. On Windows that passes over
    each creator in the folder of sys.executable, of the base interpreter
    behind a virtual environment, or in a scripts folder of either or of the
    user's (virtual environments' python.exe, console scripts), and py.exe and
    pyw.exe; elsewhere, this interpreter's own executable alone, so that a
    shell beside it counts. Each name in skip (a file name, as 'uv.exe' or
    'dash') is passed over too, compared as os.path.normcase compares them.
    None when no creator qualifies, or none can be had.
    """
    names = set(os.path.normcase(name) for name in skip)
    if sys.platform == "win32":
        names.update(_LAUNCHERS)
        is_own = _in_own_folders()
    else:
        is_own = _is_own_executable()
    for path in _Elderpath.ElderpathsW()[1]:
        if os.path.normcase(os.path.basename(path)) not in names and not is_own(path):
            return path
    return None


def _base_prefix():
    """Where the base interpreter behind a virtual environment lives (this
    one's own outside an environment): virtualenv's real_prefix on 2.7."""
    return (getattr(sys, "real_prefix", None) or getattr(sys, "base_exec_prefix", None)
            or sys.exec_prefix)


def _in_own_folders():
    """A test of whether a path lies in a folder of this Python's launchers
    and interpreters."""
    def folder(path):
        return os.path.normcase(os.path.normpath(path))

    base = _base_prefix()
    folders = set([base, sysconfig.get_path("scripts"),
                   sysconfig.get_path("scripts", vars={"base": base, "platbase": base}),
                   sysconfig.get_path("scripts", os.name + "_user")])
    if sys.executable:
        folders.add(os.path.dirname(sys.executable))
    folders = set(folder(path) for path in folders)
    return lambda path: folder(os.path.dirname(path)) in folders


def _is_own_executable():
    """A test of whether a path is this interpreter's own executable, by its real path:
    sys.executable's, the base interpreter's, and the kernel's name of this
    process's, since sys.executable can be empty or name a link elsewhere."""
    base = os.path.join(_base_prefix(), "bin", "python%d.%d" % sys.version_info[:2])
    candidates = [sys.executable, base]
    if sys.platform.startswith("linux"):
        candidates.append("/proc/self/exe")
    own = set(os.path.realpath(path) for path in candidates if path)
    return lambda path: os.path.realpath(path) in own
