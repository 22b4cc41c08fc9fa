// The HTML report of a suite run, its temporary files and their ownership under sudo.
#include <algorithm>
#include <array>
#include <utility>
#include <filesystem>
#include <cerrno>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "conformkit/log/FileOwnership.h"
#include "conformkit/log/Logger.h"
#include "conformkit/startup/HostInfo.h"
#include "log/internal/HtmlText.h"
#include "conformkit/startup/ProcessEnvironment.h"
#include "conformkit/startup/SimulatedBench.h"
#include "groundwork/ProgramEnd.h"
#include "groundwork/StandardFolders.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/log/TextHelpers.h"
#include "groundwork/TimeString.h"
#include "groundwork/WholeFile.h"

namespace fs = std::filesystem;

namespace {

// Threads that delete a run's block files, and the files that make another thread worth it.
constexpr std::size_t kDeletingThreads = 3;
constexpr std::size_t kFilesPerDeletingThread = 2000;

constexpr std::string_view kStyleRules =
    "\t\tBODY { background-color: #DFDFDF; }\n"
    "\t\t.dm_display { color: Navy; font-family: monospace; background-color: White; border-width: 3px; "
    "border-style: outset; }\n"
    "\t\t#suite-output { background-color: #FFFFDD; border: ridge 3px #FFFFDD; border-collapse: collapse; padding: 0; "
    "margin: 0; empty-cells: hide; }\n"
    "\t\t#test-header { font-weight: bold; font-size: large; border-top: ridge 2px #FFFFDD; border-bottom: ridge 2px "
    "#FFFFDD; padding: 0; margin: 0; }\n"
    "\t\t.test-pass, .test-fail { float: right; border-left: ridge 2px #FFFFDD; min-width: 6em; }\n"
    "\t\t.test-pass { background-color: #00FF00; }\n"
    "\t\t.test-fail { background-color: #FF8888; }\n"
    "\t\t.test-details { clear: both; font-family: monospace; padding: 0; margin: 0; empty-cells: hide; }\n"
    "\t\t.label { float: left; width: 6em; }\n"
    "\t\t.content { white-space: pre-wrap; margin-left: 7em; }\n"
    "\t\t.err_log, .warn_log { color: Red; }\n"
    "\t\t.err_log { font-weight: bold; }\n"
    "\t\t.unexpected_log { color: Red; background-color: Yellow; font-weight: bold; font-style: italic; }\n";

constexpr std::string_view kRedRow = " style='color:#FF0000'";

struct SUITypeRow {
    EAppUIType type;
    char const* label;
};
constexpr std::array<SUITypeRow, 2> kUITypes{{{AppUITypeGUI, "GUI"}, {AppUITypeCommandLine, "Command line"}}};

std::string Escaped(std::string_view text)
{
    std::string out;
    AppendEscapedHtml(out, text, true);
    return out;
}

// One summary row; the value is markup already (escape data before passing it).
void AddRow(std::string& out, std::string_view style, char const* label, std::string const& value)
{
    CFormattedString row("\t<DIV%s><STRONG>%s</STRONG>: %s<BR></DIV>\n", std::string(style), label, value);
    out += row.Text();
}

// Owner first, then mode; links are left alone so a planted link cannot hand over its target.
bool FixOnePath(fs::path const& path)
{
    std::error_code error;
    fs::file_status status = fs::symlink_status(path, error);
    if (error || !(fs::is_directory(status) || fs::is_regular_file(status)))
        return true;
    return FixFileOwner(path) && FixFilePermissions(path);
}

// The target of a next-failure link: an actual test whose final status is a failure.
bool IsFailedTest(CTestLog const& log) { return log.IsActualTest() && log.TestStatus() >= TEST_STATUS_ABORT; }

// The report is written in chunks of about this size.
constexpr std::size_t kReportChunk = 1 << 20;

// Reads the whole block file into text (empty when it cannot be opened); false on a read failure.
bool ReadBlockFile(char const* path, std::string& text)
{
    text.clear();
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return true;
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        ok = count == 0;
        break;
    }
    ::close(fd);
    return ok;
}

// The block's lines without the header line (the first non-empty one) and without empty lines.
void AppendEntryLines(std::string& out, std::string_view block)
{
    bool headerSkipped = false;
    while (!block.empty()) {
        std::size_t end = block.find('\n');
        std::string_view line = block.substr(0, end);
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
        if (line.empty())
            continue;
        if (!headerSkipped) {
            headerSkipped = true;
            continue;
        }
        out += line;
        out += '\n';
    }
}

