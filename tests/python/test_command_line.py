"""python -m elderpath, for Python 2.7 and 3, on Linux and Windows: what it
prints, how it writes a path, and its exit statuses; run under the shell that
ELDERPATH_PARENT names.
"""
import contextlib
import io
import locale
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import _Elderpath
import elderpath
import unittest_status

PY2 = sys.version_info[0] == 2
WINDOWS = sys.platform == "win32"


# The console script of an installed artifact, which the tests run where this
# names it.
CONSOLE_SCRIPT = os.environ.get("ELDERPATH_CONSOLE_SCRIPT")


def run(*arguments, **options):
    """python -m elderpath (or options' command) with the arguments, run by
    the shell of options' shell where given: its status, its output's lines
    (bytes) and its errors."""
    command = options.get("command", [sys.executable, "-m", "elderpath"]) + list(arguments)
    shell = options.get("shell")
    if shell:
        command = [shell, "-c", '"$@" && :', shell] + command
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    output, errors = process.communicate()
    return process.returncode, output.splitlines(), errors.decode("ascii", "replace")


def written(text):
    """text as the command writes it to a pipe."""
    if WINDOWS:
        return text.encode(locale.getpreferredencoding(), "backslashreplace")
    return os.fsencode(text) if not PY2 else text.encode("utf-8")


class Stream(object):
    """A standard stream of the given encoding, as Python 3 (with a binary
    buffer) or Python 2 (bytes written straight) has it."""

    def __init__(self, encoding=None):
        self.encoding = encoding
        self.data = io.BytesIO()
        if not PY2:
            self.buffer = self.data

    def write(self, text):
        if not PY2:
            text = text.encode("ascii")
        self.data.write(text)

    def flush(self):
        pass


@contextlib.contextmanager
def line(end, paths, platform=None):
    """elderpath over a line of creators of the test's choosing, writing to
    streams of its own, as if on platform; yields the streams."""
    class Line(object):
        @staticmethod
        def ElderpathsW():
            return end, list(paths)

    saved = elderpath._Elderpath, sys.stdout, sys.stderr, sys.platform
    streams = Stream("ascii"), Stream("ascii")
    elderpath._Elderpath, sys.stdout, sys.stderr = Line, streams[0], streams[1]
    sys.platform = platform or sys.platform
    try:
        yield streams
    finally:
        elderpath._Elderpath, sys.stdout, sys.stderr, sys.platform = saved


class ChosenLineTest(unittest.TestCase):
    """main() over lines that the test chooses: what it prints, where, and
    with which status."""

    SHELL = u"/usr/bin/zsh"
    OWN = os.path.realpath(sys.executable)
    # (arguments, end, line, status, lines printed, what stderr says)
    CASES = [
        ([], "root", [OWN, SHELL], 0, [SHELL], ""),
        (["--skip", "zsh"], "root", [SHELL, u"/bin/login"], 0, ["/bin/login"], ""),
        (["--skip", "zsh", "--skip", "login"], "root", [SHELL, u"/bin/login", u"/sbin/init"], 0,
         ["/sbin/init"], ""),
        (["--skip", "zsh"], "exited", [OWN, SHELL], 1, [], "every creator"),
        ([], "refused", [], 1, [], "cannot be had (end: refused)"),
        (["--line"], "root", [OWN, SHELL], 0, [OWN, SHELL, "end: root"], ""),
        (["--line"], "exited", [], 1, ["end: exited"], ""),
        (["--skip", SHELL], "root", [SHELL, u"/bin/login"], 0, ["/bin/login"], ""),
        (["--skip", "/opt/zsh"], "root", [SHELL, u"/bin/login"], 0, [SHELL], ""),
        (["--version"], "refused", [], 0, ["elderpath " + elderpath.__version__], ""),
    ]

    def test_each_case(self):
        for arguments, end, paths, status, printed, said in self.CASES:
            with line(end, paths) as (output, errors):
                self.assertEqual(elderpath.main(arguments), status, arguments)
            self.assertEqual(output.data.getvalue().splitlines(),
                             [written(text) for text in printed], arguments)
            message = errors.data.getvalue().decode("ascii")
            self.assertIn(said, message, arguments)
            self.assertEqual(message.count("\n"), 1 if said else 0, message)

    def test_wrong_arguments_exit_2(self):
        for arguments in (["--line", "--skip", "zsh"], ["--skip"], ["extra"], ["--nope"]):
            with line("root", [self.SHELL]) as (output, errors):
                with self.assertRaises(SystemExit) as exited:
                    elderpath.main(arguments)
            self.assertEqual(exited.exception.code, 2, arguments)
            self.assertEqual(output.data.getvalue(), b"", arguments)
            self.assertIn(b"usage: python -m elderpath", errors.data.getvalue())


    def test_one_string_is_refused_for_a_list(self):
        for arguments in ("--line", b"--line", u"--line"):
            with line("root", [self.SHELL]) as (output, errors):
                with self.assertRaises(TypeError) as refused:
                    elderpath.main(arguments)
            self.assertIn("main(['--line'])", str(refused.exception).replace("u'", "'"))
            self.assertEqual(output.data.getvalue(), b"", arguments)

    # A stream of text alone gets text, as started_from() gives it; any other,
    # a file of bytes among them, the file name's bytes.
    def test_a_text_stream_gets_text_and_a_binary_file_bytes(self):
        path = u"/tmp/\u0396\u03c9\u03ae/zsh"
        scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, scratch)
        with line("root", [path]):
            sys.stdout = io.StringIO()
            self.assertEqual(elderpath.main([]), 0)
            self.assertEqual(sys.stdout.getvalue(), path + u"\n")
            with open(os.path.join(scratch, "out"), "wb") as sys.stdout:
                self.assertEqual(elderpath.main([]), 0)
        # A file of bytes takes them as they are, line end and all.
        with open(os.path.join(scratch, "out"), "rb") as out:
            self.assertEqual(out.read(), written(path) + b"\n")


