// Prints what the lookup finds for this process, one line a call: "1 <path>", or
// "0" when the lookup fails; with --line, what ElderpathsW lists, a line a path
// (its UTF-16 cut to the units below 0x80, which the tests' paths keep to) and
// then the end's number. Usage: probe [--wait] [--line] [calls]. With --wait it
// first reads a line from standard input, so that a test can end the parent
// before.
#include "Elderpath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool print(void *, const char16_t *path)
{
    for (; *path; ++path)
        std::putchar(*path < 0x80 ? static_cast<char>(*path) : '?');
    std::putchar('\n');
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--wait") == 0) {
        ++arg;
        for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        }
    }
    const bool line = arg < argc && std::strcmp(argv[arg], "--line") == 0;
    arg += line;
    const int calls = arg < argc ? std::atoi(argv[arg]) : 1;
    static char16_t wide[ELDERPATH_WIDE_PATH_SIZE];
    for (int call = 0; call < calls; ++call) {
        char path[ELDERPATH_PATH_SIZE];
        if (line)
            std::printf("end %d\n", static_cast<int>(ElderpathsW(wide, print, nullptr)));
        else if (Elderpath(path))
            std::printf("1 %s\n", path);
        else
            std::printf("0\n");
    }
    return 0;
}
