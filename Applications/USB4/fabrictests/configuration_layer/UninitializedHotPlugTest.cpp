// TD 6.007: a router under test that has not been enumerated sends no Hot Plug
// Event whatever is plugged or unplugged at its DFP; enumerated with the
// compliance device connected, it reports the plug.
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "hostchecks/common/Delays.h"

namespace td6_007 {

constexpr auto REQ_NO_EVENT_UNINITIALIZED = static_cast<EUSB4_Assertions>(923); // 6.8.1.2.1

constexpr std::uint32_t kPollMs = 500;
constexpr unsigned kSettleMs = 600;
constexpr unsigned kUnplugPlugSettleMs = 3000;
constexpr unsigned kEnumeratedWaitMs = 1000;
constexpr unsigned short kRouterCs1 = 1;
constexpr std::uint32_t kUpstreamMask = 0x3F00;
constexpr unsigned kUpstreamShift = 8;
constexpr const char* kContinue = "Continue";

// Run between checks so that an event left from one step is not counted against the next.
void ClearRing()
{
    ConfigLog().Info("Clearing RX ring...");
    HALClearRxRing(0);
}

// No event of either kind from the uninitialized router; any that came is acknowledged.
void NoEventCheck(const CSafeString& rut, std::uint8_t upstream)
{
    ConfigLog().Info("Verifying no Hot Plug Event packets with either UPG value sent from the UUT...");
    FlushOutput(true);
    if (hotPlugEventReceived(rut, false, upstream, nullptr, kPollMs, true)) {
        LogRequirementFailure(REQ_NO_EVENT_UNINITIALIZED, "Hot Plug Event packet was received from the UUT.");
        ConfigLog().Info("Sending a Hot Plug Acknowledgement for all Hot Plug Event packets received...");
        // Acknowledging what arrived keeps a failed check from leaving unanswered events behind
        // for the following step.
        clearOutHotPlugs(kPollMs, true);
    } else {
        LogPass("Hot Plug Event packet with either UPG value was not received from the UUT.");
    }
    FlushOutput(true);
}

// One router goes through four checks: connected after the reset, after a disconnect, after a
// reconnect, and finally after enumeration. The first three fail if an event arrives and the last
// fails if none does. Plugging is done by the analyzer with usage ANALYZER_BETWEEN_UNITS and by
// the operator otherwise.
void RunUninitializedHotPlugTest(AnalyzerFrame& frame)
{
    const bool analyzer = frame.usage == ANALYZER_BETWEEN_UNITS;
    testInit(0);
    if (analyzer)
        ConfigLog().Info("Test Setup: Starting Analyzer.");
    frame.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, false);
    // Plug event processing is switched off before the reset, so that events are left for the
    // checks below to find. It is switched on again after the last check.
    HALSetAllowPlugEventProcess(false);
    CTestCleanerPlugProcessing plugProcessing;
    HALClearAndAckRxRing();
    resetRUT(frame.setupType, DONT_RESET_HOST_PORTS);
    delayms(kSettleMs);
    // Each usbUnplugPlug call flips the link, as the parts below show by using one call to
    // disconnect and one to connect. Two calls therefore leave the link in the state it started
    // in.
    if (frame.setupType == AN_HOST_DFP1 && analyzer) {
        ConfigLog().Info("Using analyzer to unplug and plug link...");
        frame.analyzer.usbUnplugPlug(ANALYZER_PRIMARY);
        frame.analyzer.usbUnplugPlug(ANALYZER_PRIMARY);
        delayms(kUnplugPlugSettleMs);
    }
    CSafeString rut;
    CSafeString partner;
    // Neither side is enumerated here, since the first three checks need an uninitialized router.
    enumerateSetup(frame.setupType, rut, partner, DONT_ENUMERATE_RUT, DONT_ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    std::uint32_t cs1 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", kRouterCs1, &cs1, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    // Bits 8 to 13 hold the number handed to the event checks: a register value of 0x00000700
    // gives 7. As cs1 starts at 0, a read that stores nothing gives 0.
    const auto upstream = static_cast<std::uint8_t>((cs1 & kUpstreamMask) >> kUpstreamShift);
    ClearRing();

    LogBanner("Testing Part 1 - Plug then Unplug...");
    // This check covers the device that was already connected while the router was reset, before
    // anything is unplugged.
    NoEventCheck(rut, upstream);
    ClearRing();
    if (!analyzer) {
        ConfigLog().Info("Waiting for tester to disconnect Compliance Device...");
        showMessageWindow("Disconnect the Compliance Device and continue.\n", kContinue);
    } else {
        ConfigLog().Info("");
        ConfigLog().Info("Disconnecting Compliance Device...");
        frame.analyzer.usbUnplugPlug(ANALYZER_PRIMARY);
    }
    NoEventCheck(rut, upstream);
    ClearRing();

    LogBanner("Testing Part 2 - Plug then Enumerate...");
    if (!analyzer) {
        ConfigLog().Info("Waiting for tester to connect compliant device...");
        showMessageWindow("Connect the Compliance Device and continue.\n", kContinue);
    } else {
        ConfigLog().Info("Connecting compliant device...");
        frame.analyzer.usbUnplugPlug(ANALYZER_PRIMARY);
    }
    NoEventCheck(rut, upstream);
    ClearRing();
    const auto transition = static_cast<unsigned>(ConnectionManager::TRANSITION_TO_CL0);
    ConfigLog().Info("Waiting %u ms...", transition);
    delayms(transition);
    // The same device stays connected. What changes is that the router is now enumerated, which is
    // why an event is expected from here on.
    enumerateSetup(frame.setupType, rut, partner, ENUMERATE_RUT, DONT_ENUMERATE_COMPLIANT, true, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    delayms(kEnumeratedWaitMs);

    ConfigLog().Info("");
    ConfigLog().Info("Verifying Hot Plug Event packet with UPG = 0 sent from the UUT...");
    // The ring is deliberately left uncleared between the enumeration and this check, because the
    // event may arrive during either the enumeration or the wait after it.
    if (hotPlugEventReceived(rut, true, true, upstream, nullptr, kPollMs, true))
        LogPass("Hot Plug Event packet with UPG = 0 received.");
    else
        LogRequirementFailure(REQ_NO_EVENT_UNINITIALIZED, "Hot Plug Event packet was not received.");
    FlushOutput(true);
    HALSetAllowPlugEventProcess(true);
    ConfigLog().Info("Sending a Hot Plug Acknowledgement for all Hot Plug Event packets received...");
    clearOutHotPlugs(kPollMs, true);
    // Has an effect only when startAnalyzer did, as both depend on the same usage. If an exception
    // skips this line, the frame's guard is still destroyed on the way out.
    frame.stopAnalyzer();
}

} // namespace td6_007

extern "C" bool TD_6_7_UninitializedHotPlugTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 6.007 Uninitialized Router Hot Plug Test", "TD 6.007"}, setupType, usage, &td6_007::RunUninitializedHotPlugTest);
}
