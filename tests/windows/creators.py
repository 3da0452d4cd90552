"""What the Windows tests of elderpath.started_from() share: a report that the
program under test writes of its line of creators, the script and the console
script that write it, paths compared as Windows compares them, and what a
command prints under a cmd.exe. Each runs in the Windows Python that runs the
test, under Wine.
"""
import locale
import os
import shutil
import subprocess
import tempfile
import zipfile

# The report: ElderpathW(), ElderpathsW(), started_from() alone and passing over
# the names that follow the file's name in argv, and which interpreter ran it.
# It goes to a file, since neither a windowed Python nor a program that start
# runs writes to the test's pipe. "--child FILE [PROGRAM...]" first has
# PROGRAM (this interpreter on this script, by default) report into FILE.
REPORT = '''
import subprocess
import sys

import _Elderpath
import elderpath


def report(argv):
    if argv[2:3] == ["--child"]:
        subprocess.check_call((argv[4:] or [sys.executable, argv[0]]) + [argv[3]])
        del argv[2:]
    found = (_Elderpath.ElderpathW(), _Elderpath.ElderpathsW(), elderpath.started_from(),
             elderpath.started_from(skip=argv[2:]), sys.executable)
    with open(argv[1], "w") as out:
        out.write(repr(found))
'''

# python.org's launcher reads the shebang when no version is asked for.
SCRIPT = "#! python3\n" + REPORT + "\nreport(sys.argv)\n"


def write_script(path):
    with open(path, "w") as script:
        script.write(SCRIPT)
    return path


def console_script_wheel(folder):
    """A wheel of one module, chainwalk, whose console script chainwalk writes
    the report."""
    wheel = os.path.join(folder, "chainwalk-1.0-py3-none-any.whl")
    info = "chainwalk-1.0.dist-info/"
    files = {
        "chainwalk.py": REPORT + "\n\ndef main():\n    report(sys.argv)\n",
        info + "METADATA": "Metadata-Version: 2.1\nName: chainwalk\nVersion: 1.0\n",
        info + "WHEEL": "Wheel-Version: 1.0\nGenerator: test_venv\nRoot-Is-Purelib: true\n"
                        "Tag: py3-none-any\n",
        info + "entry_points.txt": "[console_scripts]\nchainwalk = chainwalk:main\n",
    }
    files[info + "RECORD"] = "".join(name + ",,\n" for name in list(files) + [info + "RECORD"])
    with zipfile.ZipFile(wheel, "w") as archive:
        for name, text in files.items():
            archive.writestr(name, text)
    return wheel


def same_files(paths):
    return [os.path.normcase(path) for path in paths]


def assert_line(test, report, line, started, executable=None):
    """The report's parent and whole line are line's, ending at the root, and
    started_from() gives started; executable, where given, is what ran."""
    (found, parent), (end, paths), plain, _, ran = report
    test.assertEqual((found, same_files([parent])), (True, same_files(line[:1])))
    test.assertEqual((end, same_files(paths)), ("root", same_files(line)))
    test.assertEqual(same_files([plain]), same_files([started]))
    if executable is not None:
        test.assertEqual(same_files([ran]), same_files([executable]))


def run(command, skip=(), child=None):
    """What the report says of the program that command runs, passing over
    skip: ((found, path), (end, paths), started_from(), started_from(skip),
    sys.executable); with child, what the child that it starts says after it:
    the program that child names ([] for itself)."""
    folder = tempfile.mkdtemp()
    out, child_out = os.path.join(folder, "report"), os.path.join(folder, "child")
    started = [] if child is None else ["--child", child_out] + list(child)
    try:
        subprocess.check_call(list(command) + [out] + started + list(skip),
                              stdin=subprocess.DEVNULL)
        return tuple(read(path) for path in ([out] if child is None else [out, child_out]))
    finally:
        shutil.rmtree(folder)


def read(path):
    with open(path) as report:
        return eval(report.read())


def printed_under_cmd(command):
    """The lines that command prints, run by a cmd.exe from a folder of its
    own (so that no module there is imported), decoded as they were written."""
    folder = tempfile.mkdtemp()
    try:
        with open(os.devnull) as nothing:  # Python 2.7 has no subprocess.DEVNULL
            output = subprocess.check_output(["cmd", "/c"] + list(command), cwd=folder,
                                             stdin=nothing)
    finally:
        shutil.rmtree(folder)
    return output.decode(locale.getpreferredencoding()).splitlines()


def beyond(folder, paths):
    """paths, nearest first, from the first that does not lie in folder."""
    paths = list(paths)
    while paths and same_files([os.path.dirname(paths[0])]) == same_files([folder]):
        paths.pop(0)
    return paths


def assert_console_script(test, script, python):
    """The console script elderpath prints what python -m elderpath prints,
    both under a cmd.exe; and with --line the same line above the launchers
    in the script's folder, its own among them."""
    module = [python, "-m", "elderpath"]
    test.assertEqual(printed_under_cmd([script]), printed_under_cmd(module))
    line = printed_under_cmd([script, "--line"])
    test.assertIn(same_files([script])[0], same_files(line))
    folder = os.path.dirname(script)
    test.assertEqual(beyond(folder, line), beyond(folder, printed_under_cmd(module + ["--line"])))
