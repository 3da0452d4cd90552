#include "fake_win32.h"

#include <cstring>

FakeWin32 fake;
const HANDLE kFakeSelf = reinterpret_cast<HANDLE>(-1);
const HANDLE kFakeParent = reinterpret_cast<HANDLE>(0x7100);

namespace {

char ntdll;

std::string nameOf(HANDLE handle)
{
    return handle == kFakeSelf ? "self" : handle == kFakeParent ? "parent" : "unknown";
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
    fake.calls.push_back("GetModuleHandleA");
    fake.moduleName = moduleName;
    return fake.ntdllLoaded ? reinterpret_cast<HMODULE>(&ntdll) : nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName)
{
    fake.calls.push_back(module == reinterpret_cast<HMODULE>(&ntdll) ? "GetProcAddress ntdll"
                                                                     : "GetProcAddress unknown");
    fake.procName = procName;
    return fake.queryExported
               ? reinterpret_cast<FARPROC>(reinterpret_cast<void *>(&ZwQueryInformationProcess))
               : nullptr;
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
    return TRUE;
}

DWORD WINAPI GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size)
{
    fake.calls.push_back("GetModuleFileNameExA " + nameOf(process));
    fake.fileNameModule = module;
    fake.fileNameBuffer = fileName;
    fake.fileNameSize = size;
    if (fake.parentPath.empty())
        return 0;
    std::strcpy(fileName, fake.parentPath.c_str());
    return static_cast<DWORD>(fake.parentPath.size());
}

BOOL WINAPI CloseHandle(HANDLE object)
{
    fake.calls.push_back("CloseHandle " + nameOf(object));
    return TRUE;
}
}
