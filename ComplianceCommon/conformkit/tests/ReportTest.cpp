#include <algorithm>
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "AppStateHarness.h"
#include "DiskStandIns.h"
#include "ScratchFiles.h"
#include "SuiteLogRun.h"
#include "WithoutPermissionOverride.h"
#include "WorkingDirectory.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/RunReport.h"
#include "groundwork/Clock.h"
#include "groundwork/UserAbort.h"

using namespace conformtest;
namespace fs = std::filesystem;

namespace {

// Every fsync and rename of the process, by path, while a recording lives.
std::mutex sRecordingLock;
std::vector<std::string>* sRecorded = nullptr;
// The reason an fsync of a folder fails with, as on a file system that syncs no folders; 0 for none.
std::atomic<int> sFolderSyncFailure{0};
std::atomic<int> sFileSyncFailure{0};

void Record(std::string event)
{
    std::lock_guard lock(sRecordingLock);
    if (sRecorded != nullptr)
        sRecorded->push_back(std::move(event));
}

class SyncRecording
{
public:
    explicit SyncRecording(std::vector<std::string>& events)
    {
        std::lock_guard lock(sRecordingLock);
        sRecorded = &events;
    }
    ~SyncRecording()
    {
        std::lock_guard lock(sRecordingLock);
        sRecorded = nullptr;
    }
    SyncRecording(SyncRecording const&) = delete;
    SyncRecording& operator=(SyncRecording const&) = delete;
};

} // namespace

// The library's own calls come here first, and go on to the system's.
extern "C" int fsync(int fd)
{
    static auto const next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "fsync"));
    std::error_code ignored;
    fs::path const file = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored);
    Record("fsync " + file.string());
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        if (int const failure = S_ISDIR(info.st_mode) ? sFolderSyncFailure.load() : sFileSyncFailure.load();
            failure != 0) {
            errno = failure;
            return -1;
        }
    }
    return next(fd);
}

extern "C" int rename(char const* from, char const* to) noexcept
{
    static auto const next = reinterpret_cast<int (*)(char const*, char const*)>(dlsym(RTLD_NEXT, "rename"));
    Record(std::string("rename ") + to);
    return next(from, to);
}

namespace {

std::string Slurp(fs::path const& path) { return ReadWholeFile(path); }

// A folder name below the reports no run of this process has used: the run makes the folders.
std::string FreshFolder(char const* kind)
{
    static int runs = 0;
    return std::string(kind) + " " + std::to_string(::getpid()) + "." + std::to_string(++runs);
}

// The suite log becomes the run's, its one test logs `line`, and the suite stops: ready for its report.
void LogOneLineAndStop(CTestSuiteLog& log, char const* line)
{
    CAppState::TestSuiteLog(&log);
    log.AddTestLog("T", true, false);
    CAppState::Log()->Info(line);
    log.SuiteStopTime();
}

std::size_t Count(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++count;
    return count;
}

// The run thread's flush (on a thread other than the main one) is where an abort reaches the
// test; true when it did.
bool AbortReachesTheRunThread()
{
    bool thrown = false;
    std::thread([&thrown] {
        try {
            FlushOutput(false);
        } catch (ZelUserAbort const&) {
            thrown = true;
        }
    }).join();
    return thrown;
}

// Every element the report opens is closed, in order, and anchors never nest.
void ExpectWellNested(std::string const& html)
{
    std::regex tag(R"(<(/?)(HTML|HEAD|BODY|DIV|A|STRONG|STYLE|TITLE)\b[^>]*>)", std::regex::icase);
    std::vector<std::string> open;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), tag); it != std::sregex_iterator(); ++it) {
        std::string name = (*it)[2];
        if ((*it)[1].length() == 0) {
            if (name == "A") {
                EXPECT_TRUE(std::find(open.begin(), open.end(), "A") == open.end()) << "nested anchor";
            }
            open.push_back(name);
        } else {
            ASSERT_FALSE(open.empty()) << "stray </" << name << ">";
            EXPECT_EQ(open.back(), name);
            open.pop_back();
        }
    }
    EXPECT_TRUE(open.empty());
}

