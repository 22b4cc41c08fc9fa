// TD 6.001: a router under test that is not enumerated answers no request for
// its adapter and path spaces; enumerated, it drops a request for the device
// behind a DFP whose link is down with ERR_CONN, and one behind a locked DFP
// with ERR_LOCK (hub set-up 7 only).
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "hostchecks/common/Delays.h"

namespace td6_001 {

constexpr auto REQ_UNINITIALIZED_NO_RESPONSE = static_cast<EUSB4_Assertions>(854); // 6.4.3.2.2
constexpr auto REQ_DISCONNECTED_ERR_CONN = static_cast<EUSB4_Assertions>(858);     // 6.4.3.2.6
constexpr auto REQ_LOCKED_ERR_LOCK = static_cast<EUSB4_Assertions>(859);           // 6.4.3.2.7

// Marker for a read that brought no data. ReadPartner puts it in the variable beforehand, so
// finding it there afterwards means nothing was stored.
constexpr std::uint32_t kNoData = 0xDEADBEEF;
constexpr std::uint32_t kLaneDisable = 0x4000;   // LANE_ADP_CS_1 bit 14
constexpr std::uint32_t kLock = 0x80000000;      // ADP_CS_4 bit 31
constexpr std::uint32_t kUpstreamMask = 0x3F00; // ROUTER_CS_1 bits 13:8
constexpr unsigned kUpstreamShift = 8;
constexpr unsigned short kRouterCs1 = 1;
constexpr unsigned short kAdpCs4 = 4;
constexpr unsigned short kLaneControl = 1; // dword 1 of the lane adapter capability
constexpr unsigned kSettleMs = 600;
constexpr unsigned kResponseMs = 2;
constexpr unsigned kLaneChangeMs = 1000;
constexpr std::uint32_t kHotPlugWaitMs = 500;

// Lane Disable of one lane adapter of the DFP, set or cleared.
void WriteLaneDisable(const CSafeString& rut, std::uint8_t adapter, bool disable)
{
    // The lane capability sits at an offset that has to be looked up for each adapter. With a
    // capability at dword 0x20, for example, the control word is dword 0x21.
    const unsigned char capability = findCapabilityPointer(rut.get(), adapter, LANE_CAPABILITY);
    // The mask limits the write to bit 14, so the speed and width settings in the same dword stay
    // as they are.
    HALWriteDwordWithMaskToUSB4ConfigSpace(rut.get(), adapter, "PORT", static_cast<unsigned short>(capability + kLaneControl),
                                           disable ? kLaneDisable : 0, kLaneDisable, false);
}

// Disables one lane of the DFP and waits for its unplug event.
void DisableLane(const CSafeString& rut, std::uint8_t adapter, unsigned lane, std::uint8_t upstream)
{
    // Plug event processing is turned off before the lane goes down, so the unplug event is left
    // for the explicit wait below. It is still off on return; the caller has to turn it on again.
    HALSetAllowPlugEventProcess(false);
    ConfigLog().Info("Disabling Lane %u of connected DFP...", lane);
    WriteLaneDisable(rut, adapter, true);
    delayms(kLaneChangeMs);
    ConfigLog().Info("Waiting for a Hot Plug Event Packet with UPG = 1 for Lane %u...", lane);
    std::uint8_t received = 0;
    // The wait has three outcomes: no event fails, an event from this lane's adapter is right, and
    // an event from another adapter fails with both numbers in the log.
    if (!hotPlugEventReceived(rut, false, true, upstream, &received, kHotPlugWaitMs, true))
        ConfigLog().Fail("Hot Plug Event Not Received from Lane %u.", lane);
    else if (received == adapter)
        ConfigLog().Info("Received Hot Plug Event with UPG = 1 from Lane %u.", lane);
    else
        ConfigLog().Fail("Received Hot Plug Event from Unexpected Adapter %u (Expected Adapter %u)", unsigned(received),
                   unsigned(adapter));
    FlushOutput(true);
}

// The partner's router space is read through the DFP: no data may come back,
// the UUT answers with this notification instead.
void ReadPartner(const CSafeString& partner, EUSB4EventCode expected, EUSB4_Assertions requirement,
                 const char* mismatchText)
{
    std::uint32_t value = kNoData;
    EUSB4EventCode code = NO_ERROR;
    // The partner's route string makes the router under test forward the request through its DFP.
    // The event code comes back in code, and the data, if there is any, in value.
    HALReadDwordFromUSB4ConfigurationSpace(partner.get(), 0, "DEVICE", 0, &value, &code, false);
    delayms(kResponseMs);
    ConfigLog().Info("Verifying no Read Response received (UUT dropped the Read Request)...");
    // Data and notification are judged separately. A router that returns data and also sends the
    // wrong event code therefore gets two failures.
    if (value == kNoData)
        LogPass("Verified no Read Response received (No Read Data was received).");
    else
        LogRequirementFailure(requirement, "Read Response received from the PUT (Read Data was received from the PUT: 0x%08x).",
                              value);
    FlushOutput(true);
    ConfigLog().Info("Verifying that a Notification Packet with Event Code = %s was sent from UUT...",
                     CUSB4Helper::EventCodeStr(expected));
    // The two texts are the pass and the mismatch message. The caller supplies the second, as its
    // wording differs between the disconnected and the locked case.
    JudgeNotification(code, expected, {"Verified Notification Packet with Event Code %s sent.", mismatchText},
                      requirement);
}

// Expects the router to be reset and not enumerated, with the upstream adapter number learned
// earlier. A read of the adapter space and a write to the path space must both stay unanswered.
void UninitializedRouter(const CSafeString& rut, std::uint8_t upstream)
{
    ConfigLog().Info("");
    LogBanner("Starting Part 1 - Uninitialized Router...");
    ConfigLog().Info("Sending a Read Request to target PUT Adapter Configuration Space...");
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), upstream, "PORT", 0, &value, ALLOW_FAIL_TIMEOUT, nullptr, nullptr);
    FlushOutput(true);
    delayms(kResponseMs);
    ConfigLog().Info("Verifying no Read Response received from the PUT...");
    if (value == kNoData)
        LogPass("Verified no Read Response received from the PUT (No Read Data was received).");
    else
        LogRequirementFailure(REQ_UNINITIALIZED_NO_RESPONSE,
                              "Read Response received from the PUT (Read Data was received from the PUT: 0x%08x).", value);
    FlushOutput(true);

    ConfigLog().Info("Sending a Write Request to target PUT Path Configuration Space...");
    EUSB4EventCode code = NO_ERROR;
    // The write result is returned as an event code, which lets the checks below tell silence from
    // an answer.
    HALWriteDwordToUSB4ConfigSpace(rut.get(), upstream, "PATH", 1, 0, true, &code);
    FlushOutput(true);
    delayms(kResponseMs);
    ConfigLog().Info("Verifying no Write Response received from the PUT...");
    // Only a timeout passes. NO_ERROR means a Write Response arrived, and any other code means a
    // notification came back; both count as an answer from a router that should be silent.
    if (code == RESPONSE_TIMED_OUT)
        LogPass("Verified no Write Response received: %s.", CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST));
    else if (code == NO_ERROR)
        LogRequirementFailure(REQ_UNINITIALIZED_NO_RESPONSE,
                              "PUT sent Write Response to read to PUT Path Configuration Space while unenumerated.");
    else
        LogRequirementFailure(REQ_UNINITIALIZED_NO_RESPONSE, "PUT sent a Notification Packet Response: %s",
                              CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST));
    FlushOutput(true);
}

