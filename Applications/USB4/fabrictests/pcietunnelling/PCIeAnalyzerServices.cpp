#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/TextFunctions.h"
#include "groundwork/UserAbort.h"

#include <filesystem>
#include <stdexcept>

namespace {

// Below this many packets a trace most likely recorded with the wrong options.
constexpr std::int32_t kFewestPackets = 100;


// A requirement the script names; one the table does not know fails the test naming the text.
void LogAssertMessage(const TestAnalyzer& analyzer, const CSafeString& message)
{
    try {
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, analyzer.convertVSEMessageToAssertion(message));
    } catch (const std::out_of_range&) {
        PcieLog().Fail("Test failed.  Check trace for errors (%s)", message);
    }
}

} // namespace

PCIeAnalyzerServices::PCIeAnalyzerServices() : m_analyzer(ANALYZER_LECROY) {}

PCIeAnalyzerServices::~PCIeAnalyzerServices()
{
    UserAbortPauseScope pause;
    if (m_analyzerStarted)
        releaseAnalyzer();
}

void PCIeAnalyzerServices::startAnalyzer(const CSafeString& recordingFile, bool initialize)
{
    PcieLog().Info("Starting Analyzer.");
    if (initialize) {
        m_analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE);
        if (!m_analyzer.m_analyzersManager.isAnalyzerConnected(ANALYZER_LECROY, ANALYZER_PRIMARY)) {
            PcieLog().Error("Analyzer disconnected. Aborting...");
            FlushOutput(true);
        }
    }
    // Control packets and notifications that arrive while the options are applied are not the test's.
    m_analyzer.startAnalyzer(recordingFile, [] { HALClearAndAckRxRing(); }, ANALYZER_PRIMARY);
    m_analyzerStarted = true;
    FlushOutput(true);
}

void PCIeAnalyzerServices::stopAnalyzer()
{
    m_analyzer.stopAnalyzer(ANALYZER_PRIMARY);
}

bool PCIeAnalyzerServices::stopAnalyzerAndInitTrace(const CSafeString& traceName)
{
    PcieLog().Info("");
    PcieLog().Info("Stopping analyzer and processing trace....");
    PcieLog().Info("");
    const bool saved = m_analyzer.stopAnalyzerAndInitTrace(traceName, false, ANALYZER_PRIMARY);
    if (saved && m_analyzer.getPacketsCount(ANALYZER_PRIMARY) < kFewestPackets) {
        PcieLog().Info("");
        PcieLog().Warning("Packets count in trace is low, this could indicate recording misconfiguration.");
        PcieLog().Info("");
    }
    return saved;
}

void PCIeAnalyzerServices::releaseAnalyzer()
{
    m_analyzer.releaseAnalyzer();
    m_analyzerStarted = false;
    PcieLog().Info("Released Analyzer.");
}

bool PCIeAnalyzerServices::runTest(const sv_wrapper& scriptName, std::vector<CSafeString> names,
                                   std::vector<EComVariantType> types, std::vector<ScriptParameterValue> values)
{
    const CSafeString path = AnalyzersManager::getAnalyzerPath(ANALYZER_LECROY) + CSafeString(scriptName);
    // The test computer keeps a copy of every script the analyzer computer should have.
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::path(path.std_string()), ignored)) {
        PcieLog().Error("Can't access script file %s.  Please check that Quorren is installed correctly.", scriptName);
        FlushOutput(true);
        return false;
    }
    if (!m_analyzer.initScriptEngine(path, ANALYZER_PRIMARY)) {
        PcieLog().Error("Verification Script Engine Init Failed. Check script file");
        FlushOutput(true);
        return false;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const EComVariantType type = types.at(i);
        const ScriptParameterValue& value = values.at(i);
        if (type == VT_BSTR)
            continue;
        if (type == VT_BOOL)
            m_analyzer.setScriptVar(names[i], std::get<bool>(value), ANALYZER_PRIMARY);
        else
            m_analyzer.setScriptVar(names[i], std::get<int>(value), ANALYZER_PRIMARY);
    }
    const bool passed = m_analyzer.runScript(ANALYZER_PRIMARY);

    const CSafeString assertMessage = ToUpper(m_analyzer.getScriptVar("assertMessage", ANALYZER_PRIMARY));
    if (!assertMessage.empty())
        LogAssertMessage(m_analyzer, assertMessage);
    // Peer text: always an argument, never a format.
    const CSafeString errorInfo = m_analyzer.getScriptVar("additionalErrorInfo", ANALYZER_PRIMARY);
    const CSafeString upperErrorInfo = ToUpper(errorInfo);
    if (!upperErrorInfo.empty())
        PcieLog().Error("%s", upperErrorInfo);
    if (!errorInfo.empty())
        PcieLog().Error("%s", errorInfo);
    m_analyzer.releaseScriptEngine(ANALYZER_PRIMARY);
    return passed;
}
