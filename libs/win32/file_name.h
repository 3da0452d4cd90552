// How the Linux stand-in turns a file name's bytes into UTF-16.
#pragma once

#include <cstddef>

// Decodes a file name's length bytes into UTF-16 in wide, which must hold as
// many units, as Python 3 decodes file names under a UTF-8 locale (os.fsdecode:
// strict UTF-8 with surrogateescape), so that each byte of a sequence that is
// not UTF-8 comes through as U+DC80 + byte. Returns the units written.
std::size_t fileNameToUtf16(const char *name, std::size_t length, char16_t *wide);
