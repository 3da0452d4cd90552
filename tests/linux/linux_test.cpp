// The lookup with the Linux stand-in, against real processes.
#include "Elderpath.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Reads a descriptor to its end, then closes it.
std::string readAll(int fd)
{
    std::string text;
    char chunk[4096];
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<size_t>(n));
    close(fd);
    return text;
}

// Runs a program and returns its standard output.
std::string run(std::vector<std::string> args)
{
    int out[2];
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (auto &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string output = readAll(out[0]);
    waitpid(pid, nullptr, 0);
    return output;
}

// The probe started by a shell that stays its parent: the trailing ":" keeps
// the shell from replacing itself with the probe.
std::string probeUnder(const std::string &shell, const char *calls = "1")
{
    return run({shell, "-c", "\"$0\" \"$1\"; :", ELDERPATH_PROBE, calls});
}

int openDescriptors()
{
    int count = 0;
    DIR *fds = opendir("/proc/self/fd");
    while (readdir(fds))
        ++count;
    closedir(fds);
    return count;
}

unsigned long long creationTime(HANDLE process)
{
    FILETIME created{}, exited, kernel, user;
    EXPECT_TRUE(GetProcessTimes(process, &created, &exited, &kernel, &user));
    return static_cast<unsigned long long>(created.dwHighDateTime) << 32 | created.dwLowDateTime;
}

TEST(RealParents, ShellsAreFoundByTheirFullPath)
{
    for (const char *shell : {"/bin/bash", "/bin/dash"}) {
        const std::string expected = "1 " + fs::canonical(shell).string() + "\n";
        EXPECT_EQ(probeUnder(shell, "2"), expected + expected) << shell;
    }
}

TEST(RealParents, PathLongerThanAWindowsPathIsCut)
{
    fs::path dir = fs::temp_directory_path() / ("elderpath-" + std::to_string(getpid()));
    const fs::path root = dir;
    while (dir.string().size() < 300)
        dir /= std::string(60, 'd');
    fs::create_directories(dir);
    const fs::path shell = dir / "dash";
    fs::copy_file("/bin/dash", shell);
    const std::string full = fs::canonical(shell).string();
    ASSERT_GT(full.size(), 259u);

    EXPECT_EQ(probeUnder(shell), "1 " + full.substr(0, 259) + "\n");
    fs::remove_all(root);
}

// Another account may not read the parent's executable link.
TEST(RealParents, ParentOfAnotherAccountIsNotFound)
{
    ASSERT_EQ(geteuid(), 0u) << "this test drops to the account 'nobody' and needs root";
    const passwd *nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    if (child == 0) {
        char path[ELDERPATH_PATH_SIZE];
        const char found = setuid(nobody->pw_uid) != 0 ? 'e' : Elderpath(path) ? '1' : '0';
        _exit(write(result[1], &found, 1) == 1 ? 0 : 1);
    }
    close(result[1]);
    char found = '?';
    EXPECT_EQ(read(result[0], &found, 1), 1);
    close(result[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(found, '0');
}

// Once the creator has exited, Linux hands the orphan to the nearest reaper:
// here this test, which asks to be one. The exited shell is never reported.
TEST(RealParents, ExitedParentGivesWayToTheReaper)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    int go[2];
    ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);

    // The shell starts the probe in the background and exits at once; an
    // asynchronous command's stdin is /dev/null unless redirected, hence fd 3.
    const pid_t shell = fork();
    if (shell == 0) {
        dup2(go[0], 0);
        dup2(out[1], 1);
        execl("/bin/dash", "dash", "-c", "exec 3<&0; \"$0\" --wait <&3 & exit 0", ELDERPATH_PROBE,
              nullptr);
        _exit(127);
    }
    close(go[0]);
    close(out[1]);
    ASSERT_EQ(waitpid(shell, nullptr, 0), shell);
    ASSERT_EQ(write(go[1], "\n", 1), 1);
    close(go[1]);

    const std::string output = readAll(out[0]);
    while (waitpid(-1, nullptr, 0) > 0) {
    }
    // What a child of this test finds: this test's own executable as the kernel
    // names it (under valgrind, valgrind's tool rather than the test).
    const std::string reaper = run({ELDERPATH_PROBE});
    ASSERT_EQ(reaper.rfind("1 ", 0), 0u) << reaper;
    EXPECT_EQ(output, reaper);
}

TEST(Descriptors, NoneIsLeftOpen)
{
    const int before = openDescriptors();
    char path[ELDERPATH_PATH_SIZE];
    for (int call = 0; call < 1000; ++call)
        ASSERT_TRUE(Elderpath(path));
    EXPECT_EQ(openDescriptors(), before);
}

// The lookup holds two descriptors at most: the parent's and one record.
TEST(Descriptors, ExhaustionFailsTheLookupUntilSomeAreFree)
{
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);

    char path[ELDERPATH_PATH_SIZE];
    for (int free = 0; free < 2; ++free) {
        EXPECT_FALSE(Elderpath(path)) << free << " descriptors free";
        close(filler.back());
        filler.pop_back();
    }
    const int spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(spare, 0) << "a failed lookup kept a descriptor";
    close(spare);
    EXPECT_TRUE(Elderpath(path));

    for (int fd : filler)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

// Each call opens and closes its own handle, so threads neither collide nor leak.
TEST(Threads, AgreeAndLeaveNoDescriptorOpen)
{
    const int before = openDescriptors();
    char expected[ELDERPATH_PATH_SIZE];
    ASSERT_TRUE(Elderpath(expected));
    std::atomic<int> disagreements{0};
    std::vector<std::thread> threads(8);
    for (std::thread &thread : threads)
        thread = std::thread([&] {
            char path[ELDERPATH_PATH_SIZE];
            for (int call = 0; call < 100000 / 8; ++call)
                if (!Elderpath(path) || std::strcmp(path, expected) != 0)
                    ++disagreements;
        });
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(disagreements, 0);
    EXPECT_EQ(openDescriptors(), before);
}

TEST(StandIn, NtdllIsFoundWithoutRegardToCase)
{
    EXPECT_NE(GetModuleHandleA("NTDLL.DLL"), nullptr);
    EXPECT_EQ(GetModuleHandleA("kernel32.dll"), nullptr);
    EXPECT_EQ(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtClose"), nullptr);
}

TEST(StandIn, NativeQueryChecksClassAndLength)
{
    const auto query = reinterpret_cast<ZwQueryInformationProcessFn>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "ZwQueryInformationProcess")));
    ASSERT_NE(query, nullptr);
    PROCESS_BASIC_INFORMATION info;
    const ULONG size = sizeof info;
    EXPECT_EQ(query(GetCurrentProcess(), ProcessBasicInformation, &info, size - 1, nullptr),
              static_cast<LONG>(0xC0000004));
    EXPECT_EQ(query(GetCurrentProcess(), 7, &info, size, nullptr), static_cast<LONG>(0xC0000003));
    ULONG written = 0;
    ASSERT_EQ(query(GetCurrentProcess(), ProcessBasicInformation, &info, size, &written), 0);
    EXPECT_EQ(written, size);
    EXPECT_EQ(info.UniqueProcessId, static_cast<ULONG_PTR>(getpid()));
    EXPECT_EQ(info.InheritedFromUniqueProcessId, static_cast<ULONG_PTR>(getppid()));
}

