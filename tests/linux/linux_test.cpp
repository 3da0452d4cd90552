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
#include <cerrno>
#include <chrono>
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

// Runs a program and returns its standard output; fails the test, returning
// "", when it can't be started.
std::string run(std::vector<std::string> args)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return "";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char *> argv;
    argv.reserve(args.size() + 1);
    for (auto &arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        ADD_FAILURE() << "posix_spawn " << args[0] << ": " << std::strerror(spawned);
        return "";
    }
    std::string output = readAll(out[0]);
    waitpid(pid, nullptr, 0);
    return output;
}

// The probe started by a shell that stays its parent: the trailing ":" keeps
// the shell from replacing itself with the probe. The script may do more first,
// with the shell's own path in $2.
std::string probeUnder(const std::string &shell, const char *calls = "1",
                       const std::string &first = "")
{
    return run({shell, "-c", first + "\"$0\" \"$1\"; :", ELDERPATH_PROBE, calls, shell});
}

// Open descriptors of this process, or -1 (failing the test) when unknown.
int openDescriptors()
{
    DIR *fds = opendir("/proc/self/fd");
    if (!fds) {
        ADD_FAILURE() << "opendir /proc/self/fd: " << std::strerror(errno);
        return -1;
    }
    int count = 0;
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

unsigned long long creationTimeOf(pid_t process)
{
    const HANDLE handle = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, process);
    EXPECT_NE(handle, nullptr);
    const unsigned long long time = handle ? creationTime(handle) : 0;
    if (handle)
        CloseHandle(handle);
    return time;
}

// Long enough that a process started after it is in a later clock tick.
void waitTwoTicks()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(2000L / sysconf(_SC_CLK_TCK) + 5));
}

// A directory of its own under the temporary directory, removed with its content.
class TemporaryDirectory {
public:
    TemporaryDirectory()
        : path_(fs::temp_directory_path() / ("elderpath-" + std::to_string(getpid())))
    {
        fs::create_directories(path_);
    }
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path &path() const
    {
        return path_;
    }

private:
    fs::path path_;
};

TEST(RealParents, ShellsAreFoundByTheirFullPath)
{
    for (const char *shell : {"/bin/bash", "/bin/dash"}) {
        const std::string expected = "1 " + fs::canonical(shell).string() + "\n";
        EXPECT_EQ(probeUnder(shell, "2"), expected + expected) << shell;
    }
}

// A shell's executable is a copy of dash, at a path of the case's choosing,
// deleted first where the case says. The kernel then adds " (deleted)" to its
// name; the path it was started from is what comes back, cut to 259 characters.
struct CopiedShell {
    const char *name;
    std::string directory; // under the temporary directory
    bool deleted;
};

void PrintTo(const CopiedShell &shell, std::ostream *out)
{
    *out << shell.name;
}

class CopiedShellTest : public ::testing::TestWithParam<CopiedShell> {};

TEST_P(CopiedShellTest, IsFoundByThePathItWasStartedFrom)
{
    const TemporaryDirectory temporary;
    const fs::path dir = temporary.path() / GetParam().directory;
    fs::create_directories(dir);
    const fs::path shell = dir / GetParam().name;
    fs::copy_file("/bin/dash", shell);
    const std::string full = fs::canonical(shell).string();
    if (!GetParam().directory.empty())
        ASSERT_GT(full.size(), 259u) << "the deep directory is too short to be cut";

    const std::string found = probeUnder(shell, "1", GetParam().deleted ? "rm -- \"$2\"; " : "");
    EXPECT_EQ(found, "1 " + full.substr(0, 259) + "\n");
    EXPECT_EQ(fs::exists(shell), !GetParam().deleted);
}

const std::string kDeepDirectory = std::string(120, 'd') + "/" + std::string(120, 'd');

