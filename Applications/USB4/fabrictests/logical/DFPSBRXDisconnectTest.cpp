// TD 4.018: with a host-interface loopback path through the router under
// test's DFP and that DFP's lane adapter set to values other than its
// defaults, a reset of the DFP disconnects the link: tunnelled packets stop,
// the router sends Hot Unplug for the port, and the fields are back at their
// defaults. Once per generation.
#include "fabrictests/logical/DisconnectFields.h"
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <vector>

namespace td_4_018 {

// Transport layer packets from the ingress ports are discarded once disconnected.
constexpr auto REQ_PACKETS_DISCARDED = static_cast<EUSB4_Assertions>(539);
// The router sends Hot Unplug for the disconnected port.
constexpr auto REQ_HOT_UNPLUG_SENT = static_cast<EUSB4_Assertions>(540);
// The disconnected port's fields are back at their defaults.
constexpr auto REQ_DEFAULTS = static_cast<EUSB4_Assertions>(544);

// Heads the report entry and starts the trace name, so a new value here also renames the saved
// traces.
constexpr const char* kShortName = "TD 4.018";
// Both the number of packets in each burst and the count that must come back before the
// disconnect; SendBurst and RunGeneration have to share it.
constexpr unsigned kBurst = 16;
constexpr unsigned short kRing = 1;
constexpr unsigned short kPacketBytes = 8;
constexpr unsigned short kLinkHopId = 8;
constexpr unsigned short kHostInterfaceHopId = 1;
constexpr std::uint32_t kHotPlugWaitMs = 500;
constexpr std::uint16_t ROUTER_CS_1 = 1;
constexpr std::uint32_t kMaxAdapterMask = 0x000FC000;
constexpr std::uint16_t ADP_CS_2 = 2;
// Keeps the low 24 bits of the dword, so whatever stands in the top byte cannot upset the
// comparison with kHostInterfaceType.
constexpr std::uint32_t kAdapterTypeMask = 0x00FFFFFF;
constexpr std::uint32_t kHostInterfaceType = 2;
// Preset given to an event code variable before a HAL call. If the variable still holds it
// afterwards, the call reported no event, so it has to be set again before each call.
constexpr auto kNoEvent = static_cast<EUSB4EventCode>(0xFF);
constexpr auto kErrAddr = static_cast<EUSB4EventCode>(2);

// Any speed but Gen 3 gives "2", which is enough while the entry point passes only Gen 2 and Gen
// 3. Another generation would need its own text, or its log heading and trace name would read as
// Gen 2.
const char* GenerationText(SetupAdapter::TargetLinkSpeed speed)
{
    return speed == SetupAdapter::TARGET_SPEED_GEN3 ? "3" : "2";
}

// Asks a fresh ConnectionManager for the connected adapters of the route and takes the first one
// listed. An empty list aborts the test, so callers need no check. The route is also handed over
// as a format argument: noneText may hold one %s for it or none.
std::uint8_t FirstConnected(const CSafeString& route, const char* noneText)
{
    ConnectionManager cm;
    const std::vector<std::uint8_t>& adapters = cm.getConnectedRouterAdapters(route.get(), false, EXERCISER_NO_DELAY);
    if (adapters.empty())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, noneText, route.get());
    return adapters.front();
}