// Brings the link behind the hub's DFP down and checks the answer to a request for the device
// beyond it. It hands back the DFP's number and leaves the lanes disabled, which is the state
// LockedPort starts from.
void DisconnectedPort(CSafeString& rut, CSafeString& partner, std::uint8_t upstream, bool gen4, std::uint8_t& dfp)
{
    LogBanner("Starting Part 2 - Enumerated Router - Disconnected Port (Hubs Only)...");
    // The set-up is fixed here because the caller enters this part for AN_HUB_UFP2 only. Unlike
    // before part 1, the hub and the device are now really enumerated.
    enumerateSetup(AN_HUB_UFP2, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    ConfigLog().Info("");
    // The port is looked up while the link is still up, since after the lanes are disabled nothing
    // is connected to find.
    dfp = ConnectionManager::getConnectedRouterPort(rut, false, 1, EXERCISER_NO_DELAY, nullptr);
    // Below Gen 4 the second lane has an adapter of its own, numbered one above the first: with
    // the DFP at adapter 3, Lane 1 is adapter 4. On a Gen 4 link only the first adapter is
    // handled.
    if (!gen4) {
        // Lives until the end of this block, so it is gone before Lane 0 is disabled.
        CTestCleanerPlugProcessing plugProcessing;
        DisableLane(rut, static_cast<std::uint8_t>(dfp + 1), 1, upstream);
        // The leftovers of the Lane 1 event are worked off and the ring is emptied before Lane 0
        // goes down. Otherwise the next wait could pick up an event from adapter dfp + 1 and
        // report an unexpected adapter.
        HALSetAllowPlugEventProcess(true);
        HALProcessPlugPacket(false);
        HALClearAndAckRxRing();
        delayms(kLaneChangeMs);
    }
    // With this lane gone too the link is down, which is the condition for ERR_CONN below.
    DisableLane(rut, dfp, 0, upstream);
    HALSetAllowPlugEventProcess(true);
    HALClearAndAckRxRing();
    delayms(kLaneChangeMs);

    ConfigLog().Info("");
    ConfigLog().Info("Sending a Read Request to target Router Configuration Space of the Compliance Device...");
    ReadPartner(partner, ERR_CONN, REQ_DISCONNECTED_ERR_CONN,
                "Received Notification Packet with Event Code: %s (Expected %s).");
}

// Enables the lanes that DisconnectedPort disabled, but does not enumerate again. The DFP
// therefore has a working link while its Lock bit should still be set, and the request must be
// dropped with ERR_LOCK instead of ERR_CONN.
void LockedPort(const CSafeString& rut, const CSafeString& partner, bool gen4, std::uint8_t dfp)
{
    LogBanner("Starting Part 3 - Enumerated Router - Locked Port (Hubs Only)...");
    ConfigLog().Info("Enabling Lane 0 of connected DFP...");
    WriteLaneDisable(rut, dfp, false);
    delayms(kLaneChangeMs);
    // Has to follow the same condition as the disabling in part 2, or Lane 1 would stay down on a
    // link below Gen 4.
    if (!gen4) {
        ConfigLog().Info("Enabling Lane 1 of connected DFP...");
        WriteLaneDisable(rut, static_cast<std::uint8_t>(dfp + 1), false);
        delayms(kLaneChangeMs);
    }
    // Clears away packets that came in while the lanes were coming up, so they do not mix with the
    // answers to the reads below.
    HALClearAndAckRxRing();
    delayms(kLaneChangeMs);
    ConfigLog().Info("");

    std::uint32_t adpCs4 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), dfp, "PORT", kAdpCs4, &adpCs4, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    ConfigLog().Info("Verifying Lock bit is set (1b) in UUT DFP which is connected to the Compliance Device...");
    // A port that is not locked fails here, and the read is still sent, so the log shows how the
    // router treats it.
    if ((adpCs4 & kLock) != 0)
        LogPass("%s field is 1b Verified.", "Lock _LCK_");
    else
        ConfigLog().Fail("Register %s, field %s, value %ub not as expected (1b)", "ADP_CS_4", "Lock _LCK_", 0u);
    FlushOutput(true);

    ConfigLog().Info("Sending a Read Request to target the Compliance Device...");
    ReadPartner(partner, ERR_LOCK, REQ_LOCKED_ERR_LOCK, "Received Notification Packet with Event Code %s (Expected %s).");
}

