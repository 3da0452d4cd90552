// What the Linux stand-in makes of what it reads from /proc, shared with the
// benchmark's floors, so that both parse a record alike, and with the tests.
#pragma once

#include <cstddef>

// What the stand-in reads of a process's /proc/<id>/stat record.
struct ProcessStat {
    unsigned long id;              // field 1
    unsigned long creatorId;       // field 4: the parent's id, 0 at the top
    unsigned long long startTicks; // field 22: the start time, in clock ticks since boot
};

// Reads the record from a descriptor of it. False when it can't be read or parsed.
bool readProcessStat(int stat, ProcessStat &record);

// Decodes a file name's length bytes into UTF-16 in wide, which must hold as
// many units, as Python 3 decodes file names under a UTF-8 locale (os.fsdecode:
// strict UTF-8 with surrogateescape), so that each byte of a sequence that is
// not UTF-8 comes through as U+DC80 + byte. Returns the units written.
std::size_t fileNameToUtf16(const char *name, std::size_t length, char16_t *wide);
