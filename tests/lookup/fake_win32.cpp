/*
 * Stands in for the Windows process calls, answering from the processes described in the global
 * fake and recording there what it was asked. The line in fake runs from the parent to ever
 * earlier creators, and self is the current process. OpenProcess turns an id into a handle that
 * encodes a place in that line, and the query functions decode it through processOf to find the
 * process whose fields they return. Two groups of entry points, ZwQueryInformationProcess and the
 * QueryFullProcessImageName pair, are reached only through the pointers that GetProcAddress hands
 * out.
 */
#include "fake_win32.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

FakeWin32 fake;
// The same value as Windows' own pseudo-handle for the current process; it lies far above the
// range handleOf produces, so the two can't be confused.
const HANDLE kFakeSelf = reinterpret_cast<HANDLE>(-1);

// By default this process's creator is the parent, id 4321, created before it,
// whose creator id is 0.
FakeWin32::FakeWin32()
{
    self.id = 1234;
    self.creatorId = 4321;
    self.created = 2000;
    lineOf(1);
}

// Rebuilds the chain of creators: lineOf(3) gives ids 4321, 4322 and 4323, whose creator ids are
// 4322, 4323 and 0. Only these three fields are written, so entries that survive the resize keep
// their paths and error settings. Resizing can move the entries, so pointers from processOf don't
// outlast this call.
void FakeWin32::lineOf(unsigned count)
{
    line.resize(count);
    for (unsigned at = 0; at < count; ++at) {
        line[at].id = 4321 + at;
        line[at].creatorId = at + 1 < count ? 4321 + at + 1 : 0;
        // Each creator is one tick older than the process it created, and all are older than the
        // 2000 that the constructor gives self, so the default times are consistent with real
        // ancestry.
        line[at].created = 1000 - at;
    }
    self.creatorId = 4321;
}

namespace {

// Only the addresses matter: they serve as two distinct, non-null module handles.
char ntdll, kernel32;

// A handle of the fake: the process's place in the line, and whether it was
// opened with limited access. 0x7100 + 2 * place, +1 when limited.
HANDLE handleOf(std::size_t place, bool limited)
{
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x7100 + 2 * place + limited));
}

// The process a handle names, or null.
FakeProcess *processOf(HANDLE handle, bool *limited = nullptr)
{
    if (handle == kFakeSelf)
        return &fake.self;
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    // The upper bound follows the current length of the line: with one entry only 0x7100 and
    // 0x7101 are valid. Null falls below the lower bound.
    if (value < 0x7100 || value >= 0x7100 + 2 * fake.line.size())
        return nullptr;
    if (limited)
        *limited = (value - 0x7100) % 2 == 1;
    // Undoes handleOf: 0x7103 is offset 3, so the handle is limited (3 % 2 is 1) and names place 1
    // (3 / 2), the parent's creator.
    return &fake.line[(value - 0x7100) / 2];
}

bool isLimited(HANDLE handle)
{
    bool limited = false;
    // For self and for unknown handles processOf leaves limited unset, hence the false it starts
    // with.
    return processOf(handle, &limited) != &fake.self && limited;
}

std::string nameOf(HANDLE handle)
{
    const FakeProcess *process = processOf(handle);
    if (!process)
        return "unknown";
    if (process == &fake.self)
        return "self";
    const std::size_t place = process - fake.line.data();
    // Places are counted from 1 in the text, so place 1 reads "creator 2", or "limited creator 2"
    // through a limited handle.
    return std::string(isLimited(handle) ? "limited " : "") +
           (place == 0 ? "parent" : "creator " + std::to_string(place + 1));
}

std::string nameOf(HMODULE module)
{
    return module == reinterpret_cast<HMODULE>(&ntdll)      ? "ntdll"
           : module == reinterpret_cast<HMODULE>(&kernel32) ? "kernel32"
                                                            : "unknown";
}

