"""Runs a test under Wine, and runs it once more if it failed because Wine did
not start one of its programs.

Usage: wine_rerun.py COMMAND [ARGUMENT...]
Wine starved of CPU now and then fails a CreateProcess with ERROR_INTERNAL_ERROR
(1359), before the new program runs at all. Nothing of the module is in that
path, and a test that fails for any other reason, or fails so twice, fails.
The output goes through a pipe, as under ctest, and is copied out as it comes.
Exits as the last run does.
"""
import re
import subprocess
import sys

# How each starter reports that failure: Python 3's OSError and 2.7's
# WindowsError; the test programs' launcher; cmd.exe, which reports any
# program it could not start as one it does not know.
NOT_STARTED = re.compile(br"\[(?:WinError|Error) 1359\]|CreateProcess failed \(1359\)"
                         br"|as an internal or external command")


def run(command):
    """Command's exit status and output, which is copied to this one's."""
    output = []
    with subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT) as process:
        for line in process.stdout:
            sys.stdout.buffer.write(line)
            sys.stdout.buffer.flush()
            output.append(line)
    return process.returncode, b"".join(output)


def main(command):
    status, output = run(command)
    if status != 0 and NOT_STARTED.search(output):
        print("wine_rerun: Wine did not start a program; running the test once more", flush=True)
        status, _ = run(command)
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
