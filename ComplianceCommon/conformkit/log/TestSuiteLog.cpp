#include "conformkit/log/TestSuiteLog.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <ios>
#include <stdexcept>
#include <string>

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/startup/HostInfo.h"
#include "conformkit/startup/ProcessEnvironment.h"
#include "conformkit/log/Logger.h"
#include "log/internal/HtmlText.h"
#include "log/internal/RunFolder.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/StandardFolders.h"
#include "groundwork/TimeString.h"
#include "groundwork/UserAbort.h"

namespace fs = std::filesystem;

CSafeString CTestSuiteLog::m_StemDirectoryName;
std::mutex CTestSuiteLog::sTheTSLLock;

namespace {

constexpr std::string_view kFileNameSpecials = "/\\:*?\"<>|";

// The longest file name the file systems take, in bytes.
constexpr std::size_t kFileNameBytes = 255;
constexpr std::string_view kReportExtension = ".html";
constexpr char kStemSeparator[] = " - ";

// Seconds with at most three decimals, at least a tenth and at most a day.
bool ParseStallSeconds(std::string const& text, std::chrono::milliseconds& time)
{
    constexpr std::chrono::milliseconds kLeast{100};
    constexpr std::chrono::milliseconds kMost = std::chrono::hours(24);
    std::size_t const point = text.find('.');
    std::string const whole = text.substr(0, point);
    std::string const decimals = point == std::string::npos ? std::string() : text.substr(point + 1);
    auto digits = [](std::string const& part, std::size_t most) {
        return !part.empty() && part.size() <= most && part.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!digits(whole, 5) || (point != std::string::npos && !digits(decimals, 3)))
        return false;
    time = std::chrono::seconds(std::stoul(whole)) + std::chrono::milliseconds(std::stoul((decimals + "000").substr(0, 3)));
    return time >= kLeast && time <= kMost;
}

// "60", "0.25": whole milliseconds, the trailing zeros left out.
std::string SecondsText(std::chrono::steady_clock::duration length)
{
    auto const milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(length).count();
    std::string text = std::to_string(milliseconds / 1000);
    if (long long const rest = milliseconds % 1000; rest != 0) {
        std::string decimals = std::to_string(1000 + rest).substr(1);
        decimals.erase(decimals.find_last_not_of('0') + 1);
        text += '.' + decimals;
    }
    return text;
}

// The text cut to at most `bytes`, never inside a UTF-8 character.
CSafeString Shortened(CSafeString const& text, std::size_t bytes)
{
    std::string cut = text.std_string();
    if (cut.size() <= bytes)
        return text;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80)
        --end;
    cut.resize(end);
    return CSafeString(cut.c_str());
}

} // namespace

CSafeString SanitizeFileName(basic_sv_wrapper<char> const& name)
{
    CSafeString result(name);
    for (auto& ch : result)
        if (kFileNameSpecials.find(ch) != std::string_view::npos)
            ch = '-';
    return result;
}

CTestSuiteLog::CTestSuiteLog(sv const& suiteName, sv const& outputFolder, sv const& subFolder, bool hasTestFunctions)
    : m_HasTestFunctions(hasTestFunctions), m_TestLogs(std::make_unique<LogList>()),
      m_MetaTags(std::make_unique<std::vector<CSafeString>>()), m_OSVersion(Common_GetOSVersionStr())
{
    if (CAppState::AppStateSet())
        m_AppFullName = CAppState::AppSettings()->AppFullName();

    CSafeString description = CAppState::AppStateSet() ? CAppState::TestDescription() : CSafeString();
    CSafeString stem = description.empty() ? CSafeString(suiteName)
                                           : description + " - " + CSafeString(suiteName);
    m_DateStamp = MakeCurrentTimeString("%Y-%m-%d %H-%M-%S");
    // A long suite name or description gives way, so the report's file name fits; the date and
    // the extension stay whole.
    std::size_t const fixed = std::string_view(kStemSeparator).size() + m_DateStamp.size() + kReportExtension.size();
    m_LogFileNameStem = Shortened(SanitizeFileName(stem), kFileNameBytes - fixed);
    m_LogFileName = m_LogFileNameStem + kStemSeparator + m_DateStamp;

    InitStemDirectory();
    fs::path folder = MakeLongPath(m_StemDirectoryName).to_path();
    if (subFolder.size() != 0)
        folder /= SanitizeFileName(subFolder).to_path();
    folder /= CSafeString(outputFolder).to_path();
    folder /= m_DateStamp.to_path();

    SRunFolder run = CreateUniqueRunFolder(folder);
    fs::path const& runFolder = run.folder;
    for (fs::path const& made : run.made)
        m_MadeFolders.push_back(made.string());
    m_LogDirectory = CSafeString(runFolder.string().c_str());
    m_TempDirectory = CSafeString((runFolder / "temp").string().c_str());
    program_end::Hold(program_end::EHeld::RunLogs, m_TempDirectory.std_string());
}

