// The logger's HTML side: entry styles, the hand-over to the per-test log, the run summary.
#include <chrono>

#include "AppState.h"
#include "LogFormats.h"
#include "Logger.h"
#include "TestLog.h"
#include "TestSuiteLog.h"
#include "TimeString.h"
#include "UIUpdate.h"
#include "UserAbort.h"

namespace {

void Separate(std::string& style)
{
    if (!style.empty())
        style += ';';
}

unsigned Opacity(unsigned alpha) { return alpha * 100 / 255; }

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
            style += CFormattedString("color:rgb(%02u, %02u, %02u)", c.red, c.green, c.blue).Text();
        else
            style += CFormattedString("color:rgba(%02u, %02u, %02u, %d.%02u)", c.red, c.green, c.blue, 0,
                                      Opacity(c.alpha))
                         .Text();
    }
    if (format->m_HasBackColor) {
        Separate(style);
        ZelColor const& c = format->m_BackColor;
        if (c.alpha > 0) {
            bool opaque = c.alpha == 255;
            style += CFormattedString("background-color:rgba(%02u, %02u, %02u, %d.%02u)", c.red, c.green, c.blue,
                                      opaque ? 1 : 0, opaque ? 0u : Opacity(c.alpha))
                         .Text();
        }
    }
}

void ZelLogger::LogToHtml(LOG_TYPE type, std::string const& line, CFormatInfo const* format)
{
    thread_local std::string style;
    style.clear();
    GenerateStyleString(style, format);
    if ((type & LOG_TYPE_PRINT_ONLY) != 0)
        return;
    if (CTestLog* log = CAppState::CurrentTestLog())
        log->Write(LogTypeStatus(type), line.c_str(), style.empty() ? nullptr : style.c_str());
}

void ZelLogger::DumpSummaryCounts()
{
    CTestSuiteLog* suite = CAppState::TestSuiteLog();
    if (suite == nullptr)
        return;
    OutputDivider();
    WriteSummaryTime(*this, "DumpSummary Start time : %s");
    if (CTestLog* last = suite->CurrentTestLog())
        last->Close();
    suite->AddTestLog("Summary", false, false);

    // Based on the abort that was actually sent to the run, not on a flag nothing sets.
    if (ZelUserAbort::UserAbortSent() || CUIUpdate::GetUIUpdate()->AbortFunction())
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
