"""Times `import elderpath` as an installed, byte-compiled module takes it:
elderpath.py (the tree's, or the one given) and the module are copied into a
scratch folder and byte-compiled, and python -X importtime imports elderpath
there, ten times, in fresh interpreters. Prints the best of each: the import
in all, _Elderpath's part of it, and elderpath's own share, which is the rest.

Usage: import_time.py MODULE [ELDERPATH_PY]
"""
import compileall
import os
import shutil
import subprocess
import sys
import tempfile

RUNS = 10


def import_times(folder):
    """The cumulative import times, in microseconds by module, of one fresh
    interpreter's `import elderpath` from folder alone."""
    environment = dict(os.environ, PYTHONPATH=folder)
    environment.pop("PYTHONDONTWRITEBYTECODE", None)
    report = subprocess.run([sys.executable, "-X", "importtime", "-c", "import elderpath"],
                            cwd=folder, env=environment, stderr=subprocess.PIPE, check=True)
    times = {}
    for line in report.stderr.decode().splitlines():
        fields = line.split("|")
        if line.startswith("import time:") and len(fields) == 3 and fields[1].strip().isdigit():
            times[fields[2].strip()] = int(fields[1])
    return times


def main():
    module = sys.argv[1]
    source = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "elderpath.py")
    folder = tempfile.mkdtemp()
    try:
        shutil.copy(module, folder)
        shutil.copy(source, os.path.join(folder, "elderpath.py"))
        compileall.compile_dir(folder, quiet=1)
        runs = [import_times(folder) for _ in range(RUNS)]
    finally:
        shutil.rmtree(folder)
    whole = min(run["elderpath"] for run in runs)
    module_part = min(run["_Elderpath"] for run in runs)
    own = min(run["elderpath"] - run["_Elderpath"] for run in runs)
    print("Python %s, import elderpath, best of %d fresh interpreters:"
          % (sys.version.split()[0], RUNS))
    print("%-28s %7.2f ms" % ("import elderpath", whole / 1000.0))
    print("%-28s %7.2f ms" % ("of which import _Elderpath", module_part / 1000.0))
    print("%-28s %7.2f ms" % ("elderpath's own share", own / 1000.0))


if __name__ == "__main__":
    main()
