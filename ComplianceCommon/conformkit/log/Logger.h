#pragma once
// ZelLogger: the one logger of the process. Every message of every library goes through the
// write family below, which formats into thread-local buffers and hands the text to DoWrite.
#include <atomic>
#include <chrono>
#include <string>
#include <type_traits>

#include "conformkit/log/LogTypes.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/FormattedString.h"
#include "groundwork/SafeString.h"
#include "groundwork/TestStatus.h"

class TextOutputter;

// 32-bit status code of the USB and xHCI services.
using RETURN_CODE = std::uint32_t;

class ZelLogger
{
public:
    using time_point = std::chrono::system_clock::time_point;
    using sv = basic_sv_wrapper<char>;

    ZelLogger();
    virtual ~ZelLogger();
    ZelLogger(ZelLogger const&) = delete;
    ZelLogger& operator=(ZelLogger const&) = delete;

    virtual TEST_STATUS Clear();
    virtual bool StopTest(TEST_STATUS status);
    virtual bool EndFunction();
    virtual TEST_STATUS StartTest(sv name);
    virtual void SendUpdate(bool force, TextOutputter& outputter) = 0;
    virtual CSafeString GetUiHelperLibName() = 0;
    virtual void InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const* format) = 0;

    // Named formats: the default looks of the statuses and of the logger's own lines.
    static const CFormatInfo m_sDefaultInfoFormat;
    static const CFormatInfo m_sBaseUngoodFormat;
    static const CFormatInfo m_sBadFormat;
    static const CFormatInfo m_sSurpriseFormat;
    static const CFormatInfo m_sUnloggedFormat;
    static const CFormatInfo m_sTestBannerFormat;

    // Switches.
    void InitTestSuite();
    void EnableLogging(bool enable) { m_LoggingEnabled = enable; }
    void EnableLogOnlyFailures(bool enable) { m_LogOnlyFailures = enable; }
    static int DebugLevel() { return m_sPrintOnlyLevel.load(); }
    TEST_STATUS TestStatus() const { return m_TestStatus.load(); }
    // Whether a test's frame is open (between BeginFunction and EndFunction).
    bool InFunction() const { return m_InFunction.load(); }

    // The write family. The text is built in a thread-local buffer per template instance.
    template <typename... Args>
    void Write(LOG_TYPE type, ELogLevel level, CFormatInfo const& format, sv const& fmt, Args const&... args)
    {
        IncrStackDepth();
        thread_local CSimpleBuffer buffer;
        CBasicFlatString(buffer, fmt, args...);
        DoWrite(type, level, FormatToPass(LogTypeStatus(type), format), BufferText(buffer));
    }
    template <typename... Args>
    void Write(TEST_STATUS status, CFormatInfo const& format, sv const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(static_cast<LOG_TYPE>(status), GetDefaultLogVerbosity(status), format, fmt, args...);
    }
    template <typename... Args>
    void Write(TEST_STATUS status, ELogLevel level, sv const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(static_cast<LOG_TYPE>(status), level, *GetDefaultFormat(status), fmt, args...);
    }
    template <typename... Args>
    void Write(TEST_STATUS status, sv const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(status, GetDefaultLogVerbosity(status), fmt, args...);
    }
    template <typename Fmt, typename... Args>
        requires(!std::is_same_v<Fmt, CFormatInfo>)
    void Info(Fmt const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(TEST_STATUS_PASS, Normal, sv(fmt), args...);
    }
    template <typename Fmt, typename... Args>
    void Info(CFormatInfo const& format, Fmt const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), Normal, format, sv(fmt), args...);
    }
    template <typename Fmt, typename... Args>
    void Warning(Fmt const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(TEST_STATUS_WARNING, Low, sv(fmt), args...);
    }
    template <typename Fmt, typename... Args>
    void Error(Fmt const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(TEST_STATUS_ERROR, Minimal, sv(fmt), args...);
    }
    template <typename Fmt, typename... Args>
    void Abort(Fmt const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(TEST_STATUS_ABORT, Minimal, sv(fmt), args...);
    }
    template <typename Fmt, typename... Args>
    void Fail(Fmt const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(TEST_STATUS_FAIL, Minimal, sv(fmt), args...);
    }
    template <typename Fmt, typename... Args>
    void WriteConditional(bool ok, Fmt const& fmt, Args const&... args)
    {
        IncrStackDepth();
        Write(ok ? TEST_STATUS_PASS : TEST_STATUS_ERROR, sv(fmt), args...);
    }
    template <typename... Args>
    void PrintOnly(int level, sv const& fmt, Args const&... args)
    {
        IncrStackDepth();
        thread_local CSimpleBuffer buffer;
        CBasicFlatString(buffer, fmt, args...);
        DoWritePrintOnly(level, BufferText(buffer));
    }
    template <typename... Args>
    void PrintLnOnly(int level, sv const& fmt, Args const&... args)
    {
        IncrStackDepth();
        thread_local CSimpleBuffer buffer;
        CBasicFlatString(buffer, fmt, args...);
        DoWritePrintLnOnly(level, BufferText(buffer));
    }
    void PrintLnOnly(int level) { DoWritePrintLnOnly(level, "\n"); }

    // The write path.
    void DoWrite(LOG_TYPE type, ELogLevel level, CFormatInfo const* format, char const* text);
    void DoWritePrintOnly(int level, char const* text);
    void DoWritePrintLnOnly(int level, char const* text);
    static ELogLevel GetDefaultLogVerbosity(TEST_STATUS status);
    static CFormatInfo const* GetDefaultFormat(TEST_STATUS status);
    static CFormatInfo const* GetDefaultFormat(TEST_STATUS status, ZelLogger* logger);
    void IncrStackDepth() const;
    void ResetStackDepth() const;
    void SimulateLog(TEST_STATUS status, ELogLevel level, sv const& text);
    static TEST_STATUS ConvertStatusForLog(ZelLogger* logger, TEST_STATUS status);
    void IncrementTestLog(LOG_TYPE type) const;
    static std::string PrepStatementForOutput(LOG_TYPE type, sv const& text);

    // The life of a test.
    void BeginFunction();
    TEST_STATUS UpdateTestStatus();
    void OutputDivider();
    TEST_STATUS TranslateTestStatus(RETURN_CODE code);
    bool TestFailed() const;
    bool TestAborted() const;

    // Styles and summary.
    static void GenerateStyleString(std::string& style, CFormatInfo const* format);
    static void LogToHtml(LOG_TYPE type, std::string const& line, CFormatInfo const* format);
    void DumpSummaryCounts();

    struct StackDepth {
        static thread_local int m_sStackDepthVal;
    };

    // Running status of the current function or test; written on the run thread, read anywhere.
    std::atomic<TEST_STATUS> m_TestStatus{TEST_STATUS_PASS};

protected:
    static bool SameLook(CFormatInfo const& a, CFormatInfo const& b);
    static CFormatInfo const* FormatToPass(TEST_STATUS status, CFormatInfo const& format)
    {
        return SameLook(format, *GetDefaultFormat(status)) ? nullptr : &format;
    }
    static char const* BufferText(CSimpleBuffer& buffer);
    void AddToStatus(TEST_STATUS status) { m_TestStatus.fetch_or(status); }

    std::string m_FailureOutput;
    std::atomic<bool> m_LogOnlyFailures{false};
    std::string m_TestName;
    std::atomic<bool> m_InFunction{false};
    std::atomic<bool> m_LoggingEnabled{false};
    time_point m_TestStartTime{};
    time_point m_TestStopTime{};

    static std::atomic<int> m_sPrintOnlyLevel;
};
