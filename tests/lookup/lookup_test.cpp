// The lookup against the scripted platform: the order of its calls, what it
// passes, and where it stops when a step fails.
#include "Elderpath.h"
#include "fake_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>

// An end in a failure message by its name, not its number. gtest finds it by
// the enum's namespace, the global one.
void PrintTo(ElderpathEnd end, std::ostream *out)
{
#define ELDERPATH_END_NAME(member, word, gloss) #member,
    static const char *const names[] = {ELDERPATH_ENDS(ELDERPATH_END_NAME) "ELDERPATH_STOPPED"};
#undef ELDERPATH_END_NAME
    *out << names[end];
}

namespace {

using Calls = std::vector<std::string>;

const Calls kUpToQuery = {"GetCurrentProcess", "GetModuleHandleA ntdll.dll",
                          "GetProcAddress ntdll ZwQueryInformationProcess",
                          "ZwQueryInformationProcess self"};

Calls then(Calls calls, const Calls &rest)
{
    calls.insert(calls.end(), rest.begin(), rest.end());
    return calls;
}

const Calls kUpToTimes =
    then(kUpToQuery, {"OpenProcess 4321", "GetProcessTimes parent", "GetProcessTimes self"});

// The first way to the path failed; the second is looked up in kernel32.
const Calls kUpToImageName =
    then(kUpToTimes, {"GetModuleFileNameExA parent", "GetModuleHandleA kernel32.dll",
                      "GetProcAddress kernel32 QueryFullProcessImageNameA"});

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = FakeWin32();
        std::memset(path, 'x', sizeof path);
    }

    bool untouched() const
    {
        for (char c : path)
            if (c != 'x')
                return false;
        return true;
    }

    char path[ELDERPATH_PATH_SIZE];
};

