// Preloaded into a test's Python, holds or fails the stand-in's system calls.
// ELDERPATH_HOLD="<entered fd> <go fd> <ms>" holds its first reading of an exe
// link (readlinkat of "exe" in a process's /proc directory) until the test
// says go, so that the test learns whether other threads run meanwhile: the
// held call writes a byte to the first descriptor, then waits up to ms for a
// byte on the second; if none comes, it and every later reading of an exe link
// fail with ETIMEDOUT. ELDERPATH_OPEN_ERRNO="<errno>" fails every open of a
// process's /proc directory with that errno. ELDERPATH_STATUS_WITHOUT_NS=1
// serves each status record opened as "self/status" below a directory
// without its NS lines (NStgid, NSpid, NSpgid, NSsid), as kernels before 4.1
// write it. ELDERPATH_HOLD_STATUS="<entered fd> <go fd> <ms>" holds the first
// such open once it has opened, as ELDERPATH_HOLD holds its call, so that the
// test sees what is open meanwhile.
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum Hold { kNotYet, kWent, kTimedOut };
std::atomic<int> hold{kNotYet};
std::atomic<bool> statusHeld{false};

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

// The record open as record, less its NS lines, in a file of its own
// (record is closed); -1 where it can't be made.
int withoutNamespaceLines(int record, int flags)
{
    std::string text;
    char chunk[4096];
    ssize_t size;
    while ((size = read(record, chunk, sizeof chunk)) > 0)
        text.append(chunk, static_cast<std::size_t>(size));
    close(record);
    if (size < 0)
        return -1;
    std::string kept;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(start, 2, "NS") != 0)
            kept.append(text, start, end - start);
        start = end;
    }
    const int served = memfd_create("status", (flags & O_CLOEXEC) ? MFD_CLOEXEC : 0);
    if (served < 0 ||
        write(served, kept.data(), kept.size()) != static_cast<ssize_t>(kept.size()) ||
        lseek(served, 0, SEEK_SET) != 0) {
        if (served >= 0)
            close(served);
        return -1;
    }
    return served;
}

} // namespace

// openat, and openat64 beside it, which a build of 64-bit file offsets (as
// Python's) calls: one call on a 64-bit system, where they are one.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" __attribute__((visibility("default"))) int openat(int dir, const char *path, int flags,
                                                             ...)
{
    using Openat = int (*)(int, const char *, int, ...);
    static const auto next = reinterpret_cast<Openat>(dlsym(RTLD_NEXT, "openat"));
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list arguments;
        va_start(arguments, flags);
        mode = va_arg(arguments, mode_t);
        va_end(arguments);
    }
    const int opened = next(dir, path, flags, mode);
    if (opened < 0 || dir == AT_FDCWD || std::strcmp(path, "self/status") != 0)
        return opened;
    const char *held = std::getenv("ELDERPATH_HOLD_STATUS");
    if (held && !statusHeld.exchange(true))
        awaitGo(held);
    const char *setting = std::getenv("ELDERPATH_STATUS_WITHOUT_NS");
    if (!setting || std::strcmp(setting, "1") != 0)
        return opened;
    return withoutNamespaceLines(opened, flags);
}

extern "C" __attribute__((visibility("default"), alias("openat"))) int openat64(int, const char *,
                                                                                int, ...);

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
