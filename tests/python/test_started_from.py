"""elderpath.started_from() on Linux, for Python 2.7 and 3: the program above
this interpreter that is not the interpreter itself, a shell in its folder
included; run under the shell that ELDERPATH_PARENT names.
"""
import contextlib
import ntpath
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import elderpath
import unittest_status

PY2 = sys.version_info[0] == 2
PARENT = os.path.realpath(os.environ["ELDERPATH_PARENT"])
BASH = os.path.realpath("/bin/bash")
DASH = os.path.realpath("/bin/dash")
# Prints what started_from() gives, passing over the names in argv.
REPORT = "import elderpath, sys; sys.stdout.write(repr(elderpath.started_from(sys.argv[1:])))"
# Starts this interpreter anew on REPORT, and prints what that child prints.
CHILD = ("import subprocess, sys; "
         "sys.stdout.write(subprocess.check_output([sys.executable, '-c', %r]).decode())" % REPORT)
# Each shell runs its command in a child and stays its parent (the "&& :").
IN_SHELL = '"$@" && :'


def started(*command):
    output = subprocess.check_output(list(command)).decode()
    return eval(output)


def under(shell, *command):
    """The command run by shell, which stays its parent."""
    return [shell, "-c", IN_SHELL, shell] + list(command)


class Line(object):
    """_Elderpath with a line of creators of the test's choosing."""

    def __init__(self, *paths):
        self.paths = list(paths)

    def ElderpathsW(self):
        return ("root", self.paths)


def assign(target, values, unset):
    """Sets target's attributes to values; those whose value is unset go."""
    for name, value in values.items():
        if value is unset:
            if hasattr(target, name):
                delattr(target, name)
        else:
            setattr(target, name, value)


@contextlib.contextmanager
def attributes(target, **values):
    """target's attributes set to values for the block (None deletes one),
    then put back as they were."""
    missing = object()
    before = dict((name, getattr(target, name, missing)) for name in values)
    try:
        assign(target, values, None)
        yield
    finally:
        assign(target, before, missing)


class RealProcessesTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def copy(self, program, name):
        """A copy of program, named name, in the scratch folder's bin/."""
        folder = os.path.join(self.scratch, "bin")
        if not os.path.isdir(folder):
            os.mkdir(folder)
        path = os.path.join(folder, name)
        shutil.copy(os.path.realpath(program), path)
        return path

    def copy_python(self, name):
        """A copy of this interpreter, named name, in the scratch folder's bin/,
        with this one's standard library linked beside it as an install lays it
        out, so that it finds it wherever this one was built to look (a
        relocated interpreter, as Debian's 3.14 run from the build tree, looks
        beside itself)."""
        library = os.path.dirname(os.__file__)
        linked = os.path.join(self.scratch, "lib", os.path.basename(library))
        if not os.path.islink(linked):
            os.makedirs(os.path.dirname(linked))
            os.symlink(library, linked)
        return self.copy(sys.executable, name)

    def test_this_process_is_started_by_its_shell(self):
        self.assertEqual(elderpath.started_from(), PARENT)

    def test_a_shell_in_the_interpreters_folder_counts(self):
        # /usr/bin/python3 shares /usr/bin with bash; so do these copies.
        self.assertEqual(started(*under(BASH, sys.executable, "-c", REPORT)), BASH)
        python, dash = self.copy_python("python"), self.copy(DASH, "dash")
        self.assertEqual(started(*under(dash, python, "-c", REPORT)), dash)

    # A tool's Python on another binary (here a copy of this one) is a creator
    # like any program; this very binary under it is passed over.
    def test_a_python_on_another_binary_is_a_creator(self):
        tool = self.copy_python("tool-python")
        run = ("import subprocess, sys; "
               "sys.stdout.write(subprocess.check_output(sys.argv[1:]).decode())")
        self.assertEqual(started(*under(BASH, tool, "-c", run, sys.executable, "-c", REPORT)),
                         tool)

    def test_a_child_of_this_interpreter_passes_over_its_parent(self):
        self.assertEqual(started(*under(BASH, sys.executable, "-c", CHILD)), BASH)

    def test_skip_passes_over_the_names_given(self):
        command = under(BASH, *under(DASH, sys.executable, "-c", REPORT))
        self.assertEqual(started(*command), DASH)
        self.assertEqual(started(*(command + ["dash"])), BASH)

    def test_none_when_every_creator_is_passed_over(self):
        _, paths = elderpath._Elderpath.ElderpathsW()
        self.assertIsNone(elderpath.started_from(skip=[os.path.basename(p) for p in paths]))

    if not PY2:
        def test_a_child_from_a_virtual_environment_passes_over_its_parent(self):
            environment = os.path.join(self.scratch, "venv")
            subprocess.check_call([sys.executable, "-m", "venv", "--without-pip", environment])
            python = os.path.join(environment, "bin", "python")
            self.assertEqual(started(*under(BASH, python, "-c", CHILD)), BASH)


