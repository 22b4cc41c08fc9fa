#pragma once
// CTestSuiteLog: the record of one suite run. It owns the per-call logs, chooses the report
// folder and name, keeps the meta tags and writes the HTML report at the end of the run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <fstream>
#include <ostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "conformkit/log/BlockFileWriter.h"
#include "groundwork/FileCopy.h"
#include "groundwork/SafeString.h"
#include "conformkit/log/TestLog.h"

// Replaces / \ : * ? " < > | with hyphens.
CSafeString SanitizeFileName(basic_sv_wrapper<char> const& name);

class CTestSuiteLog
{
public:
    // How far the run got. The run driver marks it started once it holds the execution lock, the
    // suite root marks its tests started once its initialisation has passed: a run that never
    // started leaves no report, and the console ends a run that stopped before its tests non-zero.
    enum class ERunProgress { NotStarted, Initialising, Testing };

    using time_point = std::chrono::system_clock::time_point;
    using sv = basic_sv_wrapper<char>;
    using LogList = std::deque<CTestLog>;

    CTestSuiteLog(sv const& suiteName, sv const& outputFolder, sv const& subFolder, bool hasTestFunctions);
    ~CTestSuiteLog();
    CTestSuiteLog(CTestSuiteLog const&) = delete;
    CTestSuiteLog& operator=(CTestSuiteLog const&) = delete;

    void AddTestLog(char const* name, bool isActualTest, bool omitIfEmpty);
    CTestLog* CurrentTestLog();
    LogList const& TestLogs() const { return *m_TestLogs; }
    void AddMeta(std::string const& name, std::string const& content);
    std::vector<CSafeString> MetaTags() const;
    void SetSuiteName(char const* name);
    CSafeString const& SuiteName() const { return m_SuiteName; }

    void DUTInfoTID(sv const& value) { m_DUT_TID = CSafeString(value); }
    void DUTInfoRoomNumber(sv const& value) { m_DUT_RoomNumber = CSafeString(value); }
    void DUTInfoTestBed(sv const& value) { m_DUT_TestBed = CSafeString(value); }
    void DUTInfoComments(sv const& value) { m_DUT_Comments = CSafeString(value); }
    void DUTInfoExists(bool exists) { m_DUTInfoExists = exists; }
    void AppNameVerified(bool verified) { m_AppNameVerified = verified; }
    void RunProgress(ERunProgress progress) { m_RunProgress = progress; }
    ERunProgress RunProgress() const { return m_RunProgress; }
    bool AppNameVerified() const { return m_AppNameVerified; }

    time_point SuiteStartTime();
    time_point SuiteStopTime();
    // Whether the stop time was taken (the run driver takes it when the suite ends).
    bool SuiteStopped() const { return m_SuiteStopTime != time_point{}; }
    std::uint32_t TestSuiteDuration() const;
    void VifFileName(sv const& name) { m_VifFileName = CSafeString(name); }
    CSafeString VifFileName() const { return m_VifFileName; }
    std::optional<CSafeString> CopyToLogDir(sv const& file, ECopyFailType failType) const;

    CSafeString GetLogOutputDirectory() const { return m_LogDirectory; }
    char const* GetLogDirectoryName() const { return m_LogDirectory.get(); }
    char const* GetLogFileName() const { return m_LogFileName.get(); }
    char const* GetLogFileNameStem() const { return m_LogFileNameStem.get(); }
    char const* GetLogFileNameDateStamp() const { return m_DateStamp.get(); }
    CSafeString GetTempDirectory() const { return m_TempDirectory; }
    CSafeString GetAbsoluteFileName() const;

    static void InitStemDirectory();
    static CSafeString GetStemDirectory();

