// TD 9.005 and TD 9.006: the tunnelled USB 3.2 link comes back after a warm reset (from U0, U2
// or U3) or a hot reset (from U0) issued by the downstream facing port: both USB3 adapters report
// the common maximum link rate and Link Valid (and, after the hot reset, U0), and the recorded
// reset handshake carries each construct in a tunnelled packet of its own.
#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/usb3tunneling/USB3TestFrame.h"
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"
#include "hostprobe/services/XhciTestServices.h"

#include <chrono>
#include <string>

namespace {

// Pause between requesting the reset and reading the adapter fields, so that the link has time to
// train again before its rate and Link Valid are judged.
constexpr auto kResetWait = std::chrono::milliseconds(500);
// The initial training, the retraining of the second path set-up and the warm reset's.
constexpr std::uint32_t kResetTrainings = 3;

// How the two reset tests differ.
struct ResetTest
{
    // Steers the whole run: whether a link state is entered first, which reset is requested,
    // whether U0 is checked afterwards and which checks are applied to the trace.
    bool warm;
    const char* notice;
    const char* noTrace;
};

constexpr ResetTest kWarmResetTest{true, "Requesting warm reset on USB 3.2 DFP.",
                               "Failed to get trace from analyzer. Warm Reset was not verified."};
constexpr ResetTest kHotResetTest{false, "Requesting hot reset on USB 3.2 DFP.",
                              "Failed to get trace from analyzer. USB3 Tunneled Hot Reset Handshake was not verified."};

// Brings the link into the state the warm reset starts from.
void EnterLinkState(USB3TunnelingCommon& common, USB3Tunneling& fixture, ZELE_HUB_PORT_LINK_STATE state)
{
    // U0 needs no action here, because RunReset confirms the state with verifyPortLinkState
    // straight after this call, whichever case was taken.
    switch (state) {
    case LinkStateU0:
        break;
    case LinkStateU2:
        common.enterU2(fixture);
        break;
    case LinkStateU3:
        common.enterU3(fixture);
        break;
    default:
        // The state comes from a raw byte of the entry point's argument, so a value outside the
        // three cases can get this far. It ends the run after the path is up but before a reset is
        // requested.
        DoThrow<ZelRunTimeException>("Internal error - unknown port link state 0x%X", unsigned(state));
    }
}

// Saves the trace first, because the later checks need it; if that fails, the test's own message
// is logged as an abort and the rest is skipped. The dual argument matters to the hot reset alone.
void JudgeTrace(USB3TestRun& run, USB3TunnelingCommon& common, const ResetTest& test, ZELE_HUB_PORT_LINK_STATE state,
                bool dual)
{
    // The warm reset's name includes the link state, so the U0, U2 and U3 iterations get different
    // trace names. The hot reset starts from one state and needs just the side.
    const CSafeString name =
        test.warm ? CSafeString(CFormattedString("TD 9.005 %s %s", CXhciHelper::GetLinkStateString(state), run.side()).Text())
                  : CSafeString(CFormattedString("TD 9.006 %s", run.side()).Text());
    if (!run.saveTrace(name)) {
        USB3Log().Abort("%s", test.noTrace);
        FlushOutput(true);
        return;
    }
    common.packetCountCheck(run.fixture);
    const std::uint16_t hop = run.fixture.m_usb3LaneHopID;
    if (test.warm) {
        // The lane count is read afresh here, because RunReset passes false as dual for a warm
        // reset whatever the link is. Using the parameter instead would treat a dual-lane link as
        // single-lane.
        const bool dualNow = common.isUSB3DualLink(run.fixture);
        common.runLinkInitVSEs(run.fixture, hop, dualNow, kResetTrainings);
        common.verifyLFPSHandshakeWarmReset(run.fixture, hop, dualNow, state);
        return;
    }
    // The hot reset check takes a number of lanes rather than a flag: 2 for a dual link, 1
    // otherwise.
    const bool ok = common.verifyUSB3HotReset(run.fixture, hop, static_cast<std::uint8_t>(dual ? 2 : 1));
    USB3BlankLine();
    if (ok)
        USB3Pass("USB3 Tunneled Hot Reset Handshake verified.");
    else
        USB3Log().Error("USB3 tunneled Hot Reset Handshake Failed Verification.  Check trace for markers.");
    USB3BlankLine();
}

void RunReset(USB3TestRun& run, const ResetTest& test, ZELE_HUB_PORT_LINK_STATE state)
{
    USB3Tunneling& fixture = run.fixture;
    USB3TunnelingCommon common;
    run.initialise(true);
    // The result is kept until the end, because a trace can be judged only if the recording
    // started. The recording has to begin before the path set-up, so that the first link training
    // is in it.
    const bool analyzerReady = run.startAnalyzer(USAGE_ANALYZER, TEST_STATUS_ABORT);
    run.initAndEnableTMU();
    Clock::sleep_for(kUSB3PathWait);
    // Clears the receive ring just before the path set-up, so that packets left from the earlier
    // bring-up are not still queued when it starts.
    HALClearAndAckRxRing();
    run.setupPath();
    CXhciDevice* device =
        run.tunneledDevice(static_cast<EZelTestTypes>(32), "No USB 3.2 device found.  Aborting test.\n");
    common.setUSB32DeviceState(fixture, DeviceStateConfigured);
    // Both lookups come before any change of link state, so a missing port ends the run while the
    // link is still as the set-up left it.
    CXhciTestServices* services = Usb4Helper()->GetTestServices();
    if (services == nullptr || services->GetParentPortForDevice(device) == nullptr)
        throw ZelRunTimeException("Unable to get parent xHCI port of tunneled device.\n", TEST_STATUS_ABORT);
    if (test.warm)
        EnterLinkState(common, fixture, state);
    // Confirms the starting state for both tests; for the hot reset this is the sole step that
    // looks at it, as nothing is entered first. A mismatch is logged and not returned, so no
    // branch here depends on it.
    common.verifyPortLinkState(fixture, state);

    USB3BlankLine();
    USB3Log().Info("%s", test.notice);
    USB3BlankLine();
    if (test.warm)
        common.requestWarmReset(fixture);
    else
        common.requestHotReset(fixture);
    Clock::sleep_for(kResetWait);

    common.verifyActualLinkRate(fixture);
    if (!test.warm)
        common.verifyPortLinkState(fixture, LinkStateU0);
    common.verifyLinkValidField(fixture);
    // For a warm reset the left operand is false, so isUSB3DualLink is not called and dual stays
    // false; JudgeTrace then reads the lane count itself. For a hot reset the value is taken here,
    // after the link has come back.
    const bool dual = !test.warm && common.isUSB3DualLink(fixture);
    // Without a started analyzer the run still counts, but rests on the register checks above
    // alone.
    if (run.usage == USAGE_ANALYZER && analyzerReady)
        JudgeTrace(run, common, test, state, dual);
}

} // namespace