class WritingTest(unittest.TestCase):
    """How a path becomes bytes: a file name's own on Linux, on Windows the
    stream's encoding, each character it lacks escaped."""

    # A byte that is not UTF-8 (U+DCFF), beside a character past U+FFFF,
    # which a narrow build of 2.7 holds as a pair of surrogates.
    TEXTS = [
        (u"/usr/bin/bash", b"/usr/bin/bash"),
        (u"/tmp/\u0396\u03c9\u03ae/sh", b"/tmp/\xce\x96\xcf\x89\xce\xae/sh"),
        (u"/tmp/x\udcffy/sh", b"/tmp/x\xffy/sh"),
        (u"/tmp/\U0001f600\udc80/sh", b"/tmp/\xf0\x9f\x98\x80\x80/sh"),
    ]

    # Windows' os.fsencode() keeps a surrogate as it is.
    if not WINDOWS:
        def test_linux_writes_the_file_names_own_bytes(self):
            for text, data in self.TEXTS:
                stream = Stream("ascii")
                with line("root", [], platform="linux"):
                    elderpath._write_line(stream, text)
                self.assertEqual(stream.data.getvalue(), data + b"\n", repr(text))

    def test_windows_writes_the_streams_encoding_escaping_what_it_lacks(self):
        path = u"C:\\\u0396\u03c9\u03ae\\caf\xe9.exe"
        # A pipe on Python 2.7 has no encoding: the ANSI code page's is used.
        preferred = locale.getpreferredencoding()
        for encoding, data in [("cp1252", b"C:\\\\u0396\\u03c9\\u03ae\\caf\xe9.exe"),
                               ("utf-8", path.encode("utf-8")),
                               (None, path.encode(preferred, "backslashreplace"))]:
            stream = Stream(encoding)
            with line("root", [], platform="win32"):
                elderpath._write_line(stream, path)
            ending = b"\n" if PY2 else os.linesep.encode("ascii")
            self.assertEqual(stream.data.getvalue(), data + ending, encoding)