CTestSuiteLog::~CTestSuiteLog()
{
    program_end::Release(program_end::EHeld::RunLogs, m_TempDirectory.std_string());
    try {
        for (auto& log : *m_TestLogs)
            log.Close();
    } catch (...) {
        // Each remaining log closes again in its own destructor, which ignores failures.
    }
    // Their watching threads log: they end while the logs are still there.
    m_BlockWriters.clear();
}

void CTestSuiteLog::InitStemDirectory()
{
    if (m_StemDirectoryName.empty())
        m_StemDirectoryName = AppendToPath(GetNorvaneDocsPathName(), "Zel Reports");
}

CSafeString CTestSuiteLog::GetStemDirectory()
{
    InitStemDirectory();
    return m_StemDirectoryName;
}

void CTestSuiteLog::AddTestLog(char const* name, bool isActualTest, bool omitIfEmpty)
{
    CloseCurrentLog();
    int index = static_cast<int>(m_TestLogs->size()) + 1;
    // Joined as text: a path object per test costs more than the rest of the bookkeeping.
    std::string block = m_TempDirectory.std_string();
    if (!block.empty() && block.back() != '/')
        block += '/';
    block += "Block.";
    block += std::to_string(index);
    block += ".html";
    CTestLog& log = m_TestLogs->emplace_back(name, block.c_str(), index, omitIfEmpty);
    log.IsActualTest(isActualTest);
    while (m_BlockWriters.size() < kBlockWriters)
        m_BlockWriters.push_back(std::make_unique<CBlockFileWriter>(
            m_TempDirectory.std_string(), [this](std::string const& failure) { RecordFailure(failure); }, DiskWatch()));
    log.Open(m_BlockWriters[static_cast<std::size_t>(index) % kBlockWriters].get());
    log.GenerateTempHeader();
}

SDiskWatch CTestSuiteLog::DiskWatch()
{
    SDiskWatch watch;
    // A test hook: a disk that stops answering is named sooner.
    if (CAppState::AppStateSet()) {
        CSafeString const seconds = CAppState::Environment()->Value("ZEL_DISK_STALL_SECONDS");
        if (std::chrono::milliseconds value{}; ParseStallSeconds(seconds.std_string(), value)) {
            watch.stallTime = value;
            watch.stallTimeWhenStopping = SDiskWatch::WhenStopping(value);
        }
    }
    // A stop asked for by the operator, a signal or the record itself.
    watch.stopAsked = [] {
        return program_end::StopSignal() != 0 || ZelUserAbort::UserAbortRequested() || ZelUserAbort::UserAbortSent();
    };
    // An abort line, counted nowhere: the test computer's failure is no test's, and the record's
    // failure that follows it stops the run while the suite runs. After the suite's end it still
    // costs the run its exit status.
    watch.onStall = [this](std::string const& path, std::chrono::steady_clock::duration stalled) {
        {
            std::lock_guard lock(m_RecordLock);
            m_DiskStalled = true;
        }
        if (CAppState::AppStateSet())
            CAppState::Log()->Write(static_cast<LOG_TYPE>(TEST_STATUS_ABORT) | LOG_TYPE_NOT_COUNTED, Minimal,
                                    ZelLogger::m_sBadFormat, "The test computer has not finished writing %s for %s s",
                                    path, SecondsText(stalled));
    };
    return watch;
}

CTestLog* CTestSuiteLog::CurrentTestLog() { return m_TestLogs->empty() ? nullptr : &m_TestLogs->back(); }

void CTestSuiteLog::CloseCurrentLog()
{
    if (m_TestLogs->empty())
        return;
    try {
        m_TestLogs->back().Close();
    } catch (std::ios_base::failure const& failure) {
        RecordFailure(failure.what());
    }
}

