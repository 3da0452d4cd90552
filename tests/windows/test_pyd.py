"""What a Windows build of the module asks of the system that loads it: its
import table names only the interpreter's DLL and Windows' own, and it exports
the init function alone; and that it is shipped without debug sections.

Usage: test_pyd.py OBJDUMP MODULE --python-dll NAME --init NAME [unittest args]
"""
import argparse
import re
import subprocess
import sys
import unittest

import unittest_status

options = None


def tables(objdump, module):
    """The module's imports, as {DLL name: [function, ...]}, and its exports,
    as objdump reads them."""
    dump = subprocess.check_output([objdump, "-p", module]).decode()
    imports = {}
    for block in re.split(r"\n\s*DLL Name: ", dump)[1:]:
        name, _, rest = block.partition("\n")
        imports[name.strip()] = re.findall(r"^\s+[0-9a-f]+\s+\d+\s+(\w+)$",
                                           rest.split("\n\n")[0], re.MULTILINE)
    exported = dump.partition("[Ordinal/Name Pointer] Table")[2].split("\n\n")[0]
    return imports, re.findall(r"\[\s*\d+\] (\w+)", exported)


class ModuleTablesTest(unittest.TestCase):
    def setUp(self):
        self.imports, self.exports = tables(options.objdump, options.module)

    def test_imports_only_the_interpreter_and_windows_own(self):
        self.assertEqual(sorted(name.lower() for name in self.imports),
                         sorted(["kernel32.dll", "msvcrt.dll", "psapi.dll",
                                 options.python_dll.lower()]))

    # PSAPI.DLL's, which every Windows since NT 4 has, not the K32 copies that
    # Windows 7 added to kernel32.
    def test_takes_the_process_status_calls_from_psapi(self):
        psapi = [sorted(functions) for name, functions in self.imports.items()
                 if name.lower() == "psapi.dll"]
        self.assertEqual(psapi, [["GetModuleFileNameExA", "GetModuleFileNameExW"]])
        kernel32 = [function for name, functions in self.imports.items()
                    if name.lower() == "kernel32.dll" for function in functions]
        self.assertEqual([function for function in kernel32 if function.startswith("K32")], [])

    # As shipped: the release build strips the module.
    def test_holds_no_debug_sections(self):
        headers = subprocess.check_output([options.objdump, "-h", options.module]).decode()
        self.assertEqual(re.findall(r"\s(\.debug\w*)\s", headers), [])

    def test_exports_the_init_function_alone(self):
        self.assertEqual(self.exports, [options.init])


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("objdump")
    parser.add_argument("module")
    parser.add_argument("--python-dll", required=True)
    parser.add_argument("--init", required=True)
    options, rest = parser.parse_known_args()
    unittest_status.main(argv=[sys.argv[0]] + rest)