INSTANTIATE_TEST_SUITE_P(
    RealParents, CopiedShellTest,
    ::testing::Values(CopiedShell{"dash", "", false}, CopiedShell{"dash", "", true},
                      // Named like the kernel's suffix: only a deleted file loses it.
                      CopiedShell{"dash (deleted)", "", false},
                      CopiedShell{"dash (deleted)", "", true},
                      CopiedShell{"dash", kDeepDirectory, false},
                      CopiedShell{"dash", kDeepDirectory, true}),
    [](const ::testing::TestParamInfo<CopiedShell> &info) {
        std::string name = std::string(info.param.directory.empty() ? "Short" : "Long") +
                           (std::strchr(info.param.name, '(') ? "SuffixNamed" : "") +
                           (info.param.deleted ? "Deleted" : "Present");
        return name;
    });

// Another account may not read the parent's executable link.
TEST(RealParents, ParentOfAnotherAccountIsNotFound)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const passwd *nobody = getpwnam("nobody");
    const uid_t other = nobody ? nobody->pw_uid : 65534;
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    const pid_t child = fork();
    if (child == 0) {
        char path[ELDERPATH_PATH_SIZE];
        const char found = setuid(other) != 0 ? 'e' : Elderpath(path) ? '1' : '0';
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

TEST(StandIn, ModulesAreFoundWithoutRegardToCase)
{
    const HMODULE ntdll = GetModuleHandleA("NTDLL.DLL");
    const HMODULE kernel32 = GetModuleHandleA("Kernel32.dll");
    ASSERT_NE(ntdll, nullptr);
    ASSERT_NE(kernel32, nullptr);
    EXPECT_EQ(GetModuleHandleA("psapi.dll"), nullptr);
    EXPECT_NE(GetProcAddress(ntdll, "ZwQueryInformationProcess"), nullptr);
    EXPECT_NE(GetProcAddress(kernel32, "QueryFullProcessImageNameA"), nullptr);
    EXPECT_EQ(GetProcAddress(ntdll, "NtClose"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel32, "ZwQueryInformationProcess"), nullptr);
    EXPECT_EQ(GetProcAddress(ntdll, "QueryFullProcessImageNameA"), nullptr);
}

// The image name is the same path as GetModuleFileNameExA's, but fails rather
// than cut, leaving the size alone.
TEST(StandIn, ImageNameFailsWhenItDoesNotFit)
{
    const auto query = reinterpret_cast<QueryFullProcessImageNameAFn>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "QueryFullProcessImageNameA")));
    ASSERT_NE(query, nullptr);
    const HANDLE parent = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, getppid());
    ASSERT_NE(parent, nullptr);
    char expected[MAX_PATH], path[MAX_PATH];
    const DWORD length = GetModuleFileNameExA(parent, nullptr, expected, sizeof expected);
    ASSERT_GT(length, 0u);

    DWORD size = length + 1;
    ASSERT_TRUE(query(parent, 0, path, &size));
    EXPECT_STREQ(path, expected);
    EXPECT_EQ(size, length);

    size = length;
    EXPECT_FALSE(query(parent, 0, path, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, length);
    CloseHandle(parent);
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
    EXPECT_LE(creationTimeOf(getppid()), creationTime(GetCurrentProcess()));
}

// What tells a reused id apart: a process started ticks later is created later.
TEST(StandIn, ChildStartedLaterIsCreatedLater)
{
    waitTwoTicks();
    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    EXPECT_GT(creationTimeOf(child), creationTime(GetCurrentProcess()));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// This process's own time, read once, is its own: in a child forked ticks
// later too, after the parent had read its time.
TEST(StandIn, OwnCreationTimeIsThatOfTheCallingProcess)
{
    const unsigned long long own = creationTime(GetCurrentProcess());
    EXPECT_EQ(own, creationTimeOf(getpid()));
    waitTwoTicks();
    const pid_t child = fork();
    if (child == 0) {
        const unsigned long long childOwn = creationTime(GetCurrentProcess());
        _exit(childOwn == creationTimeOf(getpid()) && childOwn > own ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the child's own creation time is not its own";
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
