// The Linux stand-in's reading of /proc: a process's stat record and its
// executable link, and what this process learned of /proc itself.
#include "proc.h"

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// The name in field 2 may hold any byte, ')' and spaces included, so counting
// starts after its last ')'. One read into a small buffer suffices: the fields
// up to the start time (field 22) always fit.
bool readProcessStat(int stat, ProcessStat &record)
{
    char text[512];
    const ssize_t size = read(stat, text, sizeof text - 1);
    if (size <= 0)
        return false;
    text[size] = '\0';
    char *end = nullptr;
    record.id = std::strtoul(text, &end, 10);
    if (end == text)
        return false;
    const char *field = std::strrchr(text, ')'); // ends field 2
    for (int number = 3; field && number <= 22; ++number) {
        field = std::strchr(field + 1, ' ');
        if (!field)
            return false;
        if (number == 4)
            record.creatorId = std::strtoul(field + 1, &end, 10);
        else if (number == 22)
            record.startTicks = std::strtoull(field + 1, &end, 10);
        else
            continue;
        if (end == field + 1)
            return false;
    }
    return field != nullptr;
}

bool readProcessStatAt(int dir, const char *path, ProcessStat &record)
{
    const int stat = openat(dir, path, O_RDONLY | O_CLOEXEC);
    if (stat < 0)
        return false;
    const bool parsed = readProcessStat(stat, record);
    close(stat);
    return parsed;
}

int namespacesListed(int status)
{
    static const char kLine[] = "NSpid:";
    const int kLength = sizeof kLine - 1;
    // Scanned a byte at a time through one buffer, since the Groups line
    // before it has no bound but the kernel's 65,536 groups.
    int matched = 0; // how much of kLine the current line starts with; -1 for another line
    int listed = 0;
    bool afterDigit = false;
    char text[4096];
    for (;;) {
        const ssize_t size = read(status, text, sizeof text);
        if (size < 0)
            return -1;
        if (size == 0)
            return matched == kLength ? listed : 0;
        for (const char *at = text; at != text + size; ++at) {
            if (matched == kLength) {
                if (*at == '\n')
                    return listed;
                const bool digit = std::isdigit(static_cast<unsigned char>(*at)) != 0;
                listed += digit && !afterDigit;
                afterDigit = digit;
            } else if (*at == '\n') {
                matched = 0;
            } else if (matched >= 0) {
                matched = *at == kLine[matched] ? matched + 1 : -1;
            }
        }
    }
}

namespace {

// What this process learned of /proc, kept for later calls: whether /proc shows
// its own PID namespace (a thread's), and its start time (the process's; every
// thread stores the same values, so atomics need no lock).
//
// /proc is told apart by its device and its root's change time, since a later
// mount takes up the device number of one gone, but not its time. A new mount,
// or another mount namespace, is learned anew.
//
// It holds for this process alone: a forked child may be in a PID namespace of
// its own under the very same id, so it forgets all of it (forgetInChild). A
// child that a raw clone() or _Fork() makes runs no fork handler: it learns
// anew where its id differs from its creator's, and only one that takes up its
// creator's id in a new PID namespace, and calls before an exec, keeps what its
// creator learned.
struct ShownNamespace {
    pid_t process; // 0: nothing kept
    dev_t device;
    timespec changed;
    bool own;
};
thread_local ShownNamespace learned{};
std::atomic<pid_t> ownStartFor{0};
std::atomic<unsigned long long> ownStart{0};

// glibc's fork() runs this in the child's one thread, the one whose learned
// the child inherits; the other threads' are gone with them.
void forgetInChild()
{
    learned = {};
    ownStartFor.store(0, std::memory_order_relaxed);
}

// Whether every forked child forgets what this process keeps; asked before
// anything is kept. Where no handler can be registered, nothing is.
bool forgottenInChildren()
{
    static const bool registered = pthread_atfork(nullptr, nullptr, forgetInChild) == 0;
    return registered;
}

bool sameProc(const struct stat &proc)
{
    return learned.device == proc.st_dev && learned.changed.tv_sec == proc.st_ctim.tv_sec &&
           learned.changed.tv_nsec == proc.st_ctim.tv_nsec;
}

// Learns whether /proc shows this process in its own namespace alone. False
// where /proc does not show this process at all.
bool learn(pid_t self)
{
    const int proc = open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return false;
    struct stat shown;
    int listed = -1;
    if (fstat(proc, &shown) == 0) {
        const int record = openat(proc, "self/status", O_RDONLY | O_CLOEXEC);
        if (record >= 0) {
            listed = namespacesListed(record);
            close(record);
        }
    }
    close(proc);
    if (listed < 0)
        return false;
    learned = {forgottenInChildren() ? self : 0, shown.st_dev, shown.st_ctim, listed == 1};
    return true;
}

} // namespace

bool shownOwnIds(unsigned long &id, unsigned long &creatorId)
{
    struct stat proc;
    if (stat("/proc", &proc) != 0)
        return false;
    const pid_t self = getpid();
    if ((learned.process != self || !sameProc(proc)) && !learn(self))
        return false;
    // getppid() gives 0 for a creator outside this namespace, whose id /proc
    // may still show: a forked child in a namespace of its own asks /proc.
    const pid_t creator = learned.own ? getppid() : 0;
    if (creator != 0) {
        id = static_cast<unsigned long>(self);
        creatorId = static_cast<unsigned long>(creator);
        return true;
    }
    ProcessStat record;
    if (!readProcessStatAt(AT_FDCWD, "/proc/self/stat", record))
        return false;
    id = record.id;
    creatorId = record.creatorId;
    return true;
}

bool ownStartTime(unsigned long long &ticks)
{
    const pid_t self = getpid();
    if (ownStartFor.load(std::memory_order_acquire) == self) {
        ticks = ownStart.load(std::memory_order_relaxed);
        return true;
    }
    ProcessStat record;
    if (!readProcessStatAt(AT_FDCWD, "/proc/self/stat", record))
        return false;
    ticks = record.startTicks;
    if (forgottenInChildren()) {
        ownStart.store(ticks, std::memory_order_relaxed);
        ownStartFor.store(self, std::memory_order_release);
    }
    return true;
}

// Once the file is deleted the kernel adds " (deleted)", where Windows gives
// the path the image was started from; the suffix goes only when the file
// really is gone, since a file may be named so.
ssize_t readExecutableLink(int dir, char *path)
{
    ssize_t length = readlinkat(dir, "exe", path, PATH_MAX);
    if (length <= 0)
        return -1;
    static const char kDeleted[] = " (deleted)";
    const ssize_t suffix = sizeof kDeleted - 1;
    struct stat file;
    if (length > suffix && std::memcmp(path + length - suffix, kDeleted, suffix) == 0 &&
        fstatat(dir, "exe", &file, 0) == 0 && file.st_nlink == 0)
        length -= suffix;
    return length;
}
