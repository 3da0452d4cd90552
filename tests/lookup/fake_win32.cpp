#include "fake_win32.h"

#include <algorithm>
#include <cstring>

FakeWin32 fake;
const HANDLE kFakeSelf = reinterpret_cast<HANDLE>(-1);
const HANDLE kFakeParent = reinterpret_cast<HANDLE>(0x7100);
const HANDLE kFakeLimitedParent = reinterpret_cast<HANDLE>(0x7200);

namespace {

char ntdll, kernel32;

std::string nameOf(HANDLE handle)
{
    return handle == kFakeSelf            ? "self"
           : handle == kFakeParent        ? "parent"
           : handle == kFakeLimitedParent ? "limited parent"
                                          : "unknown";
}

bool isParent(HANDLE handle)
{
    return handle == kFakeParent || handle == kFakeLimitedParent;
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
    if (fake.queryStatus >= 0) {
        auto &basic = *static_cast<PROCESS_BASIC_INFORMATION *>(information);
        basic.InheritedFromUniqueProcessId = fake.parentId;
    }
    return fake.queryStatus;
}

// As Windows does: fails, leaving size alone, when the path and its terminator
// do not fit.
template <typename Unit>
BOOL imageName(const char *call, HANDLE process, DWORD flags, Unit *exeName, PDWORD size,
               const std::basic_string<Unit> &path)
{
    fake.calls.push_back(std::string(call) + " " + nameOf(process) + " " + std::to_string(*size));
    fake.imageNameFlags = flags;
    if (path.empty()) {
        fake.lastError = ERROR_ACCESS_DENIED;
        return FALSE;
    }
    if (path.size() >= *size) {
        fake.lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    std::copy(path.begin(), path.end(), exeName);
    exeName[path.size()] = 0;
    *size = static_cast<DWORD>(path.size());
    return TRUE;
}

BOOL WINAPI QueryFullProcessImageNameA(HANDLE process, DWORD flags, LPSTR exeName, PDWORD size)
{
    return imageName("QueryFullProcessImageNameA", process, flags, exeName, size, fake.imagePath);
}

BOOL WINAPI QueryFullProcessImageNameW(HANDLE process, DWORD flags, LPWSTR exeName, PDWORD size)
{
    return imageName("QueryFullProcessImageNameW", process, flags, exeName, size, fake.imagePathW);
}

// Cuts a longer path to size - 1 units, as Windows does; a limited handle may
// not read the loader data this needs.
template <typename Unit>
DWORD moduleFileName(const char *call, HANDLE process, HMODULE module, Unit *fileName, DWORD size,
                     const std::basic_string<Unit> &path)
{
    fake.calls.push_back(std::string(call) + " " + nameOf(process));
    fake.fileNameModule = module;
    fake.fileNameBuffer = fileName;
    fake.fileNameSize = size;
    if (path.empty() || size == 0 || process == kFakeLimitedParent)
        return 0;
    const std::basic_string<Unit> copied = path.substr(0, size - 1);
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
// its own, which cannot read the loader data.
HANDLE WINAPI OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId)
{
    fake.calls.push_back("OpenProcess");
    fake.desiredAccess = desiredAccess;
    fake.openAccess.push_back(desiredAccess);
    fake.inheritHandle = inheritHandle;
    fake.openedId = processId;
    if (!fake.openSucceeds) {
        fake.lastError = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    return desiredAccess == PROCESS_QUERY_LIMITED_INFORMATION ? kFakeLimitedParent : kFakeParent;
}

BOOL WINAPI GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime,
                            LPFILETIME kernelTime, LPFILETIME userTime)
{
    fake.calls.push_back("GetProcessTimes " + nameOf(process));
    if (!exitTime || !kernelTime || !userTime)
        return FALSE; // Windows demands all four
    const bool parent = isParent(process);
    if (!(parent ? fake.parentTimeReadable : fake.selfTimeReadable))
        return FALSE;
    setTime(creationTime, parent ? fake.parentCreated : fake.selfCreated);
    // The other times lie so that comparing one of them in place of a creation
    // time turns the answer: the parent's after any creation, this process's
    // before.
    const unsigned long long misleading = parent ? ~0ULL : 0;
    for (LPFILETIME other : {exitTime, kernelTime, userTime})
        setTime(other, misleading);
    return TRUE;
}

DWORD WINAPI GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size)
{
    return moduleFileName("GetModuleFileNameExA", process, module, fileName, size, fake.parentPath);
}

DWORD WINAPI GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size)
{
    return moduleFileName("GetModuleFileNameExW", process, module, fileName, size,
                          fake.parentPathW);
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    fake.calls.push_back("CloseHandle " + nameOf(object));
    return TRUE;
}

DWORD WINAPI GetLastError()
{
    return fake.lastError;
}
}
