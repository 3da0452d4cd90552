// The walk up the line of creators: each creator's id from the native API, and
// the path of its executable from the process status API or the kernel's image
// name, through the Win32 calls of win32.h alone. The parent lookups are its
// first step.
#include "Elderpath.h"

#include "win32.h"

#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>

static_assert(ELDERPATH_PATH_SIZE == MAX_PATH, "the path buffer is one Windows path");
static_assert(sizeof(void *) != 4 || sizeof(PROCESS_BASIC_INFORMATION) == 24,
              "the 32-bit native API's basic-information record is 24 bytes");

namespace {

// The longest path Windows has is 32,767 UTF-16 units; in the ANSI code page
// each may take three bytes (UTF-8, code page 65001, since Windows 10 1903).
constexpr DWORD kLongestAnsiPath = 3 * 32767 + 1;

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

// One process handle of the walk, closed when another takes its place or the
// walk ends: the one path by which the walk closes what it opened.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;
    OwnedHandle &operator=(OwnedHandle &&other) noexcept
    {
        if (this != &other) {
            close();
            handle_ = other.handle_;
            other.handle_ = nullptr;
        }
        return *this;
    }
    ~OwnedHandle()
    {
        close();
    }
    HANDLE get() const
    {
        return handle_;
    }

private:
    void close()
    {
        if (handle_)
            CloseHandle(handle_);
    }
    HANDLE handle_;
};

// A process's creation time, or none when it cannot be read.
std::optional<unsigned long long> creationTime(HANDLE process)
{
    FILETIME creation, exited, kernel, user;
    if (!GetProcessTimes(process, &creation, &exited, &kernel, &user))
        return std::nullopt;
    return static_cast<unsigned long long>(creation.dwHighDateTime) << 32 | creation.dwLowDateTime;
}

// Whether a process created at creator could have created one created at
// created: one created after it bears a reused id.
bool couldBeCreator(unsigned long long creator, unsigned long long created)
{
    return creator <= created;
}

// Walks up the line of creators from this process, each creator's id read
// from the handle of the one before and the creator opened with access, not
// inheritable (a child that another thread starts meanwhile must not get it),
// until a step fails, the top or the limit is reached, or visit asks to stop.
template <typename ReadPath, typename Visit>
ElderpathEnd walkCreators(DWORD access, ReadPath readPath, Visit visit)
{
    const HANDLE self = GetCurrentProcess(); // a pseudo-handle, never closed
    const auto query =
        entryPoint<ZwQueryInformationProcessFn>("ntdll.dll", "ZwQueryInformationProcess");
    if (!query)
        return ELDERPATH_REFUSED;

    OwnedHandle reached; // the creator last opened; none while at this process
    std::optional<unsigned long long> belowCreated; // read once, after its creator's
    for (unsigned listed = 0;; ++listed) {
        const HANDLE below = reached.get() ? reached.get() : self;
        PROCESS_BASIC_INFORMATION info;
        if (query(below, ProcessBasicInformation, &info, sizeof info, nullptr) < 0)
            return ELDERPATH_REFUSED;
        const auto id = static_cast<DWORD>(info.InheritedFromUniqueProcessId);
        if (id == 0)
            return ELDERPATH_ROOT;
        if (listed == ELDERPATH_MOST_CREATORS)
            return ELDERPATH_LIMIT;
        OwnedHandle creator(OpenProcess(access, FALSE, id));
        if (!creator.get())
            return GetLastError() == ERROR_INVALID_PARAMETER ? ELDERPATH_EXITED : ELDERPATH_REFUSED;
        const auto creatorCreated = creationTime(creator.get());
        if (creatorCreated && !belowCreated)
            belowCreated = creationTime(below);
        reached = std::move(creator); // the one before is closed once the next is open
        if (!creatorCreated || !belowCreated)
            return ELDERPATH_REFUSED;
        if (!couldBeCreator(*creatorCreated, *belowCreated))
            return ELDERPATH_REUSED;
        belowCreated = creatorCreated;
        if (!readPath(reached.get()))
            return ELDERPATH_REFUSED;
        if (!visit())
            return ELDERPATH_STOPPED;
    }
}

// The parent lookups' visitor: the walk stops once the parent's path is read.
constexpr auto kParentAlone = [] { return false; };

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
    return walkCreators(
               kFullAccess,
               [path](HANDLE parent) {
                   return GetModuleFileNameExA(parent, nullptr, path, MAX_PATH) != 0 ||
                          imageName(parent, path);
               },
               kParentAlone) == ELDERPATH_STOPPED;
}

bool ElderpathW(char16_t *path)
{
    return walkWide(path, kParentAlone) == ELDERPATH_STOPPED;
}

ElderpathEnd ElderpathsW(char16_t *path, ElderpathFound found, void *context)
{
    return walkWide(path, [path, found, context] { return found(context, path); });
}
