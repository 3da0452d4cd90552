// The walk up the line of creators: each creator's id from the native API, and
// the path of its executable from the process status API or the kernel's image
// name, through the Win32 calls of win32.h alone. The parent lookups are its
// first step.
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

// A process on the walk: its handle, and its creation time once read.
struct Reached {
    HANDLE handle;
    unsigned long long created;
    bool createdKnown;
};

bool creationTime(HANDLE process, unsigned long long &created)
{
    FILETIME creation, exited, kernel, user;
    if (!GetProcessTimes(process, &creation, &exited, &kernel, &user))
        return false;
    created =
        static_cast<unsigned long long>(creation.dwHighDateTime) << 32 | creation.dwLowDateTime;
    return true;
}

// Whether creator, the process that now bears the creator id of created, could
// have created it: one created after it bears a reused id. A time that cannot
// be read is a refusal.
bool couldBeCreator(Reached &creator, Reached &created, ElderpathEnd &end)
{
    if (!creationTime(creator.handle, creator.created) ||
        (!created.createdKnown && !creationTime(created.handle, created.created))) {
        end = ELDERPATH_REFUSED;
        return false;
    }
    creator.createdKnown = created.createdKnown = true;
    if (creator.created > created.created) {
        end = ELDERPATH_REUSED;
        return false;
    }
    return true;
}

// Walks up the line of creators from this process: each creator's id from the
// native query on the handle of the one before (this process's pseudo-handle
// first, which is never closed), the creator opened with access and not
// inheritable (a child that another thread starts meanwhile must not get it),
// guarded against a reused id, and handed to readPath and then to visit, until
// a step fails, the top is reached, visit returns false or the limit is met.
// The handle of the one before is closed once the next is open; the last one
// when the walk ends.
template <typename ReadPath, typename Visit>
ElderpathEnd walkCreators(DWORD access, ReadPath readPath, Visit visit)
{
    Reached reached = {GetCurrentProcess(), 0, false};
    const HANDLE self = reached.handle;
    const auto query =
        entryPoint<ZwQueryInformationProcessFn>("ntdll.dll", "ZwQueryInformationProcess");
    if (!query)
        return ELDERPATH_REFUSED;

    ElderpathEnd end;
    for (unsigned listed = 0;; ++listed) {
        PROCESS_BASIC_INFORMATION info;
        if (query(reached.handle, ProcessBasicInformation, &info, sizeof info, nullptr) < 0) {
            end = ELDERPATH_REFUSED;
            break;
        }
        const auto id = static_cast<DWORD>(info.InheritedFromUniqueProcessId);
        if (id == 0) {
            end = ELDERPATH_ROOT;
            break;
        }
        if (listed == ELDERPATH_MOST_CREATORS) {
            end = ELDERPATH_LIMIT;
            break;
        }
        Reached creator = {OpenProcess(access, FALSE, id), 0, false};
        if (!creator.handle) {
            end = GetLastError() == ERROR_INVALID_PARAMETER ? ELDERPATH_EXITED : ELDERPATH_REFUSED;
            break;
        }
        const bool guarded = couldBeCreator(creator, reached, end);
        if (reached.handle != self)
            CloseHandle(reached.handle);
        reached = creator;
        if (!guarded)
            break;
        if (!readPath(reached.handle)) {
            end = ELDERPATH_REFUSED;
            break;
        }
        if (!visit()) {
            end = ELDERPATH_LIMIT;
            break;
        }
    }
    if (reached.handle != self)
        CloseHandle(reached.handle);
    return end;
}

// The visitor of the parent lookups: notes that the walk reached the parent and
// ends it there.
auto firstOnly(bool &found)
{
    return [&found] {
        found = true;
        return false;
    };
}

// The walk of the UTF-16 calls. The image name is one kernel query, which the
// limited access that Windows grants even a process at a higher integrity level
// allows; the loader data takes full access and several reads of the other
// process's memory, and fails for a 64-bit process read by a 32-bit one. Only
// Windows before Vista, which lacks the image-name call, is left the loader data.
template <typename Visit> ElderpathEnd walkWide(char16_t *path, Visit visit)
{
    static_assert(sizeof(WCHAR) == sizeof(char16_t), "WCHAR is a UTF-16 unit");
    const auto wide = reinterpret_cast<LPWSTR>(path);
    const auto query =
        entryPoint<QueryFullProcessImageNameWFn>("kernel32.dll", "QueryFullProcessImageNameW");
    if (!query)
        return walkCreators(
            kFullAccess,
            [wide](HANDLE process) {
                return GetModuleFileNameExW(process, nullptr, wide, ELDERPATH_WIDE_PATH_SIZE) != 0;
            },
            visit);
    return walkCreators(
        PROCESS_QUERY_LIMITED_INFORMATION,
        [query, wide](HANDLE process) {
            DWORD size = ELDERPATH_WIDE_PATH_SIZE;
            return query(process, 0, wide, &size) != FALSE;
        },
        visit);
}

} // namespace

bool Elderpath(char *path)
{
    bool found = false;
    walkCreators(
        kFullAccess,
        [path](HANDLE parent) {
            return GetModuleFileNameExA(parent, nullptr, path, MAX_PATH) != 0 ||
                   imageName(parent, path);
        },
        firstOnly(found));
    return found;
}

bool ElderpathW(char16_t *path)
{
    bool found = false;
    walkWide(path, firstOnly(found));
    return found;
}

ElderpathEnd ElderpathsW(char16_t *path, ElderpathFound found, void *context)
{
    return walkWide(path, [path, found, context] { return found(context, path); });
}
