// Waiting for the exerciser, and script variables that hold lists of numbers. The analyzer
// software does the waiting: each wait here is one request with a budget.
#include "tracelink/facade/Analyzer.h"

#include "facade/internal/FailurePatterns.h"
#include "tracelink/common/AnalyzerVerbose.h"
#include "tracelink/common/DigitRuns.h"
#include "tracelink/vendor/AnalyzerVendor.h"

using namespace facade;

namespace
{
void WriteNotDone(std::uint32_t waitMs)
{
    CAppState::Log()->Write(TEST_STATUS_PASS, "Exerciser script completed after %lums (0x%X).\n",
                            static_cast<unsigned long>(waitMs), waitMs);
}

// The text of a script variable, or the failure text after DoGetScriptVar's message.
CSafeString ArrayText(IAnalyzerVendor* vendor, basic_sv_wrapper<char> name, EAnalyzerToUse unit, const char* failure)
{
    CSafeString text;
    if (!DoGetScriptVar(vendor, name, text, unit))
        DoThrow<ZelRunTimeException>("%s", failure);
    return text;
}
} // namespace

bool Analyzer::waitForExerciserIdle(EAnalyzerToUse unit, std::uint32_t waitMs)
{
    return AbortOr("waitForExerciserIdle", false, [&] {
        int timeUsed = 0;
        int done = 0;
        m_vendor->waitForGenerationIdle(static_cast<std::int64_t>(waitMs), &timeUsed, &done, unit);
        if (done == 0) {
            WriteNotDone(waitMs);
            return false;
        }
        ZelLogger& log = *CAppState::Log();
        if (timeUsed > static_cast<int>(waitMs))
            log.Write(TEST_STATUS_PASS, "Exerciser script completed in %lums\n", static_cast<unsigned long>(waitMs));
        else
            log.Write(TEST_STATUS_PASS, "Exerciser script completed in %lums out of %lums\n",
                      static_cast<unsigned long>(static_cast<std::uint32_t>(timeUsed)),
                      static_cast<unsigned long>(waitMs));
        return true;
    });
}

bool Analyzer::startExerciserAndWait(sv generationFile, EAnalyzerToUse unit, std::uint32_t waitMs)
{
    return AbortFalse("startExerciserAndWait", [&] {
        m_vendor->startGeneration(CSafeString(generationFile), unit);
        int timeUsed = 0;
        int done = 0;
        m_vendor->waitForGenerationIdle(static_cast<std::int64_t>(waitMs), &timeUsed, &done, unit);
        const bool verbose = AnalyzerVerbose();
        if (verbose)
            WriteAnalyzerVerbose("isDone.boolVal = %d  msTimeUsed = %ld (0x%X)", done, static_cast<long>(timeUsed),
                                 static_cast<unsigned>(timeUsed));
        if (done != 0) {
            if (verbose && timeUsed <= static_cast<int>(waitMs))
                WriteAnalyzerVerbose("Exerciser script completed in %lums (0x%X) out of %lums.\n",
                                     static_cast<unsigned long>(static_cast<std::uint32_t>(timeUsed)),
                                     static_cast<unsigned>(timeUsed), static_cast<unsigned long>(waitMs));
            CAppState::Log()->Write(TEST_STATUS_PASS, "Exerciser script completed.");
        } else {
            if (verbose)
                WriteAnalyzerVerbose("isDone variable to waitForGenerationIdle reported not done boolVal = 0x%X",
                                     static_cast<unsigned>(done));
            WriteNotDone(waitMs);
        }
    });
}

void Analyzer::waitForExerciserPauseTag(int waitMs, int& spentMs, int& tag, int& done, EAnalyzerToUse unit)
{
    NewException("waitForExerciserPauseTag", [&] {
        m_vendor->waitForGenerationPauseTag(static_cast<std::int64_t>(waitMs), spentMs, tag, done, unit);
        if (AnalyzerVerbose())
            WriteAnalyzerVerbose("Exerciser script spentTime=%ldms isDone=%d tag=%d\n", static_cast<long>(spentMs), done,
                                 tag);
    });
}

void Analyzer::getScriptArray(sv name, std::vector<std::int32_t>& values, EAnalyzerToUse unit)
{
    const CSafeString text = ArrayText(m_vendor, name, unit, "Could not get Array from VSE.");
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Script Array: %s", text);
    ForEachDigitRun(text.std_string(), "Script Array " + std::string(name.view()),
                    [&](int number) { values.push_back(number); });
}

void Analyzer::getTimestampArray(sv name, std::vector<std::uint64_t>& values, EAnalyzerToUse unit)
{
    const CSafeString text = ArrayText(m_vendor, name, unit, "Could not get Timestamp Array from VSE.");
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Timestamp Array: %s", text);
    // Each timestamp comes as two numbers; the second is added to the first.
    bool second = false;
    ForEachDigitRun(text.std_string(), "Timestamp Array " + std::string(name.view()), [&](int number) {
        if (second)
            values.back() += static_cast<std::uint64_t>(number);
        else
            values.push_back(static_cast<std::uint64_t>(number));
        second = !second;
    });
}
