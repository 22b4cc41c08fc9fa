#include "fabrictests/setup/TransportCommon.h"

#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/procedures/VSEParamClass.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"

#include <initializer_list>
#include <utility>

namespace {

constexpr std::int32_t kTransportCommonFewestPackets = 100;

// Runs the script on the primary analyzer's trace with the parameters in order.
bool RunCreditScript(TestAnalyzer* analyzer, SETUP_TYPE type, const char* script,
                     std::initializer_list<std::pair<const char*, int>> params)
{
    VSEParamClass list;
    for (const auto& [name, value] : params)
        list.Add(name, value);
    return analyzer->runScriptForTest(type, script, &list, ANALYZER_PRIMARY);
}

} // namespace

std::int32_t TransportCommon::getPacketsCount(TestAnalyzer* analyzer) { return getPacketsCount(analyzer, ANALYZER_PRIMARY); }

std::int32_t TransportCommon::getPacketsCount(TestAnalyzer* analyzer, EAnalyzerToUse use)
{
    return analyzer->getPacketsCount(use);
}

bool TransportCommon::enoughPackets(TestAnalyzer* analyzer) { return enoughPackets(analyzer, ANALYZER_PRIMARY); }

bool TransportCommon::enoughPackets(TestAnalyzer* analyzer, EAnalyzerToUse use)
{
    if (getPacketsCount(analyzer, use) >= kTransportCommonFewestPackets)
        return true;
    CAppState::Log()->Warning("Packets count in trace is low, this could indicate recording misconfiguration.");
    return false;
}

bool TransportCommon::findCreditGrantPacket(TestAnalyzer* analyzer, SETUP_TYPE type, short hopId,
                                            EExpectPacket expect, EPathOrSharedBuffers buffers,
                                            EProcessTrace process)
{
    return RunCreditScript(analyzer, type, "findCreditGrantPacket.vse",
                           {{"hopID", hopId},
                            {"lookForSharedBuffer", static_cast<int>(buffers)},
                            {"waitForRead", static_cast<int>(process)},
                            {"expectPacket", static_cast<int>(expect)}});
}

bool TransportCommon::findCreditSyncPacket(TestAnalyzer* analyzer, SETUP_TYPE type, short hopId,
                                           EExpectPacket expect, EPathOrSharedBuffers buffers, EProcessTrace process)
{
    return RunCreditScript(analyzer, type, "findCreditSyncPacket.vse",
                           {{"hopID", hopId},
                            {"lookForSharedBuffer", static_cast<int>(buffers)},
                            {"waitForRead", static_cast<int>(process)},
                            {"expectPacket", static_cast<int>(expect)}});
}

bool TransportCommon::findCreditGrantAfterPathValidWrite(TestAnalyzer* analyzer, SETUP_TYPE type,
                                                         unsigned short hopId, EPathOrSharedBuffers buffers,
                                                         unsigned char linkCredits)
{
    return RunCreditScript(
        analyzer, type, "findCreditGrantAfterPathValidWrite.vse",
        {{"hopID", hopId}, {"lookForSharedBuffer", static_cast<int>(buffers)}, {"linkCredits", linkCredits}});
}

bool TransportCommon::checkCreditGrantPacketTimeInterval(TestAnalyzer* analyzer, SETUP_TYPE type,
                                                         unsigned short hopId, EPathOrSharedBuffers buffers)
{
    return RunCreditScript(analyzer, type, "checkCreditGrantPacketTiming.vse",
                           {{"hopID", hopId}, {"lookForSharedBuffer", static_cast<int>(buffers)}});
}

bool TransportCommon::checkCreditSyncPacketTimeInterval(TestAnalyzer* analyzer, SETUP_TYPE type,
                                                        unsigned short hopId, EPathOrSharedBuffers buffers)
{
    return RunCreditScript(analyzer, type, "checkCreditSyncPacketTiming.vse",
                           {{"hopID", hopId}, {"lookForSharedBuffer", static_cast<int>(buffers)}});
}

bool TransportCommon::verifyCreditGrantPacketCredits(TestAnalyzer* analyzer, SETUP_TYPE type, unsigned short hopId,
                                                     EPathOrSharedBuffers buffers, unsigned short expectedCredits,
                                                     unsigned char checkBetweenMarker)
{
    return RunCreditScript(analyzer, type, "checkCreditGrantPacketCredits.vse",
                           {{"hopID", hopId},
                            {"lookForSharedBuffer", static_cast<int>(buffers)},
                            {"expectedCredits", expectedCredits},
                            {"checkBetweenMarker", checkBetweenMarker}});
}

bool TransportCommon::verifyCreditSyncPacketCredits(TestAnalyzer* analyzer, SETUP_TYPE type, unsigned short hopId,
                                                    EPathOrSharedBuffers buffers)
{
    return RunCreditScript(analyzer, type, "checkCreditSyncPacketCredits.vse",
                           {{"hopID", hopId}, {"lookForSharedBuffer", static_cast<int>(buffers)}});
}

bool TransportCommon::checkTunneledPacketAfterCreditsReport(TestAnalyzer* analyzer, SETUP_TYPE type,
                                                            unsigned short hopId, EPathOrSharedBuffers buffers)
{
    return RunCreditScript(analyzer, type, "checkTunneledPacketAfterCreditReport.vse",
                           {{"hopID", hopId}, {"lookForSharedBuffer", static_cast<int>(buffers)}});
}

CSafeString TransportCommon::getFlowControlString(FLOW_CONTROL mode)
{
    static constexpr const char* kNames[] = {
        "Flow Control Disabled",
        "Dedicated Flow Control",
        "Shared Flow Control",
        "Restricted Shared Flow Control",
    };
    const auto value = static_cast<unsigned int>(mode);
    if (value >= std::size(kNames))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: Invalid Flow Control Parameter passed in: %u",
                                     "getFlowControlString", value);
    return kNames[value];
}
