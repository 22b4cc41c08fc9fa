// TD 9.002: a USB3 path through the USB4 link brings up the USB 3.2 link behind it: a USB 3.2
// device is reachable, both USB3 adapters report the same link in U0, and the recorded link
// initialisation carries each LFPS, ordered set and link management packet in a tunnelled
// packet of its own.
#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/usb3tunneling/USB3TestFrame.h"
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"

#include <chrono>

namespace {

constexpr USB3TestIdentity kLinkInitialization{
    "TD 9.002 Link Initialization Test", "TD 9.002",
    "Please connect left analyzer port to UFP, and right analyzer port to DFP for correct trace validation.\n "};
// One training at the path set-up; the second set-up of the link may retrain it.
constexpr std::uint32_t kLinkInitTrainings = 2;

void RunLinkInitialization(USB3TestRun& run)
{
    run.initialise(false);
    run.startAnalyzer(USAGE_ANALYZER, TEST_STATUS_ABORT);
    run.initAndEnableTMU();
    FlushOutput(true);
    Clock::sleep_for(kUSB3LinkSettleTime);
    run.setupPath();
    FlushOutput(true);
    run.tunneledDevice(static_cast<EZelTestTypes>(32), "No attached USB 3.2 device found.  Aborting test.\n");
    USB3TunnelingCommon common;
    const bool dual = common.isUSB3DualLink(run.fixture);
    USB3Log().Info("%s %s reports %s", "ADP_USB3_CS_4", "Actual Link Rate", dual ? "Dual Lane" : "Single Lane");
    run.fixture.verifyLinkOnBothPorts();
    if (run.usage != USAGE_ANALYZER)
        return;
    if (!run.recording()) {
        USB3Log().Fail("Unable to run verifications because capture failed.");
        return;
    }
    USB3BlankLine();
    USB3Log().Info("Stopping analyzer and processing trace....");
    USB3BlankLine();
    const bool saved = run.saveTrace(CFormattedString("TD 9.002 %s", run.side()).Text());
    FlushOutput(true);
    if (!saved) {
        USB3Log().Abort("Failed to get trace from analyzer. LFPS Handshake was not verified.");
        FlushOutput(true);
        return;
    }
    common.packetCountCheck(run.fixture);
    USB3Log().Info("Verifying LFPS Handshake in trace...");
    FlushOutput(true);
    common.runLinkInitVSEs(run.fixture, run.fixture.m_usb3LaneHopID, dual, kLinkInitTrainings);
}

} // namespace

extern "C" bool TD_9_2_LinkInitializationTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t componentIndex,
                                              std::uint64_t usage)
{
    return RunUSB3Test(kLinkInitialization, USB3SetupTypeArgument(setupType), vif,
                       static_cast<std::uint8_t>(componentIndex), USB3UsageArgument(usage), RunLinkInitialization);
}
