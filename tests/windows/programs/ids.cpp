// Steers process ids under Wine, so that a test can leave the probe's creator
// id free, or hand it to a younger process. Usage:
//   ids gone <id>    waits until process <id> has exited and its id is free
//   ids reuse <id>   the same, then starts a process that gets <id>, prints
//                    that process's id, and ends it once a line arrives on
//                    standard input
//   ids idle         waits until ended: the process that takes the id
//
// Wine hands out process and thread ids from one table and, once enough of them
// are free, reuses them in the order they were freed. So "reuse" frees a batch
// of thread ids, then starts and ends threads one at a time: once it has seen
// <id> come round, it knows the id freed just before it, and when that one
// comes round again, the next id handed out is <id>.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const int kBatch = 300;          // more free ids than Wine keeps before it reuses any
const int kMostThreads = 100000; // a bound on the search
const DWORD kExitWait = 60000;   // ms, for an exited process's id to be free

DWORD WINAPI exitAtOnce(LPVOID)
{
    return 0;
}

// Wine lets an exited process's id go only some time after the process's Unix
// side has ended, and only once no reference to it is left, not even one held
// inside Wine: so this waits until the id can no longer be opened at all.
bool awaitGone(DWORD id)
{
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < kExitWait) {
        const HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
        if (!process)
            return true;
        WaitForSingleObject(process, kExitWait);
        CloseHandle(process);
        Sleep(10);
    }
    return false;
}

// Starts a thread that ends at once and waits until it has; its id, or 0.
DWORD threadId()
{
    DWORD id = 0;
    const HANDLE thread = CreateThread(nullptr, 0, exitAtOnce, nullptr, 0, &id);
    if (!thread)
        return 0;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return id;
}

// Frees a batch of ids at once, so that the ones freed later are reused.
void freeBatch()
{
    std::vector<HANDLE> threads;
    for (int i = 0; i < kBatch; ++i) {
        const HANDLE thread =
            CreateThread(nullptr, 0, exitAtOnce, nullptr, CREATE_SUSPENDED, nullptr);
        if (thread)
            threads.push_back(thread);
    }
    for (HANDLE thread : threads) {
        ResumeThread(thread);
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
}

void readLine()
{
    for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
    }
}

// Starts "ids idle"; true, with its process, when that process got the id.
bool startNewcomer(DWORD id, PROCESS_INFORMATION &newcomer)
{
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string commandLine = std::string("\"") + self + "\" idle";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &newcomer))
        return false;
    CloseHandle(newcomer.hThread);
    if (newcomer.dwProcessId == id)
        return true;
    // Another id was handed out in between: end this one and try again.
    TerminateProcess(newcomer.hProcess, 0);
    WaitForSingleObject(newcomer.hProcess, INFINITE);
    CloseHandle(newcomer.hProcess);
    newcomer.hProcess = nullptr;
    return false;
}

int reuse(DWORD id)
{
    freeBatch();
    DWORD previous = 0, beforeId = 0;
    for (int started = 0; started < kMostThreads; ++started) {
        const DWORD thread = threadId();
        if (thread == 0)
            break;
        if (thread == id) {
            beforeId = previous;
        } else if (thread == beforeId) {
            PROCESS_INFORMATION newcomer;
            if (startNewcomer(id, newcomer)) {
                std::printf("%lu\n", newcomer.dwProcessId);
                std::fflush(stdout);
                readLine();
                TerminateProcess(newcomer.hProcess, 0);
                CloseHandle(newcomer.hProcess);
                return 0;
            }
            beforeId = 0; // the order has changed: learn it anew
        }
        previous = thread;
    }
    std::fprintf(stderr, "ids: id %lu did not come round\n", id);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "idle") == 0) {
        Sleep(INFINITE);
        return 0;
    }
    const bool reusing = argc == 3 && std::strcmp(argv[1], "reuse") == 0;
    if (!reusing && !(argc == 3 && std::strcmp(argv[1], "gone") == 0)) {
        std::fprintf(stderr, "usage: ids gone|reuse <id>, or ids idle\n");
        return 2;
    }
    const DWORD id = std::strtoul(argv[2], nullptr, 10);
    if (!awaitGone(id)) {
        std::fprintf(stderr, "ids: process %lu did not exit\n", id);
        return 1;
    }
    return reusing ? reuse(id) : 0;
}