LONG NTAPI ZwQueryInformationProcess(HANDLE process, ULONG informationClass, PVOID information,
                                     ULONG length, PULONG returnLength)
{
    fake.calls.push_back("ZwQueryInformationProcess " + nameOf(process));
    fake.queriedProcess = process;
    fake.informationClass = informationClass;
    fake.informationLength = length;
    fake.returnLengthAsked = returnLength != nullptr;
    const FakeProcess *queried = processOf(process);
    if (!queried)
        return static_cast<LONG>(0xC0000008); // STATUS_INVALID_HANDLE
    // An NTSTATUS is a failure when negative; then the caller's structure stays untouched. On
    // success only the creator's id is filled in, and the other members keep what the caller had
    // there.
    if (queried->queryStatus >= 0) {
        auto &basic = *static_cast<PROCESS_BASIC_INFORMATION *>(information);
        basic.InheritedFromUniqueProcessId = queried->creatorId;
    }
    return queried->queryStatus;
}

// As Windows does: fails, leaving size alone, when the path and its terminator
// do not fit.
template <typename Unit>
BOOL imageName(const char *call, HANDLE process, DWORD flags, Unit *exeName, PDWORD size,
               std::basic_string<Unit> FakeProcess::*path)
{
    fake.calls.push_back(std::string(call) + " " + nameOf(process) + " " + std::to_string(*size));
    fake.imageNameFlags = flags;
    const FakeProcess *named = processOf(process);
    // An unknown handle and a process without a path both end up as an empty string, and so both
    // report ERROR_ACCESS_DENIED.
    const std::basic_string<Unit> found = named ? named->*path : std::basic_string<Unit>();
    if (found.empty()) {
        fake.lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    // Equality fails too, since the terminator needs a unit: a path of 10 units needs a size of
    // 11, and success then sets size to 10, without the terminator.
    if (found.size() >= *size) {
        fake.lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    std::copy(found.begin(), found.end(), exeName);
    exeName[found.size()] = 0;
    *size = static_cast<DWORD>(found.size());
    return TRUE;
}

BOOL WINAPI QueryFullProcessImageNameA(HANDLE process, DWORD flags, LPSTR exeName, PDWORD size)
{
    return imageName("QueryFullProcessImageNameA", process, flags, exeName, size,
                     &FakeProcess::imagePath);
}

BOOL WINAPI QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, PDWORD size)
{
    return imageName("QueryFullProcessImageNameW", process, flags, exeName, size,
                     &FakeProcess::imagePathW);
}

// Cuts a longer path to size - 1 units, as Windows does; a limited handle may
// not read the loader data this needs.
template <typename Unit>
DWORD moduleFileName(const char *call, HANDLE process, HMODULE module, Unit *fileName, DWORD size,
                     std::basic_string<Unit> FakeProcess::*path)
{
    fake.calls.push_back(std::string(call) + " " + nameOf(process));
    fake.fileNameModule = module;
    fake.fileNameBuffer = fileName;
    fake.fileNameSize = size;
    const FakeProcess *named = processOf(process);
    // The test for size 0 must come before the size - 1 below, which would wrap round to a huge
    // count. These failures leave lastError alone.
    if (!named || (named->*path).empty() || size == 0 || isLimited(process))
        return 0;
    // With size 5, a path of 10 units yields its first 4 and a terminator, and the result is 4.
    const std::basic_string<Unit> copied = (named->*path).substr(0, size - 1);
    std::copy(copied.begin(), copied.end(), fileName);
    fileName[copied.size()] = 0;
    return static_cast<DWORD>(copied.size());
}

void setTime(LPFILETIME time, unsigned long long value)
{
    time->dwLowDateTime = static_cast<DWORD>(value);
    time->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

} // namespace

extern "C" {

HANDLE WINAPI GetCurrentProcess()
{
    fake.calls.push_back("GetCurrentProcess");
    return kFakeSelf;
}

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName)
{
    fake.calls.push_back(std::string("GetModuleHandleA ") + moduleName);
    if (std::strcmp(moduleName, "ntdll.dll") == 0 && fake.ntdllLoaded)
        return reinterpret_cast<HMODULE>(&ntdll);
    if (std::strcmp(moduleName, "kernel32.dll") == 0 && fake.kernel32Loaded)
        return reinterpret_cast<HMODULE>(&kernel32);
    return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    fake.calls.push_back("GetProcAddress " + nameOf(module) + " " + procName);
    void *entry = nullptr;
    // For ntdll the requested name isn't compared; it shows only in the calls record. For kernel32
    // the name selects the entry, and each of the two has its own switch.
    if (module == reinterpret_cast<HMODULE>(&ntdll) && fake.queryExported)
        entry = reinterpret_cast<void *>(&ZwQueryInformationProcess);
    else if (module == reinterpret_cast<HMODULE>(&kernel32)) {
        const std::string name = procName;
        if (name == "QueryFullProcessImageNameA" && fake.imageNameExported)
            entry = reinterpret_cast<void *>(&QueryFullProcessImageNameA);
        else if (name == "QueryFullProcessImageNameW" && fake.imageNameWExported)
            entry = reinterpret_cast<void *>(&QueryFullProcessImageNameW);
    }
    return reinterpret_cast<FARPROC>(entry);
}

// A limited open (PROCESS_QUERY_LIMITED_INFORMATION alone) gives a handle of
// its own, which cannot read the loader data. Id 0 is Windows' idle process,
// which no one may open.
HANDLE WINAPI OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId)
{
    fake.calls.push_back("OpenProcess " + std::to_string(processId));
    fake.desiredAccess = desiredAccess;
    // These two lists gain an entry on every attempt, failed ones included, so equal indexes
    // describe the same call; desiredAccess and openedId keep just the latest.
    fake.openAccess.push_back(desiredAccess);
    fake.openedIds.push_back(processId);
    fake.inheritHandle = inheritHandle;
    fake.openedId = processId;
    const auto found =
        std::find_if(fake.line.begin(), fake.line.end(),
                     [processId](const FakeProcess &p) { return p.id == processId; });
    if (processId == 0 || found == fake.line.end()) {
        fake.lastError = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    if (found->openError != 0) {
        fake.lastError = found->openError;
        return nullptr;
    }
    ++fake.handlesOpen;
    // Only this exact access mask gives a limited handle; combined with another right it gives a
    // full one. Opening a process twice with the same kind of access returns the same value.
    return handleOf(found - fake.line.begin(), desiredAccess == PROCESS_QUERY_LIMITED_INFORMATION);
}

BOOL WINAPI GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime,
                            LPFILETIME kernelTime, LPFILETIME userTime)
{
    fake.calls.push_back("GetProcessTimes " + nameOf(process));
    if (!exitTime || !kernelTime || !userTime)
        return FALSE; // Windows demands all four
    const FakeProcess *timed = processOf(process);
    if (!timed || !timed->timeReadable)
        return FALSE;
    // FILETIME holds the 64-bit time as two 32-bit halves, which setTime splits.
    setTime(creationTime, timed->created);
    // The other times lie so that comparing one of them in place of a creation
    // time turns the answer: a creator's after any creation, this process's
    // before.
    const unsigned long long misleading = timed == &fake.self ? 0 : ~0ULL;
    for (LPFILETIME other : {exitTime, kernelTime, userTime})
        setTime(other, misleading);
    return TRUE;
}

DWORD WINAPI GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size)
{
    return moduleFileName("GetModuleFileNameExA", process, module, fileName, size,
                          &FakeProcess::path);
}

DWORD WINAPI GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    return moduleFileName("GetModuleFileNameExW", process, module, fileName, size,
                          &FakeProcess::pathW);
}

// Closing the pseudo-handle does nothing on Windows; the lookup never asks it.
BOOL WINAPI CloseHandle(HANDLE object)
{
    fake.calls.push_back("CloseHandle " + nameOf(object));
    if (object == kFakeSelf || !processOf(object)) {
        // Remembered in a flag, so that a test can still notice the bad close afterwards;
        // handlesOpen isn't changed by it.
        fake.closedUnknownHandle = true;
        return FALSE;
    }
    // Counts closes against successful opens, without tracking which handle was closed; it is back
    // at its starting value when the two balance.
    --fake.handlesOpen;
    return TRUE;
}

DWORD WINAPI GetLastError()
{
    // Successful calls don't clear the value, so it means something only right after a failure
    // that sets it, in OpenProcess or imageName. This call isn't added to calls.
    return fake.lastError;
}
}
