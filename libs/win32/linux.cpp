// The Win32 calls of the parent lookup, over Linux's /proc.
//
// A process handle is an open descriptor of the process's /proc directory, so it
// keeps naming that very process, as a Windows handle does, even once the process
// has exited and its id is reused. Values the lookup does not read are zero.
#include "win32.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace {

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(-1); // Windows' pseudo-handle

const LONG kStatusSuccess = 0;
const LONG kStatusInvalidHandle = static_cast<LONG>(0xC0000008);
const LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
const LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// Descriptor n travels as handle n + 1, so that descriptor 0 is not the null handle.
HANDLE handleOf(int descriptor)
{
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(descriptor) + 1);
}

int descriptorOf(HANDLE handle)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1);
}

// Writes "/proc/<id><tail>" into path, which holds kProcPathSize bytes; tail is
// "" or "/stat".
constexpr std::size_t kProcPathSize = sizeof "/proc/4294967295/stat";

void procPath(char *path, DWORD id, const char *tail)
{
    const std::size_t prefix = sizeof "/proc/" - 1;
    std::strcpy(path, "/proc/");
    std::strcpy(std::to_chars(path + prefix, path + kProcPathSize, id).ptr, tail);
}

// Stands for ntdll, which every Windows process has loaded.
char ntdllModule;

// Class 0 only, and for the current process only: that is all the lookup asks.
LONG NTAPI ZwQueryInformationProcess(HANDLE process, ULONG informationClass, PVOID information,
                                     ULONG length, PULONG returnLength)
{
    if (informationClass != ProcessBasicInformation)
        return kStatusInvalidInfoClass;
    if (length != sizeof(PROCESS_BASIC_INFORMATION))
        return kStatusInfoLengthMismatch;
    if (process != kCurrentProcess)
        return kStatusInvalidHandle;
    auto &basic = *static_cast<PROCESS_BASIC_INFORMATION *>(information);
    basic = PROCESS_BASIC_INFORMATION{};
    basic.UniqueProcessId = static_cast<ULONG_PTR>(getpid());
    basic.InheritedFromUniqueProcessId = static_cast<ULONG_PTR>(getppid());
    if (returnLength)
        *returnLength = sizeof basic;
    return kStatusSuccess;
}

// Reads field 22 of a /proc stat record, the start time in clock ticks since boot.
// The record is read with one call into a small buffer: the fields before the
// start time always fit. The name in field 2 may hold any byte, ')' and spaces
// included, so counting starts after its last ')'.
bool readStartTime(int stat, unsigned long long &ticks)
{
    char record[512];
    const ssize_t size = read(stat, record, sizeof record - 1);
    if (size <= 0)
        return false;
    record[size] = '\0';
    const char *field = std::strrchr(record, ')');
    for (int skip = 0; field && skip < 20; ++skip)
        field = std::strchr(field + 1, ' ');
    if (!field)
        return false;
    char *end;
    ticks = std::strtoull(field + 1, &end, 10);
    return end != field + 1;
}

// Opens a process's stat record; this process's by its id, which the kernel
// resolves sooner than it follows the /proc/self link.
int openStat(HANDLE process)
{
    if (process != kCurrentProcess)
        return openat(descriptorOf(process), "stat", O_RDONLY | O_CLOEXEC);
    char path[kProcPathSize];
    procPath(path, static_cast<DWORD>(getpid()), "/stat");
    return open(path, O_RDONLY | O_CLOEXEC);
}

} // namespace

extern "C" {

HANDLE WINAPI GetCurrentProcess()
{
    return kCurrentProcess;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    return strcasecmp(moduleName, "ntdll.dll") == 0 ? reinterpret_cast<HMODULE>(&ntdllModule)
                                                    : nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    if (module != reinterpret_cast<HMODULE>(&ntdllModule) ||
        std::strcmp(procName, "ZwQueryInformationProcess") != 0)
        return nullptr;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&ZwQueryInformationProcess));
}

// The access mask is not checked here: the kernel checks each later read.
HANDLE WINAPI OpenProcess(DWORD, BOOL inheritHandle, DWORD processId)
{
    if (processId == 0)
        return nullptr;
    char path[kProcPathSize];
    procPath(path, processId, "");
    const int flags = O_PATH | O_DIRECTORY | (inheritHandle ? 0 : O_CLOEXEC);
    const int descriptor = open(path, flags);
    return descriptor < 0 ? nullptr : handleOf(descriptor);
}

// Creation time in 100-ns units since boot rather than since 1601: the lookup
// only orders two processes by it.
BOOL WINAPI GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime,
                            LPFILETIME kernelTime, LPFILETIME userTime)
{
    const int stat = openStat(process);
    if (stat < 0)
        return FALSE;
    unsigned long long ticks;
    const bool parsed = readStartTime(stat, ticks);
    close(stat);
    if (!parsed)
        return FALSE;
    const unsigned long long created = ticks * (10000000ULL / sysconf(_SC_CLK_TCK));
    creationTime->dwLowDateTime = static_cast<DWORD>(created);
    creationTime->dwHighDateTime = static_cast<DWORD>(created >> 32);
    *exitTime = *kernelTime = *userTime = FILETIME{};
    return TRUE;
}

// The main executable only (module null), and only for a handle from OpenProcess.
DWORD WINAPI GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size)
{
    if (module || size == 0)
        return 0;
    const ssize_t length = readlinkat(descriptorOf(process), "exe", fileName, size - 1);
    if (length <= 0)
        return 0;
    fileName[length] = '\0';
    return static_cast<DWORD>(length);
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    if (object == kCurrentProcess)
        return TRUE;
    return close(descriptorOf(object)) == 0;
}
}
