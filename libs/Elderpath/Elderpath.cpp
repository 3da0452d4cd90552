#include "Elderpath.h"

#include "win32.h"

static_assert(ELDERPATH_PATH_SIZE == MAX_PATH, "the path buffer is one Windows path");
static_assert(sizeof(void *) != 4 || sizeof(PROCESS_BASIC_INFORMATION) == 24,
              "the 32-bit native API's basic-information record is 24 bytes");

namespace {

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

} // namespace

bool Elderpath(char *path)
{
    const HANDLE self = GetCurrentProcess();
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (!ntdll)
        return false;
    const auto query = reinterpret_cast<ZwQueryInformationProcessFn>(
        reinterpret_cast<void *>(GetProcAddress(ntdll, "ZwQueryInformationProcess")));
    if (!query)
        return false;

    PROCESS_BASIC_INFORMATION info;
    if (query(self, ProcessBasicInformation, &info, sizeof info, nullptr) < 0)
        return false;

    // Not inheritable: a child that another thread starts meanwhile must not get it.
    const HANDLE parent = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE,
                                      static_cast<DWORD>(info.InheritedFromUniqueProcessId));
    if (!parent)
        return false;
    const bool found =
        couldBeCreator(parent, self) && GetModuleFileNameExA(parent, nullptr, path, MAX_PATH) != 0;
    CloseHandle(parent);
    return found;
}
