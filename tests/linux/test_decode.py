"""The Linux stand-in decodes a file name's bytes exactly as Python 3 does
(os.fsdecode under UTF-8, with surrogateescape), for every lead byte with the
edges of each continuation range, and for thousands of random byte strings.

Usage: test_decode.py DECODE [unittest arguments]
DECODE is the program that decodes each line of hex bytes as the stand-in does.
"""
import random
import subprocess
import sys
import unittest

import unittest_status

decode = None
# The edges of every continuation range that some lead byte allows, and the
# bytes just outside them.
EDGES = [0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF]


def python_decodes(name):
    """The UTF-16 units of Python's own decoding of name, as hex."""
    text = name.decode("utf-8", "surrogateescape")
    return text.encode("utf-16-le", "surrogatepass").hex()


def cases():
    """Each lead byte alone, cut short at the end, and followed by every edge,
    with the rest of a sequence of the longest kind right or wrong, then ASCII."""
    names = []
    for lead in range(256):
        names.append(bytes([lead]))
        for second in EDGES:
            for rest in (b"", b"\x80", b"\x80\x80", b"\xbf\xbf", b"\x7f\x80", b"\x80\xc0"):
                names.append(bytes([lead, second]) + rest)
                names.append(b"x" + bytes([lead, second]) + rest + b"/y")
    generator = random.Random(20261231)
    for _ in range(5000):
        size = generator.randint(1, 12)
        names.append(bytes(generator.choice((generator.randint(0x80, 0xFF), 0x41,
                                             generator.randint(0, 0xFF)))
                           for _ in range(size)))
    return names


class DecodeTest(unittest.TestCase):
    def test_decodes_as_python_does(self):
        names = cases()
        output = subprocess.run([decode], input="".join(name.hex() + "\n" for name in names),
                                stdout=subprocess.PIPE, universal_newlines=True, check=True)
        decoded = output.stdout.split("\n")[:-1]
        self.assertEqual(len(decoded), len(names))
        wrong = [(name.hex(), got, python_decodes(name))
                 for name, got in zip(names, decoded) if got != python_decodes(name)]
        self.assertEqual(wrong[:10], [], "%d of %d names decoded otherwise" % (len(wrong), len(names)))


if __name__ == "__main__":
    decode = sys.argv[1]
    unittest_status.main(argv=sys.argv[:1] + sys.argv[2:])
