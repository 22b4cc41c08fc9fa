// TD 6.006: the router under test sends a Hot Plug Event again while it waits
// for its acknowledgement and never after it, reports each lane adapter of a
// plugged port, and, with a second device, holds a new event back while one
// waits (the resent one comes first, the held one once it is acknowledged).
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "hostchecks/common/Delays.h"

#include <vector>

namespace td6_006 {

// Part 1 logs all of its failures under this one requirement. Part 2 splits its failures among the
// three below, depending on whether the event was plug or unplug and whether the pending one had
// been acknowledged yet.
constexpr auto REQ_EVENT_RESENT = static_cast<EUSB4_Assertions>(913);     // 6.8.1
constexpr auto REQ_PLUG_HELD = static_cast<EUSB4_Assertions>(914);        // 6.8.2
constexpr auto REQ_UNPLUG_HELD = static_cast<EUSB4_Assertions>(915);      // 6.8.3
constexpr auto REQ_HELD_EVENT_SENT = static_cast<EUSB4_Assertions>(919);  // 6.8.7

// Time limit handed to a single hot plug check. An event counts as missing, or as rightly not
// resent, when none turns up within these 500 ms.
constexpr std::uint32_t kEventWaitMs = 500;
constexpr unsigned kStepWaitMs = 1000;
constexpr unsigned short kRouterCs1 = 1;
// Bits 8 to 13 of router dword 1 hold the upstream adapter number. With a dword of 0x00000500,
// masking leaves 0x500 and the shift by 8 gives adapter 5; the field can hold 0 to 63.
constexpr std::uint32_t kUpstreamMask = 0x3F00;
constexpr unsigned kUpstreamShift = 8;
constexpr const char* kContinue = "Continue";
constexpr const char* kRule = "==============================================";

// The UUT and how its hot plug events are looked for.
struct HotPlugScene
{
    // Held by reference, so the frame that owns the analyzer has to outlive the scene. It does,
    // because the scene is a local of the run function that receives the frame.
    TestAnalyzer& analyzer;
    CSafeString rut;
    // Empty when the scene is built and filled before Part 1 starts. Lane numbers and the search
    // for a port's other lane both depend on it.
    std::vector<std::uint8_t> lanes; // the UUT's lane 0 DFP adapters
    AnalyzerUsageType usage;
    // Goes to the event check together with the upstream adapter number below. It is set for all
    // setup types but AN_HOST_DFP1.
    bool skipUpstream;
    std::uint8_t upstream;

