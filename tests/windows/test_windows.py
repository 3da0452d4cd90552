"""The module in a Windows Python, in what only Windows has: a creator that has
exited, whose id Windows keeps, free or handed to a younger process, neither
to be taken for the creator; and parents whose paths lie outside the ANSI
code page, or fill MAX_PATH. Run by that Python; ELDERPATH_PROGRAMS names the folder of
launcher.exe and ids.exe.

With --orphan it is the Python under test: it waits for a line on standard
input, then prints what Elderpath() returns.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

REPORT = "import _Elderpath; print(repr((_Elderpath.Elderpath(), _Elderpath.ElderpathW())))"

def program(name):
    return os.path.join(os.environ["ELDERPATH_PROGRAMS"], name + ".exe")


def start(*command):
    return subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)


def orphaned_python():
    """This script's --orphan mode, once the launcher that created it has
    exited: the orphan's standard input and output, and the launcher's id."""
    script = os.path.splitext(os.path.abspath(__file__))[0] + ".py"
    launcher = start(program("launcher"), sys.executable, script, "--orphan")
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
    def test_exited_creator_is_not_found(self):
        orphan, creator = orphaned_python()
        subprocess.check_call([program("ids"), "gone", creator])
        self.assertEqual(answer(orphan), (False, b""))

    # Only the creation times tell the younger process from the creator.
    def test_reused_creator_id_is_not_taken_for_the_creator(self):
        orphan, creator = orphaned_python()
        reuser = start(program("ids"), "reuse", creator)
        try:
            newcomer = reuser.stdout.readline().strip().decode()
            self.assertEqual(newcomer, creator,
                             "the creator's id was not handed to a new process")
            result = answer(orphan)
        finally:
            reuser.communicate(b"\n")
        self.assertEqual(reuser.returncode, 0)
        self.assertEqual(result, (False, b""))


    # A copy of cmd.exe in a folder of each name starts Python. The ANSI calls
    # give "?" for each letter the code page lacks (1252 here: Greek is out,
    # e acute in); the UTF-16 ones give the name itself. A path of 259 characters,
    # the longest that fits MAX_PATH, comes whole from both.
    def test_parent_path_in_the_ansi_code_page_and_as_text(self):
        for name, ansi in ((u"\u0396\u03c9\u03ae", u"???"), (u"Caf\u00e9", None),
                           (259, None)):
            root = tempfile.mkdtemp() + u""  # text, so that Python 2 removes it by name
            self.addCleanup(shutil.rmtree, root)
            if name == 259:
                name = u"d" * (259 - len(os.path.join(root, u"x", u"cmd.exe")) + 1)
            folder = os.path.join(root, name)
            expected = os.path.join(folder, u"cmd.exe")
            (found, path), (found_w, path_w) = self.under_copied_cmd(root, folder)
            ansi_path = os.path.join(root, ansi, u"cmd.exe") if ansi else expected
            self.assertEqual((found, os.path.normcase(path.decode("mbcs"))),
                             (True, os.path.normcase(ansi_path)), name)
            self.assertEqual((found_w, os.path.normcase(path_w)),
                             (True, os.path.normcase(expected)), name)
        self.assertEqual(len(expected), 259)

    def under_copied_cmd(self, root, folder):
        """What both functions give to a Python that a copy of cmd.exe in
        folder, the only folder in root, starts."""
        os.mkdir(folder)
        shutil.copyfile(os.environ["COMSPEC"], os.path.join(folder, u"cmd.exe"))
        script = os.path.join(root, u"report.py")
        with open(script, "w") as report:
            report.write(REPORT)
        shell = os.path.join(folder, u"cmd.exe")
        if shell.encode("mbcs", "replace").decode("mbcs") == shell:
            # Python 2 starts programs by ANSI names alone.
            command = [part.encode("mbcs") if bytes is str else part
                       for part in (shell, u"/c", sys.executable + u"", script)]
        else:
            # No ANSI name: cmd's for loop hands the copy's exact name on to
            # CreateProcessW. (Wine's cmd takes no quotes there, and the
            # test's paths have no spaces.)
            command = (u"cmd /c for /d %%d in (%s\\*) do %%d\\cmd.exe /c %s %s"
                       % (root, sys.executable, script))
            if bytes is str:
                command = command.encode("ascii")
        output = subprocess.check_output(command, env=dict(os.environ, PYTHONIOENCODING="utf-8"))
        return eval(output.decode("utf-8"))


if __name__ == "__main__":
    if sys.argv[1:] == ["--orphan"]:
        sys.stdin.readline()
        import _Elderpath
        print(repr(_Elderpath.Elderpath()))
    else:
        unittest.main()
