// TD 8.021: Enumerate Retimers sent to the router under test's own port makes
// that port broadcast the RT transaction; sent to it over the link from its
// partner, it makes none. Only the trace shows the broadcast, so without an
// analyzer the test cannot finish.
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/PortAccess.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

namespace td_8_021 {

using routerops::OpsLog;
using routerops::Req;

constexpr auto REQ_ENUMERATE_RETIMERS = Req(1680); // 8.3.2.3.2.1
constexpr std::uint8_t kNoConnectedPort = 255;

// One part's parameters: the local part runs on the router under test's port, the remote one
// reaches that port over the link from the partner's upstream adapter.
struct EnumeratePart {
    unsigned number;
    bool local;
};

void CheckLocalResult(const AccessCommand& result, const CSafeString& route, std::uint8_t adapter)
{
    OpsLog().Info("");
    const CSafeString enumName = CPortAccess::OpcodeToString(PORT_OP_ENUMERATE_RETIMERS);
    if (!result.m_hasCommand)
        LogRequirementFailure(REQ_ENUMERATE_RETIMERS, "ENUMERATE_RE-TIMERS (%s): Port Operation not executed.",
                              enumName.get());
    else if (result.m_command == PORT_OP_SUCCESS)
        LogPass("Verified that ENUMERATE_RE-TIMERS Port Operation completed successfully (SB Opcode = 0x%x)", 0u);
    else
        LogRequirementFailure(REQ_ENUMERATE_RETIMERS, "ENUMERATE_RE-TIMERS (%s): %s (SB Opcode = 0x%x)",
                              enumName.get(),
                              CPortAccess::PortOpName(static_cast<EPortOpcode>(result.m_command)).get(),
                              result.m_command);
    routerops::CheckPopCompletion(result, ConnectionManager::getUSB4Version(route), adapter);
}

void RunPart(const EnumeratePart& part, SETUP_TYPE type, routerops::RouterOpsAnalyzer& analyzer,
             const CSafeString& route, std::uint8_t adapter)
{
    analyzer.recordSnapshot();
    hostinterface::IterationBanner(CFormattedString("Starting Part %u - Initiated %s...", part.number,
                                                    part.local ? "Locally" : "Remotely")
                                       .Text());
    OpsLog().Info("Initiating ENUMERATE_RE-TIMERS operation...");
    FlushOutput(true);
    CPortAccess port(RouteString(route.get()), adapter);
    if (part.local)
        CheckLocalResult(port.EnumerateRetimers(PORT_CAP_TARGET_ROUTER, ALLOW_FAIL_NONE), route, adapter);
    else
        port.EnumerateRetimers(PORT_CAP_TARGET_LINK_PARTNER, ALLOW_FAIL_TIMEOUT);
    if (!analyzer.recording()) {
        OpsLog().Abort("Test requires analyzer to verify all test steps.");
        FlushOutput(true);
        return;
    }
    const CFormattedString traceName("%s_%s", "TD 8.021", part.local ? "Part 1" : "Part 2");
    if (!analyzer.analyzer().stopAnalyzerAndRunBackgroundCheck(type, traceName.Text(), true, ANALYZER_PRIMARY)) {
        OpsLog().Abort("Failed to get trace from analyzer. Unable to verify Broadcast RT Transaction.");
        FlushOutput(true);
        return;
    }
    OpsLog().Info("Verifying that Broadcast RT Transaction %s sent...", part.local ? "was" : "was NOT");
    FlushOutput(true);
    VSEParamClass params;
    params.Add("RequireBroadcastPacket", part.local ? 1 : 0);
    if (analyzer.analyzer().runScriptForTest(type, "TD.8.021.vse", &params, ANALYZER_PRIMARY))
        LogPass(part.local ? "Verified that Broadcast RT Transaction was sent."
                           : "Verified that Broadcast RT Transaction was NOT sent.");
    FlushOutput(true);
}

void Run(SETUP_TYPE type, AnalyzerUsageType usage)
{
    routerops::RouterOpsAnalyzer analyzer(usage, "TD 8.021", routerops::AnalyzerStart::LoadSnapshotOptions);
    const routerops::RouterOpsRoutes routes = routerops::PrepareRouterOpsTest(type, analyzer);
    OpsLog().Info("Retrieve RUT data...");
    const std::uint8_t partnerUpstream = routerops::UpstreamAdapterOf(routes.partner);
    const std::uint8_t lane = getConnectedRouterPortWithTimer(routes.rut.get(), false,
                                                              static_cast<int>(ConnectionManager::TRANSITION_TO_CL0));
    if (lane == kNoConnectedPort)
        throw ZelRunTimeException("Unable to find a connected DFP on the UUT.", TEST_STATUS_ABORT);
    FlushOutput(true);
    RunPart({1, true}, type, analyzer, routes.rut, lane);
    RunPart({2, false}, type, analyzer, routes.partner, partnerUpstream);
}

} // namespace td_8_021

extern "C" bool TD_8_021_EnumerateReTimersTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    return routerops::RunRouterOpsTest("TD 8.021 Enumerate Re-Timers Test", setupType, usageWord, &td_8_021::Run);
}