    // A hot plug check: an event of the kind into `adapter` (left as it was without one).
    bool event(bool plug, std::uint8_t& adapter) const
    {
        return hotPlugEventReceived(rut, plug, skipUpstream, upstream, &adapter, kEventWaitMs, true);
    }
    // The same, and into `other` an event of another adapter that came with it.
    bool event(bool plug, std::uint8_t& adapter, std::uint8_t& other) const
    {
        return hotPlugEventReceived(rut, plug, skipUpstream, upstream, &adapter, &other, kEventWaitMs, true);
    }
    // An adapter missing from the lane 0 list counts as lane 1, so the number means something only
    // for downstream lane adapters. With lanes {1, 3}, adapter 3 gives 0 and adapter 4 gives 1.
    unsigned lane(std::uint8_t adapter) const { return isLane0(adapter, lanes) ? 0 : 1; }
};

// The main compliance device: through the analyzer with usage 0, else by the operator.
void MoveMainDevice(const HotPlugScene& scene, const char* analyzerText, const char* operatorText, const char* prompt)
{
    if (scene.usage == ANALYZER_BETWEEN_UNITS) {
        ConfigLog().Info(analyzerText);
        // Flushed before the move, so that the log already shows what is about to happen while the
        // test is busy or waits for the tester.
        FlushOutput(true);
        // The call carries no direction: the same one serves to disconnect and to connect. The
        // callers therefore have to alternate the two, starting from a connected device, as both
        // parts do.
        scene.analyzer.usbUnplugPlug(ANALYZER_PRIMARY);
    } else {
        ConfigLog().Info(operatorText);
        FlushOutput(true);
        showMessageWindow(prompt, kContinue);
    }
    FlushOutput(true);
}

// The output is flushed before the delay, so the announced wait is visible while it runs and not
// after it.
void WaitLogged(unsigned ms)
{
    ConfigLog().Info("Waiting %u ms...", ms);
    FlushOutput(true);
    delayms(ms);
}

// The acknowledgement of the event the last check left pending, then its wait and ring 0 discarded.
void SendHotPlugAcknowledgement()
{
    FlushOutput(true);
    // Plug processing stays off during the checks, so that looking at an event does not
    // acknowledge it. It is switched on just for this one call and off again right after; left on,
    // the next event could be acknowledged before the test had seen it go unanswered.
    HALSetAllowPlugEventProcess(true);
    HALProcessPlugPacket(false);
    HALSetAllowPlugEventProcess(false);
    ConfigLog().Info("Waiting %u ms...", kStepWaitMs);
    delayms(kStepWaitMs);
    // Whatever arrived during the wait is dropped, so the next check judges fresh packets. An
    // event of the other lane that is lost here is still unacknowledged, and the router is
    // expected to send it again within the next check's time.
    HALClearRxRing(0);
}

// The device is unplugged and its events are cleared, then it is plugged in again. The first plug
// event is left unanswered to see it come again, then acknowledged to see it stop, and after that
// the event of the port's other lane must appear. A failed step is logged and the run goes on with
// the next.
void RunSingleHotPlugPart(const HotPlugScene& scene)
{
    MoveMainDevice(scene, "Test Preparation: Disconnecting main Compliance Device...",
                   "Test Preparation: Waiting for tester to disconnect main Compliance Device...",
                   "Disconnect the main Compliance Device from the UUT then press continue.\n");
    ConfigLog().Info("Test Preparation: Waiting %u ms...", kStepWaitMs);
    delayms(kStepWaitMs);
    ConfigLog().Info("Test Preparation: Clearing out disconnect Hot Plug Events...");
    // The unplug events have to be gone before the device returns. One still waiting for its
    // acknowledgement would hold back the plug event that this part looks for.
    clearOutHotPlugs(kEventWaitMs, true);
    WaitLogged(kStepWaitMs);
    HALClearRxRing(0);
    ConfigLog().Info("");
    MoveMainDevice(scene, "Connecting main Compliance Device...", "Waiting for tester to connect main Compliance Device...",
                   "Connect the main Compliance Device to the UUT then press continue.\n");
    // After a connect the wait is the time the link needs to reach CL0; after a disconnect the
    // fixed step wait is used.
    WaitLogged(static_cast<unsigned>(ConnectionManager::TRANSITION_TO_CL0));

    ConfigLog().Info("Checking if Hot Plug Event packet with UPG = 0 received...");
    std::uint8_t a = 0;
    if (scene.event(true, a))
        LogPass("Hot Plug Event packet with UPG = 0 received from Lane %d Adapter %d.", scene.lane(a), int(a));
    else
        LogRequirementFailure(REQ_EVENT_RESENT, "Hot Plug Event packet with UPG = 0 was not received.");
    FlushOutput(true);
    // A plugged port reports both of its lane adapters, one event after the other. If the first
    // came from adapter 1 of a port with adapters 1 and 2, b is 2 and is looked for once 1 has
    // been acknowledged.
    const std::uint8_t b = getOtherLane(a, scene.lanes);
    ConfigLog().Info("Hot Plug Acknowledgement Packet was not sent for Lane %d Adapter %d.", scene.lane(a), int(a));
    ConfigLog().Info("");

    ConfigLog().Info("Checking if Hot Plug Event packet was resent for Lane %d Adapter %d...", scene.lane(a), int(a));
    std::uint8_t r = 0;
    // No acknowledgement was sent since the first check, so the same adapter has to report again.
    // Silence and an event of another adapter are separate failures, and in both cases nothing is
    // acknowledged.
    if (!scene.event(true, r)) {
        LogRequirementFailure(REQ_EVENT_RESENT, "Hot Plug Event packet for Lane %d Adapter %d was not resent.",
                              scene.lane(a), int(a));
    } else if (r != a) {
        LogRequirementFailure(REQ_EVENT_RESENT,
                              "Hot Plug Event packet for Lane %d Adapter %d was not resent. Instead received Event for Lane %d Adapter %d.",
                              scene.lane(a), int(a), scene.lane(r), int(r));
    } else {
        LogPass("Hot Plug Event packet for Lane %d Adapter %d was resent.", scene.lane(r), int(r));
        ConfigLog().Info("Sending Hot Plug Acknowledgment packet for Lane %d Adapter %d...", scene.lane(r), int(r));
        SendHotPlugAcknowledgement();
    }
    ConfigLog().Info("Clearing RX ring...");
    // The acknowledgement has already emptied ring 0, but the two failing branches above sent
    // none. Clearing here gives the next check the same starting point on all three paths.
    HALClearRxRing(0);
    ConfigLog().Info("");

    ConfigLog().Info("Verifying acknowledged packet for Lane %d Adapter %d was not resent...", scene.lane(a), int(a));
    // An event on its own is no failure here, since the other lane's event is now due. With a = 1,
    // r = 2 passes and r = 1 fails. An event seen here is not acknowledged, so the check for lane
    // b below can count on it being sent again.
    const bool again = scene.event(true, r);
    if (again && r == a) {
        LogRequirementFailure(REQ_EVENT_RESENT, "Hot Plug Event packet received from Lane %d Adapter %d, expected no new events.",
                              scene.lane(r), int(r));
    } else {
        if (again)
            ConfigLog().Info("Found Hot Plug Event from Lane %d Adapter %d. Acknowledged packet for Lane %d Adapter %d was not resent.",
                             scene.lane(r), int(r), scene.lane(a), int(a));
        LogPass("Acknowledged Hot Plug Event packet for Lane %d Adapter %d was not resent.", scene.lane(a), int(a));
    }
    FlushOutput(true);

    ConfigLog().Info("");
    ConfigLog().Info("Checking if Hot Plug Event packet was sent for Lane %d Adapter %d...", scene.lane(b), int(b));
    if (!scene.event(true, r)) {
        LogRequirementFailure(REQ_EVENT_RESENT, "Hot Plug Event packet for Lane %d Adapter %d was not sent.", scene.lane(b),
                              int(b));
    } else if (r != b) {
        LogRequirementFailure(REQ_EVENT_RESENT,
                              "Hot Plug Event packet for Lane %d Adapter %d was not sent. Instead received Event for Lane %d Adapter %d.",
                              scene.lane(b), int(b), scene.lane(r), int(r));
    } else {
        LogPass("Hot Plug Event packet for Lane %d Adapter %d was sent.", scene.lane(r), int(r));
        ConfigLog().Info("Sending Hot Plug Acknowledgment packet for Lane %d Adapter %d...", scene.lane(r), int(r));
        SendHotPlugAcknowledgement();
    }
    ConfigLog().Info("");
    ConfigLog().Info("Test Cleanup: Clearing out remaining Hot Plug Events...");
    clearOutHotPlugs(kEventWaitMs, true);
}

// Part 2, one portion: connect (the main device, then a second one on another
// DFP) or disconnect (the second device, then the main one). The event of the
// first device's second lane stays unacknowledged while the other device
// moves: it must come again first, and the other device's events after it.
void RunMultipleHotPlugPortion(const HotPlugScene& scene, bool connect)
{
    // UPG is the unplug flag of the event packet: 0 for a plug, 1 for an unplug.
    const int upg = connect ? 0 : 1;
    // Names the device that moves second in this portion, whose events have to be held back. When
    // connecting that is the second device; when disconnecting it is the main one, because the
    // second device leaves first.
    const char* device = connect ? "second" : "first";
    const EUSB4_Assertions heldRequirement = connect ? REQ_PLUG_HELD : REQ_UNPLUG_HELD;
    ConfigLog().Info("");
    ConfigLog().Info("Testing %s portion of Part 2.", connect ? "connect" : "disconnect");
    if (connect) {
        MoveMainDevice(scene, "Connecting main Compliance Device...", "Waiting for tester to connect main Compliance Device...",
                       "Connect the main Compliance Device to the UUT then press continue.\n");
        WaitLogged(static_cast<unsigned>(ConnectionManager::TRANSITION_TO_CL0));
    } else {
        ConfigLog().Info("Waiting for tester to disconnect the second Compliance Device...");
        showMessageWindow("Disconnect the second Compliance Device from the UUT then press continue.\n", kContinue);
        WaitLogged(kStepWaitMs);
    }

    ConfigLog().Info("Waiting for Hot Plug Event packet with UPG = %d...", upg);
    std::uint8_t a = 0;
    if (!scene.event(connect, a)) {
        LogRequirementFailure(REQ_PLUG_HELD, "Hot Plug Event packet with UPG = %d was not received.", upg);
    } else {
        LogPass("Hot Plug Event packet with UPG = %d from Lane %d Adapter %d received.", upg, scene.lane(a), int(a));
        ConfigLog().Info("Sending Hot Plug Acknowledgment packet for Event at Lane %d Adapter %d...", scene.lane(a), int(a));
        // The first lane's event has to be acknowledged here, or the router would keep sending it
        // and the second lane's event would never be reached.
        SendHotPlugAcknowledgement();
        const std::uint8_t b = getOtherLane(a, scene.lanes);
        ConfigLog().Info("Waiting for Hot Plug Event packet with UPG = %d for Lane %d Adapter %d...", upg, scene.lane(b),
                         int(b));
        std::uint8_t r = 0;
        if (!scene.event(connect, r)) {
            LogRequirementFailure(REQ_PLUG_HELD, "Hot Plug Event packet with UPG = %d for Lane %d Adapter %d was not received.",
                                  upg, scene.lane(b), int(b));
        } else if (r != b) {
            LogRequirementFailure(REQ_PLUG_HELD,
                                  "Hot Plug Event packet with UPG = %d from Lane %d Adapter %d was not received. Instead received packet from Lane %d Adapter %d.",
                                  upg, scene.lane(b), int(b), scene.lane(r), int(r));
        } else {
            // From here on a names the adapter whose event is left pending. If adapter 1 was
            // acknowledged and 2 followed, a becomes 2, and the checks after the other device has
            // moved expect 2 to come again.
            a = b;
            LogPass("Hot Plug Event packet with UPG = %d from Lane %d Adapter %d received.", upg, scene.lane(b), int(b));
        }
    }
    ConfigLog().Info("Hot Plug Acknowledgement Packet for Lane %d Adapter %d was not sent.", scene.lane(a), int(a));
    ConfigLog().Info("");

    if (connect) {
        ConfigLog().Info("Waiting for tester to connect a second Compliance Device...");
        showMessageWindow("Connect a second Compliance Device to another DFP on the UUT then press continue.\n", kContinue);
        // The second device's link is given time to come up before the check. Without this wait,
        // the absence of its event would prove nothing about it being held back.
        WaitLogged(static_cast<unsigned>(ConnectionManager::TRANSITION_TO_CL0));
        ConfigLog().Info("Verifying that a Hot Plug Event was not sent for the second device, and Hot Plug Event for first device was resent...");
    } else {
        MoveMainDevice(scene, "Disconnecting main Compliance Device...",
                       "Waiting for tester to disconnect the main Compliance Device...",
                       "Disconnect the main Compliance Device from the UUT then press continue.\n");
        WaitLogged(kStepWaitMs);
        ConfigLog().Info("Verifying that the Hot Plug Event Packet for the second Compliance Device was resent...");
    }
    ConfigLog().Info("(Checking for Lane %d Adapter %d)", scene.lane(a), int(a));

    // The other device's event, first or beside the resent one, was not held back.
    std::uint8_t d = 0;
    // Stays 0 unless a second adapter's event came along with the first one, so 0 stands for none.
    std::uint8_t beside = 0;
    const bool resent = scene.event(connect, d, beside);
    // Picks the event that should have been held back, if there is one. With a = 2 pending: d = 2
    // alone gives 0 and passes; d = 2 with 3 beside it gives 3 and fails; d = 3 gives 3 and fails.
    const std::uint8_t unheld = resent && d != a ? d : beside;
    if (!resent) {
        LogRequirementFailure(heldRequirement, "Hot Plug Event packet for Target Lane %d Adapter %d was not received.",
                              scene.lane(a), int(a));
    } else if (unheld != 0) {
        LogRequirementFailure(heldRequirement,
                              "Hot Plug Event for Lane %d Adapter %d on the %s device received. Expected Lane %d Adapter %d.",
                              scene.lane(unheld), int(unheld), device, scene.lane(a), int(a));
    } else if (connect) {
        LogPass("Hot Plug Event for the %s device was not received.", "second");
    }
    // Tested apart from the chain above, because the pending event can have been resent even
    // though another came beside it. It still needs its acknowledgement then, since the other
    // device's event is released by nothing else.
    if (resent && d == a) {
        LogPass("Hot Plug Event for %s device at Lane %d Adapter %d was resent.", connect ? "first" : "second",
                scene.lane(d), int(d));
        ConfigLog().Info("Sending Hot Plug Acknowledgment packet for Event at Lane %d Adapter %d...", scene.lane(d), int(d));
        SendHotPlugAcknowledgement();
    }
    FlushOutput(true);

    ConfigLog().Info("");
    ConfigLog().Info("Verifying that a Hot Plug Event was sent for one of the Lane Adapters of the %s device...", device);
    // With the pending event acknowledged, the next one has to come from the other device. Either
    // of its lanes may report first, so any adapter but a is accepted; a itself would mean that an
    // acknowledged event came again.
    if (!scene.event(connect, d)) {
        LogRequirementFailure(REQ_HELD_EVENT_SENT, "No Hot Plug Events for the %s device received.", device);
    } else if (d == a) {
        LogRequirementFailure(REQ_HELD_EVENT_SENT, "Hot Plug Event received at Lane %d Adapter %d is not for %s device.",
                              scene.lane(d), int(d), device);
    } else {
        LogPass("Hot Plug Event for %s device on Lane %d Adapter %d sent.", device, scene.lane(d), int(d));
        const std::uint8_t e = getOtherLane(d, scene.lanes);
        ConfigLog().Info("Sending Hot Plug Acknowledgment packet for Event at Lane %d Adapter %d...", scene.lane(d), int(d));
        SendHotPlugAcknowledgement();
        ConfigLog().Info("Checking if Hot Plug Event packet was resent for Lane %d Adapter %d...", scene.lane(e), int(e));
        // Kept for the message below, as the next check uses d for its own result.
        const std::uint8_t acknowledged = d;
        if (!scene.event(connect, d)) {
            LogRequirementFailure(REQ_HELD_EVENT_SENT,
                                  "Hot Plug Event for Lane %d Adapter %d on %s device was not received. Instead received Event for Lane %d Adapter %d",
                                  scene.lane(e), int(e), device, scene.lane(acknowledged), int(acknowledged));
        } else if (d != e) {
            // After one lane of the device is acknowledged, the event of its other lane has to
            // follow. With adapters 3 and 4, if 3 was acknowledged then e is 4, and anything else
            // received is a failure.
            LogRequirementFailure(REQ_HELD_EVENT_SENT,
                                  "Hot Plug Event for Lane %d Adapter %d not received. Instead received Event for Lane %d Adapter %d.",
                                  scene.lane(e), int(e), scene.lane(d), int(d));
        } else {
            LogPass("Hot Plug Event for %s device on Lane %d Adapter %d sent.", device, scene.lane(d), int(d));
            ConfigLog().Info("Sending Hot Plug Acknowledgment packet for Event at Lane %d Adapter %d...", scene.lane(d), int(d));
            SendHotPlugAcknowledgement();
        }
    }
    ConfigLog().Info("");
    ConfigLog().Info("Test Cleanup: Clearing out all Hot Plug Events...");
    // Leaves no event waiting for whatever comes next: the disconnect portion after the connect
    // one, or the reconnection of the main device after that.
    clearOutHotPlugs(kEventWaitMs, true);
}

// The other DFPs get the link settings the test wants, then the two portions.
void RunMultipleHotPlugs(const HotPlugScene& scene)
{
    for (const std::uint8_t port : scene.lanes) {
        // The port of the main device already got its speed and width during setup. The lookup
        // needs that device connected, so this loop has to run before the disconnect below.
        if (port == ConnectionManager::getConnectedRouterPort(scene.rut, false, 1, EXERCISER_NO_DELAY, nullptr))
            continue;
        // The highest generation the port supports is chosen: Gen 3 if it can, otherwise Gen 2.
        const SetupAdapter::TargetLinkSpeed speed =
            isLinkSpeedSupported(scene.rut, port, SetupAdapter::SUPPORTED_SPEED_GEN3) ? SetupAdapter::TARGET_SPEED_GEN3
                                                                                        : SetupAdapter::TARGET_SPEED_GEN2;
        ConfigureDisconnectedPort(scene.rut, port, speed, SetupAdapter::TARGET_WIDTH_X2);
    }
    HALClearAndAckRxRing();
    ConfigLog().Info("");
    ConfigLog().Info(kRule);
    ConfigLog().Info("Testing Part 2 - Multiple Hot Plugs...\n");
    ConfigLog().Info(kRule);
    ConfigLog().Info("");
    MoveMainDevice(scene, "Test Preparation: Disconnecting main Compliance Device...",
                   "Test Preparation: Waiting for tester to disconnect main Compliance Device...",
                   "Disconnect the main Compliance Device from the UUT then press continue.\n");
    WaitLogged(kStepWaitMs);
    ConfigLog().Info("Test Preparation: Waiting for Hot Plug Event packet with UPG = 1...");
    std::uint8_t d = 0;
    // Both unplug events of the main device are taken and acknowledged one by one, so that the
    // connect portion starts with no device on that port and no event pending. A failure is logged
    // and the portions run all the same.
    if (!scene.event(false, d)) {
        LogRequirementFailure(REQ_PLUG_HELD, "Hot Plug Event packet with UPG = 1 was not received.");
    } else {
        LogPass("Hot Plug Event packet with UPG = 1 received from Lane %d Adapter %d.", scene.lane(d), int(d));
        ConfigLog().Info("Test Preparation: Sending Hot Plug Acknowledgment packet for packet received from Lane %d Adapter %d...",
                         scene.lane(d), int(d));
        SendHotPlugAcknowledgement();
        const std::uint8_t e = getOtherLane(d, scene.lanes);
        ConfigLog().Info("Test Preparation: Waiting for Hot Plug Event packet with UPG = 1 from Lane %d Adapter %d...",
                         scene.lane(e), int(e));
        std::uint8_t f = 0;
        if (!scene.event(false, f)) {
            LogRequirementFailure(REQ_PLUG_HELD, "Hot Plug Event packet with UPG = 1 was not received from Lane %d Adapter %d.",
                                  scene.lane(e), int(e));
        } else if (f != e) {
            LogRequirementFailure(REQ_PLUG_HELD,
                                  "Hot Plug Event packet with UPG = 1 for Lane %d Adapter %d was not received. Instead received Event for Lane %d Adapter %d.",
                                  scene.lane(e), int(e), scene.lane(f), int(f));
        } else {
            LogPass("Hot Plug Event packet with UPG = 1 for Lane %d Adapter %d received.", scene.lane(e), int(e));
            ConfigLog().Info("Test Preparation: Sending Hot Plug Acknowledgment packet for packet received from Lane %d Adapter %d...",
                             scene.lane(e), int(e));
            SendHotPlugAcknowledgement();
        }
    }
    // The order matters: the connect portion ends with both devices attached, which is where the
    // disconnect portion starts. That one ends with both removed, hence the reconnection of the
    // main device below.
    RunMultipleHotPlugPortion(scene, true);
    RunMultipleHotPlugPortion(scene, false);
    ConfigLog().Info("");
    MoveMainDevice(scene, "Test Cleanup: Connecting main Compliance Device...",
                   "Test Cleanup: Waiting for tester to connect main Compliance Device...",
                   "Connect the main Compliance Device to the UUT then press continue.\n");
    WaitLogged(static_cast<unsigned>(ConnectionManager::TRANSITION_TO_CL0));
    ConfigLog().Info("Test Cleanup: Clearing out all Hot Plug Events...");
    clearOutHotPlugs(kEventWaitMs, true);
}

// Resets and enumerates the router, sets the link, and builds the scene that both parts share.
// Plug processing is off while the parts run and is turned on again at the end.
void RunHotPlugEventAcknowledgementTest(AnalyzerFrame& frame)
{
    testInit(0);
    if (frame.usage == ANALYZER_BETWEEN_UNITS) {
        ConfigLog().Info("");
        ConfigLog().Info("Test Setup: Starting Analyzer.");
    }
    frame.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, false);
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    CSafeString rut;
    CSafeString partner;
    enumerateSetup(frame.setupType, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    // Looked up after enumeration, since the port is the one through which the router reaches its
    // partner.
    const std::uint8_t port = ConnectionManager::getConnectedRouterPort(rut, false, 1, EXERCISER_NO_DELAY, nullptr);
    const SetupAdapter::TargetLinkSpeed speed =
        isLinkSpeedSupported(rut, port, SetupAdapter::SUPPORTED_SPEED_GEN3) ? SetupAdapter::TARGET_SPEED_GEN3
                                                                             : SetupAdapter::TARGET_SPEED_GEN2;
    // The analyzer is asked for its speed only when it sits between the units; otherwise the
    // maximum generation is passed on.
    const SetupAdapter::TargetLinkSpeed analyzerSpeed = frame.usage == ANALYZER_BETWEEN_UNITS
                                                            ? frame.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY)
                                                            : SetupAdapter::TARGET_SPEED_MAX_GEN;
    configureLinkSpeedAndWidth(frame.setupType, rut, partner, analyzerSpeed, speed, SetupAdapter::TARGET_WIDTH_X2);
    std::uint32_t cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", kRouterCs1, &cs1, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    HotPlugScene scene{frame.analyzer, rut, {}, frame.usage, frame.setupType != AN_HOST_DFP1,
                       static_cast<std::uint8_t>((cs1 & kUpstreamMask) >> kUpstreamShift)};

    // Switched off only now, after setup. From here on events stay unacknowledged unless the test
    // acknowledges them itself, which the resend checks depend on.
    HALSetAllowPlugEventProcess(false);
    CTestCleanerPlugProcessing plugProcessing;
    ConfigLog().Info("");
    ConfigLog().Info("Getting a list of all Lane 0 Adapters...");
    getPrimaryDFPAdapters(frame.setupType, rut.get(), scene.lanes, true);
    ConfigLog().Info("Test Setup: Clearing RX ring...");
    HALClearRxRing(0);
    ConfigLog().Info("");
    ConfigLog().Info("==============================================\n");
    ConfigLog().Info("Testing Part 1 Single Hot Plug...\n");
    ConfigLog().Info("==============================================\n");
    ConfigLog().Info("");
    RunSingleHotPlugPart(scene);
    ConfigLog().Info("");
    ConfigLog().Info("Test Preparation: Checking for multiple DFPs for Part 2...");
    // Part 2 needs a second downstream port for the second device. Lanes {1} skips it, lanes {1,
    // 3} runs it; an empty list skips it too.
    if (scene.lanes.size() <= 1)
        ConfigLog().Info("Single DFP found, skipping Part 2 - Multiple Hot Plugs.");
    else
        RunMultipleHotPlugs(scene);
    // Processing is turned on again before the ring is drained, so that normal event handling is
    // back when the analyzer stops.
    HALSetAllowPlugEventProcess(true);
    HALClearAndAckRxRing();
    frame.stopAnalyzer();
}

} // namespace td6_006

// Entry point with C linkage, so its exported name is not mangled. It hands the names, the setup
// and the test body to the shared runner and returns that runner's result.
extern "C" bool TD_6_6_HotPlugEventAcknowledgementTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 6.006 Hot Plug Event Acknowledgement Test", "TD 6.006"}, setupType, usage, &td6_006::RunHotPlugEventAcknowledgementTest);
}
