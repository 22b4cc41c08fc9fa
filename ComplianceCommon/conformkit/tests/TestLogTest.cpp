#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ios>
#include <sstream>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "conformkit/log/BlockFileWriter.h"
#include "DiskStandIns.h"
#include "ScratchFiles.h"
#include "groundwork/Clock.h"
#include "conformkit/log/TestLog.h"

namespace fs = std::filesystem;

namespace {

fs::path BlockPath(char const* name) { return conformtest::ScratchPath("blocks", name); }

std::vector<std::string> ReadLines(fs::path const& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(TestLogEntry, WritesOneHtmlLinePerMessageAfterTheHeader)
{
    struct {
        TEST_STATUS status;
        char const* text;
        char const* style;
        char const* expected;
    } const rows[] = {
        {0, "a<b", nullptr, "<DIV><DIV class='label'>INFO</DIV><DIV class='content'>a&lt;b</DIV></DIV>"},
        {TEST_STATUS_FAIL, "x", "font-weight: bold",
         "<DIV class='err_log' style='font-weight: bold'><DIV class='label'>FAIL</DIV><DIV class='content'>x</DIV></DIV>"},
        {TEST_STATUS_WARNING, "w", nullptr, "<DIV class='warn_log'><DIV class='label'>WARNING</DIV><DIV class='content'>w</DIV></DIV>"},
        {TEST_STATUS_ERROR, "e", nullptr, "<DIV class='err_log'><DIV class='label'>INFO</DIV><DIV class='content'>e</DIV></DIV>"},
        {TEST_STATUS_ABORT, "\"q\" & co", nullptr,
         "<DIV class='err_log'><DIV class='label'>ABORT</DIV><DIV class='content'>&quot;q&quot; &amp; co</DIV></DIV>"},
        {0x10000000u, "odd", nullptr, "<DIV ><DIV class='label'>???" "</DIV><DIV class='content'>odd</DIV></DIV>"},
        {0xC0000000u, "both", "color:red", "<DIV  style='color:red'><DIV class='label'>???" "</DIV><DIV class='content'>both</DIV></DIV>"},
        {0, nullptr, nullptr, "<DIV><DIV class='label'>INFO</DIV><DIV class='content'></DIV></DIV>"},
    };
    // The log writes its own file, or hands the text to the writer thread and keeps it.
    for (bool viaWriter : {false, true}) {
        SCOPED_TRACE(viaWriter ? "writer thread" : "own file");
        fs::path path = BlockPath("Block.entries.html");
        CBlockFileWriter writer;
        CTestLog log("Entries", path.c_str(), 1, false);
        log.Open(viaWriter ? &writer : nullptr);
        log.GenerateTempHeader();
        for (auto const& row : rows)
            log.Write(row.status, row.text, row.style);
        log.Close();
        log.Flush();

        std::vector<std::string> lines = ReadLines(path);
        ASSERT_EQ(lines.size(), std::size(rows) + 1);
        EXPECT_NE(lines[0].find("Entries<HR>"), std::string::npos);
        for (std::size_t i = 0; i < std::size(rows); ++i)
            EXPECT_EQ(lines[i + 1], rows[i].expected);
        EXPECT_EQ(log.EntryCount(), std::size(rows));
        std::string kept;
        EXPECT_EQ(log.CopyBlockText(kept), viaWriter);
        if (viaWriter) {
            EXPECT_EQ(kept, conformtest::ReadWholeFile(path));
        }
    }
}

// The report's copy of a block is the file's text also when the log was renamed after its header
// and given a second header.
TEST(TestLogEntry, KeptTextIsTheFileAfterARenameAndASecondHeader)
{
    fs::path path = BlockPath("Block.renamed.html");
    CBlockFileWriter writer;
    CTestLog log("Label <1>", path.c_str(), 1, false);
    log.Open(&writer);
    log.GenerateTempHeader();
    log.Write(0, "first", nullptr);
    log.TestName("Function & name");
    log.Write(TEST_STATUS_FAIL, "second", nullptr);
    log.Open(&writer);
    log.GenerateTempHeader();
    log.Write(0, "third", nullptr);
    log.Close();
    log.Flush();
    std::string kept;
    ASSERT_TRUE(log.CopyBlockText(kept));
    EXPECT_EQ(kept, conformtest::ReadWholeFile(path));
    EXPECT_NE(kept.find("Label &lt;1&gt;<HR>"), std::string::npos);
    EXPECT_NE(kept.find("Function &amp; name<HR>"), std::string::npos);
}

// The writer thread meets the failure; the log reports it, naming the file, when flushed.
TEST(TestLogEntry, WriterFailureSurfacesAtTheFlush)
{
    CBlockFileWriter writer;
    CTestLog log("Nowhere", "/nonexistent-folder/Block.1.html", 1, false);
    log.Open(&writer);
    log.GenerateTempHeader();
    log.Write(0, "held", nullptr);
    try {
        log.Flush();
        FAIL() << "no failure";
    } catch (std::ios_base::failure const& error) {
        EXPECT_NE(std::string(error.what())
                      .find("Internal Error: Couldn't open temp file /nonexistent-folder/Block.1.html for writing"),
                  std::string::npos);
    }
    EXPECT_TRUE(log.WriteFailed());
    // The report still gets what was logged.
    std::string kept;
    ASSERT_TRUE(log.CopyBlockText(kept));
    EXPECT_NE(kept.find("held"), std::string::npos);
}

TEST(TestLogEntry, ClosedLogFailsNamingTheFileAndStaysFailed)
{
    fs::path path = BlockPath("Block.closed.html");
    CTestLog log("Closed", path.c_str(), 2, false);
    try {
        log.Write(0, "x", nullptr);
        FAIL() << "no failure";
    } catch (std::ios_base::failure const& error) {
        EXPECT_NE(std::string(error.what()).find("Internal Error: cannot write to temp file " + path.string() + "."),
                  std::string::npos);
    }
    EXPECT_TRUE(log.WriteFailed());
    log.Open();
    EXPECT_NO_THROW(log.Write(0, "dropped", nullptr));
    log.Close();
    EXPECT_EQ(log.EntryCount(), 0u);
}

TEST(TestLogEntry, FullDiskFailsTheHeaderAndLatches)
{
    CTestLog log("Full", "/dev/full", 3, false);
    log.Open();
    EXPECT_THROW(log.GenerateTempHeader(), std::ios_base::failure);
    EXPECT_TRUE(log.WriteFailed());
    EXPECT_NO_THROW(log.Write(TEST_STATUS_FAIL, "dropped", nullptr));
    EXPECT_EQ(log.EntryCount(), 0u);
}

TEST(TestLogEntry, MissingFolderFailsToOpen)
{
    CTestLog log("Nowhere", "/nonexistent-folder/Block.1.html", 1, false);
    EXPECT_THROW(log.Open(), std::ios_base::failure);
    EXPECT_TRUE(log.WriteFailed());
}

// True once `done` holds, false when not in time.
bool Eventually(std::function<bool()> const& done)
{
    Deadline const patience(std::chrono::seconds(60));
    while (!done()) {
        if (patience.expired())
            return false;
        Clock::real_sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// True while the thread `thread` of this process sleeps in the kernel on a lock or a condition.
bool WaitsOnALock(pid_t thread)
{
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return call >> number && number == SYS_futex;
}

// A log whose writer thread the disk holds up (a pipe nobody reads at its block file): the thread
// that fills the writer's queue waits for the disk holding no lock of the logs, so others log on
// and ask what is open; a stop asked for ends its wait, and the log's flush names the file and why.
TEST(TestLogWriter, AWriterTheDiskHoldsUpHoldsUpOnlyWhoFillsIt)
{
    benchtest::StuckFile stuck(BlockPath("Block.stuck.html"));
    std::atomic<bool> stop{false};
    SDiskWatch watch;
    watch.stallTime = std::chrono::hours(1);
    watch.stallTimeWhenStopping = std::chrono::milliseconds(100);
    watch.stopAsked = [&stop] { return stop.load(); };
    CBlockFileWriter held({}, {}, watch);
    CBlockFileWriter healthy;
    CTestLog filling("Filling", stuck.Path().c_str(), 1, false);
    filling.Open(&held);
    filling.GenerateTempHeader();
    fs::path const otherPath = BlockPath("Block.other.html");
    CTestLog other("Other", otherPath.c_str(), 2, false);
    other.Open(&healthy);
    other.GenerateTempHeader();

    // Pieces of this size go to the writer one by one; each holds at most a few times its size,
    // so that this many are not yet more than may wait.
    constexpr std::size_t kPiece = 64 * 1024;
    constexpr int kPiecesBelowTheBound = static_cast<int>(CBlockFileWriter::kMaxQueuedBytes / (4 * kPiece));
    std::atomic<int> pieces{0};
    std::atomic<pid_t> fillingThread{0};
    std::thread run([&] {
        fillingThread = static_cast<pid_t>(::syscall(SYS_gettid));
        std::string const piece(kPiece, 'x');
        Deadline const patience(std::chrono::seconds(60));
        while (!filling.WriteFailed() && !patience.expired()) {
            try {
                filling.Write(TEST_STATUS_PASS, piece.c_str(), nullptr);
            } catch (std::ios_base::failure const&) {
            }
            ++pieces;
        }
    });
    // Until the filling thread waits, for the disk as nothing else holds it up.
    EXPECT_TRUE(Eventually([&] { return pieces >= kPiecesBelowTheBound && WaitsOnALock(fillingThread); }));
    other.Write(TEST_STATUS_FAIL, "logged meanwhile", nullptr);
    EXPECT_TRUE(filling.IsOpen());
    EXPECT_FALSE(filling.WriteFailed());
    stop = true;
    run.join();
    EXPECT_FALSE(stuck.OutOfPatience());
    EXPECT_TRUE(filling.WriteFailed());
    std::string failure;
    try {
        filling.Flush();
    } catch (std::ios_base::failure const& error) {
        failure = error.what();
    }
    EXPECT_EQ(failure, "Internal Error: Couldn't write temp file " + stuck.Path().string() + ": the disk does not answer");
    other.Close();
    other.Flush();
    EXPECT_NE(conformtest::ReadWholeFile(otherPath).find("logged meanwhile"), std::string::npos);
}

TEST(TestLogCounts, EachBitRaisesItsOwnCounter)
{
    CTestLog log(nullptr, nullptr, 3, false);
    EXPECT_EQ(log.Anchor(), CSafeString("anchor_3"));
    EXPECT_TRUE(log.TestName().empty());
    log.IncrementResults(TEST_STATUS_FAIL | TEST_STATUS_ABORT | TEST_STATUS_WARNING);
    log.IncrementResults(TEST_STATUS_ERROR);
    EXPECT_EQ(log.AbortCount(), 1u);
    EXPECT_EQ(log.FailureCount(), 1u);
    EXPECT_EQ(log.WarningCount(), 1u);
}

TEST(TestLogCounts, VerdictNeedsAReturnedFunction)
{
    CTestLog log("f", nullptr, 1, false);
    EXPECT_FALSE(log.FunctionPassed());
    EXPECT_FALSE(log.FunctionFailed());
    log.m_FunctionReturned = true;
    EXPECT_TRUE(log.FunctionPassed());
    log.IncrementResults(TEST_STATUS_ABORT);
    EXPECT_TRUE(log.FunctionFailed());
    CTestLog copy(log);
    EXPECT_FALSE(copy.m_FunctionReturned);
    EXPECT_EQ(copy.AbortCount(), 1u);
}

TEST(TestLogCounts, DurationIsWholeSeconds)
{
    CTestLog log("d", nullptr, 1, false);
    auto start = std::chrono::system_clock::now();
    log.StartTime(start);
    log.StopTime(start + std::chrono::milliseconds(2900));
    EXPECT_EQ(log.GetTestDuration(), 2);
}

TEST(TestLogHeader, ShowsTheVerdictAndTheLinkToTheNextFailure)
{
    struct {
        bool actual;
        TEST_STATUS status;
        bool link;
        char const* next;
        char const* expected;
    } const rows[] = {
        {true, TEST_STATUS_WARNING, false, nullptr,
         "<DIV id='test-header'><A  name='anchor_4'>T&lt;1&gt;</A><DIV class='test-pass'>Passed</DIV></DIV>"},
        {true, TEST_STATUS_ABORT, false, nullptr,
         "<DIV id='test-header'><A  name='anchor_4'>T&lt;1&gt;</A><DIV class='test-fail'>Failed (Aborted)</DIV></DIV>"},
        {true, 0xC0000000u, false, nullptr,
         "<DIV id='test-header'><A  name='anchor_4'>T&lt;1&gt;</A><DIV class='test-fail'>Failed (Aborted)</DIV></DIV>"},
        {true, TEST_STATUS_FAIL, true, "anchor_9",
         "<DIV id='test-header'><A  name='anchor_4'></A><A href='#anchor_9'>T&lt;1&gt;</A><DIV "
         "class='test-fail'>Failed</DIV></DIV>"},
        {true, TEST_STATUS_FAIL, true, nullptr,
         "<DIV id='test-header'><A  name='anchor_4'>T&lt;1&gt;</A><DIV class='test-fail'>Failed</DIV></DIV>"},
        {false, TEST_STATUS_FAIL, true, "anchor_9", "<DIV id='test-header'>T&lt;1&gt;</DIV>"},
    };
    fs::path path = BlockPath("header.html");
    for (auto const& row : rows) {
        CTestLog log("T<1>", nullptr, 4, false);
        log.IsActualTest(row.actual);
        log.TestStatus(row.status);
        log.m_LinkToNextFailure = row.link;
        {
            std::ofstream out(path);
            log.OutputTestHeader(out, row.next);
        }
        EXPECT_EQ(ReadLines(path).at(0), row.expected);
    }
}

// The user's abort marks the test it interrupts, not one that had already ended (a failed test
// that ended before the abort stays failed), and copies keep the mark.
TEST(TestLogHeader, ATestTheUsersAbortInterruptedIsAborted)
{
    struct {
        bool endedFirst;
        char const* verdict;
    } const rows[] = {{false, "<DIV class='test-fail'>Aborted</DIV>"}, {true, "<DIV class='test-fail'>Failed</DIV>"}};
    for (auto const& row : rows) {
        CTestLog log("T", nullptr, 4, false);
        log.IsActualTest(true);
        if (row.endedFirst)
            log.TestStatus(TEST_STATUS_FAIL);
        log.MarkInterruptedByUser();
        log.TestStatus(TEST_STATUS_FAIL);
        CTestLog const copy(log);
        std::string header;
        copy.AppendTestHeader(header, nullptr);
        EXPECT_NE(header.find(row.verdict), std::string::npos) << header;
    }
}

} // namespace
