"""The module in a Windows Python, in what only Windows has: a creator that has
exited, whose id Windows keeps, free or handed to a younger process, neither
to be taken for the creator; a line of launchers; and parents whose paths lie
outside the ANSI code page, or fill MAX_PATH. Run by that Python;
ELDERPATH_PROGRAMS names the folder of launcher.exe and ids.exe, and
ELDERPATH_LAUNCHER, where given, the launcher.exe of the other processor that
the lines of launchers are made of; ELDERPATH_PARENT the cmd.exe that started
this Python.

With --orphan it is the Python under test: it waits for a line on standard
input, then prints what Elderpath(), ElderpathW() and ElderpathsW() return.
"""
import atexit
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status
from reused_id import while_reused

REPORT = "import _Elderpath; print(repr((_Elderpath.Elderpath(), _Elderpath.ElderpathW())))"
REPORT_ALL = ("import _Elderpath; print(repr((_Elderpath.Elderpath(), _Elderpath.ElderpathW(), "
              "_Elderpath.ElderpathsW())))")
PARENT = u"launcher.exe"  # the name of each copy that starts a Python

def program(name):
    return os.path.join(os.environ["ELDERPATH_PROGRAMS"], name + ".exe")


def start(*command):
    return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)


def launcher():
    """The launcher.exe that lines of launchers are made of."""
    return os.environ.get("ELDERPATH_LAUNCHER") or program("launcher")


def launcher_copy():
    """A copy of launcher() in a folder of its own, removed at exit."""
    folder = tempfile.mkdtemp()
    atexit.register(shutil.rmtree, folder, True)
    copy = os.path.join(folder, "launcher.exe")
    shutil.copyfile(launcher(), copy)
    return copy


def same_files(paths):
    return [os.path.normcase(path) for path in paths]


def orphaned_python(*between):
    """This script's --orphan mode, started through the programs between (each
    a command that starts the rest), once the launcher that created the first
    of them has exited: the orphan's standard input and output, and the
    launcher's id."""
    script = os.path.splitext(os.path.abspath(__file__))[0] + ".py"
    launcher = start(program("launcher"), *(between + (sys.executable, script, "--orphan")))
    creator = launcher.stdout.readline().strip().decode()
    if launcher.wait() != 0:
        raise AssertionError("the launcher failed")
    # The pipes go on to the orphan; the launcher's handle, which would keep
    # its id taken, goes with the Popen object.
    return (launcher.stdin, launcher.stdout), creator


def answer(orphan):
    stdin, stdout = orphan
    stdin.write(b"\n")
    stdin.close()
    with stdout:
        return eval(stdout.read())


class WindowsTest(unittest.TestCase):
    def assertNotFound(self, results, end):
        """The answers of all three: False, with an empty path of each one's
        type, and the end given with no paths."""
        self.assertEqual(results, ((False, b""), (False, u""), (end, [])))
        self.assertEqual([type(path) for _, path in results[:2]], [bytes, type(u"")])

    def test_exited_creator_is_not_found(self):
        orphan, creator = orphaned_python()
        subprocess.check_call([program("ids"), "gone", creator])
        self.assertNotFound(answer(orphan), "exited")

    # Two launchers, each waiting for what it started, between the Python that
    # looks and this one; then this Python, then the cmd.exe that started it,
    # which Wine gives no creator.
    def test_line_of_launchers_is_listed_exactly(self):
        first, copy = launcher(), launcher_copy()
        output = subprocess.check_output([first, "--wait", copy, "--wait", sys.executable,
                                          "-c", REPORT_ALL])
        _, _, (end, paths) = eval(output)
        expected = [copy, first, sys.executable, os.environ["ELDERPATH_PARENT"]]
        self.assertEqual((end, same_files(paths)), ("root", same_files(expected)))

    # The launcher in the middle has exited and its id is free: the line ends
    # past the one still running.
    def test_line_ends_where_a_launcher_has_exited(self):
        copy = launcher_copy()
        orphan, creator = orphaned_python(copy, "--wait")
        subprocess.check_call([program("ids"), "gone", creator])
        _, (found, path), (end, paths) = answer(orphan)
        self.assertEqual((found, same_files([path]), end, same_files(paths)),
                         (True, same_files([copy]), "exited", same_files([copy])))

    # Only the creation times tell the younger process from the creator.
    def test_reused_creator_id_is_not_taken_for_the_creator(self):
        orphan, creator = orphaned_python()
        result = while_reused(lambda *args: start(program("ids"), *args), creator,
                              lambda: answer(orphan))
        self.assertNotFound(result, "reused")


    # A copy of launcher.exe in a folder of each name starts Python and waits
    # for it. (Not a copy of cmd.exe: Wine runs its own cmd.exe for any copy,
    # and names that image by the system's path.) The ANSI calls give "?" for
    # each letter the code page lacks (1252 here: Greek is out, e acute in);
    # the UTF-16 ones give the name itself. A path of 259 characters, the
    # longest that fits MAX_PATH, comes whole from both.
    def test_parent_path_in_the_ansi_code_page_and_as_text(self):
        for name, ansi in ((u"\u0396\u03c9\u03ae", u"???"), (u"Caf\u00e9", None),
                           (259, None)):
            root = tempfile.mkdtemp() + u""  # text, so that Python 2 removes it by name
            self.addCleanup(shutil.rmtree, root)
            if name == 259:
                name = u"d" * (259 - len(os.path.join(root, u"x", PARENT)) + 1)
            folder = os.path.join(root, name)
            expected = os.path.join(folder, PARENT)
            (found, path), (found_w, path_w) = self.under_copied_parent(root, folder)
            ansi_path = os.path.join(root, ansi, PARENT) if ansi else expected
            self.assertEqual((found, os.path.normcase(path.decode("mbcs"))),
                             (True, os.path.normcase(ansi_path)), name)
            self.assertEqual((found_w, os.path.normcase(path_w)),
                             (True, os.path.normcase(expected)), name)
        self.assertEqual(len(expected), 259)

    def under_copied_parent(self, root, folder):
        """What both functions give to a Python that a copy of launcher.exe in
        folder, the only folder in root, starts."""
        os.mkdir(folder)
        parent = os.path.join(folder, PARENT)
        shutil.copyfile(program("launcher"), parent)
        script = os.path.join(root, u"report.py")
        with open(script, "w") as report:
            report.write(REPORT)
        if parent.encode("mbcs", "replace").decode("mbcs") == parent:
            # Python 2 starts programs by ANSI names alone.
            command = [part.encode("mbcs") if bytes is str else part
                       for part in (parent, u"--wait", sys.executable + u"", script)]
        else:
            # No ANSI name: cmd's for loop hands the copy's exact name on to
            # CreateProcessW. (Wine's cmd takes no quotes there, and the
            # test's paths have no spaces.)
            command = (u"cmd /c for /d %%d in (%s\\*) do %%d\\%s --wait %s %s"
                       % (root, PARENT, sys.executable, script))
            if bytes is str:
                command = command.encode("ascii")
        output = subprocess.check_output(command, env=dict(os.environ, PYTHONIOENCODING="utf-8"))
        return eval(output.decode("utf-8"))


if __name__ == "__main__":
    if sys.argv[1:] == ["--orphan"]:
        sys.stdin.readline()
        import _Elderpath
        print(repr((_Elderpath.Elderpath(), _Elderpath.ElderpathW(), _Elderpath.ElderpathsW())))
    else:
        unittest_status.main()