// init (not a test), a failed test, a passed one, another failed one, then the summary.
class ReportEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        run.Call("InitDevice", false, [](ZelLogger& l) { l.Info("device 'A' <ready>"); });
        run.Test("Link <Training>", [](ZelLogger& l) {
            l.Info("first line\n\nthird line");
            l.Fail("lane %d lost", 2);
        });
        run.Test("Speed", [](ZelLogger& l) { l.Warning("slow but fine"); });
        run.Test("Width", [](ZelLogger& l) { l.Fail("width wrong"); });
        run.log->SuiteStopTime();
        CAppState::Log()->DumpSummaryCounts();
    }

    AppStateHarness harness;
    SuiteRun run{"O'Brien <Suite>"};
};

TEST_F(ReportEndToEnd, WritesSummaryRowsSectionsAndLinks)
{
    ASSERT_TRUE(run.log->CreateReportFile());
    std::string html = Slurp(run.log->GetAbsoluteFileName().to_path());

    EXPECT_NE(html.find("<STRONG>TEST SUITE</STRONG>: O&#39;Brien &lt;Suite&gt;<BR>"), std::string::npos);
    EXPECT_NE(html.find("<STRONG>APPLICATION USER INTERFACE</STRONG>: Command line<BR>"), std::string::npos);
    EXPECT_NE(html.find("<STRONG>NUMBER OF TESTS</STRONG>: 3<BR>"), std::string::npos);
    EXPECT_NE(html.find("<STRONG>RESULT</STRONG>: <A href='#anchor_2'>failed</A><BR>"), std::string::npos);
    EXPECT_NE(html.find("<DIV style='color:#FF0000'><STRONG>APPLICATION</STRONG>"), std::string::npos);
    EXPECT_EQ(html.find("TEST ID NUMBER"), std::string::npos);

    EXPECT_NE(html.find("<A  name='anchor_2'></A><A href='#anchor_4'>Link &lt;Training&gt;</A>"), std::string::npos);
    EXPECT_NE(html.find("<A  name='anchor_3'>Speed</A><DIV class='test-pass'>Passed</DIV>"), std::string::npos);
    EXPECT_NE(html.find("<A  name='anchor_4'>Width</A><DIV class='test-fail'>Failed</DIV>"), std::string::npos);
    EXPECT_NE(html.find("<DIV id='test-header'>InitDevice</DIV>"), std::string::npos);
    EXPECT_NE(html.find("<DIV class='content'>device 'A' &lt;ready&gt;\n"), std::string::npos);

    EXPECT_NE(html.find("\t<META name='Suite-Name' content='O&#39;Brien &lt;Suite&gt;' />"), std::string::npos);
    EXPECT_NE(html.find("<META name='Test-Count' content='3' />"), std::string::npos);
    EXPECT_NE(html.find("<META name='Suite-Result' content='FAIL [Fails ("), std::string::npos);
    EXPECT_EQ(Count(html, "<META name='Test-Fail'"), 2u);
    EXPECT_EQ(Count(html, "<META name='Test-Pass'"), 1u);
    EXPECT_NE(html.find("first line\nthird line"), std::string::npos);
    EXPECT_NE(html.find("TEST SUITE SUMMARY:"), std::string::npos);
    EXPECT_EQ(html.find("<BR>\n<DIV class='dm_display'>"), std::string::npos);
    EXPECT_TRUE(html.ends_with("</DIV>\n</BODY></HTML>\n"));
    ExpectWellNested(html);
}

TEST_F(ReportEndToEnd, DeviceRowsAndExtendedSummaryShowWhenAsked)
{
    run.log->DUTInfoExists(true);
    run.log->DUTInfoRoomNumber("R-12");
    run.log->DUTInfoTID("");
    setenv("ZEL_SHOW_EXTENDED_SUMMARY", "1", 1);
    run.log->CreateReportFile();
    unsetenv("ZEL_SHOW_EXTENDED_SUMMARY");
    std::string html = Slurp(run.log->GetAbsoluteFileName().to_path());
    EXPECT_NE(html.find("<STRONG>ROOM NUMBER</STRONG>: R-12<BR>"), std::string::npos);
    EXPECT_EQ(html.find("TEST ID NUMBER"), std::string::npos);
    EXPECT_NE(html.find("<DIV class='dm_display'>\tname='Suite-Name' content='O&#39;Brien &lt;Suite&gt;'<BR>\n"),
              std::string::npos);
    ExpectWellNested(html);
}

TEST_F(ReportEndToEnd, TemporaryBlocksAreGoneAfterTheReport)
{
    run.log->CreateReportFile();
    fs::path temp = run.log->GetTempDirectory().to_path();
    ASSERT_TRUE(fs::exists(temp / "Block.1.html"));
    run.log->AttemptDeleteTempFiles();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(run.log->GetAbsoluteFileName().to_path()));
}

