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

// This process's id and its creator's as /proc numbers them, which every later
// step opens by: getpid()'s and getppid()'s only where /proc belongs to this
// process's own PID namespace, else those of /proc/self's record. False where
// /proc does not show this process at all.
bool shownOwnIds(unsigned long &id, unsigned long &creatorId);

// This process's start time, from /proc/self's stat record. False where it
// can't be read.
bool ownStartTime(unsigned long long &ticks);

// How many PID namespaces the /proc/<id>/status record open as status lists its
// process in (its NSpid line: the id in /proc's namespace, then in each nested
// one down to the process's own), read up to that line however long the lines
// before it are; 0 where the record has no such line, -1 where it can't be read.
int namespacesListed(int status);

// Reads the executable link of the process whose /proc directory dir is open,
// whole and unterminated, into path (PATH_MAX bytes): its length, or -1.
ssize_t readExecutableLink(int dir, char *path);
