// What the Linux stand-in reads of a process in /proc: its stat record and its
// executable link. Shared with the benchmark's floors, so that both read a
// record alike, and with the tests.
#pragma once

#include <sys/types.h>

// What the stand-in reads of a process's /proc/<id>/stat record.
struct ProcessStat {
    unsigned long id;              // field 1
    unsigned long creatorId;       // field 4: the parent's id, 0 at the top
    unsigned long long startTicks; // field 22: the start time, in clock ticks since boot
};

// Reads the record from a descriptor of it. False when it can't be read or parsed.
bool readProcessStat(int stat, ProcessStat &record);

// Reads the record at path, relative to the directory dir (or AT_FDCWD).
bool readProcessStatAt(int dir, const char *path, ProcessStat &record);

// The id by which /proc shows this process (its /proc/self link), which differs
// from getpid()'s where /proc belongs to another PID namespace; 0 where /proc
// does not show this process at all.
unsigned long shownOwnId();

// Reads the executable link of the process whose /proc directory dir is open,
// whole and unterminated, into path (PATH_MAX bytes): its length, or -1.
ssize_t readExecutableLink(int dir, char *path);
