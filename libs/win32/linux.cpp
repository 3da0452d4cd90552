// The Win32 calls of the parent lookup, over Linux's /proc.
//
// A process handle holds an open descriptor of the process's /proc directory, so it
// keeps naming that very process, as a Windows handle does, even once the process
// has exited and its id is reused; and the process's stat record once read, since
// a process's creation time and creator id never change on Windows, and a walk up
// the line asks both of each handle. Values the lookup does not read are zero.
#include "file_name.h"
#include "proc.h"
#include "win32.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <strings.h>
#include <unistd.h>

namespace {

const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(-1); // Windows' pseudo-handle

const LONG kStatusSuccess = 0;
const LONG kStatusAccessDenied = static_cast<LONG>(0xC0000022);
const LONG kStatusInvalidInfoClass = static_cast<LONG>(0xC0000003);
const LONG kStatusInfoLengthMismatch = static_cast<LONG>(0xC0000004);

thread_local DWORD lastError = 0;

struct ProcessHandle {
    int directory;
    bool statRead;
    ProcessStat stat;
};

ProcessHandle &processOf(HANDLE handle)
{
    return *static_cast<ProcessHandle *>(handle);
}

// Stand for ntdll and kernel32, which every Windows process has loaded.
char ntdllModule, kernel32Module;

HMODULE moduleOf(char &standIn)
{
    return reinterpret_cast<HMODULE>(&standIn);
}

// The stat record of an opened process, read through its handle the first time
// it is asked for.
const ProcessStat *statOf(HANDLE process)
{
    ProcessHandle &handle = processOf(process);
    if (!handle.statRead)
        handle.statRead = readProcessStatAt(handle.directory, "stat", handle.stat);
    return handle.statRead ? &handle.stat : nullptr;
}

// A process's start time: this process's as read once, another's through its handle.
bool startTimeOf(HANDLE process, unsigned long long &ticks)
{
    if (process == kCurrentProcess)
        return ownStartTime(ticks);
    const ProcessStat *record = statOf(process);
    if (!record)
        return false;
    ticks = record->startTicks;
    return true;
}

// Class 0 only. For this process the ids are /proc's (shownOwnIds); for a handle
// from OpenProcess they are that process's own stat record's, read through the
// handle, so that they stay that process's even once its id is reused.
LONG NTAPI ZwQueryInformationProcess(HANDLE process, ULONG informationClass, PVOID information,
                                     ULONG length, PULONG returnLength)
{
    if (informationClass != ProcessBasicInformation)
        return kStatusInvalidInfoClass;
    if (length != sizeof(PROCESS_BASIC_INFORMATION))
        return kStatusInfoLengthMismatch;
    PROCESS_BASIC_INFORMATION basic{};
    if (process == kCurrentProcess) {
        unsigned long id, creatorId;
        if (!shownOwnIds(id, creatorId))
            return kStatusAccessDenied;
        basic.UniqueProcessId = static_cast<ULONG_PTR>(id);
        basic.InheritedFromUniqueProcessId = static_cast<ULONG_PTR>(creatorId);
    } else {
        const ProcessStat *record = statOf(process);
        if (!record)
            return kStatusAccessDenied;
        basic.UniqueProcessId = static_cast<ULONG_PTR>(record->id);
        basic.InheritedFromUniqueProcessId = static_cast<ULONG_PTR>(record->creatorId);
    }
    *static_cast<PROCESS_BASIC_INFORMATION *>(information) = basic;
    if (returnLength)
        *returnLength = sizeof basic;
    return kStatusSuccess;
}

// The executable's path in the units of the call asking: its length, or -1.
ssize_t executablePathIn(HANDLE process, char (&path)[PATH_MAX])
{
    return readExecutableLink(processOf(process).directory, path);
}

ssize_t executablePathIn(HANDLE process, WCHAR (&path)[PATH_MAX])
{
    char bytes[PATH_MAX];
    const ssize_t length = readExecutableLink(processOf(process).directory, bytes);
    return length < 0 ? -1 : static_cast<ssize_t>(fileNameToUtf16(bytes, length, path));
}

// GetModuleFileNameEx: the main executable only (module null), and only for a
// handle from OpenProcess; a longer path is cut to size - 1 units.
template <typename Unit>
DWORD moduleFileName(HANDLE process, HMODULE module, Unit *name, DWORD size)
{
    Unit whole[PATH_MAX];
    const ssize_t length = module || size == 0 ? -1 : executablePathIn(process, whole);
    if (length < 0)
        return 0;
    const DWORD copied = std::min(static_cast<DWORD>(length), size - 1);
    std::copy(whole, whole + copied, name);
    name[copied] = 0;
    return copied;
}

// QueryFullProcessImageName, flags 0 (the Win32 form) only. Like Windows, it
// fails with ERROR_INSUFFICIENT_BUFFER, leaving size alone, when the path does
// not fit.
template <typename Unit> BOOL imageName(HANDLE process, DWORD flags, Unit *name, PDWORD size)
{
    if (flags != 0) {
        lastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    Unit whole[PATH_MAX];
    const ssize_t length = executablePathIn(process, whole);
    if (length < 0) {
        lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    if (static_cast<DWORD>(length) >= *size) {
        lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    std::copy(whole, whole + length, name);
    name[length] = 0;
    *size = static_cast<DWORD>(length);
    return TRUE;
}

BOOL WINAPI QueryFullProcessImageNameA(HANDLE process, DWORD flags, LPSTR exeName, PDWORD size)
{
    return imageName(process, flags, exeName, size);
}

BOOL WINAPI QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, PDWORD size)
{
    return imageName(process, flags, exeName, size);
}

} // namespace

extern "C" {

HANDLE WINAPI GetCurrentProcess()
{
    return kCurrentProcess;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    if (strcasecmp(moduleName, "ntdll.dll") == 0)
        return moduleOf(ntdllModule);
    if (strcasecmp(moduleName, "kernel32.dll") == 0)
        return moduleOf(kernel32Module);
    return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    void *entry = nullptr;
    if (module == moduleOf(ntdllModule) && std::strcmp(procName, "ZwQueryInformationProcess") == 0)
        entry = reinterpret_cast<void *>(&ZwQueryInformationProcess);
    else if (module == moduleOf(kernel32Module) &&
             std::strcmp(procName, "QueryFullProcessImageNameA") == 0)
        entry = reinterpret_cast<void *>(&QueryFullProcessImageNameA);
    else if (module == moduleOf(kernel32Module) &&
             std::strcmp(procName, "QueryFullProcessImageNameW") == 0)
        entry = reinterpret_cast<void *>(&QueryFullProcessImageNameW);
    return reinterpret_cast<FARPROC>(entry);
}

// The access mask is not checked here: the kernel checks each later read. The
// last error is Windows' for each failure: ERROR_INVALID_PARAMETER for an id
// that names no process, as Windows gives it.
HANDLE WINAPI OpenProcess(DWORD, BOOL inheritHandle, DWORD processId)
{
    char path[sizeof "/proc/4294967295"];
    std::snprintf(path, sizeof path, "/proc/%u", static_cast<unsigned>(processId));
    const int descriptor =
        processId == 0 ? -1 : open(path, O_PATH | O_DIRECTORY | (inheritHandle ? 0 : O_CLOEXEC));
    if (descriptor >= 0) {
        if (auto *handle = new (std::nothrow) ProcessHandle{descriptor, false, {}})
            return handle;
        close(descriptor);
        lastError = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    switch (processId == 0 ? ENOENT : errno) {
    case ENOENT:
        lastError = ERROR_INVALID_PARAMETER;
        break;
    case EMFILE:
    case ENFILE:
        lastError = ERROR_TOO_MANY_OPEN_FILES;
        break;
    case EACCES:
    case EPERM:
        lastError = ERROR_ACCESS_DENIED;
        break;
    default:
        lastError = ERROR_NOT_ENOUGH_MEMORY;
    }
    return nullptr;
}

// Creation time in clock ticks since boot rather than 100-ns units since 1601:
// the lookup only orders two processes by it.
BOOL WINAPI GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime,
                            LPFILETIME kernelTime, LPFILETIME userTime)
{
    unsigned long long ticks;
    if (!startTimeOf(process, ticks))
        return FALSE;
    creationTime->dwLowDateTime = static_cast<DWORD>(ticks);
    creationTime->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    *exitTime = *kernelTime = *userTime = FILETIME{};
    return TRUE;
}

DWORD WINAPI GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size)
{
    return moduleFileName(process, module, fileName, size);
}

DWORD WINAPI GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    return moduleFileName(process, module, fileName, size);
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    if (object == kCurrentProcess)
        return TRUE;
    const int closed = close(processOf(object).directory);
    delete &processOf(object);
    return closed == 0;
}

DWORD WINAPI GetLastError()
{
    return lastError;
}
}