// Enumerates the router first to learn its upstream adapter and set the link speed, then resets it
// so that part 1 meets an uninitialized one. Parts 2 and 3 build on each other and run in this
// order.
void RunDownstreamBoundControlPacketTest(AnalyzerFrame& frame)
{
    frame.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, false);
    ConfigLog().Info("\nConfiguring Link Speed before test...");
    CSafeString rut;
    CSafeString partner;
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    enumerateSetup(frame.setupType, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    std::uint32_t cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", kRouterCs1, &cs1, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    // Bits 13:8 hold the upstream adapter number. A register value of 0x00000300 masks to 0x300
    // and shifts to adapter 3.
    const auto upstream = static_cast<std::uint8_t>((cs1 & kUpstreamMask) >> kUpstreamShift);
    // Only an analyzer placed between the units limits the speed; with any other usage the link
    // goes to its highest generation.
    const SetupAdapter::TargetLinkSpeed speed = frame.usage != ANALYZER_BETWEEN_UNITS
                                                    ? SetupAdapter::TARGET_SPEED_MAX_GEN
                                                    : frame.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY);
    configureLinkSpeedAndWidth(frame.setupType, rut, partner, speed, SetupAdapter::TARGET_SPEED_MAX_GEN,
                               SetupAdapter::TARGET_WIDTH_X2);
    // Read now because it needs the adapter space, which the router must not answer for once it is
    // reset below. The answer is kept for both hub parts.
    const bool gen4 = isLinkSpeedEnabled(rut, upstream, SetupAdapter::CURRENT_SPEED_GEN4);

    ConfigLog().Info("");
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    ConfigLog().Info("");
    // Same call as above, but with both routers left out of the enumeration. It follows the reset,
    // so the router is still uninitialized when part 1 starts.
    enumerateSetup(frame.setupType, rut, partner, DONT_ENUMERATE_RUT, DONT_ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    delayms(kSettleMs);
    HALClearAndAckRxRing();

    UninitializedRouter(rut, upstream);
    if (frame.setupType != AN_HUB_UFP2) {
        ConfigLog().Info("");
        ConfigLog().Info("Skipping Steps 2 and 3: Only run on Hub setups.");
    } else {
        std::uint8_t dfp = 0;
        DisconnectedPort(rut, partner, upstream, gen4, dfp);
        LockedPort(rut, partner, gen4, dfp);
    }
    FlushOutput(true);
    frame.stopAnalyzer();
}

} // namespace td6_001

extern "C" bool TD_6_1_DownstreamBoundControlPacketUFPOnlyTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 6.001 Downstream-Bound Control Packet Test", "TD 6.001"}, setupType, usage, &td6_001::RunDownstreamBoundControlPacketTest);
}
