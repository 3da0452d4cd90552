// Prints this process's id, then starts <program> with the arguments given and
// this program's standard handles, and exits at once, leaving the program
// without its creator. Usage: launcher <program> [argument...]
#include <windows.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: launcher <program> [argument...]\n");
        return 2;
    }
    std::printf("%lu\n", GetCurrentProcessId());
    std::fflush(stdout);
    std::string commandLine;
    for (int arg = 1; arg < argc; ++arg)
        commandLine += std::string(arg > 1 ? " \"" : "\"") + argv[arg] + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started;
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                        &startup, &started)) {
        std::fprintf(stderr, "launcher: CreateProcess failed (%lu)\n", GetLastError());
        return 1;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    return 0;
}
