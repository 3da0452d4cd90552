"""The type stubs of _Elderpath and elderpath, as type checkers read them
beside the build's modules, which PYTHONPATH names: Debian's stubtest finds
that they name what the modules have and nothing else, and Debian's mypy
types a script that uses both, for this Python and for the oldest that the
package declares. The stubs reach mypy as each stub-only package reaches it
from site-packages: as the stubs of the module its name gives.

Usage: test_stubs.py PROJECT [unittest arguments]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import unittest_status
from artifacts import setting
from ends import ENDS

PROJECT = None
USE = """\
import _Elderpath
found, path = _Elderpath.Elderpath()
found_w, text = _Elderpath.ElderpathW()
end, paths = _Elderpath.ElderpathsW()
reveal_type(found)
reveal_type(path)
reveal_type(found_w)
reveal_type(text)
reveal_type(end)
reveal_type(paths)
path + 1
wrong: int = end
import elderpath
reveal_type(elderpath.started_from(skip=('uv.exe',)))
elderpath.started_from(skip=1)
reveal_type(elderpath.__version__)
reveal_type(elderpath.main(['--line']))
elderpath.main('--line')
"""
TYPES = [
    'note: Revealed type is "builtins.bool"',
    'note: Revealed type is "builtins.bytes"',
    'note: Revealed type is "builtins.bool"',
    'note: Revealed type is "builtins.str"',
    'note: Revealed type is "Union[%s]"' % ", ".join("Literal['%s']" % end for end in ENDS),
    'note: Revealed type is "builtins.list[builtins.str]"',
    'error: Unsupported operand types for + ("bytes" and "int")  [operator]',
    'error: Incompatible types in assignment (expression has type "Literal[%s]", variable has '
    'type "int")  [assignment]' % ", ".join("'%s'" % end for end in ENDS),
    'note: Revealed type is "Union[builtins.str, None]"',
    'error: Argument "skip" to "started_from" has incompatible type "int"; '
    'expected "Iterable[str]"  [arg-type]',
    'note: Revealed type is "builtins.str"',
    'note: Revealed type is "builtins.int"',
    'error: Argument 1 to "main" has incompatible type "str"; '
    'expected "Union[List[str], Tuple[str, ...], None]"  [arg-type]',
]


class StubsTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.scratch)
        # Each stub-only package as the stub of its module.
        self.stubs = os.path.join(self.scratch, "stubs")
        os.mkdir(self.stubs)
        for path in setting("ships"):
            package = os.path.dirname(path)
            if package.endswith("-stubs"):
                os.symlink(os.path.join(PROJECT, path),
                           os.path.join(self.stubs, package[:-len("-stubs")] + ".pyi"))

    def run_mypy(self, *arguments):
        """Debian's mypy, or a tool of it, run with the stubs: its output's lines."""
        run = subprocess.run([sys.executable, "-m"] + list(arguments), stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, cwd=self.scratch,
                             env=dict(os.environ, MYPYPATH=self.stubs))
        return run.returncode, run.stdout.decode().splitlines()

    def test_stubtest_finds_the_stubs_name_what_the_modules_have(self):
        status, lines = self.run_mypy("mypy.stubtest", "_Elderpath", "elderpath")
        self.assertEqual((status, lines[-1:]), (0, ["Success: no issues found in 2 modules"]),
                         "\n".join(lines))

    def test_mypy_types_a_script_that_uses_both(self):
        with open(os.path.join(self.scratch, "use.py"), "w") as use:
            use.write(USE)
        for version in [], ["--python-version", "3.7"]:
            _, lines = self.run_mypy("mypy", "--no-incremental", "--cache-dir", os.devnull,
                                     *(version + ["use.py"]))
            self.assertEqual([line.split(": ", 1)[1] for line in lines
                              if line.startswith("use.py:")], TYPES, "\n".join(lines))


if __name__ == "__main__":
    PROJECT = sys.argv[1]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