TEST_F(LookupTest, FindsTheParentsExecutable)
{
    EXPECT_TRUE(Elderpath(path));
    EXPECT_STREQ(path, "C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(fake.calls, then(kUpToTimes, {"GetModuleFileNameExA parent", "CloseHandle parent"}));
}

TEST_F(LookupTest, PassesWhatThePlatformExpects)
{
    ASSERT_TRUE(Elderpath(path));
    EXPECT_EQ(fake.queriedProcess, kFakeSelf);
    EXPECT_EQ(fake.informationClass, 0u);
    EXPECT_EQ(fake.informationLength, sizeof(PROCESS_BASIC_INFORMATION));
    EXPECT_FALSE(fake.returnLengthAsked);
    EXPECT_EQ(fake.desiredAccess, 0x410u);
    EXPECT_EQ(fake.inheritHandle, FALSE);
    EXPECT_EQ(fake.openedId, 4321u);
    EXPECT_EQ(fake.fileNameModule, nullptr);
    EXPECT_EQ(fake.fileNameBuffer, path);
    EXPECT_EQ(fake.fileNameSize, 260u);
}

TEST_F(LookupTest, ResolvesTheNativeQueryOnEveryCall)
{
    ASSERT_TRUE(Elderpath(path));
    const Calls once = fake.calls;
    ASSERT_TRUE(Elderpath(path));
    EXPECT_EQ(fake.calls, then(once, once));
}

// A 32-bit process can't read a 64-bit parent's loader data: the image name
// still gives the path.
TEST_F(LookupTest, FallsBackToTheImageName)
{
    fake.parent().path.clear();
    fake.parent().imagePath = "C:\\Windows\\System32\\cmd.exe";
    EXPECT_TRUE(Elderpath(path));
    EXPECT_STREQ(path, "C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(fake.imageNameFlags, 0u) << "the Win32 form of the path";
    EXPECT_EQ(fake.calls, then(kUpToImageName,
                               {"QueryFullProcessImageNameA parent 260", "CloseHandle parent"}));
}

// The image name of a long path does not fit the buffer; it is taken whole and
// cut as GetModuleFileNameExA would cut it.
TEST_F(LookupTest, LongImageNameIsCutLikeTheFirstWay)
{
    fake.parent().path.clear();
    fake.parent().imagePath = "C:\\" + std::string(400, 'd') + "\\cmd.exe";
    EXPECT_TRUE(Elderpath(path));
    EXPECT_EQ(std::string(path), fake.parent().imagePath.substr(0, 259));
    EXPECT_EQ(fake.calls, then(kUpToImageName,
                               {"QueryFullProcessImageNameA parent 260",
                                "QueryFullProcessImageNameA parent 98302", "CloseHandle parent"}));
}

// In the UTF-8 code page (65001), each of the 32,767 units of the longest path
// may take three bytes: such a path is cut too, not refused.
TEST_F(LookupTest, LongestImageNameInUtf8IsCut)
{
    fake.parent().path.clear();
    std::string longest = "C:";
    while (longest.size() + 3 <= std::size_t{3} * 32767)
        longest += "\xe2\x82\xac"; // U+20AC, three bytes
    fake.parent().imagePath = longest;
    EXPECT_TRUE(Elderpath(path));
    EXPECT_EQ(std::string(path), longest.substr(0, 259));
}

// A status counts as success while its sign bit is clear, and a parent created
// in the same tick as this process may still be its creator.
TEST_F(LookupTest, AcceptsBorderlineAnswers)
{
    fake.self.queryStatus = 0x40000000; // an informational status
    fake.parent().created = fake.self.created;
    EXPECT_TRUE(Elderpath(path));
}

struct Failure {
    const char *name;
    std::function<void(FakeWin32 &)> script;
    Calls calls;
    bool pathQueried;
};

void PrintTo(const Failure &failure, std::ostream *out)
{
    *out << failure.name;
}

class LookupFailureTest : public LookupTest, public ::testing::WithParamInterface<Failure> {};

TEST_P(LookupFailureTest, StopsAtTheFailedStepAndClosesWhatItOpened)
{
    GetParam().script(fake);
    EXPECT_FALSE(Elderpath(path));
    EXPECT_EQ(fake.calls, GetParam().calls);
    if (!GetParam().pathQueried) {
        EXPECT_TRUE(untouched()) << "the buffer is written before the path query";
    }
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, LookupFailureTest,
    ::testing::Values(
        Failure{"NoNtdll",
                [](FakeWin32 &f) { f.ntdllLoaded = false; },
                {"GetCurrentProcess", "GetModuleHandleA ntdll.dll"},
                false},
        Failure{"NoEntryPoint", [](FakeWin32 &f) { f.queryExported = false; },
                Calls(kUpToQuery.begin(), kUpToQuery.end() - 1), false},
        Failure{"NegativeStatus",
                [](FakeWin32 &f) { f.self.queryStatus = static_cast<LONG>(0xC0000022); },
                kUpToQuery, false},
        Failure{"OpenRefused", [](FakeWin32 &f) { f.parent().openError = ERROR_ACCESS_DENIED; },
                then(kUpToQuery, {"OpenProcess 4321"}), false},
        Failure{
            "ParentTimeUnreadable", [](FakeWin32 &f) { f.parent().timeReadable = false; },
            then(kUpToQuery, {"OpenProcess 4321", "GetProcessTimes parent", "CloseHandle parent"}),
            false},
        Failure{"SelfTimeUnreadable", [](FakeWin32 &f) { f.self.timeReadable = false; },
                then(kUpToTimes, {"CloseHandle parent"}), false},
        // The id was reused by a process younger than this one. The high words
        // differ, so a comparison of the low words alone would get it wrong.
        Failure{"ParentCreatedLater",
                [](FakeWin32 &f) {
                    f.self.created = 0x1FFFFFFFFULL;
                    f.parent().created = 0x200000000ULL;
                },
                then(kUpToTimes, {"CloseHandle parent"}), false},
        Failure{
            "NeitherWayToThePath",
            [](FakeWin32 &f) {
                f.parent().path.clear();
                f.parent().imagePath.clear();
            },
            then(kUpToImageName, {"QueryFullProcessImageNameA parent 260", "CloseHandle parent"}),
            true},
        // Windows before Vista has no QueryFullProcessImageNameA.
        Failure{"NoImageNameCall",
                [](FakeWin32 &f) {
                    f.parent().path.clear();
                    f.imageNameExported = false;
                },
                then(kUpToImageName, {"CloseHandle parent"}), true}),
    [](const ::testing::TestParamInfo<Failure> &info) { return info.param.name; });

// ElderpathW: where the image-name call exists, one open with limited access
// and that one query, whole; only without it, full access and the loader data.
class WideLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = FakeWin32();
        fake.parent().imagePathW =
            u"C:\\\u0396\u03c9\u03ae\\" + std::u16string(30000, u'd') + u"\\cmd.exe";
        fake.parent().pathW = u"C:\\" + std::u16string(2000, u'l') + u"\\cmd.exe";
    }

    std::u16string found() const
    {
        return path;
    }

    char16_t path[ELDERPATH_WIDE_PATH_SIZE] = {};
};