// A test hook: with ZEL_KEEP_BLOCK_FILES set the block files stay beside the report.
TEST_F(ReportEndToEnd, BlocksStayWhenTheHookAsks)
{
    run.log->CreateReportFile();
    fs::path temp = run.log->GetTempDirectory().to_path();
    setenv("ZEL_KEEP_BLOCK_FILES", "1", 1);
    run.log->AttemptDeleteTempFiles();
    unsetenv("ZEL_KEEP_BLOCK_FILES");
    EXPECT_TRUE(fs::exists(temp / "Block.1.html"));
    EXPECT_EQ(static_cast<std::size_t>(std::distance(fs::directory_iterator(temp), fs::directory_iterator())),
              run.log->TestLogs().size());
}

// Beyond the memory the logs may hold, the report reads the block back from its file.
TEST(ReportBlocks, TextBeyondTheKeptBudgetComesFromTheFile)
{
    AppStateHarness harness;
    SuiteRun run("Large");
    std::string line(64 * 1024 - 1, 'q');
    std::size_t const lines = CTestLog::kKeptTextBudget / line.size() + 8;
    run.Call("large", false, [&](ZelLogger&) {
        for (std::size_t i = 0; i < lines; ++i)
            CAppState::CurrentTestLog()->Write(0, (std::to_string(i) + line).c_str(), nullptr);
    });
    run.Call("small", false, [](ZelLogger& l) { l.Info("after the large one"); });
    std::string kept;
    EXPECT_FALSE(run.log->TestLogs().front().CopyBlockText(kept));
    EXPECT_TRUE(run.log->TestLogs().back().CopyBlockText(kept));
    run.log->CreateReportFile();
    std::string html = Slurp(run.log->GetAbsoluteFileName().to_path());
    EXPECT_EQ(Count(html, "qq</DIV>"), lines);
    EXPECT_NE(html.find("<DIV class='content'>0" + line.substr(0, 10)), std::string::npos);
    EXPECT_NE(html.find("<DIV class='content'>" + std::to_string(lines - 1) + line.substr(0, 10)), std::string::npos);
    EXPECT_NE(html.find("after the large one"), std::string::npos);
}

TEST(ReportOmission, EmptyOmittedLogsAreLeftOut)
{
    AppStateHarness harness;
    SuiteRun run("Omit");
    run.log->AddTestLog("quiet helper", false, true);
    run.log->AddTestLog("chatty helper", false, true);
    CAppState::Log()->Info("said something");
    run.log->CreateReportFile();
    std::string html = Slurp(run.log->GetAbsoluteFileName().to_path());
    EXPECT_EQ(html.find("quiet helper"), std::string::npos);
    EXPECT_NE(html.find("chatty helper"), std::string::npos);
    EXPECT_NE(html.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos);
}

} // namespace

namespace {

// Under sudo the report folders and files go to the invoking user; a link planted in the
// report folder is skipped, so its target keeps its owner.
TEST(ReportOwnership, HandsTheRunToTheSudoUserButNotLinkTargets)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    AppStateHarness harness;
    SuiteRun run("Owned");
    run.Test("T", [](ZelLogger& l) { l.Info("x"); });
    run.log->CreateReportFile();
    const ScratchFolder folder;
    fs::path target = folder.Path() / "conformkit-system-file";
    std::ofstream(target) << "secret";
    fs::permissions(target, fs::perms(0600));
    fs::create_symlink(target, run.log->GetLogOutputDirectory().to_path() / "planted");
    setenv("SUDO_UID", "4321", 1);
    setenv("SUDO_GID", "4322", 1);
    EXPECT_TRUE(run.log->FixAllFilePermissions());
    unsetenv("SUDO_UID");
    unsetenv("SUDO_GID");

