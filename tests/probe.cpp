// Prints what Elderpath finds for this process, one line a call: "1 <path>", or
// "0" when the lookup fails. Usage: probe [--wait] [calls]. With --wait it first
// reads a line from standard input, so that a test can end the parent before.
#include "Elderpath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    int arg = 1;
    if (arg < argc && std::strcmp(argv[arg], "--wait") == 0) {
        ++arg;
        for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
        }
    }
    const int calls = arg < argc ? std::atoi(argv[arg]) : 1;
    for (int call = 0; call < calls; ++call) {
        char path[ELDERPATH_PATH_SIZE];
        if (Elderpath(path))
            std::printf("1 %s\n", path);
        else
            std::printf("0\n");
    }
    return 0;
}