const Calls kImageNameCall = {"GetModuleHandleA kernel32.dll",
                              "GetProcAddress kernel32 QueryFullProcessImageNameW"};

TEST_F(WideLookupTest, AsksLimitedAccessAloneAndTheImageName)
{
    EXPECT_TRUE(ElderpathW(path));
    EXPECT_EQ(found(), fake.parent().imagePathW);
    EXPECT_EQ(fake.openAccess, (std::vector<DWORD>{PROCESS_QUERY_LIMITED_INFORMATION}));
    EXPECT_EQ(fake.inheritHandle, FALSE);
    EXPECT_EQ(fake.openedId, 4321u);
    EXPECT_EQ(fake.imageNameFlags, 0u);
    EXPECT_EQ(
        fake.calls,
        then(then(kImageNameCall, kUpToQuery),
             {"OpenProcess 4321", "GetProcessTimes limited parent", "GetProcessTimes self",
              "QueryFullProcessImageNameW limited parent 32768", "CloseHandle limited parent"}));
}

// Windows allows a lone surrogate in a file name; it comes through unchanged.
TEST_F(WideLookupTest, LoneSurrogateComesThrough)
{
    fake.parent().imagePathW = u"C:\\\xd800x\\cmd.exe";
    EXPECT_TRUE(ElderpathW(path));
    EXPECT_EQ(found(), fake.parent().imagePathW);
}

// Windows before Vista lacks the image-name call: there the loader data, with
// full access, is the only way.
TEST_F(WideLookupTest, WithoutTheImageNameCallAsksFullAccessAndTheLoaderData)
{
    fake.imageNameWExported = false;
    EXPECT_TRUE(ElderpathW(path));
    EXPECT_EQ(found(), fake.parent().pathW);
    EXPECT_EQ(fake.openAccess, (std::vector<DWORD>{0x410}));
    EXPECT_EQ(fake.inheritHandle, FALSE);
    EXPECT_EQ(fake.fileNameSize, 32768u);
    EXPECT_EQ(fake.fileNameBuffer, static_cast<const void *>(path));
    EXPECT_EQ(fake.fileNameModule, nullptr);
    EXPECT_EQ(fake.calls,
              then(then(kImageNameCall, kUpToQuery),
                   {"OpenProcess 4321", "GetProcessTimes parent", "GetProcessTimes self",
                    "GetModuleFileNameExW parent", "CloseHandle parent"}));
}

// Each way ends at its first failure, asks nothing more, and closes the handle
// it opened.
struct WideFailure {
    const char *name;
    std::function<void(FakeWin32 &)> script;
    Calls afterQuery; // the calls after the native query
};

void PrintTo(const WideFailure &failure, std::ostream *out)
{
    *out << failure.name;
}

class WideLookupFailureTest : public WideLookupTest,
                              public ::testing::WithParamInterface<WideFailure> {};

TEST_P(WideLookupFailureTest, StopsAtTheFailedStepAndClosesWhatItOpened)
{
    GetParam().script(fake);
    EXPECT_FALSE(ElderpathW(path));
    const Calls &calls = fake.calls;
    const auto afterQuery =
        std::find(calls.begin(), calls.end(), "ZwQueryInformationProcess self") + 1;
    EXPECT_EQ(Calls(afterQuery, calls.end()), GetParam().afterQuery);
}