class ChosenLineTest(unittest.TestCase):
    """The rule, over a line of creators that the test chooses, with sys's
    attributes as another interpreter or a virtual environment has them."""

    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.name = "python%d.%d" % sys.version_info[:2]

    def tearDown(self):
        shutil.rmtree(self.scratch)

    def prefix(self, name):
        """A prefix of the given name with an interpreter in its bin/, and
        that interpreter's path."""
        folder = os.path.join(self.scratch, name, "bin")
        os.makedirs(folder)
        path = os.path.join(folder, self.name)
        open(path, "w").close()
        return os.path.join(self.scratch, name), path

    def started_from(self, *paths, **skip):
        with attributes(elderpath, _Elderpath=Line(*paths)):
            return elderpath.started_from(**skip)

    def test_nothing_to_pass_over(self):
        self.assertIsNone(self.started_from())

    def test_the_base_interpreter_by_each_attribute_in_turn(self):
        real, real_python = self.prefix("real")
        base, base_python = self.prefix("base")
        exec_, exec_python = self.prefix("exec")
        shell = os.path.join(self.scratch, "real", "bin", "sh")
        cases = [
            # virtualenv's real_prefix, on 2.7, comes before the others.
            (dict(real_prefix=real, base_exec_prefix=base, exec_prefix=exec_), real_python),
            (dict(real_prefix=None, base_exec_prefix=base, exec_prefix=exec_), base_python),
            (dict(real_prefix=None, base_exec_prefix=None, exec_prefix=exec_), exec_python),
        ]
        line = [real_python, base_python, exec_python, shell]
        for values, own in cases:
            with attributes(sys, **values):
                expected = [path for path in line if path != own][0]
                self.assertEqual(self.started_from(*line), expected, values)

    def test_this_process_without_sys_executable(self):
        # Only the kernel's name of this process can tell it then.
        _, elsewhere = self.prefix("elsewhere")
        myself = os.path.realpath("/proc/self/exe")
        with attributes(sys, executable="", real_prefix=None, base_exec_prefix=self.scratch,
                        exec_prefix=self.scratch):
            self.assertEqual(self.started_from(myself, elsewhere), elsewhere)

    def test_a_link_to_this_interpreter_is_passed_over(self):
        link = os.path.join(self.scratch, "python")
        os.symlink(sys.executable, link)
        self.assertEqual(self.started_from(link, BASH), BASH)

    # A name matches a creator's file name wherever it lies; a path, the
    # creator that is the same file, however either is written.
    def test_skip_compares_names_and_paths(self):
        uv = os.path.join(os.path.realpath(self.scratch), "opt", "uv")
        os.makedirs(os.path.dirname(uv))
        open(uv, "w").close()
        link = os.path.join(self.scratch, "uv-link")
        os.symlink(uv, link)
        cases = [
            ("uv", BASH),
            (uv, BASH),
            (link, BASH),
            (os.path.relpath(uv), BASH),
            (os.path.join(self.scratch, "opt", ".", "uv"), BASH),
            (os.path.join(self.scratch, "uv"), uv),
            ("/opt/uv", uv),
            (os.path.dirname(uv), uv),
        ]
        for skip, expected in cases:
            self.assertEqual(self.started_from(uv, BASH, skip=(skip,)), expected, skip)

    def test_skip_takes_file_names_as_text(self):
        strings = ["bash", b"bash", u"bash"]
        not_text = [[None], [1]] + ([] if PY2 else [[b"bash"]])
        for skip in strings + not_text:
            with self.assertRaises(TypeError, msg=repr(skip)):
                self.started_from(BASH, skip=skip)
            with self.assertRaises(TypeError, msg=repr(skip)):
                with attributes(elderpath, _Elderpath=Line(BASH)):
                    elderpath.started_from(skip)
        # The hint for one string or bytes names text.
        for skip in ("bash", b"bash", u"bash"):
            with self.assertRaises(TypeError) as refused:
                self.started_from(BASH, skip=skip)
            self.assertIn("skip=('bash',)", str(refused.exception).replace("u'", "'"))
        # On 2.7 str and unicode names serve alike.
        for skip in [("bash",), [u"bash"], iter(["bash"])] + ([(b"bash",)] if PY2 else []):
            self.assertIsNone(self.started_from(BASH, skip=skip), repr(skip))