// The report's head goes to the file as it is made: its meta tags grow with the run's tests, and
// a copy of them all in memory would cost a long run more than any of its records.
class ReportFileStream : public std::streambuf
{
public:
    explicit ReportFileStream(WholeFile& file) : m_File(file)
    {
        m_Buffer.resize(kBufferSize);
        setp(m_Buffer.data(), m_Buffer.data() + m_Buffer.size());
    }
    ReportFileStream(ReportFileStream const&) = delete;
    ReportFileStream& operator=(ReportFileStream const&) = delete;

protected:
    int_type overflow(int_type c) override
    {
        WritePending();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override
    {
        WritePending();
        return 0;
    }

private:
    static constexpr std::size_t kBufferSize = 64 * 1024;
    void WritePending()
    {
        m_File.Write(std::string_view(pbase(), static_cast<std::size_t>(pptr() - pbase())));
        setp(m_Buffer.data(), m_Buffer.data() + m_Buffer.size());
    }

    WholeFile& m_File;
    std::string m_Buffer;
};

// A test hook: the run's block files stay on disk, to be compared between builds.
bool KeepBlockFiles()
{
    return CAppState::AppStateSet() && !CAppState::Environment()->Value("ZEL_KEEP_BLOCK_FILES").empty();
}

} // namespace

std::vector<char const*> CTestSuiteLog::NextFailureAnchors(LogList const& logs)
{
    // Entry i is the anchor GetAnchorForNextFailure gives for the logs from position i on.
    std::vector<char const*> anchors(logs.size() + 1, nullptr);
    std::size_t index = logs.size();
    for (auto it = logs.rbegin(); it != logs.rend(); ++it, --index)
        anchors[index - 1] = IsFailedTest(*it) ? it->Anchor().get() : anchors[index];
    return anchors;
}

char const* CTestSuiteLog::GetAnchorForNextFailure(LogList::const_iterator first, LogList::const_iterator last) const
{
    auto found = std::find_if(first, last, IsFailedTest);
    return found == last ? nullptr : found->Anchor().get();
}

void CTestSuiteLog::SetTestsThatPointToOtherTests()
{
    for (auto it = m_TestLogs->begin(); it != m_TestLogs->end(); ++it)
        if (it != m_TestLogs->begin() && is_failed(*it))
            it->m_LinkToNextFailure = true;
}

void CTestSuiteLog::WriteMetaTags(std::ostream& out) const
{
    std::lock_guard lock(sTheTSLLock);
    for (auto const& tag : *m_MetaTags)
        out << "\t<META " << tag.get() << " />\n";
}

void CTestSuiteLog::WriteShownMetaTags(std::ostream& out, bool show) const
{
    std::lock_guard lock(sTheTSLLock);
    if (!show || m_MetaTags->empty())
        return;
    out << "\n<DIV class='dm_display'>";
    for (auto const& tag : *m_MetaTags)
        out << "\t" << tag.get() << "<BR>\n";
    out << "</DIV><BR>\n";
}

std::string CTestSuiteLog::GetMetaTags() const
{
    std::ostringstream out;
    WriteMetaTags(out);
    return out.str();
}

std::string CTestSuiteLog::DisplayMetaTags(bool show) const
{
    std::ostringstream out;
    WriteShownMetaTags(out, show);
    return out.str();
}

std::string CTestSuiteLog::ReportTail() { return "</DIV>\n</BODY></HTML>\n"; }