    void GetLogStats(unsigned& aborts, unsigned& failures, unsigned& warnings) const;
    static bool is_test(CTestLog const& log) { return log.IsActualTest(); }
    static bool is_failed(CTestLog const& log);
    unsigned TestCount() const;
    unsigned FailedTestCount() const;
    unsigned PassedTestCount() const { return TestCount() - FailedTestCount(); }
    bool SuitePassed() const;
    // The user's abort reached the run: its result is "aborted".
    void MarkAbortedByUser() { m_AbortedByUser = true; }
    bool AbortedByUser() const { return m_AbortedByUser; }
    // The run's record (its block files) could not be written: the first failure, with the file
    // and the system's reason, asks for the run to stop; its result is "aborted". From the suite's
    // stop on, what a write costs is the report's to say. Safe from any thread. what names the
    // files the test computer could not write, when they are others the run cannot do without
    // (the simulated bench's).
    void RecordFailure(std::string const& failure, std::string const& what = "this run's record");
    // The failure that stopped the run; empty while its record is whole.
    std::string RecordFailure() const;
    // A block writer was taken for one the disk does not answer, whenever in the run (also after
    // the suite's end, when it stops nothing).
    bool DiskStalled() const;
    // Says the failure, once, as an abort in the log that is current (the running test's).
    void SayRecordFailure();
    // Closes the current log; a block file the disk refused is the run's record failing.
    void CloseCurrentLog();
    static void TestSuiteLogCleanup() {}

    // The report file.
    char const* GetAnchorForNextFailure(LogList::const_iterator first, LogList::const_iterator last) const;
    // For every position i, and the end, the anchor GetAnchorForNextFailure gives from i on, in one pass.
    static std::vector<char const*> NextFailureAnchors(LogList const& logs);
    void SetTestsThatPointToOtherTests();
    std::string GetMetaTags() const;
    std::string DisplayMetaTags(bool show) const;
    static std::string ReportTail();
    // Throws std::ios_base::failure naming the file and the system's reason; the block files are
    // then complete on disk and stay.
    bool CreateReportFile();
    void AttemptDeleteTempFiles();
    // For a run that never started: its block files and its folder go, the folder only if nothing
    // else was put there.
    void RemoveRunFolder();
    bool FixAllFilePermissions();

    bool m_HasTestFunctions;

private:
    std::string SummaryRows() const;
    // The report's parts written straight to out: the meta tags of every test are not copied.
    void WriteReportHead(std::ostream& out) const;
    void WriteMetaTags(std::ostream& out) const;
    void WriteShownMetaTags(std::ostream& out, bool show) const;
    void WriteReportFile();
    // Puts every block file on disk whole and keeps it there, for a run without a report.
    void KeepBlockFilesOnDisk();
    // The folders whose entries the report's name needs on the disk.
    std::vector<std::string> FoldersOfTheReport() const;
    // How the block writers are watched: a disk that does not answer is named and stops the run.
    SDiskWatch DiskWatch();

    // Guards the record's failure, which the block writers' threads report; declared before the
    // writers, which may report until they are gone.
    mutable std::mutex m_RecordLock;
    std::string m_RecordFailure;
    std::string m_RecordFailureOf;
    bool m_RecordFailureSaid = false;
    bool m_RecordClosed = false;
    bool m_DiskStalled = false;
    // Write the logs' block files, taking turns by log; they outlive the logs, which hand them
    // their text. Creating a file costs the writer more than a short call costs the run.
    static constexpr std::size_t kBlockWriters = 2;
    std::vector<std::unique_ptr<CBlockFileWriter>> m_BlockWriters;
    std::unique_ptr<LogList> m_TestLogs;
    std::unique_ptr<std::vector<CSafeString>> m_MetaTags;
    CSafeString m_LogDirectory;
    // The folders the run made for its report, its own first (not its temporary folder).
    std::vector<std::string> m_MadeFolders;
    CSafeString m_TempDirectory;
    CSafeString m_LogFileName;
    CSafeString m_LogFileNameStem;
    CSafeString m_DateStamp;
    CSafeString m_SuiteName;
    CSafeString m_OSVersion;
    bool m_DUTInfoExists = false;
    bool m_AppNameVerified = true;
    ERunProgress m_RunProgress = ERunProgress::NotStarted;
    CSafeString m_DUT_TID;
    CSafeString m_DUT_RoomNumber;
    CSafeString m_DUT_TestBed;
    CSafeString m_DUT_Comments;
    CSafeString m_AppFullName;
    time_point m_SuiteStartTime{};
    time_point m_SuiteStopTime{};
    CSafeString m_VifFileName;
    std::atomic<bool> m_AbortedByUser{false};

    static CSafeString m_StemDirectoryName;
    static std::mutex sTheTSLLock;
};