INSTANTIATE_TEST_SUITE_P(
    EachStep, WideLookupFailureTest,
    ::testing::Values(
        WideFailure{"OpenRefused",
                    [](FakeWin32 &f) { f.parent().openError = ERROR_ACCESS_DENIED; },
                    {"OpenProcess 4321"}},
        WideFailure{"OpenRefusedWithoutTheImageNameCall",
                    [](FakeWin32 &f) {
                        f.parent().openError = ERROR_ACCESS_DENIED;
                        f.imageNameWExported = false;
                    },
                    {"OpenProcess 4321"}},
        WideFailure{"ParentCreatedLater",
                    [](FakeWin32 &f) { f.parent().created = 3000; },
                    {"OpenProcess 4321", "GetProcessTimes limited parent", "GetProcessTimes self",
                     "CloseHandle limited parent"}},
        WideFailure{"ImageNameRefused",
                    [](FakeWin32 &f) { f.parent().imagePathW.clear(); },
                    {"OpenProcess 4321", "GetProcessTimes limited parent", "GetProcessTimes self",
                     "QueryFullProcessImageNameW limited parent 32768",
                     "CloseHandle limited parent"}},
        WideFailure{"LoaderDataUnreadable",
                    [](FakeWin32 &f) {
                        f.imageNameWExported = false;
                        f.parent().pathW.clear();
                    },
                    {"OpenProcess 4321", "GetProcessTimes parent", "GetProcessTimes self",
                     "GetModuleFileNameExW parent", "CloseHandle parent"}}),
    [](const ::testing::TestParamInfo<WideFailure> &info) { return info.param.name; });

// Elderpath asks for full access alone, as ever.
TEST_F(LookupTest, RefusedFullAccessIsNotAskedAgain)
{
    fake.parent().openError = ERROR_ACCESS_DENIED;
    EXPECT_FALSE(Elderpath(path));
    EXPECT_EQ(fake.openAccess, (std::vector<DWORD>{0x410}));
    EXPECT_TRUE(untouched());
}

// ElderpathsW: the whole line, each step ElderpathW's, each creator checked
// against the one it would have created.
struct Walked {
    std::vector<std::u16string> paths;
    std::size_t stopAfter = ~std::size_t{0}; // found asks to stop once it has this many
};

bool keep(void *context, const char16_t *path)
{
    auto &walked = *static_cast<Walked *>(context);
    walked.paths.emplace_back(path);
    return walked.paths.size() < walked.stopAfter;
}

class WalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake = FakeWin32();
    }

    // The line's image names, each its own.
    void lineOf(unsigned count)
    {
        fake.lineOf(count);
        for (unsigned at = 0; at < count; ++at) {
            fake.line[at].imagePathW = u"C:\\image" + toU16(at) + u".exe";
            fake.line[at].pathW = u"C:\\LOADER" + toU16(at) + u".EXE";
        }
    }

    static std::u16string toU16(unsigned number)
    {
        const std::string digits = std::to_string(number);
        return std::u16string(digits.begin(), digits.end());
    }

    std::vector<std::u16string>
    images(unsigned count, std::u16string FakeProcess::*path = &FakeProcess::imagePathW) const
    {
        std::vector<std::u16string> expected;
        for (unsigned at = 0; at < count; ++at)
            expected.push_back(fake.line[at].*path);
        return expected;
    }

    ElderpathEnd walk()
    {
        return ElderpathsW(path, keep, &walked);
    }

    char16_t path[ELDERPATH_WIDE_PATH_SIZE] = {};
    Walked walked;
};

