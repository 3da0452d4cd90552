"""An artifact of the package (a wheel, an sdist, or a copy of the tree)
installed by pip into a fresh virtual environment of PYTHON, offline, with
build isolation on: pip fills the isolated build environment from the folder
of wheels --find-links names, as it would from an index. Then the module's
Python tests run in the environment against the installed module, under a
shell that stays their parent, once elderpath's version is found to be the
installed distribution's, with the settings of this environment that
ctest gives them (ELDERPATH_SYSCALL_HOLD), and the environment's console
script elderpath for the command line's tests; their status is this program's.

The installed metadata claims this Python's kind (and, for a module of this
Python alone, its version alone); in a free-threaded CPython the GIL stays off
after the import.

Usage: venv_tests.py PYTHON ARTIFACT MODULE [--find-links DIR] [--no-swig]
                     [--swig SWIG] [--pip-wheel WHEEL] [-- unittest arguments]
MODULE is the file name the installed module must have (_Elderpath.abi3.so).
--no-swig builds with no SWIG reachable: SWIG unset and a PATH without swig.
--swig builds with that SWIG, as SWIG names it.
--pip-wheel names a wheel of pip that the environment's Python runs to
install, for a PYTHON without ensurepip, as Debian's are.
A directory ARTIFACT is copied first, as pip copies nothing itself.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.dirname(HERE)
PROJECT = os.path.dirname(TESTS)
sys.path.insert(0, TESTS)
from build_environment import own_environment, path_without_swig  # noqa: E402
from project_files import copy_project  # noqa: E402

MODULE_TESTS = ["test_module", "test_linux", "test_started_from", "test_command_line"]
# What kind of Python runs it: its implementation, whether it has no GIL, its series.
KIND = ("import platform, sys, sysconfig; print(platform.python_implementation(), "
        "bool(sysconfig.get_config_var('Py_GIL_DISABLED')), '%d.%d' % sys.version_info[:2])")
GIL_AFTER_IMPORT = "import sys, _Elderpath; print(sys._is_gil_enabled())"


def interpreter_kind(python, environment):
    """python's implementation, whether it runs without a GIL, and its series."""
    implementation, free_threaded, series = subprocess.check_output(
        [python, "-c", KIND], env=environment).decode().split()
    return implementation, free_threaded == "True", series


def claims_of_the_kind(kind, info):
    """Where the installed metadata of info claims other classifiers than
    setup.py gives an install in this kind of Python, why; else None: a
    module for one Python (a free-threaded CPython's, PyPy's) claims that
    kind's, not the stable ABI's."""
    implementation, free_threaded, series = kind
    python = "pypy3" if implementation == "PyPy" else "3t" if free_threaded else "3"
    sys.path.insert(0, PROJECT)
    try:
        import setup
    finally:
        sys.path.remove(PROJECT)
    expected = setup.classifiers([("POSIX :: Linux", python)])
    with open(os.path.join(info, "METADATA")) as metadata:
        claimed = [line[len("Classifier: "):] for line in metadata.read().splitlines()
                   if line.startswith("Classifier: ")]
    if claimed != expected:
        return "the installed metadata in %s %s claims %s, not %s" % (
            implementation, series, claimed, expected)
    return None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("python")
    parser.add_argument("artifact")
    parser.add_argument("module")
    parser.add_argument("--find-links")
    parser.add_argument("--no-swig", action="store_true")
    parser.add_argument("--swig")
    parser.add_argument("--pip-wheel")
    options, unittest_arguments = parser.parse_known_args()
    if unittest_arguments[:1] == ["--"]:
        unittest_arguments = unittest_arguments[1:]

    scratch = tempfile.mkdtemp(prefix="elderpath-venv-")
    try:
        environment = own_environment(TMPDIR=scratch)
        if options.no_swig:
            environment["PATH"] = path_without_swig(os.path.join(scratch, "bin"))
        if options.swig:
            environment["SWIG"] = options.swig
        artifact = options.artifact
        if os.path.isdir(artifact):
            artifact = os.path.join(scratch, "tree")
            copy_project(options.artifact, artifact)
        venv = os.path.join(scratch, "venv")
        python = os.path.join(venv, "bin", "python")
        # pip's memory is not the module's: the debug allocator would only slow it.
        installing = dict(environment)
        installing.pop("PYTHONMALLOC", None)
        if options.pip_wheel:
            subprocess.check_call([options.python, "-m", "venv", "--without-pip", venv],
                                  env=installing)
            pip = [python, os.path.join(options.pip_wheel, "pip")]
        else:
            subprocess.check_call([options.python, "-m", "venv", venv], env=installing)
            pip = [python, "-m", "pip"]
        command = pip + ["install", "--disable-pip-version-check", "--no-input", "--no-index"]
        if options.find_links:
            command += ["--find-links", options.find_links]
        # Installed without a warning: an older pip warns of a build
        # requirement that pyproject.toml leaves out.
        installed = subprocess.run(command + [artifact], stdout=subprocess.DEVNULL,
                                   stderr=subprocess.PIPE, env=installing)
        sys.stderr.write(installed.stderr.decode())
        if installed.returncode or b"WARNING" in installed.stderr:
            sys.exit("pip did not install %s cleanly" % options.artifact)

        (module,) = glob.glob(os.path.join(venv, "lib", "*", "site-packages", "_Elderpath.*"))
        if os.path.basename(module) != options.module:
            sys.exit("pip installed %s, not %s" % (module, options.module))
        # elderpath's version is the installed distribution's (whose name the
        # newer setuptools write in lower case).
        (info,) = glob.glob(os.path.join(os.path.dirname(module), "[Ee]lderpath-*.dist-info"))
        version = subprocess.check_output(
            [python, "-c", "import elderpath; print(elderpath.__version__)"], cwd=scratch,
            env=installing).decode().strip()
        if os.path.basename(info).lower() != "elderpath-%s.dist-info" % version:
            sys.exit("elderpath.__version__ is %s, beside %s" % (version, info))
        kind = interpreter_kind(python, installing)
        wrong = claims_of_the_kind(kind, info)
        if wrong:
            sys.exit(wrong)
        # A free-threaded CPython turns the GIL back on, and warns, for a module
        # that does not declare that it runs without it.
        if kind[1]:
            gil = dict(installing)
            gil.pop("PYTHON_GIL", None)
            enabled = subprocess.check_output([python, "-W", "error::RuntimeWarning", "-c",
                                               GIL_AFTER_IMPORT], cwd=scratch, env=gil)
            if enabled.strip() != b"False":
                sys.exit("the import turned the GIL on: sys._is_gil_enabled() gave %s"
                         % enabled.decode().strip())
        # As the build runs them: the module's folder on the path too, for the
        # interpreters that the tests make.
        environment.update(PYTHONPATH=os.pathsep.join([os.path.dirname(module), TESTS,
                                                       os.path.join(TESTS, "python")]),
                           ELDERPATH_MODULE=module, ELDERPATH_PARENT="/bin/bash",
                           ELDERPATH_CONSOLE_SCRIPT=os.path.join(venv, "bin", "elderpath"))
        status = subprocess.call(["bash", "-c", '"$@" && :', "bash", python, "-W", "error", "-m",
                                  "unittest_status"] + MODULE_TESTS + unittest_arguments,
                                 cwd=scratch, env=environment)
    finally:
        shutil.rmtree(scratch)
    sys.exit(status)


if __name__ == "__main__":
    main()