    struct stat info {};
    ASSERT_EQ(stat(run.log->GetAbsoluteFileName().get(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_mode & 0777, 0664u);
    ASSERT_EQ(stat(run.log->GetLogDirectoryName(), &info), 0);
    EXPECT_EQ(info.st_gid, 4322u);
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace

namespace {

// The operator aborts while the third test runs: the tests before it keep their verdicts, the
// interrupted one is aborted (not failed), none after it is written, and the run's result says
// aborted.
TEST(ReportAbort, TheInterruptedTestIsAbortedAndTheRunSaysAborted)
{
    AppStateHarness harness;
    SuiteRun run("Interrupted");
    run.Test("Passes", [](ZelLogger& l) { l.Info("fine"); });
    run.Test("Fails", [](ZelLogger& l) { l.Fail("wrong"); });
    ZelUserAbort::EnableUserAbort(true);
    ZelUserAbort::RequestUserAbort();
    bool thrown = false;
    run.Test(
        "Waits",
        [&](ZelLogger& l) {
            l.Info("waiting for the link");
            thrown = AbortReachesTheRunThread();
            // What the window logs for the abort lands in the interrupted test.
            l.Abort("TEST SUITE ABORTED BY USER.");
        },
        false);
    ASSERT_TRUE(thrown);
    CAppState::Log()->DumpSummaryCounts();
    run.log->CreateReportFile();
    ZelUserAbort::EnableUserAbort(false);
    ZelUserAbort::UserAbortReset();
    std::string html = Slurp(run.log->GetAbsoluteFileName().to_path());
    EXPECT_NE(html.find(">Passes</A><DIV class='test-pass'>Passed</DIV>"), std::string::npos) << html;
    EXPECT_NE(html.find(">Fails</A><DIV class='test-fail'>Failed</DIV>"), std::string::npos) << html;
    EXPECT_NE(html.find(">Waits</A><DIV class='test-fail'>Aborted</DIV>"), std::string::npos) << html;
    EXPECT_NE(html.find("<STRONG>RESULT</STRONG>: <A href='#anchor_2'>aborted</A><BR>"), std::string::npos) << html;
    EXPECT_NE(html.find("<STRONG>NUMBER OF TESTS</STRONG>: 3<BR>"), std::string::npos);
    EXPECT_EQ(Count(html, "<DIV id='test-header'><A "), 3u);
}

// A report that cannot be written names its file and the system's reason; the block files are
// then all the run has left, so they are complete on disk.
// Why writing the report failed (the failure's text); empty when it was written.
std::string WhyTheReportIsNotWritten(CTestSuiteLog& log)
{
    try {
        return log.CreateReportFile() ? "" : "not written, with no failure";
    } catch (std::ios_base::failure const& error) {
        return error.what();
    }
}

TEST(ReportFailure, NamesTheFileAndTheReasonAndKeepsTheBlockFiles)
{
    AppStateHarness harness;
    SuiteRun run("Unwritable");
    run.Test("T", [](ZelLogger& l) { l.Info("kept on disk"); });
    fs::create_directory(run.log->GetAbsoluteFileName().to_path());
    EXPECT_EQ(WhyTheReportIsNotWritten(*run.log), run.log->GetAbsoluteFileName().std_string() + ": Is a directory");
    fs::path const temp = run.log->GetTempDirectory().to_path();
    std::string blocks;
    for (auto const& entry : fs::directory_iterator(temp))
        blocks += Slurp(entry.path());
    EXPECT_NE(blocks.find("kept on disk"), std::string::npos);
}

// A report the file system refuses at any step of its write: the failure names the file and the
// system's reason, no file stands under the report's name and no half of one beside it.
TEST(ReportFailure, AReportStandsUnderItsNameOnlyWhenWrittenWhole)
{
    // The disk fills up under the report, well past its start; the run's other files stay smaller.
    constexpr rlim_t kRoomOnTheDisk = 64 * 1024;
    struct SRow {
        char const* name;
        void (*refuse)(fs::path const& report, fs::path const& part);
        bool fillsUp;
        bool failsOnPart; // else on the report's own name
        char const* reason;
    };
    SRow const rows[] = {
        {"the disk fills up", [](fs::path const&, fs::path const&) {}, true, true, "File too large"},
        {"its temporary name is taken", [](fs::path const&, fs::path const& part) { fs::create_directory(part); },
         false, true, "File exists"},
        {"its own name is taken", [](fs::path const& report, fs::path const&) { fs::create_directory(report); },
         false, false, "Is a directory"},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.name);
        AppStateHarness harness;
        SuiteRun run(row.name);
        run.Test("T", [](ZelLogger& l) { l.Info("kept on disk"); });
        fs::path const report = run.log->GetAbsoluteFileName().to_path();
        fs::path const part = fs::path(report).replace_extension(".part");
        row.refuse(report, part);
        std::optional<benchtest::FileSizeLimit> full;
        if (row.fillsUp) {
            run.log->AddMeta("Filler", std::string(2 * kRoomOnTheDisk, 'f'));
            full.emplace(kRoomOnTheDisk);
        }
        std::string const failure = WhyTheReportIsNotWritten(*run.log);
        full.reset();
        EXPECT_EQ(failure, (row.failsOnPart ? part : report).string() + ": " + row.reason);
        EXPECT_FALSE(fs::is_regular_file(report));
        EXPECT_FALSE(fs::is_regular_file(part)) << "what was written of it goes";
        EXPECT_FALSE(fs::is_empty(run.log->GetTempDirectory().to_path()));
    }
}

// The report's temporary file is made anew: a link standing at its name is not followed, and
// what the link points at stays as it was.
TEST(ReportFile, IsMadeAnewNotThroughALinkAtItsName)
{
    AppStateHarness harness;
    SuiteRun run("Linked");
    run.Test("T", [](ZelLogger& l) { l.Info("in the report"); });
    fs::path const report = run.log->GetAbsoluteFileName().to_path();
    fs::path const target = ScratchPath("linked", "someone else's file");
    std::ofstream(target) << "as it was";
    fs::create_symlink(target, fs::path(report).replace_extension(".part"));
    ASSERT_TRUE(run.log->CreateReportFile());
    EXPECT_EQ(Slurp(target), "as it was");
    EXPECT_FALSE(fs::is_symlink(report));
    EXPECT_NE(Slurp(report).find("in the report"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(report).replace_extension(".part"))));
}

// A report said to be saved survives a power loss: its file is on the disk before it takes its
// name, and after the rename so are the folder that holds the name and every folder the run made
// on the way to it.
TEST(ReportFile, IsOnTheDiskWithTheFoldersThatNameItOnceWritten)
{
    AppStateHarness harness;
    std::string const fresh = FreshFolder("Fresh");
    CTestSuiteLog log("Synced", "Run", fresh.c_str(), true);
    LogOneLineAndStop(log, "on the disk");
    fs::path const report = log.GetAbsoluteFileName().to_path();
    fs::path const folder = log.GetLogOutputDirectory().to_path();
    std::vector<std::string> events;
    {
        SyncRecording recording(events);
        EXPECT_TRUE(log.CreateReportFile());
    }
    CAppState::TestSuiteLog(nullptr);
    auto const at = [&events](std::string const& event) {
        return static_cast<std::size_t>(std::find(events.begin(), events.end(), event) - events.begin());
    };
    std::size_t const renamed = at("rename " + report.string());
    ASSERT_LT(renamed, events.size());
    EXPECT_LT(at("fsync " + fs::canonical(folder).string() + "/" + report.stem().string() + ".part"), renamed);
    // The run folder, the two the run made above it ("Fresh <pid>/Run") and the one that holds them.
    fs::path synced = fs::canonical(folder);
    for (int level = 0; level < 4; ++level, synced = synced.parent_path()) {
        std::size_t const sync = at("fsync " + synced.string());
        EXPECT_GT(sync, renamed) << synced;
        EXPECT_LT(sync, events.size()) << synced;
    }
}

// A report whole under its name stays there when a folder above it cannot be synced after the
// rename: one the account may not list (a drop folder, mode 0333; root gives up the permission
// override to see it as any account does), one on a file system that syncs no folders. Each such
// folder is warned of, with the system's reason.
TEST(ReportFile, StaysUnderItsNameWhenAFolderAboveItCannotBeSynced)
{
    struct SRow {
        char const* name;
        bool dropFolder; // the folder the run makes its own in may be written and entered, not listed
        int syncFailure;
        char const* reason;
    } const rows[] = {
        {"a folder the account cannot list", true, 0, "Permission denied"},
        {"a file system that syncs no folders", false, EINVAL, "Invalid argument"},
        {"a file system that does not support it", false, EOPNOTSUPP, "Operation not supported"},
    };
    for (SRow const& row : rows) {
        SCOPED_TRACE(row.name);
        AppStateHarness harness;
        std::string const fresh = FreshFolder("Unsynced");
        fs::path const drop = CTestSuiteLog::GetStemDirectory().to_path() / fresh / "Run";
        fs::create_directories(drop);
        // Written and entered, not listed.
        if (row.dropFolder)
            fs::permissions(drop, fs::perms(0333));
        CTestSuiteLog log("Unsynced", "Run", fresh.c_str(), true);
        LogOneLineAndStop(log, "in the report");
        fs::path const report = log.GetAbsoluteFileName().to_path();
        fs::path const folder = log.GetLogOutputDirectory().to_path();
        std::string failure;
        sFolderSyncFailure = row.syncFailure;
        {
            benchtest::WithoutPermissionOverride const unprivileged;
            failure = WhyTheReportIsNotWritten(log);
        }
        sFolderSyncFailure = 0;
        CAppState::TestSuiteLog(nullptr);
        fs::permissions(drop, fs::perms::owner_all);
        EXPECT_EQ(failure, "");
        EXPECT_TRUE(fs::is_regular_file(report));
        EXPECT_NE(Slurp(report).find("in the report"), std::string::npos);
        EXPECT_FALSE(fs::exists(fs::path(report).replace_extension(".part")));
        std::string const output = harness.outputter.AllText();
        auto const warned = [&output, &row](fs::path const& unsynced) {
            return output.find("The report is saved, but the folder " + unsynced.string() +
                               " could not be synced to the disk: " + row.reason +
                               ". A power loss may still lose the report.") != std::string::npos;
        };
        EXPECT_TRUE(warned(drop)) << output;
        EXPECT_EQ(warned(folder), !row.dropFolder) << output;
    }
}

// On a file system that syncs no files (EINVAL, or ENOTSUP as some network and FUSE ones answer)
// the report is written whole and saved under its name as on any other.
TEST(ReportFile, IsSavedOnAFileSystemThatSyncsNoFiles)
{
    for (int const failure : {EINVAL, EOPNOTSUPP}) {
        SCOPED_TRACE(std::system_category().message(failure));
        AppStateHarness harness;
        std::string const fresh = FreshFolder("NoFileSync");
        CTestSuiteLog log("NoFileSync", "Run", fresh.c_str(), true);
        LogOneLineAndStop(log, "in the report");
        fs::path const report = log.GetAbsoluteFileName().to_path();
        sFileSyncFailure = failure;
        std::string const failed = WhyTheReportIsNotWritten(log);
        sFileSyncFailure = 0;
        CAppState::TestSuiteLog(nullptr);
        EXPECT_EQ(failed, "");
        EXPECT_NE(Slurp(report).find("in the report"), std::string::npos);
        EXPECT_FALSE(fs::exists(fs::path(report).replace_extension(".part")));
    }
}

// A block file the disk refuses is the test computer's failure, not the product's: the line that
// met it never reaches the test, the running test is stopped at its next abort check as an abort,
// and the report (made from what the logs kept) says the run was aborted.
TEST(ReportAbort, ABlockFileTheDiskRefusesStopsTheRunAsAnAbort)
{
    AppStateHarness harness;
    SuiteRun run("Full disk");
    run.Test("Passes", [](ZelLogger& l) { l.Info("fine"); });
    fs::path const block =
        run.log->GetTempDirectory().to_path() / ("Block." + std::to_string(run.log->TestLogs().size() + 1) + ".html");
    fs::create_symlink("/dev/full", block);
    ZelUserAbort::EnableUserAbort(true);
    bool thrown = false;
    bool reachedTheTest = false;
    run.Test(
        "Writes",
        [&](ZelLogger& l) {
            try {
                // A verdict's line goes to the disk at once.
                l.Warning("to the disk");
                // The writer thread meets the full disk a moment later.
                Deadline const patience(std::chrono::seconds(30));
                while (!(thrown = AbortReachesTheRunThread()) && !patience.expired())
                    Clock::real_sleep_for(std::chrono::milliseconds(5));
                l.Info("and on");
            } catch (std::exception const&) {
                reachedTheTest = true;
            }
        },
        false);
    ZelUserAbort::EnableUserAbort(false);
    ZelUserAbort::UserAbortReset();
    ASSERT_TRUE(thrown);
    EXPECT_FALSE(reachedTheTest);
    EXPECT_EQ(run.log->RecordFailure(),
              "Internal Error: Couldn't write string to temp file " + block.string() + ": No space left on device");
    EXPECT_FALSE(run.log->AbortedByUser());
    EXPECT_NE(run.Last().TestStatus() & TEST_STATUS_ABORT, 0u);
    CAppState::Log()->DumpSummaryCounts();
    run.log->CreateReportFile();
    std::string const html = Slurp(run.log->GetAbsoluteFileName().to_path());
    EXPECT_NE(html.find(">Writes</A><DIV class='test-fail'>Failed (Aborted)</DIV>"), std::string::npos) << html;
    EXPECT_NE(html.find("The test computer could not write this run's record: Internal Error: Couldn't write string "
                        "to temp file"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("'>aborted</A><BR>"), std::string::npos) << html;
    EXPECT_EQ(html.find("ABORTED BY USER"), std::string::npos) << html;
}

// From the suite's stop on, a block file that fails costs at most the report, which says so
// itself: the run is not stopped for it.
TEST(ReportAbort, AFailureAfterTheSuiteStoppedAsksForNoStop)
{
    AppStateHarness harness;
    SuiteRun run("Stopped");
    ZelUserAbort::EnableUserAbort(true);
    run.log->RecordFailure("during the suite");
    EXPECT_TRUE(ZelUserAbort::UserAbortRequested());
    ZelUserAbort::UserAbortReset();
    run.log->SuiteStopTime();
    run.log->RecordFailure("after it");
    EXPECT_FALSE(ZelUserAbort::UserAbortRequested());
    EXPECT_EQ(run.log->RecordFailure(), "during the suite");
    ZelUserAbort::EnableUserAbort(false);
}

// An operator's abort asked for just before the suite's end is taken at the first flush of the
// report's write, here that of the failure's lines: a write broken off wrote no report, and the
// run's end says so.
TEST(ReportFailure, AWriteBrokenOffCountsAsNotWritten)
{
    AppStateHarness harness;
    SuiteRun run("Broken off");
    run.Test("T", [](ZelLogger& l) { l.Info("fine"); });
    fs::create_directory(run.log->GetAbsoluteFileName().to_path());
    ZelUserAbort::EnableUserAbort(true);
    ZelUserAbort::RequestUserAbort();
    CRunReport report(false);
    bool thrown = false;
    std::thread([&] {
        try {
            report.Write();
        } catch (ZelUserAbort const&) {
            thrown = true;
        }
    }).join();
    ZelUserAbort::EnableUserAbort(false);
    ZelUserAbort::UserAbortReset();
    EXPECT_TRUE(thrown);
    EXPECT_TRUE(report.Failed());
    EXPECT_FALSE(report.Write()) << "the run's last write finds the first one's end";
}

TEST(ReportCounts, AFailureOnlyInInitFailsTheSuiteWithoutALink)
{
    AppStateHarness harness;
    SuiteRun run("Init Only");
    run.Call("Init", false, [](ZelLogger& l) { l.Fail("no device"); });
    run.Test("T", [](ZelLogger& l) { l.Info("fine"); });
    EXPECT_EQ(run.log->TestCount(), 1u);
    EXPECT_EQ(run.log->FailedTestCount(), 0u);
    EXPECT_EQ(run.log->PassedTestCount(), 1u);
    EXPECT_FALSE(run.log->SuitePassed());
    run.log->CreateReportFile();
    std::string html = Slurp(run.log->GetAbsoluteFileName().to_path());
    EXPECT_NE(html.find("<STRONG>RESULT</STRONG>: failed<BR>"), std::string::npos);
}

// A test function the suite does not count (its type misspelt) starts and stops a test of its own:
// the counts, the results line and the meta tags all leave it out, and its failure lines are
// failures, not aborts, whether it ran in a suite of counted tests or alone.
TEST(ReportCounts, AnUncountedTestIsNamedByNoCountAndItsFailuresAreFailures)
{
    const struct {
        const char* name;
        bool failing;
        const char* counts;
        const char* results;
    } rows[] = {
        {"failing", true, "Fails (2); Aborts (0); Warnings (0)", "[ Passed (1); Failed (0) ]"},
        {"passing", false, "Fails (0); Aborts (0); Warnings (0)", "[ Passed (1); Failed (0) ]"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AppStateHarness harness;
        SuiteRun run("Typo");
        run.Test("Counted", [](ZelLogger& l) { l.Info("fine"); });
        run.Call("Uncounted", false, [&](ZelLogger& l) {
            l.StartTest("Uncounted");
            if (row.failing) {
                l.Fail("first requirement");
                l.Fail("second requirement");
            }
            l.StopTest(l.TestStatus());
        });
        EXPECT_EQ(run.Last().FailureCount(), row.failing ? 2u : 0u);
        EXPECT_EQ(run.Last().AbortCount(), 0u);
        run.log->SuiteStopTime();
        CAppState::Log()->DumpSummaryCounts();
        ASSERT_TRUE(run.log->CreateReportFile());
        const std::string html = Slurp(run.log->GetAbsoluteFileName().to_path());
        EXPECT_NE(html.find("<META name='Test-Count' content='1' />"), std::string::npos) << html;
        EXPECT_NE(html.find("<STRONG>NUMBER OF TESTS</STRONG>: 1<BR>"), std::string::npos);
        EXPECT_EQ(Count(html, "<META name='Test-Pass' content='Counted"), 1u);
        EXPECT_EQ(html.find("<META name='Test-Fail'"), std::string::npos) << html;
        EXPECT_EQ(html.find("content='Uncounted"), std::string::npos) << html;
        EXPECT_NE(html.find(std::string("[ ") + row.counts + " ]"), std::string::npos) << html;
        EXPECT_NE(html.find(row.results), std::string::npos) << html;
        EXPECT_NE(html.find(std::string("name='Suite-Result' content='") + (row.failing ? "FAIL [" : "PASS")),
                  std::string::npos);
        EXPECT_EQ(html.find("failed to perform required tasks"), std::string::npos) << html;
    }
}

TEST(ReportCounts, CopiesAFileBesideTheReport)
{
    AppStateHarness harness;
    SuiteRun run("Copy");
    const ScratchFolder folder;
    fs::path vif = folder.Path() / "conformkit-vif.xml";
    std::ofstream(vif) << "<vif/>";
    auto copy = run.log->CopyToLogDir(vif.string(), ECopyFailType::Throw);
    ASSERT_TRUE(copy.has_value());
    EXPECT_TRUE(fs::exists(run.log->GetLogOutputDirectory().to_path() / "conformkit-vif.xml"));
    EXPECT_FALSE(run.log->CopyToLogDir("/no/such/file.xml", ECopyFailType::ReturnEmpty).has_value());
}

} // namespace

namespace {

// Each letter is one log: 'i' an init call that failed (not a test), 'p' a passed test, 'w' a test
// with a warning only, 'f' a failed test, 'a' an aborted test. Expected: for every position and the
// end, the 1-based index of the next failed test from there on, 0 for none.
TEST(ReportAnchors, NextFailureFromEveryPositionInOnePass)
{
    struct {
        char const* logs;
        std::vector<int> next;
    } const rows[] = {
        {"", {0}},
        {"p", {0, 0}},
        {"f", {1, 0}},
        {"ipfpa", {3, 3, 3, 5, 5, 0}},
        {"iwpi", {0, 0, 0, 0, 0}},
        {"ffp", {1, 2, 0, 0}},
        {"pwfiaf", {3, 3, 3, 5, 5, 6, 0}},
    };
    for (auto const& row : rows) {
        CTestSuiteLog::LogList logs;
        int index = 0;
        for (char const* c = row.logs; *c != '\0'; ++c) {
            CTestLog& log = logs.emplace_back("T", "", ++index, false);
            log.IsActualTest(*c != 'i');
            TEST_STATUS status = *c == 'f' ? TEST_STATUS_FAIL
                                 : *c == 'a' || *c == 'i' ? TEST_STATUS_ABORT
                                 : *c == 'w'              ? TEST_STATUS_WARNING
                                                          : TEST_STATUS_PASS;
            log.TestStatus(status);
        }
        std::vector<char const*> anchors = CTestSuiteLog::NextFailureAnchors(logs);
        ASSERT_EQ(anchors.size(), row.next.size()) << row.logs;
        for (std::size_t i = 0; i < anchors.size(); ++i) {
            std::string expected = row.next[i] == 0 ? "" : "anchor_" + std::to_string(row.next[i]);
            EXPECT_EQ(anchors[i] != nullptr ? std::string(anchors[i]) : std::string(), expected)
                << row.logs << " at " << i;
        }
    }
}

} // namespace

// A long run's block files are deleted by several threads sharing the list.
TEST(ManyBlocks, AreAllDeletedBySeveralThreads)
{
    AppStateHarness harness;
    SuiteRun run("Many");
    for (int i = 0; i < 4500; ++i)
        run.Call("Step", false, [](ZelLogger& l) { l.Info("done"); });
    ASSERT_TRUE(run.log->CreateReportFile());
    fs::path temp = run.log->GetTempDirectory().to_path();
    std::size_t blocks = 0;
    for ([[maybe_unused]] auto const& entry : fs::directory_iterator(temp))
        ++blocks;
    ASSERT_GT(blocks, 4000u);
    run.log->AttemptDeleteTempFiles();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_TRUE(fs::exists(run.log->GetAbsoluteFileName().to_path()));
}
