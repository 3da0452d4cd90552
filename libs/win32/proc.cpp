// The Linux stand-in's reading of /proc: a process's stat record and its
// executable link.
#include "proc.h"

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

unsigned long shownOwnId()
{
    char shown[sizeof "4294967295"];
    const ssize_t length = readlink("/proc/self", shown, sizeof shown - 1);
    if (length <= 0)
        return 0;
    shown[length] = '\0';
    return std::strtoul(shown, nullptr, 10);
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
