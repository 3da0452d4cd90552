// What the Linux stand-in makes of what it reads from /proc, shared with the
// benchmark's floors, so that both parse a record alike, and with the tests.
#pragma once

#include <cstddef>

// Reads a process's start time, in clock ticks since boot, from a descriptor of
// its /proc/<id>/stat record. False when the record can't be read or parsed.
bool readStartTime(int stat, unsigned long long &ticks);

// Decodes a file name's length bytes into UTF-16 in wide, which must hold as
// many units, as Python 3 decodes file names under a UTF-8 locale (os.fsdecode:
// strict UTF-8 with surrogateescape), so that each byte of a sequence that is
// not UTF-8 comes through as U+DC80 + byte. Returns the units written.
std::size_t fileNameToUtf16(const char *name, std::size_t length, char16_t *wide);
