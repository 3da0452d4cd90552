// Preloaded into a test's Python, holds or fails the stand-in's system calls.
// ELDERPATH_HOLD="<entered fd> <go fd> <ms>" holds its first reading of an exe
// link (readlinkat of "exe" in a process's /proc directory) until the test
// says go, so that the test learns whether other threads run meanwhile: the
// held call writes a byte to the first descriptor, then waits up to ms for a
// byte on the second; if none comes, it and every later reading of an exe link
// fail with ETIMEDOUT. ELDERPATH_OPEN_ERRNO="<errno>" fails every open of a
// process's /proc directory with that errno.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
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

// Whether an open of path with flags fails as ELDERPATH_OPEN_ERRNO says,
// setting errno: the open of a directory /proc/<id>.
bool failsAsSet(const char *path, int flags)
{
    const char *setting = std::getenv("ELDERPATH_OPEN_ERRNO");
    const char *id = path + std::strlen("/proc/");
    if (!setting || !(flags & O_DIRECTORY) || std::strncmp(path, "/proc/", id - path) != 0 || !*id)
        return false;
    for (const char *digit = id; *digit; ++digit) {
        if (!std::isdigit(static_cast<unsigned char>(*digit)))
            return false;
    }
    errno = std::atoi(setting);
    return true;
}

} // namespace

// open, and __open_2, which a build with _FORTIFY_SOURCE calls in its place.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" __attribute__((visibility("default"))) int open(const char *path, int flags, ...)
{
    using Open = int (*)(const char *, int, ...);
    static const auto next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    if (failsAsSet(path, flags))
        return -1;
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    return next(path, flags, mode);
}

// NOLINTNEXTLINE(bugprone-reserved-identifier): glibc's own name
extern "C" __attribute__((visibility("default"))) int __open_2(const char *path, int flags)
{
    using Open2 = int (*)(const char *, int);
    static const auto next = reinterpret_cast<Open2>(dlsym(RTLD_NEXT, "__open_2"));
    if (failsAsSet(path, flags))
        return -1;
    return next(path, flags);
}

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