// Scans the port configuration spaces in rising adapter order and returns the first adapter of the
// host interface type. It either returns a valid number or throws with abort status; there is no
// "not found" value to test for.
std::uint8_t FindHostInterfaceAdapter(const CSafeString& host)
{
    std::uint32_t cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(host.get(), 0, "DEVICE", ROUTER_CS_1, &cs1, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    // Moves bits 14 to 19 down to a plain number: a cs1 of 0x00034000 gives 13, so adapters 1 to
    // 13 are tried. The loop bound is inclusive because this is the highest adapter number, not a
    // count.
    const std::uint32_t maxAdapter = (cs1 & kMaxAdapterMask) >> 14;
    for (std::uint32_t adapter = 1; adapter <= maxAdapter; ++adapter) {
        EUSB4EventCode code = kNoEvent;
        std::uint32_t cs2 = 0;
        HALReadDwordFromUSB4ConfigurationSpace(host.get(), static_cast<unsigned char>(adapter), "PORT", ADP_CS_2, &cs2,
                                               &code, false);
        // An address error means only that this adapter number cannot be read, so the search goes
        // on. Any other event falls through to the check below and aborts, as cs2 could not be
        // relied on.
        if (code == kErrAddr) {
            Log().Info("Adapter %u returned ERR_ADDR, skipping adapter...", adapter);
            continue;
        }
        if (code != kNoEvent) {
            const CSafeString description = CUSB4Helper::EventCodeDescription(code, 1);
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "HAL Error: Failed to read from: route %s, cs PORT, port %u, offset %u: %s",
                                         host.get(), adapter, unsigned(ADP_CS_2), description.get());
        }
        if ((cs2 & kAdapterTypeMask) == kHostInterfaceType)
            return static_cast<std::uint8_t>(adapter);
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Host Interface Adapter Was Not Found");
}

// Sixteen packets on ring 1; how many came back.
unsigned SendBurst()
{
    // Each packet is sent and then looked for before the next one goes out, so the result is a
    // count of single round trips from 0 to kBurst. RunGeneration needs the full count before the
    // reset and zero after it.
    unsigned received = 0;
    for (unsigned packet = 1; packet <= kBurst; ++packet) {
        EUSB4EventCode code = kNoEvent;
        HALSendUSB4HostInterfaceTunneledPacket(kRing, kPacketBytes, INCREMENTAL_DOUBLEWORD, false, &code, true,
                                               static_cast<EUSB4ControlProtocol>(13),
                                               static_cast<EUSB4ControlProtocol>(1));
        // A send that reports an event is logged but does not end the burst. After the disconnect
        // failed sends may be expected, and the count of returned packets is what decides the
        // result.
        if (code != kNoEvent) {
            const CSafeString description = CUSB4Helper::EventCodeDescription(code, 0);
            Log().Info("Packet was not sent: %s", description.get());
        }
        // Cleared for each packet so that an earlier arrival is not counted again.
        bool back = false;
        HALCheckIfTunneledPacketReceived(&back, kRing, false);
        if (back) {
            ++received;
            Log().Info("Sent Packet %u, received...", packet);
        } else {
            Log().Info("Sent Packet %u, NOT received...", packet);
        }
    }
    return received;
}

// Looks for the unplug event the reset should have raised and checks which adapter it names. Both
// failures, no event and the wrong adapter, are logged against the same requirement. Nothing is
// thrown here, so RunGeneration goes on to turn plug processing back on and tear down the path.
void CheckHotUnplug(const CSafeString& rut, bool hub, std::uint8_t upstream, std::uint8_t dfpAdapter)
{
    Log().Info("");
    Log().Info("Verifying that the PUT sends a Hot Unplug Event Packet with UPG = 1b...");
    std::uint8_t from = 0;
    if (!hotPlugEventReceived(rut.get(), false, hub, upstream, &from, kHotPlugWaitMs, true)) {
        Log().Write(TEST_STATUS_ERROR, "Did not receive a Hot Unplug Event Packet with UPG = 1b.");
        // The port's two lanes are adapters dfpAdapter and dfpAdapter + 1, and either may be the
        // sender. With dfpAdapter 3, an event from 3 is reported as Lane 0, one from 4 as Lane 1,
        // and one from 5 is an error.
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_HOT_UNPLUG_SENT);
    } else if (from == dfpAdapter || from == dfpAdapter + 1) {
        Log().Info(GoodCheckFormat(), "Found Hot Unplug Event Packet with UPG = 1b from Adapter %u on Lane %u.",
                   unsigned(dfpAdapter), from == dfpAdapter ? 0u : 1u);
    } else {
        Log().Write(TEST_STATUS_ERROR, "Hot Unplug Event Packet with UPG = 1b is from Adapter %u, which is not the PUT (Adapter %u)",
                    unsigned(from), unsigned(dfpAdapter));
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_HOT_UNPLUG_SENT);
    }
}