class WindowsPython(object):
    """sys, os and sysconfig as elderpath sees them in a Windows Python: a
    virtual environment in C:\\venv over the base interpreter in C:\\Python313,
    unless the test sets sys's attributes otherwise."""

    USER_SCRIPTS = "C:\\Users\\me\\AppData\\Roaming\\Python\\Python313\\Scripts"

    def __init__(self, **values):
        attributes = dict(platform="win32", version_info=sys.version_info,
                          executable="C:\\venv\\Scripts\\python.exe", prefix="C:\\venv",
                          exec_prefix="C:\\venv", base_exec_prefix="C:\\Python313")
        attributes.update(values)
        self.sys = type("sys", (object,), dict(
            (name, value) for name, value in attributes.items() if value is not None))
        self.os = type("os", (object,), dict(name="nt", path=ntpath))
        self.sysconfig = self

    # Where sysconfig's nt schemes put scripts: under the environment, under
    # the base given, and in the user's folder.
    def get_path(self, name, scheme=None, vars=None):
        assert name == "scripts"
        if scheme == "nt_user":
            return self.USER_SCRIPTS
        return ntpath.join((vars or {}).get("base", self.sys.prefix), "Scripts")


CMD = "C:\\Windows\\System32\\cmd.exe"

# (what the case shows, the line, sys's attributes, skip, what started_from() gives)
WINDOWS_CASES = [
    ("the environment's launcher and the base interpreter",
     ["C:\\Python313\\python.exe", "C:\\venv\\Scripts\\python.exe", CMD], {}, (), CMD),
    ("a console script of the environment, of the base, of the user",
     ["C:\\venv\\Scripts\\pip.exe", "C:\\Python313\\Scripts\\tox.exe",
      WindowsPython.USER_SCRIPTS + "\\black.exe", CMD], {}, (), CMD),
    ("virtualenv's real_prefix before the others, on 2.7",
     ["C:\\Python27\\python.exe", CMD],
     dict(real_prefix="C:\\Python27", base_exec_prefix=None), (), CMD),
    ("exec_prefix where neither is set",
     ["C:\\venv\\python.exe", CMD], dict(base_exec_prefix=None), (), CMD),
    ("a prefix written with /", ["C:\\Python313\\python.exe", CMD],
     dict(base_exec_prefix="C:/Python313"), (), CMD),
    ("a prefix with ..", ["C:\\Python313\\python.exe", CMD],
     dict(base_exec_prefix="C:\\Python313\\Lib\\.."), (), CMD),
    ("a prefix with a trailing separator", ["C:\\Python313\\python.exe", CMD],
     dict(base_exec_prefix="C:\\Python313\\"), (), CMD),
    ("sys.executable written with /", ["C:\\Other\\python.exe", CMD],
     dict(executable="C:/Other/python.exe"), (), CMD),
    ("a folder cased otherwise", ["c:\\PYTHON313\\PYTHON.EXE", CMD], {}, (), CMD),
    ("py.exe and pyw.exe in any case, anywhere",
     ["C:\\Windows\\PY.EXE", "D:\\Launcher\\Pyw.exe", CMD], {}, (), CMD),
    ("skip's names against a name cased otherwise",
     ["C:\\Tools\\WRAPPER.EXE", "C:\\Tools\\uv.exe", CMD], {},
     ("wrapper.exe", "UV.EXE"), CMD),
    ("skip's paths, written with / and cased otherwise",
     ["C:\\Tools\\WRAPPER.EXE", "C:\\Tools\\uv.exe", CMD], {},
     ("c:/tools/Wrapper.exe", "C:\\Tools\\bin\\..\\UV.exe"), CMD),
    ("a path in skip names that file alone",
     ["C:\\Tools\\uv.exe", CMD], {}, ("C:\\Other\\uv.exe",), "C:\\Tools\\uv.exe"),
    ("a folder below the base's is not its own",
     ["C:\\Python313\\Tools\\helper.exe", CMD], {}, (),
     "C:\\Python313\\Tools\\helper.exe"),
    ("nor a folder whose name starts as the base's does",
     ["C:\\Python3130\\python.exe", CMD], {}, (), "C:\\Python3130\\python.exe"),
    ("no sys.executable", ["C:\\venv\\Scripts\\python.exe", CMD], dict(executable=""), (),
     CMD),
    ("every creator its own", ["C:\\venv\\Scripts\\python.exe", "C:\\py.exe"], {}, (), None),
]


class WindowsRuleTest(unittest.TestCase):
    """The Windows rule, with Windows' path semantics (ntpath), over lines and
    sys's attributes that the test chooses."""

    def test_each_case(self):
        for name, line, values, skip, expected in WINDOWS_CASES:
            python = WindowsPython(**values)
            with attributes(elderpath, _Elderpath=Line(*line), sys=python.sys, os=python.os,
                            sysconfig=python.sysconfig):
                self.assertEqual(elderpath.started_from(skip=skip), expected, name)


if __name__ == "__main__":
    unittest_status.main()
