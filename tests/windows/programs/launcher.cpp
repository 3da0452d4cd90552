// Starts <program> with the arguments given and this program's standard
// handles. By default it prints this process's id first and exits at once,
// leaving the program without its creator; with --wait it waits for the
// program and exits as it does, a parent of whatever name and folder the copy
// of it that runs has. Usage: launcher [--wait] <program> [argument...]
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    const bool wait = argc > 1 && std::strcmp(argv[1], "--wait") == 0;
    const int first = wait ? 2 : 1;
    if (argc <= first) {
        std::fprintf(stderr, "usage: launcher [--wait] <program> [argument...]\n");
        return 2;
    }
    if (!wait) {
        std::printf("%lu\n", GetCurrentProcessId());
        std::fflush(stdout);
    }
    std::string commandLine;
    for (int arg = first; arg < argc; ++arg)
        commandLine += std::string(arg > first ? " \"" : "\"") + argv[arg] + "\"";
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
    DWORD status = 0;
    if (wait) {
        WaitForSingleObject(started.hProcess, INFINITE);
        GetExitCodeProcess(started.hProcess, &status);
    }
    CloseHandle(started.hProcess);
    return static_cast<int>(status);
}
