// TD 9.008: bulk loopback traffic with the USB 3.2 compliance device crosses the USB3 path, and
// the recorded tunnelled data packets reach the device's address and loopback endpoints.
#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/usb3tunneling/USB3TestFrame.h"
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/procedures/TunneledBulk.h"
#include "hostprobe/device/XhciDevice.h"

#include <chrono>

namespace {

constexpr USB3TestIdentity kDataPacketTraffic{"TD 9.008 Data Packet Traffic Test", "TD 9.008"};
constexpr auto kComplianceDevice = static_cast<EZelTestTypes>(33);

void RunDataPacketTraffic(USB3TestRun& run)
{
    USB3Tunneling& fixture = run.fixture;
    USB3TunnelingCommon common;
    run.initialise(true);
    run.startAnalyzer(GetAnalyzerUsageType(run.setupType()), TEST_STATUS_ABORT);
    run.initAndEnableTMU();
    Clock::sleep_for(kUSB3PathWait);
    HALClearAndAckRxRing();
    run.setupPath();
    CXhciDevice* device = VerifyTunneledDeviceAttached(kComplianceDevice);
    if (device == nullptr) {
        USB3Log().Abort("No USB 3.2 compliance device found.  Aborting test.\n");
        return;
    }
    std::uint8_t address = 0;
    device->GetAddress(&address);
    std::uint8_t firstEndpoint = 0;
    std::uint8_t secondEndpoint = 0;
    BulkLoopbackForUSB3Tunneling(*Usb4Helper()->GetTestServices(), &firstEndpoint, &secondEndpoint);
    const bool dual = common.isUSB3DualLink(fixture);
    if (run.usage != USAGE_ANALYZER)
        return;
    if (!run.recording()) {
        USB3Log().Fail("Unable to run trace verifications because capture failed.");
        return;
    }
    USB3BlankLine();
    USB3Log().Info("Stopping analyzer and processing trace....");
    USB3BlankLine();
    const bool saved = run.saveTrace(CFormattedString("TD 9.008 %s", run.side()).Text());
    FlushOutput(true);
    if (!saved) {
        USB3Log().Abort("Failed to get trace from analyzer. USB3 Loopback was not verified.");
        FlushOutput(true);
        return;
    }
    common.packetCountCheck(fixture);
    common.verifyUSB3Loopback(fixture, fixture.m_usb3LaneHopID, static_cast<std::uint8_t>(dual ? 2 : 1), address,
                              firstEndpoint, secondEndpoint);
}

} // namespace

extern "C" bool TD_9_8_DataPacketTrafficTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t componentIndex,
                                             std::uint64_t usage)
{
    return RunUSB3Test(kDataPacketTraffic, USB3SetupTypeArgument(setupType), vif,
                       static_cast<std::uint8_t>(componentIndex), USB3UsageArgument(usage), RunDataPacketTraffic);
}
