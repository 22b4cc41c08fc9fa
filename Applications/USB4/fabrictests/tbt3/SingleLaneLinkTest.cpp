// TD 13.1.004: a host-interface loopback path through the port that faces the
// compliance device carries ten tunnelled packets back, and the analyzer's
// background check finds that neither lane left CL0 meanwhile.
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/DataPacket.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"

namespace {

namespace sa = SetupAdapter;

// A device router in TBT3 mode on its upstream port runs its USB4 ports as two single-lane links.
constexpr auto REQ_TWO_SINGLE_LANE_LINKS = static_cast<EUSB4_Assertions>(3027);
static_assert(REQ_TWO_SINGLE_LANE_LINKS == USB4AssertionOf("13.2.3.1.2"));

constexpr char kLoopbackHostRoute[] = "0 0 0 0 0 0 0";
constexpr unsigned short kLoopbackHopId = 8;
constexpr unsigned short kLoopbackRing = 1;
constexpr unsigned kLoopbackPackets = 10;
constexpr auto kLoopbackEofPdf = static_cast<EUSB4ControlProtocol>(13);
constexpr EUSB4ControlProtocol kLoopbackSofPdf = PDF_READ;

// The loopback path of the set-up: the set-up type it is built for, the router (R1) whose port (P3)
// faces the router that turns it round (R2). In the device set-up the compliance device stands
// where the hub of the hub set-up would, so the path is the hub set-up's with the compliance device
// as R1 and its port towards the device under test, the last level of the device's route, as P3.
struct SingleLaneLoopback
{
    SETUP_TYPE type;
    CSafeString r1;
    CSafeString r2;
    unsigned char p3;
};

SingleLaneLoopback SingleLaneLoopbackOf(CTBT3LogicalLayer& fixture, SETUP_TYPE type)
{
    if (type != AN_DEV_UFP1)
        return {type, fixture.m_rutTopologyId, fixture.m_complianceTopologyId, fixture.getRUTConnectedPort()};
    const RouteString device(fixture.m_rutTopologyId.get());
    return {AN_HUB_DFP1, fixture.m_complianceTopologyId, fixture.m_rutTopologyId,
            device.AdapterNumber(static_cast<unsigned char>(device.RouterDepth() - 1))};
}

// How many of the packets came back.
unsigned SendLoopbackPackets()
{
    ZelLogger& log = *CAppState::Log();
    unsigned received = 0;
    for (unsigned packet = 1; packet <= kLoopbackPackets; ++packet) {
        EUSB4EventCode code = NO_ERROR;
        HALSendUSB4HostInterfaceTunneledPacket(kLoopbackRing, kLoopbackHopId, INCREMENTAL_DOUBLEWORD, false, &code, true,
                                               kLoopbackEofPdf, kLoopbackSofPdf);
        if (code != NO_ERROR) {
            log.Error("Packet was not sent: %s",
                      CUSB4Helper::EventCodeDescription(code, NOT_RESPONSE_TO_REQUEST).get());
            continue;
        }
        bool arrived = false;
        HALCheckIfTunneledPacketReceived(&arrived, kLoopbackRing, false);
        if (arrived) {
            ++received;
            log.Info("Sent Packet %u, received...", packet);
        } else {
            log.Info("Sent Packet %u, NOT received...", packet);
        }
    }
    return received;
}

} // namespace

extern "C" bool TD_13_1_004_SingleLaneLinkTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                               std::uint64_t setupType)
{
    return RunTbt3Test("TD 13.1.004 Single Lane Link Test", [&] {
        ZelLogger& log = *CAppState::Log();
        const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
        CTBT3LogicalLayer fixture(type, vif, static_cast<std::uint8_t>(componentIndex), NO_VCONN_THRU);
        CTestCleanerAnalyzer guard{&fixture.m_testAnalyzer, true, false, "TD 13.1.004"};
        fixture.initAnalyzer(USAGE_ANALYZER);
        fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE);
        testInit(0);
        fixture.initTBT3Test();

        log.Info("Setting up a Loopback Path over Lane 0...");
        const SingleLaneLoopback ends = SingleLaneLoopbackOf(fixture, type);
        const unsigned char hostInterface = getHIAdapter(kLoopbackHostRoute);
        CTestCleanerHostInterfacePath path{true,    ends.type,      ends.r1,       ends.r2,      ends.p3,
                                           hostInterface, kLoopbackHopId, kLoopbackRing, kLoopbackRing};
        setupHostInterfaceLoopBackPath(ends.r1, ends.r2, ends.p3, getHIAdapter(kLoopbackHostRoute), ends.type,
                                       FLOW_CONTROL_DISABLED, kLoopbackHopId, kLoopbackRing, kLoopbackRing,
                                       COMPUTE_TEST_CREDITS, false, false, 0, CONFIGURE_RINGS);
        log.Info("");
        log.Info("Sending %u Host Interface Tunneled Packets...", kLoopbackPackets);
        const unsigned received = SendLoopbackPackets();
        if (received == kLoopbackPackets)
            Tbt3Passed("Verified that %u packets were received on the loopback path.", kLoopbackPackets);
        else
            Tbt3Failed(REQ_TWO_SINGLE_LANE_LINKS,
                       "All loopback transfers did not complete without error (Sent %u Packets, Received %u Packets).",
                       kLoopbackPackets, received);
        log.Info("");
        tearDownHostInterfaceLoopBackPath(ends.type, ends.r1, ends.r2, ends.p3, getHIAdapter(kLoopbackHostRoute),
                                          kLoopbackHopId, kLoopbackRing, kLoopbackRing, CONFIGURE_RINGS);
        path.m_active = false;

        sa::TargetLinkMode mode{sa::TARGET_SPEED_GEN3, sa::TARGET_WIDTH_X2, sa::TARGET_ASYMMETRIC_SYMMETRIC};
        fixture.stopAnalyzerAndRunScript(mode, sa::RSFEC_ON, "runLane0Lane1BackgroundCheck.vse",
                                         CSafeString("TD 13.1.004"), RunOnLanes::BothLanes, nullptr);
    });
}
