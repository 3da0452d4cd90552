"""The binding's text conversion, fed any UTF-16: ElderpathW() of the binding
built against a lookup whose units the test chooses (ELDERPATH_CHOSEN_UNITS)
gives the text those units spell, a pair of surrogates as one code point and a
lone surrogate as itself, as Python 3's own decoder does with "surrogatepass";
ElderpathsW() lists them as often as the test asks (ELDERPATH_CHOSEN_COUNT),
ending where it says (ELDERPATH_CHOSEN_END). Under Python 2.7 and 3."""
import os
import subprocess
import sys
import unittest

import _Elderpath
import unittest_status
from ends import ENDS

LONGEST = 32767  # units in the longest path Windows has
PAIR = [0xD83D, 0xDE00]  # U+1F600

CASES = [
    ("lone high surrogate at the end", [0x41, 0xD800]),
    ("lone high surrogate before an ordinary unit", [0xD800, 0x41]),
    ("lone high surrogate before another high one", [0xD800] + PAIR),
    ("lone low surrogate", [0xDC00, 0x41]),
    ("pair", [0x43, 0x3A] + PAIR),
    # Each end of both surrogate ranges, and the units just past them.
    ("pair of the first high and the first low unit", [0xD800, 0xDC00]),
    ("pair of the last high and the last low unit", [0xDBFF, 0xDFFF]),
    ("the unit before the high range, before a low one", [0xD7FF, 0xDC00]),
    ("the first unit past the high range, before a low one", [0xDC00, 0xDFFF]),
    ("a high unit before the unit before the low range", [0xD800, 0xDBFF]),
    ("a high unit before the first unit past the low range", [0xDBFF, 0xE000]),
    ("pair at the very end of the buffer", [0x61] * (LONGEST - 2) + PAIR),
    ("U+FEFF first", [0xFEFF, 0x41]),
    ("empty", []),
    ("the longest path", [0x5C] + [0x3B1 + unit % 20 for unit in range(LONGEST - 1)]),
]


def expected_text(units):
    """The text of units, from their code points: Python 2.7's decoders refuse
    lone surrogates, and Python 3's passes them with "surrogatepass"."""
    if sys.version_info[0] > 2:
        return b"".join(bytes([unit & 0xFF, unit >> 8]) for unit in units).decode(
            "utf-16-le", "surrogatepass")
    points, at = [], 0
    while at < len(units):
        unit = units[at]
        if 0xD800 <= unit < 0xDC00 and at + 1 < len(units) and 0xDC00 <= units[at + 1] < 0xE000:
            unit = 0x10000 + ((unit - 0xD800) << 10) + (units[at + 1] - 0xDC00)
            at += 1
        points.append(unichr(unit))  # noqa: F821 (Python 2)
        at += 1
    return u"".join(points)


class TextTest(unittest.TestCase):
    def tearDown(self):
        for name in ("UNITS", "COUNT", "END"):
            os.environ.pop("ELDERPATH_CHOSEN_" + name, None)

    # Python 2.7 has no subTest: each case names itself in its messages.
    def test_units_become_the_text_they_spell(self):
        for name, units in CASES:
            os.environ["ELDERPATH_CHOSEN_UNITS"] = "".join("%04x" % unit for unit in units)
            found, text = _Elderpath.ElderpathW()
            self.assertIs(found, True, name)
            self.assertIs(type(text), type(u""), name)
            self.assertEqual(text, expected_text(units), name)

    def test_nothing_found_gives_empty_text(self):
        self.assertEqual(_Elderpath.ElderpathW(), (False, u""))

    # Each end by its name, with every path the lookup listed, in order.
    def test_line_gives_each_end_by_name_and_every_path(self):
        units = [0x43, 0x3A, 0x5C, 0x3B1] + PAIR + [0xD800]
        os.environ["ELDERPATH_CHOSEN_UNITS"] = "".join("%04x" % unit for unit in units)
        for number, name in enumerate(ENDS):
            for count in (0, 1, 3):
                os.environ.update(ELDERPATH_CHOSEN_END=str(number),
                                  ELDERPATH_CHOSEN_COUNT=str(count))
                end, paths = _Elderpath.ElderpathsW()
                self.assertIs(type(end), str, name)
                self.assertEqual((end, paths), (name, [expected_text(units)] * count), name)

    # The paths are gathered with malloc while the interpreter lock is let go;
    # when it fails, MemoryError, in a Python whose address space is limited.
    # 32 KiB a path, 1 GiB wanted in all: the gathered paths grow by doubling,
    # and the step from 31 to 62 MiB finds no room in 56 MiB, where the 1,024
    # paths gathered by then, 16 MiB as text, would fit: what stops the walk
    # must raise, not hand back the paths it has.
    def test_running_out_while_gathering_raises_memory_error(self):
        script = "\n".join([
            "import os, resource, _Elderpath",
            "size = int(open('/proc/self/statm').read().split()[0]) * os.sysconf('SC_PAGE_SIZE')",
            "resource.setrlimit(resource.RLIMIT_AS, (size + (56 << 20),) * 2)",
            "try:",
            "    print(len(_Elderpath.ElderpathsW()[1]))",
            "except MemoryError:",
            "    print('MemoryError')",
        ])
        # Its hex fits the 128 KiB that Linux allows a string of the environment.
        units = [0x61] * 16000
        sanitizer = os.environ.get("ASAN_OPTIONS")
        environment = dict(os.environ, ELDERPATH_CHOSEN_COUNT="32768",
                           ELDERPATH_CHOSEN_UNITS="".join("%04x" % unit for unit in units),
                           ASAN_OPTIONS=":".join(filter(None, [sanitizer,
                                                               "allocator_may_return_null=1"])))
        output = subprocess.check_output([sys.executable, "-c", script], env=environment)
        self.assertEqual(output.strip(), b"MemoryError")

    # A pair that cannot be made releases its text. A 2-tuple comes from
    # CPython's free list while it holds one, and making one cannot fail then:
    # these, held alive, empty it. set_nomemory(n), failing every allocation
    # from the n-th on, takes one argument, not a 2-tuple that would refill the
    # list. Each text is one that CPython keeps one of (b"" when Elderpath()
    # finds nothing, and "A"), whose count shows a reference left behind.
    if sys.version_info[0] > 2:
        def test_text_is_released_when_its_pair_cannot_be_made(self):
            import _testcapi
            os.environ["ELDERPATH_CHOSEN_UNITS"] = "0041"
            emptied = [(number, number) for number in range(3000)]
            for function, text in (_Elderpath.Elderpath, b""), (_Elderpath.ElderpathW, "A"):
                references = sys.getrefcount(text)
                for nth in range(100):
                    _testcapi.set_nomemory(nth)
                    try:
                        result = function()
                    except MemoryError:
                        continue
                    finally:
                        _testcapi.remove_mem_hooks()
                    break
                self.assertEqual(result[1], text, function.__name__)
                del result
                self.assertEqual(sys.getrefcount(text), references, function.__name__)
            del emptied

    # Past the first growth of the gathered paths, and a path as long as any.
    def test_long_line_comes_whole(self):
        units = [0x5C] + [0x3B1 + unit % 20 for unit in range(LONGEST - 1)]
        os.environ.update(ELDERPATH_CHOSEN_UNITS="".join("%04x" % unit for unit in units),
                          ELDERPATH_CHOSEN_COUNT="64", ELDERPATH_CHOSEN_END="4")
        self.assertEqual(_Elderpath.ElderpathsW(), ("limit", [expected_text(units)] * 64))


if __name__ == "__main__":
    unittest_status.main()
