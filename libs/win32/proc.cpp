// The Linux stand-in's reading of /proc: a process's stat record and its
// executable link.
#include "proc.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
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

int namespacesListed(const char *status)
{
    static const char kLine[] = "NSpid:";
    const char *line = status;
    while (std::strncmp(line, kLine, sizeof kLine - 1) != 0) {
        line = std::strchr(line, '\n');
        if (!line)
            return 0;
        ++line;
    }
    int listed = 0;
    for (const char *at = line + sizeof kLine - 1; *at && *at != '\n'; ++at)
        if (std::isdigit(static_cast<unsigned char>(*at)) &&
            !std::isdigit(static_cast<unsigned char>(at[-1])))
            ++listed;
    return listed;
}

namespace {

// What a thread learned of /proc: whether it shows this process's own PID
// namespace. /proc is told apart by its device and its root's change time,
// since a later mount takes up the device number of one gone, but not its
// time. A new mount, or another mount namespace, is learned anew; so is a
// forked child, whose namespace may differ.
struct ShownNamespace {
    pid_t process;
    dev_t device;
    timespec changed;
    bool own;
};
thread_local ShownNamespace learned{};

bool sameProc(const struct stat &proc)
{
    return learned.device == proc.st_dev && learned.changed.tv_sec == proc.st_ctim.tv_sec &&
           learned.changed.tv_nsec == proc.st_ctim.tv_nsec;
}

// Learns whether /proc, open as proc, shows this process in its own namespace
// alone. False where /proc does not show this process at all.
bool learn(pid_t self)
{
    const int proc = open("/proc", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0)
        return false;
    struct stat shown;
    char status[4096];
    ssize_t size = -1;
    if (fstat(proc, &shown) == 0) {
        const int record = openat(proc, "self/status", O_RDONLY | O_CLOEXEC);
        if (record >= 0) {
            size = read(record, status, sizeof status - 1);
            close(record);
        }
    }
    close(proc);
    if (size <= 0)
        return false;
    status[size] = '\0';
    learned = {self, shown.st_dev, shown.st_ctim, namespacesListed(status) == 1};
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
