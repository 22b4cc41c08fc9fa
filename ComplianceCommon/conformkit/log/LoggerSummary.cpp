// The logger's HTML side: entry styles, the hand-over to the per-test log, the run summary.
#include <chrono>
#include <ios>
#include <string>

#include "conformkit/state/AppState.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestLog.h"
#include "conformkit/log/TestSuiteLog.h"
#include "groundwork/TimeString.h"
#include "conformkit/input/UIUpdate.h"
#include "groundwork/UserAbort.h"

namespace {

void Separate(std::string& style)
{
    if (!style.empty())
        style += ';';
}

unsigned Opacity(unsigned alpha) { return alpha * 100 / 255; }

// What "%02u" gives: at least two digits.
void AppendTwoDigits(std::string& out, unsigned value)
{
    if (value < 10)
        out += '0';
    out += std::to_string(value);
}

// "<prefix>r, g, b)" or, with an opacity lead ("0." or "1."), "<prefix>r, g, b, <lead><opacity>)". Every
// logged line carries a style, so this avoids the general formatter; formatted texts begin with the
// output indentation, which only the general formatter supplies.
void AppendColor(std::string& style, char const* prefix, ZelColor const& c, char const* opacityLead)
{
    if (CFormattedString::m_sIndentLevel.load() != 0) {
        if (opacityLead == nullptr)
            style += CFormattedString("%s%02u, %02u, %02u)", prefix, c.red, c.green, c.blue).Text();
        else
            style += CFormattedString("%s%02u, %02u, %02u, %s%02u)", prefix, c.red, c.green, c.blue, opacityLead,
                                      opacityLead[0] == '1' ? 0u : Opacity(c.alpha))
                         .Text();
        return;
    }
    style += prefix;
    AppendTwoDigits(style, c.red);
    style += ", ";
    AppendTwoDigits(style, c.green);
    style += ", ";
    AppendTwoDigits(style, c.blue);
    if (opacityLead != nullptr) {
        style += ", ";
        style += opacityLead;
        AppendTwoDigits(style, opacityLead[0] == '1' ? 0u : Opacity(c.alpha));
    }
    style += ')';
}

void WriteSummaryTime(ZelLogger& logger, char const* format)
{
    CFormattedString line(format, MakeTimeString("%b %d, %Y - %H:%M:%S", std::chrono::system_clock::now()));
    logger.Write(TEST_STATUS_PASS, Diagnostic, "%s", line);
}

} // namespace

void ZelLogger::GenerateStyleString(std::string& style, CFormatInfo const* format)
{
    if (format == nullptr)
        return;
    if (format->m_FontWeight > 400)
        style += "font-weight: bold";
    if (format->m_Italic) {
        Separate(style);
        style += "font-style:italic";
    }
    if (format->m_Underline) {
        Separate(style);
        style += "text-decoration:underline";
    }
    if (format->m_HasColor) {
        Separate(style);
        ZelColor const& c = format->m_Color;
        if (c.alpha == 255)
            AppendColor(style, "color:rgb(", c, nullptr);
        else
            AppendColor(style, "color:rgba(", c, "0.");
    }
    if (format->m_HasBackColor) {
        Separate(style);
        ZelColor const& c = format->m_BackColor;
        if (c.alpha > 0) {
            AppendColor(style, "background-color:rgba(", c, c.alpha == 255 ? "1." : "0.");
        }
    }
}

void ZelLogger::LogToHtml(LOG_TYPE type, std::string const& line, CFormatInfo const* format)
{
    if ((type & LOG_TYPE_PRINT_ONLY) != 0)
        return;
    thread_local std::string style;
    style.clear();
    GenerateStyleString(style, format);
    CTestLog* log = CAppState::CurrentTestLog();
    if (log == nullptr)
        return;
    // A block file the disk refuses is the test computer's failure: it stops the run, and never
    // reaches the test that logged the line as its own.
    try {
        log->Write(LogTypeStatus(type), line.c_str(), style.empty() ? nullptr : style.c_str());
    } catch (std::ios_base::failure const& failure) {
        CAppState::TestSuiteLog()->RecordFailure(failure.what());
    }
}

void ZelLogger::DumpSummaryCounts()
{
    CTestSuiteLog* suite = CAppState::TestSuiteLog();
    if (suite == nullptr)
        return;
    OutputDivider();
    WriteSummaryTime(*this, "DumpSummary Start time : %s");
    suite->CloseCurrentLog();
    suite->AddTestLog("Summary", false, false);

    // Based on the abort that was actually sent to the run, not on a flag nothing sets; an abort
    // for the run's record is the test computer's.
    if ((ZelUserAbort::UserAbortSent() || CUIUpdate::GetUIUpdate()->AbortFunction()) && suite->RecordFailure().empty())
        Write(TEST_STATUS_ABORT, Quiet, "\n*** TEST SUITE WAS ABORTED BY USER ***");

    unsigned aborts = 0, failures = 0, warnings = 0;
    suite->GetLogStats(aborts, failures, warnings);
    if (aborts != 0)
        SimulateLog(TEST_STATUS_FAIL, Quiet, "One or more functions called in this Test Suite failed to perform required tasks.");
    if (suite->m_HasTestFunctions && suite->TestCount() == 0)
        SimulateLog(TEST_STATUS_FAIL, Quiet, "No tests in this Test Suite were run.");
    suite->GetLogStats(aborts, failures, warnings);

    bool passed = suite->SuitePassed();
    ZelColor color = !passed ? ZelColor{191, 0, 0, 255}
                     : suite->m_HasTestFunctions ? ZelColor{0, 127, 0, 255}
                                                 : ZelColor{0, 0, 191, 255};
    CFormatInfo summaryFormat = MakeFormat({color, kWhite, 700, true, true, false, true});

    CFormattedString counts("Fails (%u); Aborts (%u); Warnings (%u)", failures, aborts, warnings);
    suite->AddMeta("Suite-Result", passed ? std::string("PASS") : std::string("FAIL [") + counts.Text() + "]");
    if (suite->m_HasTestFunctions) {
        CFormattedString summary("TEST SUITE SUMMARY:\n    [ %s ]\n", counts);
        InternalWrite(LOG_TYPE_NOT_COUNTED, sv(summary.Text()), &summaryFormat);
        CFormattedString results("TEST RESULTS:\n    [ Passed (%u); Failed (%u) ]", suite->PassedTestCount(),
                                 suite->FailedTestCount());
        InternalWrite(LOG_TYPE_NOT_COUNTED, sv(results.Text()), &summaryFormat);
    } else {
        CFormattedString completed("TEST SUITE COMPLETED %s.", passed ? "SUCCESSFULLY" : "WITH ERRORS");
        InternalWrite(LOG_TYPE_NOT_COUNTED, sv(completed.Text()), &summaryFormat);
    }
    WriteSummaryTime(*this, "DumpSummary Stop time : %s");
}