void CTestSuiteLog::RecordFailure(std::string const& failure, std::string const& what)
{
    {
        std::lock_guard lock(m_RecordLock);
        if (m_RecordClosed || !m_RecordFailure.empty())
            return;
        m_RecordFailure = failure;
        m_RecordFailureOf = what;
    }
    // Stopped as the operator's abort stops it: at the next abort check, past what holds the
    // abort back (a test's clean-up).
    ZelUserAbort::RequestUserAbort();
}

std::string CTestSuiteLog::RecordFailure() const
{
    std::lock_guard lock(m_RecordLock);
    return m_RecordFailure;
}

bool CTestSuiteLog::DiskStalled() const
{
    std::lock_guard lock(m_RecordLock);
    return m_DiskStalled;
}

void CTestSuiteLog::SayRecordFailure()
{
    std::string failure;
    std::string what;
    {
        std::lock_guard lock(m_RecordLock);
        if (m_RecordFailureSaid || m_RecordFailure.empty())
            return;
        m_RecordFailureSaid = true;
        failure = m_RecordFailure;
        what = m_RecordFailureOf;
    }
    CAppState::Log()->Abort("The test computer could not write %s: %s", what, failure);
}

void CTestSuiteLog::AddMeta(std::string const& name, std::string const& content)
{
    // Both parts land inside single-quoted attributes of the report.
    std::string escapedName, escapedContent;
    AppendEscapedHtml(escapedName, name, true);
    AppendEscapedHtml(escapedContent, content, true);
    CFormattedString tag("name='%s' content='%s'", escapedName, escapedContent);
    std::lock_guard lock(sTheTSLLock);
    m_MetaTags->emplace_back(tag.Text());
}

std::vector<CSafeString> CTestSuiteLog::MetaTags() const
{
    std::lock_guard lock(sTheTSLLock);
    return *m_MetaTags;
}

void CTestSuiteLog::SetSuiteName(char const* name)
{
    m_SuiteName.clear();
    if (name == nullptr)
        throw std::logic_error("CTestSuiteLog::SetSuiteName: null suite name");
    m_SuiteName = CSafeString(name);
    AddMeta("Suite-Name", name);
}

CTestSuiteLog::time_point CTestSuiteLog::SuiteStartTime() { return m_SuiteStartTime = std::chrono::system_clock::now(); }
CTestSuiteLog::time_point CTestSuiteLog::SuiteStopTime()
{
    {
        std::lock_guard lock(m_RecordLock);
        m_RecordClosed = true;
    }
    return m_SuiteStopTime = std::chrono::system_clock::now();
}

std::uint32_t CTestSuiteLog::TestSuiteDuration() const
{
    auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(m_SuiteStopTime - m_SuiteStartTime).count();
    return static_cast<std::uint32_t>(nanoseconds / 1000000000);
}

std::optional<CSafeString> CTestSuiteLog::CopyToLogDir(sv const& file, ECopyFailType failType) const
{
    sv destination(m_LogDirectory);
    return ZelCopyFile(file, destination, failType);
}

CSafeString CTestSuiteLog::GetAbsoluteFileName() const
{
    return CSafeString(
        (m_LogDirectory.to_path() / (std::string(m_LogFileName.get()) + std::string(kReportExtension))).string().c_str());
}

void CTestSuiteLog::GetLogStats(unsigned& aborts, unsigned& failures, unsigned& warnings) const
{
    aborts = failures = warnings = 0;
    for (auto const& log : *m_TestLogs) {
        aborts += log.AbortCount();
        failures += log.FailureCount();
        warnings += log.WarningCount();
    }
}

bool CTestSuiteLog::is_failed(CTestLog const& log)
{
    return log.IsActualTest() && log.FailureCount() + log.AbortCount() != 0;
}

unsigned CTestSuiteLog::TestCount() const
{
    return static_cast<unsigned>(std::count_if(m_TestLogs->begin(), m_TestLogs->end(), is_test));
}

unsigned CTestSuiteLog::FailedTestCount() const
{
    return static_cast<unsigned>(std::count_if(m_TestLogs->begin(), m_TestLogs->end(), is_failed));
}

bool CTestSuiteLog::SuitePassed() const
{
    unsigned aborts = 0, failures = 0, warnings = 0;
    GetLogStats(aborts, failures, warnings);
    return aborts + failures == 0;
}
