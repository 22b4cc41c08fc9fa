#include "fabrictests/procedures/TestAnalyzer.h"

#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/setup/TransportCommon.h"
#include "internal/AnalyzerMessages.h"

#include "conformkit/input/UIUpdate.h"
#include "groundwork/FormattedString.h"
#include "groundwork/TextFunctions.h"

#include <stdexcept>

using namespace analyzertext;

namespace {

constexpr unsigned int kMostExplainedFailures = 20;

const char* OnSecondaryTrace(EAnalyzerToUse use) { return use == ANALYZER_SECONDARY ? " on Secondary Trace" : ""; }

} // namespace

bool TestAnalyzer::initScriptEngine(sv scriptPath, EAnalyzerToUse use)
{
    const CSafeString path(scriptPath);
    if (!facade().exists(path)) {
        Log().Error("Can't access script \"%s\", please check file.", path);
        FlushOutput(true);
        return false;
    }
    if (!facade().initUSBVSEngine(scriptPath, use))
        return false;
    m_scriptEngineLoaded = true;
    return true;
}

void TestAnalyzer::releaseScriptEngine(EAnalyzerToUse use)
{
    if (!m_scriptEngineLoaded)
        return;
    m_scriptEngineLoaded = false;
    try {
        facade().releaseUSBvsengine(use);
    } catch (const std::exception& error) {
        Report(error, TEST_STATUS_ABORT);
    }
}

bool TestAnalyzer::setScriptVar(sv name, int value, EAnalyzerToUse use) const
{
    return facade().setScriptVar(name, value, use);
}

bool TestAnalyzer::setScriptVar(sv name, bool value, EAnalyzerToUse use) const
{
    return facade().setScriptVar(name, value, use);
}

bool TestAnalyzer::setScriptVar(sv name, ETestDirection value, EAnalyzerToUse use) const
{
    return facade().setScriptVar(name, static_cast<int>(value), use);
}

bool TestAnalyzer::setScriptVariable(sv name, int value, EAnalyzerToUse use) const
{
    return setScriptVar(name, value, use);
}

bool TestAnalyzer::getScriptVar(sv name, int& value, EAnalyzerToUse use) const
{
    return facade().getScriptVar(name, value, use);
}

bool TestAnalyzer::getScriptVariable(sv name, int& value, EAnalyzerToUse use) const
{
    return getScriptVar(name, value, use);
}

CSafeString TestAnalyzer::getScriptVar(sv name, EAnalyzerToUse use) const
{
    return facade().getScriptVar(name, use);
}

void TestAnalyzer::getScriptVariableString(sv name, CSafeString& text, EAnalyzerToUse use) const
{
    text = getScriptVar(name, use);
}

void TestAnalyzer::getScriptArray(sv name, std::vector<int>& values, EAnalyzerToUse use) const
{
    facade().getScriptArray(name, values, use);
}

void TestAnalyzer::getTimestampArray(sv name, std::vector<unsigned long>& values, EAnalyzerToUse use) const
{
    std::vector<std::uint64_t> stamps;
    facade().getTimestampArray(name, stamps, use);
    values.insert(values.end(), stamps.begin(), stamps.end());
}

bool TestAnalyzer::runScript(EAnalyzerToUse use)
{
    if (!connected(use)) {
        Log().Abort("Analyzer Script was not run since %sanalyzer is not connected.", LowerPrefix(use));
        return false;
    }
    return facade().runVSScript(use);
}

bool TestAnalyzer::runScriptForTest(SETUP_TYPE type, sv scriptName, VSEParamClass* params, EAnalyzerToUse use)
{
    CSafeString path = AnalyzersManager::getAnalyzerPath(m_analyzerType);
    path += scriptName;
    if (!connected(use)) {
        Log().Abort("Analyzer Script was not run since %sanalyzer is not connected.", LowerPrefix(use));
        FlushOutput(true);
        return false;
    }
    if (!initScriptEngine(path, use)) {
        Log().Fail("%sVerification Script Engine Init Failed. Check script file", Prefix(use));
        FlushOutput(true);
        return false;
    }
    const bool ufp = isDeviceUFPSetupType(type) || isHubUFPSetupType(type);
    setScriptVar("testDirection", ufp ? TEST_DIRECTION_UFP : TEST_DIRECTION_DFP, use);
    if (params != nullptr)
        params->SendParams(*this, use);
    if (runScript(use))
        return true;

    int failures = 0;
    if (!getScriptVar("TestFailureCounter", failures, use))
        failures = 0;
    const auto counted = static_cast<unsigned int>(failures);
    const CSafeString explanation =
        counted <= kMostExplainedFailures
            ? getScriptVar("explaination", use)
            : CSafeString(CFormattedString("Check Trace for Errors (Found %u Failures)", counted).Text());
    const CFormattedString message("Trace Verification Script Failed%s: \n%s", OnSecondaryTrace(use), explanation);
    LogResultMessage(use, message);
    return false;
}

void TestAnalyzer::LogResultMessage(EAnalyzerToUse use, sv message)
{
    const CSafeString result = ToUpper(getScriptVar("resultMessage", use));
    if (result.empty()) {
        Log().Fail("%s", message);
        return;
    }
    Log().Error("%s", message);
    try {
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, convertVSEMessageToAssertion(result));
    } catch (const std::out_of_range&) {
        Log().Fail("Test failed.  Check trace for errors (%s)", result);
    }
}

EUSB4_Assertions TestAnalyzer::convertVSEMessageToAssertion(sv resultText) const
{
    return VSEResultMessageToAssertion.at(CSafeString(resultText));
}

bool TestAnalyzer::stopAnalyzerAndRunBackgroundCheck(SETUP_TYPE type, sv traceName, bool fewPacketsFail,
                                                     EAnalyzerToUse use)
{
    Log().Info("");
    const bool saved = stopAnalyzerAndInitTrace(traceName, false, use);
    if (!connected(use))
        Log().Abort("Protocol Background Check was not run since %sanalyzer is not connected.", LowerPrefix(use));
    else if (saved)
        decodeProtocolTraffic(type, fewPacketsFail, use);
    else
        Log().Abort("Failed to get trace from analyzer. Cannot run Protocol Background Check.");
    FlushOutput(true);
    return saved;
}

void TestAnalyzer::decodeProtocolTraffic(SETUP_TYPE type, bool fewPacketsFail, EAnalyzerToUse use)
{
    const char* secondary = OnSecondaryTrace(use);
    Log().Info("Running Protocol General Traffic Test%s...", secondary);
    FlushOutput(true);
    // Each unit's check counts its own trace: the primary's count says nothing of the secondary's link.
    if (TransportCommon::enoughPackets(this, use)) {
        if (runScriptForTest(type, "verifyTransportLayerPackets.vse", nullptr, use))
            Log().Info(GoodCheckFormat(), "Protocol General Traffic Test Passed%s.", secondary);
        return;
    }
    Log().Warning("Packets count in %strace is low, this could indicate recording misconfiguration.",
                  LowerPrefix(use));
    if (fewPacketsFail)
        Log().Fail("Too few packets were captured in the %strace to do the Protocol Background Check.",
                   LowerPrefix(use));
    else
        Log().Info("Too few packets were captured in the %strace to do the Protocol Background Check - OK",
                   LowerPrefix(use));
}