std::string CTestSuiteLog::SummaryRows() const
{
    auto now = std::chrono::system_clock::now();
    std::string rows;
    // A verdict of a simulated bench must never pass for one of real hardware.
    if (const std::string bench = SimulatedBench::SelectedFile(); !bench.empty())
        rows += "\t<DIV id='simulated-bench'" + std::string(kRedRow) + "><STRONG>Simulated bench: " + Escaped(bench) +
                "</STRONG><BR></DIV>\n";
    AddRow(rows, m_AppNameVerified ? "" : kRedRow, "APPLICATION", Escaped(m_AppFullName.get()));

    EAppUIType uiType = CAppState::UIType();
    auto ui = std::find_if(kUITypes.begin(), kUITypes.end(), [uiType](auto const& row) { return row.type == uiType; });
    AddRow(rows, ui != kUITypes.end() ? "" : kRedRow, "APPLICATION USER INTERFACE",
           Escaped(ui != kUITypes.end() ? ui->label : "<none>"));

    AddRow(rows, "", "TEST SUITE", Escaped(m_SuiteName.get()));
    AddRow(rows, "", "OPERATING SYSTEM", Escaped(m_OSVersion.get()));
    AddRow(rows, "", "HOST ARCHITECTURE", Escaped(ArchitectureLabel(CAppState::GetArchitectureType())));
    AddRow(rows, "", "WORKSTATION", Escaped(RetrieveComputerName().get()));
    AddRow(rows, "", "DATE", Escaped(MakeTimeString("%A, %B %d, %Y", now).get()));
    AddRow(rows, "", "TIME", Escaped(MakeTimeString("%I:%M:%S %p", now).get()));
    AddRow(rows, "", "DURATION", Escaped(MakeUserFriendlyDurationString(TestSuiteDuration()).get()));
    AddRow(rows, "", "OPERATOR", Escaped(RetrieveUserName().get()));

    struct SDutRow {
        char const* label;
        CSafeString const& value;
    };
    for (SDutRow const& row : {SDutRow{"TEST ID NUMBER (TID)", m_DUT_TID}, SDutRow{"TEST-BED", m_DUT_TestBed},
                               SDutRow{"ROOM NUMBER", m_DUT_RoomNumber}, SDutRow{"COMMENTS", m_DUT_Comments}})
        if (m_DUTInfoExists && !row.value.empty())
            AddRow(rows, "", row.label, Escaped(row.value.get()));

    AddRow(rows, "", "NUMBER OF TESTS", std::to_string(TestCount()));
    AddRow(rows, "", "LOG NAME", Escaped(m_LogFileName.get()));

    std::string result = "passed";
    bool const aborted = m_AbortedByUser || !RecordFailure().empty();
    if (aborted || !SuitePassed()) {
        char const* word = aborted ? "aborted" : "failed";
        char const* anchor = GetAnchorForNextFailure(m_TestLogs->begin(), m_TestLogs->end());
        result = anchor != nullptr ? CFormattedString("<A href='#%s'>%s</A>", anchor, word).Text() : word;
    }
    AddRow(rows, "", "RESULT", result);
    return rows;
}

void CTestSuiteLog::WriteReportHead(std::ostream& out) const
{
    std::string head = "<!DOCTYPE html>\n<HTML><HEAD>\n";
    head += "\t<META http-equiv=\"X-UA-Compatible\" content=\"IE=edge\" />\n";
    head += "\t<META charset=\"UTF-8\" />\n";
    head += "\t<STYLE type='text/css'>\n";
    head += kStyleRules;
    head += "\t</STYLE>\n";
    head += "\t<TITLE>" + Escaped(m_LogFileName.get()) + "</TITLE>\n";
    out << head;
    WriteMetaTags(out);
    head = "</HEAD>\n<BODY><DIV id='suite-summary'>\n";
    head += SummaryRows();
    head += "<HR>\n</DIV>\n<BR>";
    out << head;
    bool extended = CAppState::AppStateSet() && !CAppState::Environment()->Value("ZEL_SHOW_EXTENDED_SUMMARY").empty();
    WriteShownMetaTags(out, extended);
    out << "<BR>\n<DIV id='suite-output'>\n";
}

bool CTestSuiteLog::CreateReportFile()
{
    // The block files are complete on disk once the report is. A disk that does not answer is
    // named before the report is made, so that the report says so too.
    for (auto& writer : m_BlockWriters)
        writer->Finish();
    try {
        WriteReportFile();
    } catch (...) {
        KeepBlockFilesOnDisk();
        throw;
    }
    return true;
}

void CTestSuiteLog::WriteReportFile()
{
    AddMeta("Log-Name", std::string(m_LogFileName.get()) + ".html");
    AddMeta("Test-Count", std::to_string(TestCount()));
    if (const std::string bench = SimulatedBench::SelectedFile(); !bench.empty())
        AddMeta("Simulated-Bench", bench);

    // Written under the report's name with ".part" for its extension (as long, so that it fits
    // wherever the report's fits): a report that breaks off never passes for one.
    std::string const path = GetAbsoluteFileName().std_string();
    WholeFile report(path, fs::path(path).replace_extension(".part").string());
    SetTestsThatPointToOtherTests();
    {
        ReportFileStream head(report);
        std::ostream out(&head);
        // A failed write throws its own failure, which names the file and the system's reason.
        out.exceptions(std::ios::badbit);
        WriteReportHead(out);
        out.flush();
    }

    std::vector<char const*> nextFailures = NextFailureAnchors(*m_TestLogs);
    std::string out;
    std::string block;
    std::size_t index = 0;
    for (auto it = m_TestLogs->begin(); it != m_TestLogs->end(); ++it, ++index) {
        if (it->m_OmitIfEmpty && it->EntryCount() == 0)
            continue;
        it->AppendTestHeader(out, nextFailures[index + 1]);
        out += "<DIV class='test-details'>\n";
        if (!it->CopyBlockText(block)) {
            it->Flush();
            if (!ReadBlockFile(it->TestFileName().get(), block))
                throw std::ios_base::failure("Internal Error: couldn't read temp file " +
                                             std::string(it->TestFileName().get()));
        }
        AppendEntryLines(out, block);
        out += "</DIV>\n";
        if (out.size() >= kReportChunk) {
            report.Write(out);
            out.clear();
        }
    }
    out += ReportTail();
    report.Write(out);
    for (auto const& [folder, reason] : report.Close(FoldersOfTheReport()))
        if (CAppState::AppStateSet())
            CAppState::Log()->Write(TEST_STATUS_WARNING, Low,
                                    "The report is saved, but the folder %s could not be synced to the disk: %s. A "
                                    "power loss may still lose the report.",
                                    folder, reason);
}

