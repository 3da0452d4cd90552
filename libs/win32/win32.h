// The slice of the Win32 API that the parent lookup calls.
//
// On Windows this is the platform's own headers. Elsewhere it declares the same
// names with the same shapes, and a stand-in (linux.cpp, or a test's fake)
// provides them, so the lookup compiles unchanged for every platform.
#pragma once

#ifdef _WIN32

#include <windows.h>

// The process status API from PSAPI.DLL, which every Windows since NT 4 has,
// rather than its copies in kernel32 that Windows 7 added.
#ifndef PSAPI_VERSION
#define PSAPI_VERSION 1
#endif
#include <psapi.h> // after windows.h, which it builds on

#ifndef PROCESS_QUERY_LIMITED_INFORMATION // Vista's, which older headers lack
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000
#endif

#else

#include <cstdint>

typedef int BOOL;
typedef std::uint32_t DWORD;
typedef DWORD *PDWORD;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef ULONG *PULONG;
typedef std::uintptr_t ULONG_PTR;
typedef void *PVOID;
typedef void *HANDLE;
typedef struct Win32Module *HMODULE; // a type of its own, as on Windows
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef char16_t WCHAR; // UTF-16, as on Windows
typedef WCHAR *LPWSTR;
typedef std::intptr_t (*FARPROC)();

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};
typedef FILETIME *LPFILETIME;

#define WINAPI
#define NTAPI
#define TRUE 1
#define FALSE 0
#define MAX_PATH 260
#define ERROR_TOO_MANY_OPEN_FILES 4
#define ERROR_ACCESS_DENIED 5
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_INVALID_PARAMETER 87
#define ERROR_INSUFFICIENT_BUFFER 122
#define PROCESS_VM_READ 0x0010
#define PROCESS_QUERY_INFORMATION 0x0400
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000

extern "C" {
HANDLE WINAPI GetCurrentProcess();
HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
HANDLE WINAPI OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
BOOL WINAPI GetProcessTimes(HANDLE process, LPFILETIME creationTime, LPFILETIME exitTime,
                            LPFILETIME kernelTime, LPFILETIME userTime);
DWORD WINAPI GetModuleFileNameExA(HANDLE process, HMODULE module, LPSTR fileName, DWORD size);
DWORD WINAPI GetModuleFileNameExW(HANDLE process, HMODULE module, LPWSTR fileName, DWORD size);
BOOL WINAPI CloseHandle(HANDLE object);
DWORD WINAPI GetLastError();
}

#endif

// What the lookup resolves at run time, declared alike on every platform: the
// native API that ntdll exports but no SDK header declares in usable form, and
// the kernel32 calls that Windows before Vista lacks.

// PROCESS_BASIC_INFORMATION with pointer-sized fields where the native API has
// them, so its layout is 24 bytes on 32-bit Windows and right on 64-bit builds.
struct PROCESS_BASIC_INFORMATION {
    LONG ExitStatus;
    PVOID PebBaseAddress;
    ULONG_PTR AffinityMask;
    LONG BasePriority;
    ULONG_PTR UniqueProcessId;
    ULONG_PTR InheritedFromUniqueProcessId;
};

enum { ProcessBasicInformation = 0 };

typedef LONG(NTAPI *ZwQueryInformationProcessFn)(HANDLE process, ULONG informationClass,
                                                 PVOID information, ULONG length,
                                                 PULONG returnLength);

typedef BOOL(WINAPI *QueryFullProcessImageNameAFn)(HANDLE process, DWORD flags, LPSTR exeName,
                                                   PDWORD size);
typedef BOOL(WINAPI *QueryFullProcessImageNameWFn)(HANDLE process, DWORD flags, LPWSTR exeName,
                                                   PDWORD size);
