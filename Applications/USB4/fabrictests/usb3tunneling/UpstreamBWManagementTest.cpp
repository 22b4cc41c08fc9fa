// TD 9.011: with a USB3 path up, the USB3 Down adapter's Host Controller Ack reads 0 once the
// handshake is over, the consumed upstream bandwidth stays within the allocated one, and the
// Connection Manager Request bit can be set.
#include "usb3tunneling/internal/USB3Log.h"

#include "fabrictests/usb3tunneling/USB3TestFrame.h"
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"

#include <chrono>

namespace {

constexpr USB3TestIdentity kUpstreamBandwidth{"TD 9.011 Upstream BW Management Test", "TD 9.011"};
constexpr const char* kHostRouter = "0 0 0 0 0 0 0";

void RunUpstreamBandwidth(USB3TestRun& run)
{
    run.initialise(false);
    run.startAnalyzer(GetAnalyzerUsageType(run.setupType()), std::nullopt);
    run.initAndEnableTMU();
    Clock::sleep_for(kUSB3PathWait);
    HALClearAndAckRxRing();
    const std::uint8_t port = ConnectionManager::getConnectedRouterPort(kHostRouter, false, 1, EXERCISER_NO_DELAY, nullptr);
    USB3BlankLine();
    USB3Log().Info("Starting Verification For Adapter %u", unsigned(port));
    USB3BlankLine();
    run.setupPath();
    Clock::sleep_for(kUSB3LinkSettleTime);
    USB3TunnelingCommon common;
    common.verifyAckField(run.fixture);
    common.verifyConsumedUpstreamBandwidth(run.fixture);
    common.setCMRField(run.fixture);
}

} // namespace

extern "C" bool TD_9_11_UpstreamBWManagementTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                 std::uint64_t componentIndex)
{
    return RunUSB3Test(kUpstreamBandwidth, USB3SetupTypeArgument(setupType), vif,
                       static_cast<std::uint8_t>(componentIndex), USAGE_ANALYZER, RunUpstreamBandwidth);
}
