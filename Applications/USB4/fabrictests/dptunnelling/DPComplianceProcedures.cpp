// The operator-run DP compliance (CTS) procedures: the tunnel is set up,
// the operator runs the listed tests on the outside DP test set while the
// tunnel follows the sink's plug and HPD events, and the tests the operator
// marks failed become fail lines and a requirement failure.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPEventMonitor.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/setup/SetupTypes.h"
#include "conformkit/input/UserInput.h"
#include "groundwork/DoThrow.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

#include <exception>
#include <string>

namespace {

constexpr std::uint64_t kProgressMarkMs = 1000;
constexpr unsigned kVerdictSeparator = 57;

// Closes the modeless CTS prompt however the wait ends.
class CtsPromptCloser
{
public:
    CtsPromptCloser() = default;
    CtsPromptCloser(const CtsPromptCloser&) = delete;
    CtsPromptCloser& operator=(const CtsPromptCloser&) = delete;
    ~CtsPromptCloser()
    {
        try {
            CAppState::UserInput()->CloseUserInput(false);
        } catch (...) {
            // The wait's own exception, if any, is the one that counts.
        }
    }
};

// A host under test cites the host's DP support, every other product the product's.
void LogDPSupportFailures(SETUP_TYPE type)
{
    const bool host = isHostDFPSetupType(type);
    DPRequirementFailed(host ? REQ_DP_HOST_SUPPORT : REQ_DP_PRODUCT_SUPPORT);
    DPRequirementFailed(host ? REQ_DP_HOST_ADAPTERS : REQ_DP_PRODUCT_ADAPTERS);
    DPRequirementFailed(REQ_DP_COMPLIANCE);
}

} // namespace

bool DPTunneling::waitForInputAndHandleDPPlugs(CtsList& tests, std::vector<unsigned>& failedIndices)
{
    FlushOutput(true);
    DPTunnelingRouter& inRouter = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    DPTunnelingRouter& outRouter = requireDPRouter(m_dpOutRouterRole, kNoDPOutRouter);
    auto* in = dynamic_cast<DPTunnelingAdapter*>(inRouter.getAdapter(inRouter.m_availableDPIn));
    if (in == nullptr)
        DoThrow<ZelRunTimeException>("No DP IN adapter found.");
    auto* out = dynamic_cast<DPTunnelingAdapter*>(outRouter.getAdapter(outRouter.m_availableDPOut));
    if (out == nullptr)
        DoThrow<ZelRunTimeException>("No DP OUT adapter found.");
    DPEventMonitor monitor(in, out);
    CUserInput& prompt = *CAppState::UserInput();
    std::vector<std::int32_t>* chosen = nullptr;
    const CtsPromptCloser closer;
    prompt.SelectMultipleItems(EUIMode::Modeless, 0xFFFFFFFF,
                               "Please Run DP CTS Tests From List,\nThen Mark The Failed Tests In The List,\nThen Click "
                               "Continue.",
                               tests, &chosen, "", "", gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    std::uint64_t deadline = DPNowMs() + kProgressMarkMs;
    do {
        FlushOutput(true);
        clearAndAckPackets();
        if (monitor.CheckForDPEvent()) {
            const std::int32_t state = monitor.state();
            DPLog().Info("\n!!!!!!!!");
            DPLog().Info("Event Detected: %s", DPEventMonitor::StateName(state));
            DPLog().Info("!!!!!!!!");
            if (state == DP_EVENT_HOT_PLUG) {
                DPLog().Info("\n%s Event Identified.", "DP Plug");
                setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
                DPLog().Info("\nDP Path is up. Continuing to monitor DP Link...");
            } else {
                DPLog().Info("\n%s Event Identified.", state == DP_EVENT_HOT_UNPLUG ? "DP Unplug" : "HPD Off");
                tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
                DPLog().Info("DP Path is down. Continuing to monitor DP Link...");
            }
            FlushOutput(true);
        }
        const std::uint64_t now = DPNowMs();
        if (now > deadline) {
            DPLog().DoWritePrintOnly(0, ". ");
            deadline = now + kProgressMarkMs;
        }
    } while (prompt.UserInputState() == EUserInputState::Active);
    if (chosen == nullptr || chosen->empty())
        return true;
    for (const std::int32_t index : *chosen)
        failedIndices.push_back(static_cast<unsigned>(index));
    return false;
}

void DPTunneling::runDPCTSTest(CtsList& tests)
{
    FlushOutput(true);
    std::vector<unsigned> failed;
    const std::string separator(kVerdictSeparator, '=');
    try {
        if (waitForInputAndHandleDPPlugs(tests, failed)) {
            DPLog().Info("");
            DPPass("%s", separator.c_str());
            DPPass("DP CTS Test Group Passed.");
            DPPass("%s", separator.c_str());
            return;
        }
        DPLog().Info("");
        DPLog().Error("%s", separator.c_str());
        for (const unsigned index : failed)
            DPLog().Write(TEST_STATUS_FAIL, "DP CTS Test Failed: %s.", tests.at(index));
        DPRequirementFailed(REQ_DP_COMPLIANCE);
        DPLog().Error("%s", separator.c_str());
    } catch (ZelUserAbort&) {
        LogDPSupportFailures(m_setup.m_setupType);
        failed.clear();
        throw;
    } catch (const std::exception& error) {
        DPLog().Write(TEST_STATUS_FAIL, "%s", error.what());
        LogDPSupportFailures(m_setup.m_setupType);
    } catch (TEST_STATUS) {
        DPLog().Write(TEST_STATUS_FAIL, "Error setting up for DP CTS tests.");
        LogDPSupportFailures(m_setup.m_setupType);
    }
}

void DPTunneling::runCtsProcedure(const char* heading, unsigned separator, bool emptyLineAfter, bool flushAfterSetup,
                                  const CtsList& list)
{
    if (heading != nullptr)
        DPHeading(separator, heading, emptyLineAfter);
    setupDPPath(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_FULL, HBR3, FourLanes);
    if (flushAfterSetup)
        FlushOutput(true);
    CtsList tests = list;
    runDPCTSTest(tests);
    setDPAdaptersClean(false);
    tearDownDPPath(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
}