std::vector<std::string> CTestSuiteLog::FoldersOfTheReport() const
{
    // The report's folder holds its name; the folder above each one the run made holds that one's.
    std::vector<std::string> folders{m_LogDirectory.std_string()};
    for (std::string const& made : m_MadeFolders) {
        fs::path const parent = fs::path(made).parent_path();
        folders.push_back(parent.empty() ? "." : parent.string());
    }
    return folders;
}

void CTestSuiteLog::KeepBlockFilesOnDisk()
{
    try {
        for (auto& log : *m_TestLogs)
            log.Close();
    } catch (...) {
        // A block that cannot be closed keeps what reached the disk.
    }
    for (auto& writer : m_BlockWriters)
        writer->Finish();
    // The run says where they are itself.
    program_end::Release(program_end::EHeld::RunLogs, m_TempDirectory.std_string());
}

void CTestSuiteLog::AttemptDeleteTempFiles()
{
    // The files go whatever their end: the report was made from them.
    for (auto& log : *m_TestLogs) {
        try {
            log.Close();
        } catch (std::ios_base::failure const&) {
        }
    }
    std::string const folderPath = m_TempDirectory.std_string();
    program_end::Release(program_end::EHeld::RunLogs, folderPath);
    if (KeepBlockFiles()) {
        for (auto& writer : m_BlockWriters)
            writer->Finish();
        return;
    }
    // From here on only files to remove, for the keeper too should the program end meanwhile.
    program_end::Hold(program_end::EHeld::TemporaryFolder, folderPath);
    // Block files still queued for the disk would only be deleted again.
    for (auto& writer : m_BlockWriters)
        writer->Cancel();
    // By name through one handle on the folder, without looking its path up for every file.
    auto const& logs = *m_TestLogs;
    int const folder = ::open(m_TempDirectory.get(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    auto deleteRange = [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            std::string const path = logs[i].TestFileName().std_string();
            std::string_view const name = CBlockFileWriter::NameInFolder(path, folderPath);
            if (folder >= 0 && !name.empty()) {
                ::unlinkat(folder, std::string(name).c_str(), 0);
            } else {
                std::error_code ignored;
                fs::remove(path, ignored);
            }
        }
    };
    // The file system frees each file mostly outside its lock on the folder, so a few threads
    // delete a long run's files in a fraction of the time.
    std::size_t const shares =
        std::clamp<std::size_t>(std::min<std::size_t>(std::thread::hardware_concurrency(), kDeletingThreads), 1,
                                logs.size() / kFilesPerDeletingThread + 1);
    std::vector<std::thread> helpers;
    for (std::size_t share = 1; share < shares; ++share) {
        std::size_t const begin = share * logs.size() / shares;
        std::size_t const end = (share + 1) * logs.size() / shares;
        try {
            helpers.emplace_back(deleteRange, begin, end);
        } catch (std::system_error const&) {
            deleteRange(begin, end);
        }
    }
    deleteRange(0, logs.size() / shares);
    for (auto& helper : helpers)
        helper.join();
    if (folder >= 0)
        ::close(folder);
    std::error_code ignored;
    fs::remove_all(m_TempDirectory.to_path(), ignored);
    program_end::Release(program_end::EHeld::TemporaryFolder, folderPath);
}

void CTestSuiteLog::RemoveRunFolder()
{
    AttemptDeleteTempFiles();
    std::error_code ignored;
    fs::remove(m_LogDirectory.to_path(), ignored);
}

bool CTestSuiteLog::FixAllFilePermissions()
{
    fs::path docs = GetStandardDirName(QStandardPaths::DocumentsLocation).to_path() / "Norvane Test Suite";
    fs::path reports = docs / "Zel Reports";
    std::vector<fs::path> paths{docs, reports};
    if (CAppState::AppStateSet())
        paths.push_back(reports / CAppState::AppSettings()->AppName().to_path());
    paths.push_back(m_LogDirectory.to_path());
    std::error_code error;
    for (auto const& entry : fs::directory_iterator(m_LogDirectory.to_path(), error))
        paths.push_back(entry.path());
    return std::all_of(paths.begin(), paths.end(), FixOnePath);
}
