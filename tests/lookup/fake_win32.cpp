#include "fake_win32.h"

#include <cstring>

FakeWin32 fake;
const HANDLE kFakeSelf = reinterpret_cast<HANDLE>(-1);
const HANDLE kFakeParent = reinterpret_cast<HANDLE>(0x7100);

namespace {

char ntdll, kernel32;

std::string nameOf(HANDLE handle)
{
    return handle == kFakeSelf ? "self" : handle == kFakeParent ? "parent" : "unknown";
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
BOOL WINAPI QueryFullProcessImageNameA(HANDLE process, DWORD flags, LPSTR exeName, PDWORD size)
{
    fake.calls.push_back("QueryFullProcessImageNameA " + nameOf(process) + " " +
                         std::to_string(*size));
    fake.imageNameFlags = flags;
    if (fake.imagePath.empty()) {
        fake.lastError = 5; // ERROR_ACCESS_DENIED
        return FALSE;
    }
    if (fake.imagePath.size() >= *size) {
        fake.lastError = ERROR_INSUFFICIENT_BUFFER;
        return FALSE;
    }
    std::strcpy(exeName, fake.imagePath.c_str());
    *size = static_cast<DWORD>(fake.imagePath.size());
    return TRUE;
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
    else if (module == reinterpret_cast<HMODULE>(&kernel32) && fake.imageNameExported)
        entry = reinterpret_cast<void *>(&QueryFullProcessImageNameA);
    return reinterpret_cast<FARPROC>(entry);
}

HANDLE WINAPI OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId)
{
    fake.calls.push_back("OpenProcess");
    fake.desiredAccess = desiredAccess;
    fake.inheritHandle = inheritHandle;
    fake.openedId = processId;
    return fake.openSucceeds ? kFakeParent : nullptr;
}

BOOL WINAPI GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime,
                            LPFILETIME kernelTime, LPFILETIME userTime)
{
    fake.calls.push_back("GetProcessTimes " + nameOf(process));
    if (!exitTime || !kernelTime || !userTime)
        return FALSE; // Windows demands all four
    const bool parent = process == kFakeParent;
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

// Cuts a longer path to size - 1 characters, as Windows does.
DWORD WINAPI GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size)
{
    fake.calls.push_back("GetModuleFileNameExA " + nameOf(process));
    fake.fileNameModule = module;
    fake.fileNameBuffer = fileName;
    fake.fileNameSize = size;
    if (fake.parentPath.empty() || size == 0)
        return 0;
    const std::string copied = fake.parentPath.substr(0, size - 1);
    std::strcpy(fileName, copied.c_str());
    return static_cast<DWORD>(copied.size());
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
