// The lookup with the Linux stand-in, against real processes.
#include "Elderpath.h"
#include "proc.h"
#include "win32.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Set, the next nothrow allocation fails, as one does when memory runs out:
// the stand-in makes its record of a handle so.
static std::atomic<bool> failNextAllocation{false};

void *operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    if (failNextAllocation.exchange(false))
        return nullptr;
    try {
        return ::operator new(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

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

// Whether check, run in a forked child, held there, as the child's exit says.
bool holdsInAChild(const std::function<bool()> &check)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(check() ? 0 : 1);
    int status = -1;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

// A shell's executable is a copy of dash, at a path of the case's length,
// deleted first where the case says. The kernel then adds " (deleted)" to its
// name; the path it was started from is what comes back, cut to 259 characters.
struct CopiedShell {
    const char *name;
    std::size_t length; // of the whole path; 0: directly in the temporary directory
    bool deleted;
};

void PrintTo(const CopiedShell &shell, std::ostream *out)
{
    *out << shell.name << " at " << shell.length;
}

// The directory under base in which a file called name has a path of length
// characters, made of components short enough for any file system.
fs::path directoryFor(fs::path directory, const std::string &name, std::size_t length)
{
    // Each component costs its length and a separator.
    std::size_t rest = length - directory.string().size() - 1 - name.size();
    for (; rest > 201; rest -= 201)
        directory /= std::string(200, 'd');
    return directory / std::string(rest - 1, 'd');
}

class CopiedShellTest : public ::testing::TestWithParam<CopiedShell> {};

TEST_P(CopiedShellTest, IsFoundByThePathItWasStartedFrom)
{
    const TemporaryDirectory temporary;
    const fs::path base = fs::canonical(temporary.path());
    const fs::path dir =
        GetParam().length ? directoryFor(base, GetParam().name, GetParam().length) : base;
    fs::create_directories(dir);
    const fs::path shell = dir / GetParam().name;
    fs::copy_file("/bin/dash", shell);
    const std::string full = shell.string();
    if (GetParam().length) {
        ASSERT_EQ(full.size(), GetParam().length) << "the directory has the wrong length";
    }

    const std::string found = probeUnder(shell, "1", GetParam().deleted ? "rm -- \"$2\"; " : "");
    EXPECT_EQ(found, "1 " + full.substr(0, 259) + "\n");
    EXPECT_EQ(fs::exists(shell), !GetParam().deleted);
}

INSTANTIATE_TEST_SUITE_P(
    RealParents, CopiedShellTest,
    ::testing::Values(CopiedShell{"dash", 0, false}, CopiedShell{"dash", 0, true},
                      // Named like the kernel's suffix: only a deleted file loses it.
                      CopiedShell{"dash (deleted)", 0, false},
                      CopiedShell{"dash (deleted)", 0, true},
                      // Fits, but not with the kernel's suffix, which must not
                      // cut the name before it is taken off.
                      CopiedShell{"dash", 255, true}, CopiedShell{"dash", 300, false},
                      CopiedShell{"dash", 300, true}),
    [](const ::testing::TestParamInfo<CopiedShell> &info) {
        const std::size_t length = info.param.length;
        return std::string(length == 0    ? "Short"
                           : length < 260 ? "NearlyFull"
                                          : "Long") +
               (std::strchr(info.param.name, '(') ? "SuffixNamed" : "") +
               (info.param.deleted ? "Deleted" : "Present");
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

// The first calls of a process read what it keeps of itself; in a forked
// child, which must forget its parent's copy, eight threads make them at once.
TEST(Threads, FirstCallsAtOnceAgree)
{
    EXPECT_TRUE(holdsInAChild([] {
        char exe[PATH_MAX];
        const std::string parentExe = "/proc/" + std::to_string(getppid()) + "/exe";
        const ssize_t length = readlink(parentExe.c_str(), exe, sizeof exe);
        const std::string expected(exe, length > 0 ? static_cast<std::size_t>(length) : 0);
        std::promise<void> go;
        const std::shared_future<void> started = go.get_future().share();
        std::atomic<int> agreed{0};
        std::vector<std::thread> threads(8);
        for (std::thread &thread : threads)
            thread = std::thread([&] {
                started.wait();
                char path[ELDERPATH_PATH_SIZE];
                if (Elderpath(path) && path == expected)
                    ++agreed;
            });
        go.set_value();
        for (std::thread &thread : threads)
            thread.join();
        return length > 0 && agreed == 8;
    })) << "threads making the first calls disagreed";
}

// Nothing the lookup opens reaches a program that another thread starts
// meanwhile: each child lists the descriptors it was born with.
TEST(Threads, ChildrenStartedDuringCallsInheritNoDescriptor)
{
    std::atomic<bool> done{false};
    std::thread caller([&] {
        char path[ELDERPATH_PATH_SIZE];
        while (!done)
            Elderpath(path);
    });
    int inherited = 0;
    for (int child = 0; child < 300; ++child) {
        std::istringstream listing(run({"/bin/ls", "-l", "/proc/self/fd"}));
        // ls's own descriptor of the listing is /proc/<its id>/fd.
        for (std::string line; std::getline(listing, line);)
            if (line.find("-> /proc/") != std::string::npos &&
                line.compare(line.size() - 3, 3, "/fd") != 0)
                ++inherited;
    }
    done = true;
    caller.join();
    EXPECT_EQ(inherited, 0);
}

// The start time is field 22 of a stat record, counted from the last ')' since
// the name in field 2 may hold any byte.
struct StatRecord {
    const char *name;
    std::string text;
    bool parsed;
    unsigned long long ticks;
};

void PrintTo(const StatRecord &record, std::ostream *out)
{
    *out << record.name;
}

// Fields 3 to 21, then the start time, then the rest of a record.
const std::string kFieldsBefore = "S 77 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 ";
const std::string kFieldsAfter = " 23 24 25 26 27 28 29 30 31 32 33 34 35 36 37 38 39 40 41 42";

class StatRecordTest : public ::testing::TestWithParam<StatRecord> {};

TEST_P(StatRecordTest, GivesTheIdsAndTheStartTime)
{
    int record[2];
    ASSERT_EQ(pipe2(record, O_CLOEXEC), 0);
    const std::string &text = GetParam().text;
    ASSERT_EQ(write(record[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(record[1]);
    ProcessStat parsed{};
    EXPECT_EQ(readProcessStat(record[0], parsed), GetParam().parsed);
    if (GetParam().parsed) {
        EXPECT_EQ(parsed.id, 42u);
        EXPECT_EQ(parsed.creatorId, 77u);
        EXPECT_EQ(parsed.startTicks, GetParam().ticks);
    }
    close(record[0]);
}

INSTANTIATE_TEST_SUITE_P(
    StandIn, StatRecordTest,
    ::testing::Values(
        StatRecord{"Plain", "42 (dash) " + kFieldsBefore + "4711" + kFieldsAfter, true, 4711},
        StatRecord{"NameWithParenthesesAndSpaces",
                   "42 (a) 1 2 (3) )) " + kFieldsBefore + "4711" + kFieldsAfter, true, 4711},
        // Longer than the read: the fields that count come first.
        StatRecord{"LongerThanTheRead",
                   "42 (dash) " + kFieldsBefore + "4711" + kFieldsAfter + std::string(600, ' '),
                   true, 4711},
        StatRecord{"NoStartTime", "42 (dash) " + kFieldsBefore, false, 0},
        StatRecord{"NoName", "42 dash " + kFieldsBefore + "4711" + kFieldsAfter, false, 0},
        StatRecord{"Empty", "", false, 0},
        // Each field read must be a number.
        StatRecord{"IdNotANumber", "x2 (dash) " + kFieldsBefore + "4711" + kFieldsAfter, false, 0},
        StatRecord{"CreatorIdNotANumber",
                   "42 (dash) S x7" + kFieldsBefore.substr(4) + "4711" + kFieldsAfter, false, 0},
        StatRecord{"StartTimeNotANumber", "42 (dash) " + kFieldsBefore + "x711" + kFieldsAfter,
                   false, 0}),
    [](const ::testing::TestParamInfo<StatRecord> &info) { return info.param.name; });

// A status record's NSpid line lists the process's id in /proc's namespace and
// in each nested one, down to its own.
struct StatusRecord {
    const char *name;
    std::string text;
    int listed;
};

void PrintTo(const StatusRecord &record, std::ostream *out)
{
    *out << record.name;
}

// A record whose Groups line makes the NSpid line after it start at offset:
// past the stand-in's first read, or across it.
std::string withGroupsBefore(const char *nspid, std::size_t offset)
{
    const std::string head = "Name:\tdash\nGroups:\t";
    const std::string tail = "\nNStgid:\t42\t7\n";
    std::string groups;
    while (groups.size() < offset - head.size() - tail.size())
        groups += "1000 ";
    groups.resize(offset - head.size() - tail.size(), '0');
    return head + groups + tail + nspid + "\nNSpgid:\t7\n";
}

class StatusRecordTest : public ::testing::TestWithParam<StatusRecord> {};

TEST_P(StatusRecordTest, CountsTheNamespacesListed)
{
    int record[2];
    ASSERT_EQ(pipe2(record, O_CLOEXEC), 0);
    const std::string &text = GetParam().text;
    ASSERT_EQ(write(record[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(record[1]);
    EXPECT_EQ(namespacesListed(record[0]), GetParam().listed);
    close(record[0]);
}

INSTANTIATE_TEST_SUITE_P(
    StandIn, StatusRecordTest,
    ::testing::Values(
        StatusRecord{"OwnNamespace", "Name:\tdash\nPid:\t42\nNStgid:\t42\nNSpid:\t42\nNSpgid:\t7\n",
                     1},
        StatusRecord{"NestedTwice", "Name:\tdash\nNStgid:\t42\t7\t1\nNSpid:\t42\t7\t1\n", 3},
        // The kernel shows a name's line breaks escaped, so a name never starts one.
        StatusRecord{"NameLikeTheLine", "Name:\tNSpid: 1 2\nNSpid:\t42\t7\n", 2},
        StatusRecord{"LastLineUnended", "Name:\tdash\nNSpid:\t42\t7", 2},
        StatusRecord{"FirstLine", "NSpid:\t42\nName:\tdash\n", 1},
        // Many supplementary groups: the line comes after the first 4 KB, or
        // across them, in its name or between its ids.
        StatusRecord{"AfterManyGroups", withGroupsBefore("NSpid:\t42\t7", 20000), 2},
        StatusRecord{"NameAcrossTheFirstRead", withGroupsBefore("NSpid:\t42\t7", 4093), 2},
        StatusRecord{"IdsAcrossTheFirstRead", withGroupsBefore("NSpid:\t42\t7", 4096 - 9), 2},
        StatusRecord{"IdAcrossTheFirstRead", withGroupsBefore("NSpid:\t42\t7", 4096 - 8), 2},
        // Kernels before 4.1 write none.
        StatusRecord{"NoLine", "Name:\tdash\nPid:\t42\nPPid:\t7\n", 0},
        StatusRecord{"NoLineAfterManyGroups", withGroupsBefore("VmPeak:\t1 kB", 20000), 0},
        StatusRecord{"Empty", "", 0}),
    [](const ::testing::TestParamInfo<StatusRecord> &info) { return info.param.name; });

TEST(StandIn, StatusRecordThatCannotBeReadListsNone)
{
    EXPECT_EQ(namespacesListed(-1), -1);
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
    EXPECT_NE(GetProcAddress(kernel32, "QueryFullProcessImageNameW"), nullptr);
    EXPECT_EQ(GetProcAddress(ntdll, "NtClose"), nullptr);
    EXPECT_EQ(GetProcAddress(kernel32, "ZwQueryInformationProcess"), nullptr);
    EXPECT_EQ(GetProcAddress(ntdll, "QueryFullProcessImageNameA"), nullptr);
}

// The image name is the same path as GetModuleFileNameEx's, in the units of the
// call, with its length in those units; it fails rather than cut, leaving the
// size alone. The executable lies in a folder named in Greek, two bytes a
// letter in UTF-8 and one unit in UTF-16.
template <typename Unit> struct ImageNameCall;
template <> struct ImageNameCall<char> {
    using Function = QueryFullProcessImageNameAFn;
    static constexpr const char *name = "QueryFullProcessImageNameA";
    static std::string expected(const fs::path &path)
    {
        return path.string();
    }
};
template <> struct ImageNameCall<WCHAR> {
    using Function = QueryFullProcessImageNameWFn;
    static constexpr const char *name = "QueryFullProcessImageNameW";
    static std::u16string expected(const fs::path &path)
    {
        return path.u16string();
    }
};

// Whether the child shows program as its executable within 10 s. posix_spawn
// returns once the child has let go of this process's memory, which is a
// moment before the kernel gives it the new program's; a slow machine (an
// emulated one) shows that moment.
bool showsItsProgram(pid_t child, const fs::path &program)
{
    const auto link = fs::path("/proc") / std::to_string(child) / "exe";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code unread;
    while (fs::read_symlink(link, unread) != program) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

template <typename Unit> class ImageNameTest : public ::testing::Test {
};
using Units = ::testing::Types<char, WCHAR>;
TYPED_TEST_SUITE(ImageNameTest, Units);

TYPED_TEST(ImageNameTest, IsTheExecutablesPathAndFailsWhenItDoesNotFit)
{
    using Call = ImageNameCall<TypeParam>;
    const auto query = reinterpret_cast<typename Call::Function>(
        reinterpret_cast<void *>(GetProcAddress(GetModuleHandleA("kernel32.dll"), Call::name)));
    ASSERT_NE(query, nullptr);
    TemporaryDirectory temporary;
    const fs::path folder = temporary.path() / fs::u8path("\u0396\u03c9\u03ae");
    fs::create_directories(folder);
    const fs::path copy = folder / "sleep";
    fs::copy_file("/bin/sleep", copy);
    std::string program = copy.string(), seconds = "30";
    char *argv[] = {program.data(), seconds.data(), nullptr};
    pid_t child;
    ASSERT_EQ(posix_spawn(&child, argv[0], nullptr, nullptr, argv, environ), 0);
    EXPECT_TRUE(showsItsProgram(child, copy));
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child);
    EXPECT_NE(process, nullptr);

    const auto expected = Call::expected(copy);
    const auto length = static_cast<DWORD>(expected.size());
    TypeParam path[MAX_PATH];
    DWORD size = length + 1;
    EXPECT_TRUE(query(process, 0, path, &size));
    EXPECT_EQ(std::basic_string<TypeParam>(path), expected);
    EXPECT_EQ(size, length);

    size = length;
    EXPECT_FALSE(query(process, 0, path, &size));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, length);
    if (process)
        CloseHandle(process);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// The native query entry point, as the lookup finds it.
ZwQueryInformationProcessFn nativeQuery()
{
    return reinterpret_cast<ZwQueryInformationProcessFn>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "ZwQueryInformationProcess")));
}

// Field 4 of a process's stat record, as the kernel writes it.
unsigned long creatorIdInProc(pid_t process)
{
    std::ifstream stat("/proc/" + std::to_string(process) + "/stat");
    std::string record((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    std::istringstream fields(record.substr(record.rfind(')') + 2));
    std::string state;
    unsigned long creator = 0;
    fields >> state >> creator;
    return creator;
}

TEST(StandIn, NativeQueryChecksClassAndLength)
{
    const auto query = nativeQuery();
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

// On an opened process the query gives that process's ids, its creator's from
// its own record. The record, once read, stays the handle's, as a Windows
// process's creator and creation time stay; one never read cannot be read once
// the process is gone.
TEST(StandIn, NativeQueryReadsAnOpenedProcess)
{
    const pid_t parent = getppid();
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
    ASSERT_NE(handle, nullptr);
    PROCESS_BASIC_INFORMATION info{};
    ASSERT_EQ(nativeQuery()(handle, ProcessBasicInformation, &info, sizeof info, nullptr), 0);
    EXPECT_EQ(info.UniqueProcessId, static_cast<ULONG_PTR>(parent));
    EXPECT_EQ(info.InheritedFromUniqueProcessId, creatorIdInProc(parent));
    CloseHandle(handle);

    const pid_t child = fork();
    if (child == 0) {
        pause();
        _exit(0);
    }
    const HANDLE read = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child);
    const HANDLE unread = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, child);
    ASSERT_NE(read, nullptr);
    ASSERT_NE(unread, nullptr);
    ASSERT_EQ(nativeQuery()(read, ProcessBasicInformation, &info, sizeof info, nullptr), 0);
    EXPECT_EQ(info.InheritedFromUniqueProcessId, static_cast<ULONG_PTR>(getpid()));
    const unsigned long long created = creationTime(read);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    info = PROCESS_BASIC_INFORMATION{};
    EXPECT_EQ(nativeQuery()(read, ProcessBasicInformation, &info, sizeof info, nullptr), 0);
    EXPECT_EQ(info.InheritedFromUniqueProcessId, static_cast<ULONG_PTR>(getpid()));
    EXPECT_EQ(creationTime(read), created);
    EXPECT_LT(nativeQuery()(unread, ProcessBasicInformation, &info, sizeof info, nullptr), 0);
    CloseHandle(read);
    CloseHandle(unread);
}

// An OpenProcess that fails, and the last error Windows sets for its failure.
struct FailedOpen {
    const char *name;
    std::function<HANDLE()> open;
    DWORD error;
};

// An id that no process bears: a child's, once it is reaped.
pid_t exitedChild()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

HANDLE openParent()
{
    return OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, getppid());
}

// The parent opened with no descriptor left.
HANDLE openWithoutDescriptors()
{
    rlimit saved;
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0)
        return nullptr;
    const rlimit low = {64, saved.rlim_max};
    setrlimit(RLIMIT_NOFILE, &low);
    std::vector<int> held;
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        held.push_back(fd);
    const HANDLE opened = openParent();
    for (int fd : held)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    return opened;
}

// The parent opened when the stand-in's record of the handle cannot be made.
HANDLE openWithoutMemory()
{
    failNextAllocation = true;
    const HANDLE opened = openParent();
    failNextAllocation = false;
    return opened;
}

// The parent opened while the open of its /proc directory fails with error,
// as the system-call hold (linked into this test) fails it when asked.
std::function<HANDLE()> openFailingWith(int error)
{
    return [error] {
        setenv("ELDERPATH_OPEN_ERRNO", std::to_string(error).c_str(), 1);
        const HANDLE opened = openParent();
        unsetenv("ELDERPATH_OPEN_ERRNO");
        return opened;
    };
}

const FailedOpen kFailedOpens[] = {
    {"NoSuchProcess",
     [] { return OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, exitedChild()); },
     ERROR_INVALID_PARAMETER},
    {"IdZero", [] { return OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, 0); },
     ERROR_INVALID_PARAMETER},
    {"NoDescriptorLeft", openWithoutDescriptors, ERROR_TOO_MANY_OPEN_FILES},
    {"NoMemoryForTheHandle", openWithoutMemory, ERROR_NOT_ENOUGH_MEMORY},
    // Each errno that the stand-in names, and one that it does not.
    {"ENOENT", openFailingWith(ENOENT), ERROR_INVALID_PARAMETER},
    {"EMFILE", openFailingWith(EMFILE), ERROR_TOO_MANY_OPEN_FILES},
    {"ENFILE", openFailingWith(ENFILE), ERROR_TOO_MANY_OPEN_FILES},
    {"EACCES", openFailingWith(EACCES), ERROR_ACCESS_DENIED},
    {"EPERM", openFailingWith(EPERM), ERROR_ACCESS_DENIED},
    {"EIO", openFailingWith(EIO), ERROR_NOT_ENOUGH_MEMORY},
};

// Each failure sets its own last error whatever an earlier call left, and
// leaves no descriptor open.
TEST(StandIn, OpenProcessSetsTheLastErrorWindowsSets)
{
    const auto fails = [](const FailedOpen &open) {
        const HANDLE opened = open.open();
        if (opened)
            CloseHandle(opened);
        return opened == nullptr;
    };
    const int before = openDescriptors();
    for (const FailedOpen &earlier : kFailedOpens) {
        for (const FailedOpen &failed : kFailedOpens) {
            fails(earlier);
            EXPECT_TRUE(fails(failed)) << failed.name;
            EXPECT_EQ(GetLastError(), failed.error) << failed.name << " after " << earlier.name;
        }
    }
    EXPECT_EQ(openDescriptors(), before);
}

// This process's descriptor whose link is target, or -1.
int descriptorOf(const std::string &target)
{
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code unreadable;
        if (fs::read_symlink(entry.path(), unreadable) == target)
            return std::stoi(entry.path().filename().string());
    }
    return -1;
}

TEST(StandIn, HandlesAreInheritedOnlyWhenAsked)
{
    for (BOOL inherit : {FALSE, TRUE}) {
        const HANDLE parent = OpenProcess(PROCESS_QUERY_INFORMATION, inherit, getppid());
        ASSERT_NE(parent, nullptr);
        const int fd = descriptorOf("/proc/" + std::to_string(getppid()));
        ASSERT_GE(fd, 0) << "no descriptor of the parent's /proc folder";
        EXPECT_EQ((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, !inherit);
        CloseHandle(parent);
        EXPECT_EQ(descriptorOf("/proc/" + std::to_string(getppid())), -1);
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

// The id the native query gives for the calling process.
ULONG_PTR ownIdByQuery()
{
    PROCESS_BASIC_INFORMATION info{};
    return nativeQuery()(GetCurrentProcess(), ProcessBasicInformation, &info, sizeof info,
                         nullptr) == 0
               ? info.UniqueProcessId
               : 0;
}

// This process's own id and time, read once, are its own: in a child forked
// ticks later too, after the parent had read them.
TEST(StandIn, OwnIdAndCreationTimeAreThoseOfTheCallingProcess)
{
    const unsigned long long own = creationTime(GetCurrentProcess());
    EXPECT_EQ(own, creationTimeOf(getpid()));
    EXPECT_EQ(ownIdByQuery(), static_cast<ULONG_PTR>(getpid()));
    waitTwoTicks();
    EXPECT_TRUE(holdsInAChild([own] {
        const unsigned long long childOwn = creationTime(GetCurrentProcess());
        return childOwn == creationTimeOf(getpid()) && childOwn > own &&
               ownIdByQuery() == static_cast<ULONG_PTR>(getpid());
    })) << "the child's own id or creation time is not its own";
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
