"""Which program the user started this Python from: the first creator above
this process, in _Elderpath's line of creators, that is not this Python's own
launcher or interpreter. For Python 2.7 and 3, on Windows and Linux.

python -m elderpath prints it, as does the console script elderpath;
python -m elderpath --help says how.
"""
import os
import sys

import _Elderpath

if sys.platform == "win32":  # where the folders of this Python's scripts count
    import sysconfig

__all__ = ["started_from"]
# The distribution's version: setup.py and CMake read this line.
__version__ = "1.3.0"

# python.org's launcher, which starts the interpreter as its child and waits.
_LAUNCHERS = ("py.exe", "pyw.exe")
# Text, and any string: on 2.7 str and unicode serve as text alike.
_TEXT = (str, type(u""))
_STRINGS = (bytes, type(u""))
# The exit statuses of python -m elderpath; argparse's own for wrong arguments is 2.
_FOUND, _NONE, _NOT_WRITTEN = 0, 1, 3


def started_from(skip=()):
    """The path of the program that started this Python, or None.

    The first creator in _Elderpath.ElderpathsW()'s line, nearest first, that
    is not this Python's own launcher or interpreter (on Windows, anything in
    the folders of this Python, its base interpreter and their scripts, and
    py.exe and pyw.exe; elsewhere, this interpreter's executable), nor named
    in skip. Each of skip is a file name, as 'uv.exe' or 'dash', or a path,
    as '/usr/bin/sudo': a name with a path separator, which matches the
    creator whose path is the same file once both are made real (a relative
    one from the current folder). Both compare as os.path.normcase compares
    them. A skip that is one string, or holds anything but text, raises
    TypeError. None when no creator qualifies, or none can be had.
    """
    return _first_started_from(_Elderpath.ElderpathsW()[1], skip)


def _first_started_from(paths, skip):
    """started_from()'s choice among paths, a line of creators, nearest first."""
    names, skipped_files = set(), set()
    for name in _file_names(skip):
        if _has_separator(name):
            skipped_files.add(_real(name))
        else:
            names.add(os.path.normcase(name))
    if sys.platform == "win32":
        names.update(_LAUNCHERS)
        is_own = _in_own_folders()
    else:
        is_own = _is_own_executable()
    for path in paths:
        if (os.path.normcase(os.path.basename(path)) not in names and not is_own(path)
                and not (skipped_files and _real(path) in skipped_files)):
            return path
    return None


def _file_names(skip):
    """skip's names, each checked to be text: a string alone would be taken
    letter by letter, and bytes never equal a creator's path."""
    if isinstance(skip, _STRINGS):
        raise TypeError("skip takes file names, not one string: skip=(%r,)" % (_text(skip),))
    names = list(skip)
    for name in names:
        if not isinstance(name, _TEXT):
            raise TypeError("skip takes file names as text, not %s: %r"
                            % (type(name).__name__, name))
    return names


def _text(name):
    """A file name as text, as _Elderpath gives one: bytes decoded as Python
    3 decodes file names, and 2.7's str as it is."""
    if isinstance(name, bytes) and bytes is not str:
        return os.fsdecode(name)
    return name


def _has_separator(name):
    """Whether a name of skip is a path, not a bare file name."""
    return os.path.sep in name or bool(os.path.altsep and os.path.altsep in name)


def _real(path):
    """A path made real, from the current folder, in the form that two paths
    of one file share: on Windows normcase's text, elsewhere the file name's
    bytes, which 2.7's os.path takes for any name."""
    if sys.platform != "win32" and isinstance(path, type(u"")):
        path = _file_name_bytes(path)
    return os.path.normcase(os.path.realpath(path))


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


# A lone surrogate that stands for a byte of a file name that is not UTF-8, as
# Python 3 decodes file names, and as _Elderpath gives them on 2.7 too: never
# the second half of a pair, as a narrow build of 2.7 holds a character past
# U+FFFF.
_BYTE_IN_TEXT = u"((?<![\ud800-\udbff])[\udc80-\udcff])"


def _file_name_bytes(text):
    """The bytes of a file name that text decodes, as os.fsencode() gives them
    under a UTF-8 locale."""
    if sys.version_info[0] > 2:
        return os.fsencode(text)
    import re  # cached by re itself, and loaded only where 2.7 needs it

    return b"".join(chr(ord(part) - 0xDC00) if index % 2 else part.encode("utf-8")
                    for index, part in enumerate(re.split(_BYTE_IN_TEXT, text)))


