"""unittest's main, with an exit status that tells a skip from a pass, for
ctest's SKIP_RETURN_CODE: 0 when every case passed, SKIPPED when every case
that ran passed and at least one was skipped, 1 when any failed or none ran.
For Python 2.7 and 3.

In a test file: unittest_status.main(argv); or, with test modules by name:
python -m unittest_status MODULE... [unittest arguments]
"""
import sys
import unittest

SKIPPED = 77


def main(argv=None, module="__main__"):
    result = unittest.main(module=module, argv=argv, exit=False).result
    if not result.wasSuccessful() or result.testsRun == 0:
        sys.exit(1)
    sys.exit(SKIPPED if result.skipped else 0)


if __name__ == "__main__":
    main(module=None)
