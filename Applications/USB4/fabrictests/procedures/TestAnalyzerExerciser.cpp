#include "fabrictests/procedures/TestAnalyzer.h"

#include "fabrictests/procedures/ConfigureExerciser.h"
#include "internal/AnalyzerMessages.h"

#include "conformkit/input/UIUpdate.h"
#include "groundwork/DoThrow.h"

using namespace analyzertext;

bool TestAnalyzer::startExerciser(sv path, EAnalyzerToUse use)
{
    Log().Info("Starting USB Protocol %sExerciser...", Prefix(use));
    if (!connected(use)) {
        Log().Abort("%sExerciser not connected.\n", Prefix(use));
        return false;
    }
    try {
        Analyzer& analyzer = facade();
        analyzer.enableExerciser(1, use);
        const CSafeString file(path);
        if (!analyzer.exists(file)) {
            Log().Error("Can't access exerciser file \"%s\", please check Quorren installation.", file);
            FlushOutput(true);
            return false;
        }
        if (!analyzer.startExerciser(path, use))
            return false;
        m_exerciserRunning = true;
        return true;
    } catch (const std::exception& error) {
        if (connected(ANALYZER_SECONDARY))
            throw;
        Log().Error("%sExerciser not started.", Prefix(use));
        Report(error, TEST_STATUS_FAIL);
        return false;
    }
}

bool TestAnalyzer::waitForExerciserIdle(unsigned int timeLimitMs, EAnalyzerToUse use)
{
    if (!connected(use))
        return true;
    try {
        return facade().waitForExerciserIdle(use, timeLimitMs);
    } catch (const std::exception& error) {
        // The program's end is unknown: not idle.
        Report(error, TEST_STATUS_ABORT);
        return false;
    }
}

bool TestAnalyzer::startExerciserAndWait(sv path, unsigned int timeLimitMs, EAnalyzerToUse use)
{
    if (!connected(use))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error - starting %sexerciser", LowerPrefix(use));
    try {
        Analyzer& analyzer = facade();
        analyzer.enableExerciser(1, use);
        if (!analyzer.startExerciserAndWait(path, use, timeLimitMs))
            return false;
        m_exerciserRunning = true;
        return true;
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
        return false;
    }
}

void TestAnalyzer::stopExerciser(EAnalyzerToUse use)
{
    if (!connected(use) || !m_exerciserRunning)
        return;
    try {
        Analyzer& analyzer = facade();
        analyzer.stopExerciser(use);
        m_exerciserRunning = false;
        analyzer.enableExerciser(0, use);
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
    }
}

void TestAnalyzer::resumeExerciser(EAnalyzerToUse use)
{
    if (!connected(use)) {
        Log().Abort("Analyzer not connected.\n");
        return;
    }
    try {
        facade().resumeExerciser(use);
    } catch (const std::exception& error) {
        Log().Fail("%s", error.what());
    }
}

void TestAnalyzer::waitForExerciserPauseTag(int tag, int& spentMs, int& tagReached, int& done, EAnalyzerToUse use)
{
    if (!connected(use))
        return;
    try {
        facade().waitForExerciserPauseTag(tag, spentMs, tagReached, done, use);
        if (done != 0)
            Log().Info("%sExerciser script progressed to tag(%d) in %ldms\n", Prefix(use), tagReached,
                       static_cast<long>(spentMs));
        else
            Log().Fail("%sExerciser waiting for tag failed", Prefix(use));
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
    }
}

void TestAnalyzer::usbUnplugPlug(EAnalyzerToUse use)
{
    if (!connected(use)) {
        Log().Abort("Could not call UsbUnplugPlug, because there were no Protocol Analyzers connected.");
        return;
    }
    try {
        facade().usbUnplugPlug(use);
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
        Log().Error("UsbUnplugPlug failed.");
    }
}

bool TestAnalyzer::modifyFile(const CSafeString& path, FieldValue& field)
{
    if (!connected(ANALYZER_PRIMARY))
        return false;
    try {
        facade().modifyFile(path, field.m_position, field.m_text.substr(0, field.m_length));
        return true;
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_WARNING);
        throw;
    }
}