def _write_line(stream, text):
    """Writes text, and a line end, to stream. A stream that takes text alone
    (io.StringIO, an IDE's console) gets it as it is. Other streams get bytes:
    on Windows in the stream's encoding (the console's or the pipe's), with
    backslashreplace for what it cannot take; elsewhere the file name's own."""
    import io

    binary = getattr(stream, "buffer", None)
    if binary is None and isinstance(stream, io.TextIOBase):
        stream.write(text + u"\n")
        return
    if sys.platform == "win32":
        import locale

        encoding = getattr(stream, "encoding", None) or locale.getpreferredencoding()
        data = text.encode(encoding, "backslashreplace")
    else:
        data = _file_name_bytes(text)
    if binary is None:  # Python 2's files, which end lines as the system does
        stream.write(data + b"\n")
    else:
        binary.write(data + os.linesep.encode("ascii"))


_DESCRIPTION = """\
Prints the path of the program that started this Python, as
elderpath.started_from() finds it, passing over this Python's own launchers
and interpreter. With --line, prints _Elderpath.ElderpathsW()'s line of
creators instead, nearest first, one a line, and then "end: " and the word
that says why the line stops.

On Linux each path is written as the file name's own bytes. On Windows it is
written in the encoding of the console or the pipe, with a backslash escape
for each character that the encoding lacks."""

_EPILOG = """\
exit status:
  0  a path is printed
  1  none is: the reason goes to stderr (with --line, the end line is printed)
  2  the arguments are wrong
  3  stdout cannot be written: the error goes to stderr, but for a broken pipe"""


def _prog():
    """How the user ran the command line: by the console script, whose
    wrapper sets sys.argv[0] to its path without .exe or -script.py, or as
    python -m elderpath, whose sys.argv[0] is this file."""
    if sys.argv and os.path.basename(sys.argv[0]) == "elderpath":
        return "elderpath"
    return "python -m elderpath"


def main(arguments=None):
    """python -m elderpath, and the console script elderpath: prints what
    started this Python, as --help says; returns the exit status. arguments
    is a list of the command line's words (sys.argv[1:] where None); one
    string raises TypeError."""
    if isinstance(arguments, _STRINGS):
        raise TypeError("main takes a list of arguments, not one string: main([%r])"
                        % (_text(arguments),))
    import argparse

    parser = argparse.ArgumentParser(
        prog=_prog(), description=_DESCRIPTION, epilog=_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--line", action="store_true",
                        help="print every creator above this Python, and why the line stops")
    parser.add_argument("--skip", action="append", default=[], metavar="NAME",
                        help="pass over creators of this file name too, as uv or sudo, or "
                             "of this path, as /usr/bin/sudo (repeatable; not with --line)")
    parser.add_argument("--version", action="store_true",
                        help="print elderpath's version, and exit")
    options = parser.parse_args(arguments)
    if options.line and options.skip:
        parser.error("--skip chooses among the creators, and --line prints them all")
    if options.version:
        return _print([u"elderpath " + __version__], _FOUND)
    end, paths = _Elderpath.ElderpathsW()
    if options.line:
        return _print(paths + [u"end: " + end], _FOUND if paths else _NONE)
    path = _first_started_from(paths, [_text(name) for name in options.skip])
    if path is not None:
        return _print([path], _FOUND)
    if paths:
        reason = "every creator above this Python is its own launcher or interpreter, or skipped"
    else:
        reason = "the program that started this Python cannot be had (end: %s)" % end
    _say(reason)
    return _NONE


def _print(lines, status):
    """Writes lines to stdout, and flushes it: status once they are written,
    else 3, with the error on stderr, but for a broken pipe, which a reader
    such as head closes on purpose."""
    stream = sys.stdout
    try:
        if stream is None:  # Python 3's, where descriptor 1 was closed at start
            raise IOError("stdout is closed")
        for text in lines:
            _write_line(stream, text)
        stream.flush()
    except (IOError, OSError) as error:  # 2.7's IOError; one OSError on 3
        import errno

        if getattr(error, "errno", None) != errno.EPIPE:
            _say("cannot write to stdout: %s" % (error,))
        _discard_unwritten(stream)
        return _NOT_WRITTEN
    return status


def _discard_unwritten(stream):
    """Points stdout's descriptor at the null device, where it has one: Python
    3 keeps what a failed flush could not write, and would flush it again at
    exit, failing and saying so, with a status of its own."""
    try:
        descriptor = stream.fileno()
    except (AttributeError, IOError, OSError, ValueError):
        return  # no descriptor of its own: nothing is flushed at exit
    null = os.open(os.devnull, os.O_WRONLY)
    if null != descriptor:  # the lowest free descriptor is a closed stdout's own
        os.dup2(null, descriptor)
        os.close(null)


def _say(reason):
    """One line on stderr, which may be closed too."""
    if sys.stderr is not None:
        try:
            sys.stderr.write("%s: %s\n" % (_prog(), reason))
            sys.stderr.flush()
        except (IOError, OSError):
            pass


if __name__ == "__main__":
    sys.exit(main())