extern "C" bool TD_9_5_WarmResetTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t componentIndex,
                                     std::uint64_t linkStateWord, std::uint64_t usage)
{
    // Only the low byte of the argument survives, so 0x0103 is treated as 0x03. A byte that names
    // no supported state is not turned away here but in EnterLinkState.
    const auto state = static_cast<ZELE_HUB_PORT_LINK_STATE>(static_cast<std::uint8_t>(linkStateWord));
    const std::string title =
        std::string("TD 9.005 Warm Reset Test - ") + CXhciHelper::GetLinkStateString(state) + " iteration";
    // The identity is given a pointer into title, which is valid because title lives in this frame
    // until RunUSB3Test returns. The lambda takes state by value.
    return RunUSB3Test({title.c_str(), "TD 9.005"}, USB3SetupTypeArgument(setupType), vif,
                       static_cast<std::uint8_t>(componentIndex), USB3UsageArgument(usage),
                       [state](USB3TestRun& run) { RunReset(run, kWarmResetTest, state); });
}

extern "C" bool TD_9_006_HotResetTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t componentIndex,
                                      std::uint64_t usage)
{
    return RunUSB3Test({"TD 9.006 Hot Reset Test", "TD 9.006"}, USB3SetupTypeArgument(setupType), vif,
                       static_cast<std::uint8_t>(componentIndex), USB3UsageArgument(usage),
                       [](USB3TestRun& run) { RunReset(run, kHotResetTest, LinkStateU0); });
}
