// Preloaded into a test's Python, holds the stand-in's first reading of an exe
// link (readlinkat of "exe" in a process's /proc directory) until the test
// says go, so that the test learns whether other threads run meanwhile. Set by
// ELDERPATH_HOLD="<entered fd> <go fd> <ms>": the held call writes a byte to
// the first descriptor, then waits up to ms for a byte on the second; if none
// comes, it and every later reading of an exe link fail with ETIMEDOUT.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum Hold { kNotYet, kWent, kTimedOut };
std::atomic<int> hold{kNotYet};

using Readlinkat = ssize_t (*)(int, const char *, char *, size_t);

// True when the call may go on; false when no go came in time.
bool awaitGo(const char *setting)
{
    int entered = -1, go = -1, milliseconds = 0;
    if (std::sscanf(setting, "%d %d %d", &entered, &go, &milliseconds) != 3)
        return true;
    const char byte = 'x';
    if (write(entered, &byte, 1) != 1)
        return true;
    pollfd ready = {go, POLLIN, 0};
    char received;
    return poll(&ready, 1, milliseconds) == 1 && read(go, &received, 1) == 1;
}

} // namespace

// glibc declares it with reserved names, which this definition does not take.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" __attribute__((visibility("default"))) ssize_t readlinkat(int dir, const char *path,
                                                                     char *buffer, size_t size)
{
    static const auto next = reinterpret_cast<Readlinkat>(dlsym(RTLD_NEXT, "readlinkat"));
    const char *setting = std::getenv("ELDERPATH_HOLD");
    if (setting && dir != AT_FDCWD && std::strcmp(path, "exe") == 0) {
        int expected = kNotYet;
        if (hold.compare_exchange_strong(expected, kWent) && !awaitGo(setting))
            hold = kTimedOut;
        if (hold == kTimedOut) {
            errno = ETIMEDOUT;
            return -1;
        }
    }
    return next(dir, path, buffer, size);
}
