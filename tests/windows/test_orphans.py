"""The module in a Windows Python whose creator has exited: Windows keeps the
creator's id, free or handed to a younger process, and neither may be taken
for the creator. Run by that Python; ELDERPATH_PROGRAMS names the folder of
launcher.exe and ids.exe.

With --orphan it is the Python under test: it waits for a line on standard
input, then prints what Elderpath() returns.
"""
import os
import subprocess
import sys
import unittest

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


class OrphanTest(unittest.TestCase):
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


if __name__ == "__main__":
    if sys.argv[1:] == ["--orphan"]:
        sys.stdin.readline()
        import _Elderpath
        print(repr(_Elderpath.Elderpath()))
    else:
        unittest.main()
