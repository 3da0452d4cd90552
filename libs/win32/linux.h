// What the Linux stand-in reads from /proc, shared with the benchmark's floors so
// that both parse a record alike.
#pragma once

// Reads a process's start time, in clock ticks since boot, from a descriptor of
// its /proc/<id>/stat record. False when the record can't be read or parsed.
bool readStartTime(int stat, unsigned long long &ticks);