// Runs one full pass at the given speed: bring up the link, change the fields, build the path,
// send a burst, reset, send again, then check the event and the defaults. The order matters, as
// each check after the reset compares against a state set up before it. Failed checks are logged
// and the pass continues; a throw ends it, and with it any later generation.
void RunGeneration(LogicalLayer& fixture, SETUP_TYPE type, SetupAdapter::TargetLinkSpeed generation)
{
    // For AN_HOST_DFP1 the router under test is the host itself; for the other setup types it is a
    // hub below a compliant host. The roles and the upstream adapter below follow from this.
    const bool hub = type != AN_HOST_DFP1;
    Log().Info("");
    Log().Info("=============");
    Log().Info("Gen %s iteration:", GenerationText(generation));
    Log().Info("=============");
    Log().Info("");
    // The analyzer starts before initSetup, so the trace also covers the bring-up of the link.
    fixture.initAnalyzer(USAGE_ANALYZER);
    fixture.startAnalyzer(Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE);
    fixture.initSetup({generation, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC},
                      static_cast<ActiveAdapters>(0), EnumDeviceRouter::Yes, EnumHostRouter::Yes, WAIT_FOR_ROUTER_READY,
                      ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    Router& rut = fixture.m_setup.getRouter(hub ? ROLE_HUB_UUT : ROLE_HOST_UUT);
    RouteString rutRoute = rut.m_topologyId;
    const CSafeString rutText = rutRoute.ToHALFormatString();
    const std::uint8_t dfpAdapter = FirstConnected(rutText, "Did not find any adapters connected to the UUT.");
    const std::uint8_t upstream = hub ? rut.getUpstreamAdapter() : 0;
    Log().Info("");
    // The capability offsets are looked up once, while the link is up, and used again by
    // VerifyDefaults after the reset.
    const disconnect::AdapterFields fields = disconnect::LocateFields(rutText, dfpAdapter);
    disconnect::SetNonDefaultValues(fields, true);
    Router& host = fixture.m_setup.getRouter(hub ? ROLE_HOST_COMPLIANT : ROLE_HOST_UUT);
    RouteString hostRoute = host.m_topologyId;
    const CSafeString hostText = hostRoute.ToHALFormatString();
    const std::uint8_t hiAdapter = FindHostInterfaceAdapter(hostText);
    Router& far = fixture.m_setup.getRouter(ROLE_DEVICE_COMPLIANT);
    RouteString farRoute = far.m_topologyId;
    const CSafeString farText = farRoute.ToHALFormatString();
    // Created inactive, before the path exists. The flag is true only from the end of the setup
    // call to the end of the teardown call, so if a step between them throws, the cleaner is
    // destroyed with the path still marked as present.
    CTestCleanerHostInterfacePathOneSided path{false, type, rutText, dfpAdapter, hiAdapter,
                                               kLinkHopId, kHostInterfaceHopId, kHostInterfaceHopId};
    Log().Info("");
    setupHostInterfaceLoopBackPath(rutText, farText, dfpAdapter, hiAdapter, type, static_cast<FLOW_CONTROL>(0),
                                   kLinkHopId, kHostInterfaceHopId, kHostInterfaceHopId,
                                   static_cast<EForceTestCredits>(0), false, false, 0, static_cast<CONFIGURE_HI_RINGS>(0));
    path.m_active = true;
    Log().Info("");
    const unsigned before = SendBurst();
    if (before == kBurst)
        Log().Info(GoodCheckFormat(), "All %u Tunneled Packets were sent before disconnect.", before);
    else
        Log().Write(TEST_STATUS_FAIL, "Only %u Tunneled Packets were sent before disconnect (expected %u)", before, kBurst);
    // Must exist before processing is switched off below, so that leaving early still destroys it.
    // Being declared after the path cleaner, it is destroyed first.
    CTestCleanerPlugProcessing plugProcessing;
    // Plug event processing stays off from before the reset until CheckHotUnplug has looked for
    // the event.
    HALSetAllowPlugEventProcess(false);
    Log().Info("");
    Log().Info("Resetting PUT to initiate a disconnect...");
    Router& rutAgain = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
    RouteString resetRoute = rutAgain.m_topologyId;
    // Finds the adapter anew just before the reset; here the message does use the route for its
    // %s.
    rutAgain.resetAdapter(FirstConnected(resetRoute.ToHALFormatString(), "Did not find any connected adapters on %s."));
    Log().Info("");
    // The path has not been torn down at this point, so the reset is what should stop the packets.
    // A single one coming back fails the requirement.
    const unsigned after = SendBurst();
    if (after != 0) {
        Log().Write(TEST_STATUS_ERROR,
                    "PUT did not stop sending Transport Layer packets after disconnect (Received %u packets)", after);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_PACKETS_DISCARDED);
    } else {
        Log().Info("No Tunneled Packets were received after disconnect.");
        Log().Info(GoodCheckFormat(), "Verified that PUT stopped sending Transport Layer packets after disconnect.");
    }
    CheckHotUnplug(rutText, hub, upstream, dfpAdapter);
    Log().Info("Clearing out Hot Plug Events...");
    // Turned on again only now that the unplug event has been checked, then the remaining events
    // are cleared so they do not carry over into the next generation.
    HALSetAllowPlugEventProcess(true);
    clearOutHotPlugs(kHotPlugWaitMs, true);
    Log().Info("");
    const EUSB4_Assertions requirements[] = {REQ_DEFAULTS};
    disconnect::VerifyDefaults(fields, disconnect::DfpFields(), requirements, GoodCheckFormat(), false);
    // Gives "TD 4.018_Gen_2" or "TD 4.018_Gen_3", so the second pass does not reuse the first
    // one's trace name.
    const CFormattedString traceName("%s_Gen_%s", kShortName, GenerationText(generation));
    // The script is always given Gen 3 x2.
    SetupAdapter::TargetLinkMode scriptMode{SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2,
                                            SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    fixture.stopAnalyzerAndRunScript(scriptMode, SetupAdapter::RSFEC_ON, "TD.4.018.vse", traceName.Text(),
                                     RunOnLanes::BothLanes, nullptr);
    Log().Info("");
    // Takes the same adapters and hop ids as the setup call; change them in both places and in the
    // cleaner. The flag is cleared only after this returns.
    tearDownHostInterfaceLoopBackPath(type, rutText, dfpAdapter, hiAdapter, kLinkHopId, kHostInterfaceHopId,
                                      kHostInterfaceHopId, static_cast<CONFIGURE_HI_RINGS>(0));
    path.m_active = false;
}

} // namespace td_4_018

extern "C" bool TD_4_018_DFPSBRXDisconnectTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                               std::uint64_t setupType)
{
    using namespace td_4_018;
    const LogicalTestInfo info{"TD 4.018 DFP SBRX Disconnect Test (DFP Only)", kShortName};
    return RunLogicalTest(info, vif, componentIndex, setupType, [](LogicalTest& test) {
        const SetupAdapter::TargetLinkSpeed max =
            test.fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER);
        // Gen 2 is run in every case and Gen 3 is added only if the setup reports it as its
        // maximum, giving one or two passes with the slower first.
        std::vector<SetupAdapter::TargetLinkSpeed> generations{SetupAdapter::TARGET_SPEED_GEN2};
        if (max == SetupAdapter::TARGET_SPEED_GEN3)
            generations.push_back(SetupAdapter::TARGET_SPEED_GEN3);
        for (const SetupAdapter::TargetLinkSpeed generation : generations)
            RunGeneration(test.fixture, test.type, generation);
    });
}