TEST(StandIn, HandlesAreInheritedOnlyWhenAsked)
{
    for (BOOL inherit : {FALSE, TRUE}) {
        const HANDLE parent = OpenProcess(PROCESS_QUERY_INFORMATION, inherit, getppid());
        ASSERT_NE(parent, nullptr);
        const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(parent)) - 1;
        EXPECT_EQ((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, !inherit);
        CloseHandle(parent);
    }
    EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0), nullptr);
}

// A handle names the process it was opened on, not whichever later bears its id.
TEST(StandIn, HandleOutlivesItsProcess)
{
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    const HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, child);
    ASSERT_NE(handle, nullptr);
    char path[MAX_PATH];
    EXPECT_GT(GetModuleFileNameExA(handle, nullptr, path, sizeof path), 0u);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);

    FILETIME created, exited, kernel, user;
    EXPECT_FALSE(GetProcessTimes(handle, &created, &exited, &kernel, &user));
    EXPECT_EQ(GetModuleFileNameExA(handle, nullptr, path, sizeof path), 0u);
    CloseHandle(handle);
}

TEST(StandIn, ParentIsCreatedNoLaterThanThisProcess)
{
    const HANDLE parent = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, getppid());
    ASSERT_NE(parent, nullptr);
    EXPECT_LE(creationTime(parent), creationTime(GetCurrentProcess()));
    CloseHandle(parent);
}

// The name in a stat record may hold ')' and spaces; the creation time must not move.
TEST(StandIn, CreationTimeIgnoresTheProcessName)
{
    int rename[2], renamed[2];
    ASSERT_EQ(pipe(rename), 0);
    ASSERT_EQ(pipe(renamed), 0);
    const pid_t child = fork();
    if (child == 0) {
        char byte;
        if (read(rename[0], &byte, 1) == 1 && prctl(PR_SET_NAME, "a) 1 2 (3) )") == 0)
            (void)!write(renamed[1], &byte, 1);
        pause();
        _exit(0);
    }
    const HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, child);
    ASSERT_NE(handle, nullptr);
    const unsigned long long before = creationTime(handle);
    char byte = '!';
    ASSERT_EQ(write(rename[1], &byte, 1), 1);
    ASSERT_EQ(read(renamed[0], &byte, 1), 1);
    EXPECT_EQ(creationTime(handle), before);
    EXPECT_GE(before, creationTime(GetCurrentProcess()));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    CloseHandle(handle);
    for (int fd : {rename[0], rename[1], renamed[0], renamed[1]})
        close(fd);
}

} // namespace
