// Prints the private bytes of process <id>, for tests that watch a process's
// memory from within: Python on Windows has no call that tells it.
// Usage: memory <id>
#include <windows.h>

#include <psapi.h> // after windows.h, which it builds on

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: memory <id>\n");
        return 2;
    }
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                       std::strtoul(argv[1], nullptr, 10));
    PROCESS_MEMORY_COUNTERS counters = {};
    const BOOL read = process && GetProcessMemoryInfo(process, &counters, sizeof counters);
    if (process)
        CloseHandle(process);
    if (!read) {
        std::fprintf(stderr, "memory: process %s unreadable (%lu)\n", argv[1], GetLastError());
        return 1;
    }
    std::printf("%lu\n", static_cast<unsigned long>(counters.PagefileUsage));
    return 0;
}