// Each creator's id from the handle of the one before; each open limited and
// not inheritable; the one before closed once the next is open; the time of a
// creator read once, as creator, and kept for the step above it.
TEST_F(WalkTest, ListsTheLineNearestFirstAndEndsAtTheRoot)
{
    lineOf(3);
    EXPECT_EQ(walk(), ELDERPATH_ROOT);
    EXPECT_EQ(walked.paths, images(3));
    EXPECT_EQ(fake.openedIds, (std::vector<DWORD>{4321, 4322, 4323}));
    EXPECT_EQ(fake.openAccess, std::vector<DWORD>(3, PROCESS_QUERY_LIMITED_INFORMATION));
    EXPECT_EQ(fake.inheritHandle, FALSE);
    EXPECT_EQ(
        fake.calls,
        then(then(kImageNameCall, kUpToQuery),
             {"OpenProcess 4321", "GetProcessTimes limited parent", "GetProcessTimes self",
              "QueryFullProcessImageNameW limited parent 32768",
              "ZwQueryInformationProcess limited parent", "OpenProcess 4322",
              "GetProcessTimes limited creator 2", "CloseHandle limited parent",
              "QueryFullProcessImageNameW limited creator 2 32768",
              "ZwQueryInformationProcess limited creator 2", "OpenProcess 4323",
              "GetProcessTimes limited creator 3", "CloseHandle limited creator 2",
              "QueryFullProcessImageNameW limited creator 3 32768",
              "ZwQueryInformationProcess limited creator 3", "CloseHandle limited creator 3"}));
    EXPECT_EQ(fake.handlesOpen, 0);
}

// Where the walk ends, how many paths it lists first, and that it closes every
// handle it opened and never one it did not.
struct End {
    const char *name;
    unsigned line; // processes above this one
    std::function<void(FakeWin32 &)> script;
    ElderpathEnd end;
    std::size_t listed;
};

void PrintTo(const End &end, std::ostream *out)
{
    *out << end.name;
}

class WalkEndTest : public WalkTest, public ::testing::WithParamInterface<End> {};

TEST_P(WalkEndTest, EndsThereHavingClosedEveryHandle)
{
    lineOf(GetParam().line);
    GetParam().script(fake);
    EXPECT_EQ(walk(), GetParam().end);
    EXPECT_EQ(walked.paths, images(GetParam().listed));
    EXPECT_EQ(fake.handlesOpen, 0);
    EXPECT_FALSE(fake.closedUnknownHandle);
    EXPECT_EQ(std::count(fake.openedIds.begin(), fake.openedIds.end(), 0u), 0)
        << "id 0 is never opened";
}

const auto kNothing = [](FakeWin32 &) {};

// A script that gives this process, then each process of the line above it in
// turn, a creation time of times.
std::function<void(FakeWin32 &)> createdAt(const std::vector<unsigned long long> &times)
{
    return [times](FakeWin32 &f) {
        f.self.created = times[0];
        for (std::size_t at = 1; at < times.size(); ++at)
            f.line[at - 1].created = times[at];
    };
}

