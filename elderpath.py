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
# Text, and any string: on 2.7 str and unicode serve as text alike.
_TEXT = (str, type(u""))
_STRINGS = (bytes, type(u""))


def started_from(skip=()):
    """The path of the program that started this Python, or None.

    The first creator in _Elderpath.ElderpathsW()'s line, nearest first, that
    is not this Python's own launcher or interpreter (on Windows, anything in
    the folders of this Python, its base interpreter and their scripts, and
    py.exe and pyw.exe; elsewhere, this interpreter's executable), nor named
    in skip: file names, as 'uv.exe' or 'dash', compared as os.path.normcase
    compares them. A skip that is one string, or holds anything but text,
    raises TypeError. None when no creator qualifies, or none can be had.
    """
    names = set(os.path.normcase(name) for name in _file_names(skip))
    if sys.platform == "win32":
        names.update(_LAUNCHERS)
        is_own = _in_own_folders()
    else:
        is_own = _is_own_executable()
    for path in _Elderpath.ElderpathsW()[1]:
        if os.path.normcase(os.path.basename(path)) not in names and not is_own(path):
            return path
    return None


def _file_names(skip):
    """skip's names, each checked to be text: a string alone would be taken
    letter by letter, and bytes never equal a creator's path."""
    if isinstance(skip, _STRINGS):
        raise TypeError("skip takes file names, not one string: skip=(%r,)" % (skip,))
    names = list(skip)
    for name in names:
        if not isinstance(name, _TEXT):
            raise TypeError("skip takes file names as text, not %s: %r"
                            % (type(name).__name__, name))
    return names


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
