"""The module in a Windows Python, in what only Windows has: a creator that has
exited, whose id Windows keeps, free or handed to a younger process, neither
to be taken for the creator; and a parent whose path lies outside the ANSI
code page. Run by that Python; ELDERPATH_PROGRAMS names the folder of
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


    # The ANSI calls give "?" for each letter the code page lacks (code page
    # 1252 here, for Greek); the UTF-16 ones give the name itself.
    def test_parent_outside_the_ansi_code_page_is_exact_as_text(self):
        root = tempfile.mkdtemp() + u""  # text, so that Python 2 removes it by name
        self.addCleanup(shutil.rmtree, root)
        folder = os.path.join(root, u"\u0396\u03c9\u03ae")
        os.mkdir(folder)
        shutil.copyfile(os.environ["COMSPEC"], os.path.join(folder, u"cmd.exe"))
        script = os.path.join(root, "report.py")
        with open(script, "w") as report:
            report.write(REPORT)
        # Python 2 starts programs by ANSI names alone; cmd's for loop hands the
        # copy's exact name on to CreateProcessW. (Wine's cmd takes no quotes
        # there, and the test's paths have no spaces.)
        output = subprocess.check_output(
            "cmd /c for /d %%d in (%s\\*) do %%d\\cmd.exe /c %s %s"
            % (root, sys.executable, script))
        (found, path), (found_w, path_w) = eval(output)
        self.assertEqual((found, os.path.normcase(path)),
                         (True, os.path.normcase(os.path.join(root, "???", "cmd.exe"))))
        self.assertEqual((found_w, os.path.normcase(path_w)),
                         (True, os.path.normcase(os.path.join(folder, u"cmd.exe"))))

if __name__ == "__main__":
    if sys.argv[1:] == ["--orphan"]:
        sys.stdin.readline()
        import _Elderpath
        print(repr(_Elderpath.Elderpath()))
    else:
        unittest.main()
