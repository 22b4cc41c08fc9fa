#pragma once
// CTestLog: the log of one function call of a run. Each message becomes one HTML line in the
// call's own block file; the report later copies those lines.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "groundwork/Clock.h"
#include "groundwork/SafeString.h"
#include "groundwork/TestStatus.h"

class CBlockFileWriter;

class CTestLog
{
public:
    using time_point = std::chrono::system_clock::time_point;

    CTestLog(char const* testName, char const* testFileName, int anchorIndex, bool omitIfEmpty);
    CTestLog(CTestLog const& other);
    CTestLog& operator=(CTestLog const& other);
    ~CTestLog();

    // writer: the thread that writes the block file (see CBlockFileWriter); none writes it here.
    void Open(CBlockFileWriter* writer = nullptr);
    void Close();
    // Puts entries still held on disk, waiting for the writer thread when one writes the file
    // (the report then reads the file); a writer that stalled first fails it.
    void Flush();
    void GenerateTempHeader();
    void Write(TEST_STATUS status, char const* text, char const* style);
    std::ofstream& OutputTestHeader(std::ofstream& report, char const* nextFailureAnchor) const;
    // The same header line, newline included, appended to text.
    void AppendTestHeader(std::string& out, char const* nextFailureAnchor) const;

    void IncrementResults(TEST_STATUS status);
    std::uint32_t AbortCount() const { return m_AbortCount; }
    std::uint32_t FailureCount() const { return m_FailureCount; }
    std::uint32_t WarningCount() const { return m_WarningCount; }
    std::uint32_t EntryCount() const { return m_EntryCount; }
    bool FunctionPassed() const;
    bool FunctionFailed() const;

    void StartTime(time_point const& when) { m_StartTime = when; }
    void StopTime(time_point const& when) { m_StopTime = when; }
    std::int64_t GetTestDuration() const;

    CSafeString const& TestName() const { return m_TestName; }
    void TestName(char const* name);
    CSafeString TestFileName() const { return CSafeString(BlockPath()); }
    void TestFileName(char const* path);
    bool IsActualTest() const { return m_IsActualTest; }
    void IsActualTest(bool actual) { m_IsActualTest = actual; }
    TEST_STATUS TestStatus() const { return m_TestStatus; }
    // The call's final status; the call has ended.
    void TestStatus(TEST_STATUS status)
    {
        m_TestStatus = status;
        m_Ended = true;
    }
    // The user's abort reached the run while this call had not ended: a test it interrupted is
    // aborted, not failed.
    void MarkInterruptedByUser()
    {
        if (!m_Ended)
            m_InterruptedByUser = true;
    }
    bool InterruptedByUser() const { return m_InterruptedByUser; }
    CSafeString const& Anchor() const { return m_Anchor; }
    bool IsOpen() const;
    bool WriteFailed() const { return m_WriteFailed; }
    // The whole block text as this log wrote it, while the log still holds it; false when the
    // file must be read instead.
    bool CopyBlockText(std::string& out) const;

    // Block text all logs of the process may hold at once for the report, and what one log may
    // hold: reading a small block back costs more than keeping it, a large one the other way round.
    static constexpr std::size_t kKeptTextBudget = 64 * 1024 * 1024;
    static constexpr std::size_t kKeptBlockLimit = 16 * 1024;

    // One lock for all block files: lines never interleave and a log never closes mid-entry.
    static std::mutex sTheTestLogLock;

private:
    // error: errno of the system call that failed, 0 for none; the exception then carries its reason.
    [[noreturn]] void Fail(std::string const& message, int error = 0);
    // Fails with the file's error indicator and the reason errno holds.
    [[noreturn]] void FailedOnFile(char const* what);
    std::string BlockPath() const;
    std::string ErrorText(char const* what) const;
    bool FileOpen() const { return m_File >= 0 || m_OpenAtWriter; }
    bool WritePending(bool closing = false);
    CBlockFileWriter* WriteEntry(TEST_STATUS status, char const* text, char const* style);
    static void WaitForTheDisk(CBlockFileWriter* writer);
    bool CloseFile();
    void CopyFrom(CTestLog const& other);
    void KeepEntry(std::string_view opening, std::string_view text);
    void DropKeptText();
    void ForgetText();

    CSafeString m_TestName;
    // The block file: its folder, whose text the logs of one folder share, and its name there.
    std::shared_ptr<std::string const> m_BlockFolder;
    std::string m_BlockName;
    CSafeString m_Anchor;
    std::atomic<std::uint32_t> m_AbortCount{0};
    std::atomic<std::uint32_t> m_FailureCount{0};
    std::atomic<std::uint32_t> m_WarningCount{0};
    std::atomic<std::uint32_t> m_EntryCount{0};
    time_point m_StartTime{};
    time_point m_StopTime{};
    // The block file is open either here (m_File) or at the writer thread. m_Text holds the
    // text not yet written or handed over. While m_Kept is set, the first header (made again
    // from its name) followed by the rendered records of m_KeptText is the whole block text, so
    // the report need not read the file back; neither the header nor the markup every entry
    // shares is kept for every block.
    int m_File = -1;
    CBlockFileWriter* m_Writer = nullptr;
    bool m_OpenAtWriter = false;
    std::uint64_t m_Ticket = 0;
    std::string m_WriterFailure;
    std::string m_Text;
    std::string m_KeptText;
    bool m_Kept = false;
    bool m_Opened = false;
    // The first header's name, once the log has been renamed after it.
    CSafeString m_HeaderName;
    bool m_HeaderWritten = false;
    bool m_RenamedAfterHeader = false;
    Clock::time_point m_LastFlush{};
    bool m_IsActualTest = false;
    std::atomic<TEST_STATUS> m_TestStatus{TEST_STATUS_PASS};
    std::atomic<bool> m_Ended{false};
    std::atomic<bool> m_InterruptedByUser{false};
    std::atomic<bool> m_WriteFailed{false};

public:
    bool m_LinkToNextFailure = false;
    std::atomic<bool> m_FunctionStarted{false};
    std::atomic<bool> m_StopLogged{false};
    std::atomic<bool> m_FunctionReturned{false};
    bool m_OmitIfEmpty = false;
};
