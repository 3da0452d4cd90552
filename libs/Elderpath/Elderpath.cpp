// The parent lookup: the id of the process that created this one, from the
// native API, and the path of that process's executable, from the process
// status API, through the Win32 calls of win32.h alone.
#include "Elderpath.h"

#include "win32.h"

#include <cstring>
#include <memory>
#include <new>

static_assert(ELDERPATH_PATH_SIZE == MAX_PATH, "the path buffer is one Windows path");
static_assert(sizeof(void *) != 4 || sizeof(PROCESS_BASIC_INFORMATION) == 24,
              "the 32-bit native API's basic-information record is 24 bytes");

namespace {

// The longest path Windows has is 32,767 UTF-16 units; in the ANSI code page
// each may take two bytes.
constexpr DWORD kLongestAnsiPath = 2 * 32767 + 1;

// An entry point of a DLL that every process has loaded, looked up by name on
// each call; null when the DLL or the entry is missing.
template <typename Function> Function entryPoint(LPCSTR module, LPCSTR name)
{
    const HMODULE loaded = GetModuleHandleA(module);
    if (!loaded)
        return nullptr;
    // FARPROC stands for any function; casting it to the entry's real type
    // directly draws GCC's -Wcast-function-type, so the cast goes through
    // void *, which Windows and POSIX both allow for function pointers.
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(loaded, name)));
}

// A process created after this one cannot be its creator: its id is a reused one.
bool couldBeCreator(HANDLE parent, HANDLE self)
{
    FILETIME parentCreated, selfCreated, exited, kernel, user;
    if (!GetProcessTimes(parent, &parentCreated, &exited, &kernel, &user) ||
        !GetProcessTimes(self, &selfCreated, &exited, &kernel, &user))
        return false;
    const auto ticks = [](const FILETIME &t) {
        return static_cast<unsigned long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    };
    return ticks(parentCreated) <= ticks(selfCreated);
}

// The path by the process's image name, which needs no access to its loader
// data and so also serves a 32-bit process asking about a 64-bit one. Vista
// added the call, hence the look-up by name. It fails rather than cut a long
// path, so such a path is taken whole and cut here as GetModuleFileNameExA cuts.
bool imageName(HANDLE process, char *path)
{
    const auto query =
        entryPoint<QueryFullProcessImageNameAFn>("kernel32.dll", "QueryFullProcessImageNameA");
    if (!query)
        return false;
    DWORD size = MAX_PATH;
    if (query(process, 0, path, &size))
        return true;
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return false;
    const std::unique_ptr<char[]> whole(new (std::nothrow) char[kLongestAnsiPath]);
    size = kLongestAnsiPath;
    if (!whole || !query(process, 0, whole.get(), &size))
        return false;
    std::memcpy(path, whole.get(), MAX_PATH - 1);
    path[MAX_PATH - 1] = '\0';
    return true;
}

// Full query and memory-read access, which the loader data needs.
constexpr DWORD kFullAccess = PROCESS_QUERY_INFORMATION | PROCESS_VM_READ;

// Opens the creator of this process with the given access and hands it to
// readPath if it could be the creator, closing it on every path; readPath's
// answer, or false when a step before it failed. Not inheritable: a child that
// another thread starts meanwhile must not get it.
template <typename ReadPath> bool withCreator(DWORD access, ReadPath readPath)
{
    const HANDLE self = GetCurrentProcess();
    const auto query =
        entryPoint<ZwQueryInformationProcessFn>("ntdll.dll", "ZwQueryInformationProcess");
    if (!query)
        return false;

    PROCESS_BASIC_INFORMATION info;
    if (query(self, ProcessBasicInformation, &info, sizeof info, nullptr) < 0)
        return false;

    const HANDLE parent =
        OpenProcess(access, FALSE, static_cast<DWORD>(info.InheritedFromUniqueProcessId));
    if (!parent)
        return false;
    const bool found = couldBeCreator(parent, self) && readPath(parent);
    CloseHandle(parent);
    return found;
}

} // namespace

bool Elderpath(char *path)
{
    return withCreator(kFullAccess, [path](HANDLE parent) {
        return GetModuleFileNameExA(parent, nullptr, path, MAX_PATH) != 0 ||
               imageName(parent, path);
    });
}

// The image name is one kernel query, which the limited access that Windows
// grants even a parent at a higher integrity level allows; the loader data
// takes full access and several reads of the other process's memory, and
// fails for a 64-bit parent of a 32-bit caller. Only Windows before Vista,
// which lacks the image-name call, is left the loader data.
bool ElderpathW(char16_t *path)
{
    static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR is a UTF-16 unit");
    const auto wide = reinterpret_cast<LPWSTR>(path);
    const auto query =
        entryPoint<QueryFullProcessImageNameWFn>("kernel32.dll", "QueryFullProcessImageNameW");
    if (!query)
        return withCreator(kFullAccess, [wide](HANDLE parent) {
            return GetModuleFileNameExW(parent, nullptr, wide, ELDERPATH_WIDE_PATH_SIZE) != 0;
        });
    return withCreator(PROCESS_QUERY_LIMITED_INFORMATION, [query, wide](HANDLE parent) {
        DWORD size = ELDERPATH_WIDE_PATH_SIZE;
        return query(parent, 0, wide, &size) != FALSE;
    });
}