class RealProcessesTest(unittest.TestCase):
    """python -m elderpath as a user runs it, under this process: this
    interpreter is passed over, as started_from() passes it over here."""

    def test_prints_the_program_started_from(self):
        status, printed, errors = run()
        self.assertEqual((status, printed, errors),
                         (0, [written(elderpath.started_from())], ""))

    def test_line_is_this_interpreter_then_this_processs_line(self):
        end, paths = _Elderpath.ElderpathsW()
        status, printed, errors = run("--line")
        self.assertEqual((status, errors), (0, ""))
        self.assertEqual(printed[1:], [written(path) for path in paths] + [b"end: " + end.encode()])
        if not WINDOWS:
            self.assertEqual(printed[0], written(os.path.realpath("/proc/self/exe")))

    def test_none_when_every_creator_is_skipped(self):
        skip = []
        for path in _Elderpath.ElderpathsW()[1]:
            skip += ["--skip", os.path.basename(path)]
        status, printed, errors = run(*skip)
        self.assertEqual((status, printed), (1, []))
        self.assertIn("every creator", errors)

    def test_help_says_each_option_and_status(self):
        status, printed, errors = run("--help")
        self.assertEqual((status, errors), (0, ""))
        text = b"\n".join(printed).decode("ascii")
        for said in ("--line", "--skip NAME", "--version", "exit status", "0  a path", "1  none",
                     "2  the", "3  stdout"):
            self.assertIn(said, text)

    # Neither argparse nor locale, nor gettext, which argparse loads, comes
    # with the import: a program that asks started_from() pays for no
    # command line.
    def test_import_loads_nothing_of_the_command_line(self):
        code = ("import sys; before = set(sys.modules); import elderpath; "
                "sys.stdout.write(repr(sorted(set(sys.modules) - before)))")
        loaded = eval(subprocess.check_output([sys.executable, "-c", code]).decode())
        self.assertIn("_Elderpath", loaded)
        self.assertEqual([name for name in ("argparse", "locale", "gettext") if name in loaded], [])

    if not WINDOWS:
        # One line on stderr that names the error, and status 3; a reader
        # that closed its end first (as head does) is no error to tell. Each
        # runs with stdout buffered, as where PYTHONUNBUFFERED is not set, so
        # that what it could not write is left for the interpreter's flush at
        # exit too.
        def test_stdout_that_cannot_be_written_exits_3(self):
            environment = dict(os.environ)
            environment.pop("PYTHONUNBUFFERED", None)
            # Python 3 starts without sys.stdout where descriptor 1 is closed.
            closed = "Bad file descriptor" if PY2 else "stdout is closed"
            for redirect, said in [(">&-", closed), (">&- 1</dev/null", "Bad file descriptor"),
                                   (">/dev/full", "No space left on device")]:
                process = subprocess.Popen(
                    ["/bin/sh", "-c", '"$@" %s && :' % redirect, "sh",
                     sys.executable, "-m", "elderpath"], stderr=subprocess.PIPE, env=environment)
                errors = process.communicate()[1].decode("ascii")
                self.assertEqual(process.returncode, 3, redirect)
                self.assertEqual(errors.count("\n"), 1, errors)
                self.assertIn("python -m elderpath: cannot write to stdout", errors)
                self.assertIn(said, errors)
            for arguments in ([], ["--line"], ["--version"]):
                reader, writer = os.pipe()
                os.close(reader)
                process = subprocess.Popen([sys.executable, "-m", "elderpath"] + arguments,
                                           stdout=writer, stderr=subprocess.PIPE,
                                           env=environment)
                os.close(writer)
                errors = process.communicate()[1]
                self.assertEqual((process.returncode, errors), (3, b""), arguments)

    if CONSOLE_SCRIPT:
        # Run from a shell, the script is this Python on elderpath.main(),
        # passed over as python -m elderpath passes over it.
        def test_the_console_script_prints_what_python_m_elderpath_prints(self):
            for arguments in ([], ["--line"], ["--version"]):
                self.assertEqual(run(*arguments, command=[CONSOLE_SCRIPT], shell="/bin/dash"),
                                 run(*arguments, shell="/bin/dash"), arguments)
            status, printed, _ = run("--help", command=[CONSOLE_SCRIPT])
            self.assertEqual((status, printed[0].split()[:2]), (0, [b"usage:", b"elderpath"]))

    if not WINDOWS:
        def test_a_name_that_is_not_utf8_is_written_as_its_bytes(self):
            scratch = os.path.realpath(tempfile.mkdtemp())
            self.addCleanup(shutil.rmtree, scratch)
            folder = os.path.join(scratch.encode("ascii"), b"x\xffy")
            os.mkdir(folder)
            shell = os.path.join(folder, b"dash")
            shutil.copy(os.path.realpath("/bin/dash"), shell)
            self.assertEqual(run(shell=shell), (0, [shell], ""))
            status, printed, _ = run("--line", shell=shell)
            self.assertEqual((status, printed[0]), (0, shell))
            # Passed over by its path, as the command line's bytes give it,
            # whatever the shell above it is.
            self.assertEqual(run("--skip", shell, shell=shell)[1],
                             [written(os.path.realpath(os.environ["ELDERPATH_PARENT"]))])


if __name__ == "__main__":
    unittest_status.main()
