// The lookup against the scripted platform: the order of its calls, what it
// passes, and where it stops when a step fails.
#include "Elderpath.h"
#include "fake_win32.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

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
    then(kUpToQuery, {"OpenProcess", "GetProcessTimes parent", "GetProcessTimes self"});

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
    fake.parentPath.clear();
    fake.imagePath = "C:\\Windows\\System32\\cmd.exe";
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
    fake.parentPath.clear();
    fake.imagePath = "C:\\" + std::string(400, 'd') + "\\cmd.exe";
    EXPECT_TRUE(Elderpath(path));
    EXPECT_EQ(std::string(path), fake.imagePath.substr(0, 259));
    EXPECT_EQ(fake.calls, then(kUpToImageName,
                               {"QueryFullProcessImageNameA parent 260",
                                "QueryFullProcessImageNameA parent 65535", "CloseHandle parent"}));
}

// A status counts as success while its sign bit is clear, and a parent created
// in the same tick as this process may still be its creator.
TEST_F(LookupTest, AcceptsBorderlineAnswers)
{
    fake.queryStatus = 0x40000000; // an informational status
    fake.parentCreated = fake.selfCreated;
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
                [](FakeWin32 &f) { f.queryStatus = static_cast<LONG>(0xC0000022); }, kUpToQuery,
                false},
        Failure{"OpenRefused", [](FakeWin32 &f) { f.openSucceeds = false; },
                then(kUpToQuery, {"OpenProcess"}), false},
        Failure{"ParentTimeUnreadable", [](FakeWin32 &f) { f.parentTimeReadable = false; },
                then(kUpToQuery, {"OpenProcess", "GetProcessTimes parent", "CloseHandle parent"}),
                false},
        Failure{"SelfTimeUnreadable", [](FakeWin32 &f) { f.selfTimeReadable = false; },
                then(kUpToTimes, {"CloseHandle parent"}), false},
        // The id was reused by a process younger than this one. The high words
        // differ, so a comparison of the low words alone would get it wrong.
        Failure{"ParentCreatedLater",
                [](FakeWin32 &f) {
                    f.selfCreated = 0x1FFFFFFFFULL;
                    f.parentCreated = 0x200000000ULL;
                },
                then(kUpToTimes, {"CloseHandle parent"}), false},
        Failure{
            "NeitherWayToThePath",
            [](FakeWin32 &f) {
                f.parentPath.clear();
                f.imagePath.clear();
            },
            then(kUpToImageName, {"QueryFullProcessImageNameA parent 260", "CloseHandle parent"}),
            true},
        // Windows before Vista has no QueryFullProcessImageNameA.
        Failure{"NoImageNameCall",
                [](FakeWin32 &f) {
                    f.parentPath.clear();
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
        fake.imagePathW = u"C:\\\u0396\u03c9\u03ae\\" + std::u16string(30000, u'd') + u"\\cmd.exe";
        fake.parentPathW = u"C:\\" + std::u16string(2000, u'l') + u"\\cmd.exe";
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
    EXPECT_EQ(found(), fake.imagePathW);
    EXPECT_EQ(fake.openAccess, (std::vector<DWORD>{PROCESS_QUERY_LIMITED_INFORMATION}));
    EXPECT_EQ(fake.inheritHandle, FALSE);
    EXPECT_EQ(fake.openedId, 4321u);
    EXPECT_EQ(fake.imageNameFlags, 0u);
    EXPECT_EQ(
        fake.calls,
        then(then(kImageNameCall, kUpToQuery),
             {"OpenProcess", "GetProcessTimes limited parent", "GetProcessTimes self",
              "QueryFullProcessImageNameW limited parent 32768", "CloseHandle limited parent"}));
}

// Windows allows a lone surrogate in a file name; it comes through unchanged.
TEST_F(WideLookupTest, LoneSurrogateComesThrough)
{
    fake.imagePathW = u"C:\\\xd800x\\cmd.exe";
    EXPECT_TRUE(ElderpathW(path));
    EXPECT_EQ(found(), fake.imagePathW);
}

// Windows before Vista lacks the image-name call: there the loader data, with
// full access, is the only way.
TEST_F(WideLookupTest, WithoutTheImageNameCallAsksFullAccessAndTheLoaderData)
{
    fake.imageNameWExported = false;
    EXPECT_TRUE(ElderpathW(path));
    EXPECT_EQ(found(), fake.parentPathW);
    EXPECT_EQ(fake.openAccess, (std::vector<DWORD>{0x410}));
    EXPECT_EQ(fake.inheritHandle, FALSE);
    EXPECT_EQ(fake.fileNameSize, 32768u);
    EXPECT_EQ(fake.fileNameBuffer, static_cast<const void *>(path));
    EXPECT_EQ(fake.fileNameModule, nullptr);
    EXPECT_EQ(fake.calls, then(then(kImageNameCall, kUpToQuery),
                               {"OpenProcess", "GetProcessTimes parent", "GetProcessTimes self",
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
        WideFailure{"OpenRefused", [](FakeWin32 &f) { f.openSucceeds = false; }, {"OpenProcess"}},
        WideFailure{"OpenRefusedWithoutTheImageNameCall",
                    [](FakeWin32 &f) {
                        f.openSucceeds = false;
                        f.imageNameWExported = false;
                    },
                    {"OpenProcess"}},
        WideFailure{"ParentCreatedLater",
                    [](FakeWin32 &f) { f.parentCreated = 3000; },
                    {"OpenProcess", "GetProcessTimes limited parent", "GetProcessTimes self",
                     "CloseHandle limited parent"}},
        WideFailure{"ImageNameRefused",
                    [](FakeWin32 &f) { f.imagePathW.clear(); },
                    {"OpenProcess", "GetProcessTimes limited parent", "GetProcessTimes self",
                     "QueryFullProcessImageNameW limited parent 32768",
                     "CloseHandle limited parent"}},
        WideFailure{"LoaderDataUnreadable",
                    [](FakeWin32 &f) {
                        f.imageNameWExported = false;
                        f.parentPathW.clear();
                    },
                    {"OpenProcess", "GetProcessTimes parent", "GetProcessTimes self",
                     "GetModuleFileNameExW parent", "CloseHandle parent"}}),
    [](const ::testing::TestParamInfo<WideFailure> &info) { return info.param.name; });

// Elderpath asks for full access alone, as ever.
TEST_F(LookupTest, RefusedFullAccessIsNotAskedAgain)
{
    fake.openSucceeds = false;
    EXPECT_FALSE(Elderpath(path));
    EXPECT_EQ(fake.openAccess, (std::vector<DWORD>{0x410}));
    EXPECT_TRUE(untouched());
}

} // namespace