INSTANTIATE_TEST_SUITE_P(
    EachEnd, WalkEndTest,
    ::testing::Values(
        End{"NoCreatorAtAll", 1, [](FakeWin32 &f) { f.self.creatorId = 0; }, ELDERPATH_ROOT, 0},
        End{"Root", 3, kNothing, ELDERPATH_ROOT, 3},
        End{"ParentExited", 1, [](FakeWin32 &f) { f.parent().id = 99; }, ELDERPATH_EXITED, 0},
        End{"MiddleExited", 3, [](FakeWin32 &f) { f.line[1].id = 99; }, ELDERPATH_EXITED, 1},
        End{"ParentReused", 1, [](FakeWin32 &f) { f.parent().created = f.self.created + 1; },
            ELDERPATH_REUSED, 0},
        // Creation times compared whole, from both words: where the high
        // words differ against the low, and where the low word alone decides.
        End{"CreatorReused", 3, createdAt({0x300000000, 0x1FFFFFFFF, 0x200000000}),
            ELDERPATH_REUSED, 1},
        End{"CreatorYoungerByTheLowWord", 3, createdAt({0x300000000, 0x100000004, 0x100000005}),
            ELDERPATH_REUSED, 1},
        End{"CreatorOlderByTheHighWord", 3, createdAt({0x300000000, 0x100000000, 0x0FFFFFFFF, 1}),
            ELDERPATH_ROOT, 3},
        End{"CreatedInTheSameTick", 3, [](FakeWin32 &f) { f.line[1].created = f.line[0].created; },
            ELDERPATH_ROOT, 3},
        End{"AccessRefused", 3, [](FakeWin32 &f) { f.line[1].openError = ERROR_ACCESS_DENIED; },
            ELDERPATH_REFUSED, 1},
        End{"NoHandleLeft", 3, [](FakeWin32 &f) { f.line[1].openError = ERROR_NOT_ENOUGH_MEMORY; },
            ELDERPATH_REFUSED, 1},
        End{"CreationTimeUnreadable", 3, [](FakeWin32 &f) { f.line[1].timeReadable = false; },
            ELDERPATH_REFUSED, 1},
        End{"OwnCreationTimeUnreadable", 3, [](FakeWin32 &f) { f.self.timeReadable = false; },
            ELDERPATH_REFUSED, 0},
        End{"CreatorIdUnreadable", 3,
            [](FakeWin32 &f) { f.line[1].queryStatus = static_cast<LONG>(0xC0000022); },
            ELDERPATH_REFUSED, 2},
        End{"ImageNameUnreadable", 3, [](FakeWin32 &f) { f.line[2].imagePathW.clear(); },
            ELDERPATH_REFUSED, 2},
        End{"NoNativeQuery", 3, [](FakeWin32 &f) { f.queryExported = false; }, ELDERPATH_REFUSED,
            0},
        End{"Limit", 65, kNothing, ELDERPATH_LIMIT, 64},
        End{"RootAtTheLimit", 64, kNothing, ELDERPATH_ROOT, 64}),
    [](const ::testing::TestParamInfo<End> &info) { return info.param.name; });

// The limit is checked on the 64th's creator id, before any open of it.
TEST_F(WalkTest, OpensNothingPastTheLimit)
{
    lineOf(70);
    EXPECT_EQ(walk(), ELDERPATH_LIMIT);
    EXPECT_EQ(fake.openedIds.size(), 64u);
    EXPECT_EQ(fake.calls.back(), "CloseHandle limited creator 64");
    EXPECT_EQ(fake.calls.end()[-2], "ZwQueryInformationProcess limited creator 64");
}

// A found that stops the walk gets no further query: the parent lookups stop
// after one step so.
TEST_F(WalkTest, StopsWhenFoundSaysSo)
{
    lineOf(3);
    walked.stopAfter = 2;
    EXPECT_EQ(walk(), ELDERPATH_STOPPED);
    EXPECT_EQ(walked.paths, images(2));
    EXPECT_EQ(fake.calls.back(), "CloseHandle limited creator 2");
    EXPECT_EQ(fake.calls.end()[-2], "QueryFullProcessImageNameW limited creator 2 32768");
    EXPECT_EQ(fake.handlesOpen, 0);
}

// Windows before Vista lacks the image-name call: each step asks full access
// and reads the loader data, as ElderpathW does there.
TEST_F(WalkTest, WithoutTheImageNameCallEachStepReadsTheLoaderData)
{
    lineOf(3);
    fake.imageNameWExported = false;
    EXPECT_EQ(walk(), ELDERPATH_ROOT);
    EXPECT_EQ(walked.paths, images(3, &FakeProcess::pathW));
    EXPECT_EQ(fake.openAccess, std::vector<DWORD>(3, 0x410));
    EXPECT_EQ(fake.fileNameSize, 32768u);
    EXPECT_EQ(fake.handlesOpen, 0);
}

// Every step of the ANSI and UTF-16 parent lookups closes what it opened too.
TEST_F(WalkTest, ParentLookupsCloseTheirHandle)
{
    lineOf(3);
    char ansi[ELDERPATH_PATH_SIZE];
    EXPECT_TRUE(Elderpath(ansi));
    EXPECT_TRUE(ElderpathW(path));
    EXPECT_EQ(fake.openedIds, (std::vector<DWORD>{4321, 4321}));
    EXPECT_EQ(fake.handlesOpen, 0);
}

} // namespace
