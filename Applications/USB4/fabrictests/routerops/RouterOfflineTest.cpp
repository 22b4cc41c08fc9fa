// TD 8.020: a downstream USB4 port of the router under test enters Router
// Offline Mode, so a compliance device plugged meanwhile neither trains nor
// raises a plug event, and leaves it, so the device trains and the router
// reports the plug.
#include "fabrictests/routerops/OfflineModeAsserts.h"
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/PortAccess.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/setup/PortsUnderTest.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <vector>

namespace td_8_020 {

using routerops::OpsLog;

constexpr auto kDeviceUfpSetup = static_cast<SETUP_TYPE>(13);
// Used both as the time given to an expected event and as the interval when leftover events are
// cleared.
constexpr std::uint32_t kHotPlugIntervalMs = 500;
constexpr std::uint16_t kAdapterTypeDword = 2;   // ADP_CS_2
constexpr std::uint16_t kPlugStateDword = 4;     // ADP_CS_4
constexpr std::uint32_t kAdapterTypeMask = 0xFFFFFF;
constexpr std::uint32_t kLaneAdapterType = 1;
constexpr std::uint32_t kPluggedShift = 30;
constexpr std::uint8_t kNoPort = 255;

// What each sub-part works on.
struct OfflinePort {
    SETUP_TYPE type;
    CPortUnderTest port;
    std::vector<std::uint8_t> primary;
    std::uint8_t upstream;
    EUSB4Version version;
};

// The message against the pair of slots from `slot`: an abort when both are empty, otherwise an error line
// and each requirement.
template <typename... Args>
void LogAgainstSlots(std::uint8_t subPart, unsigned slot, const char* format, const Args&... args)
{
    // Both slots are looked up before anything is logged, because the pair decides between an
    // abort and an error line. Leaving offline mode with slot 2 yields 1679 and nothing, so one
    // requirement is logged; entering yields 1674 and 1678, so two are.
    const std::optional<EUSB4_Assertions> first = routerops::OfflineModeAssert(subPart, slot);
    const std::optional<EUSB4_Assertions> second = routerops::OfflineModeAssert(subPart, slot + 1);
    if (!first && !second) {
        OpsLog().Abort(format, args...);
        return;
    }
    OpsLog().Error(format, args...);
    for (const std::optional<EUSB4_Assertions>& requirement : {first, second})
        if (requirement)
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, *requirement);
}

// Handles three situations. Before the operation the device has just been removed and an unplug
// event must arrive; after entering offline mode the device is back but its plug event must stay
// away; after leaving, the plug event must arrive.
void VerifyHotPlugResponse(std::uint8_t subPart, const OfflinePort& under, bool operationDone)
{
    const CSafeString event = CUSB4Helper::EventCodeStr(operationDone ? HOT_PLUG_EVENT_RECEIVED
                                                                      : HOT_UNPLUG_EVENT_RECEIVED);
    // Offline, the plug must go unreported.
    const bool expected = !(operationDone && subPart == routerops::kOfflineEnterPart);
    OpsLog().Info("\nVerifying %s response %s received...", event.get(), expected ? "was" : "was NOT");
    FlushOutput(true);
    std::uint8_t detected = 0;
    const bool seen = hotPlugEventReceived(under.port.m_routeText, operationDone, under.type != 0, under.upstream,
                                           &detected, kHotPlugIntervalMs, true);
    const unsigned port = under.port.m_port;
    // The order of the branches matters. An event that should not have come fails first, whichever
    // port raised it; after that an event counts if its adapter belongs to the same port as the
    // one under test, and one from another port aborts. The detected number has meaning only when
    // an event was seen.
    if (seen && !expected)
        LogAgainstSlots(routerops::kOfflineEnterPart, routerops::kOfflineHotPlugSlot, "Port %u: %s recieved.", port,
                        event.get());
    else if (seen && areLanesSamePort(under.port.m_port, detected, under.primary))
        LogPass("%s Response Verified.", event.get());
    else if (seen)
        OpsLog().Abort("%s not detected on Port Under Test (Event detected on Port %u, Port Under Test = %u)",
                       event.get(), unsigned(detected), port);
    else if (!expected)
        LogPass("%s Response was NOT received Verified.", event.get());
    else
        LogAgainstSlots(subPart, routerops::kOfflineHotPlugSlot, "Port %u: %s not recieved.", port, event.get());
    FlushOutput(true);
    // Drains what is left, so that a late event from this step is not taken for the answer to the
    // next one.
    clearOutHotPlugs(kHotPlugIntervalMs, true);
}

// Reads bit 30 of the adapter's dword 4, so 0x40000000 gives 1. After entering offline mode 0 is
// expected although the device is connected, and after leaving it 1 is expected.
void VerifyPlugState(std::uint8_t subPart, const CPortUnderTest& port)
{
    unsigned int cs4 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(port.m_routeText.get(), port.m_port, "PORT", kPlugStateDword, &cs4,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    const unsigned plugged = (cs4 >> kPluggedShift) & 1u;
    const unsigned expected = subPart == routerops::kOfflineEnterPart ? 0u : 1u;
    if (plugged == expected)
        LogPass("Port %u, %s field: Verified (0x%x)", unsigned(port.m_port), "Plugged", plugged);
    else
        LogAgainstSlots(subPart, routerops::kOfflinePlugStateSlot, "Port %u, Unexpected Plug State: %u (expected %u)",
                        unsigned(port.m_port), plugged, expected);
    FlushOutput(true);
}

// Success is a command word that came back as 0. A missing word and a nonzero one get different
// messages but the same requirements, 1675 and 1676 for either sub-part. It returns normally after
// a failure, so the plug checks still follow.
void CheckOperation(std::uint8_t subPart, const AccessCommand& result)
{
    if (result.m_hasCommand && result.m_command == 0)
        return;
    if (!result.m_hasCommand)
        OpsLog().Error("Local: Operation did not complete (No Opcode Return)");
    else
        OpsLog().Error("Local: Operation did not complete: 0x%08x (%s)", result.m_command,
                       CPortAccess::OpcodeToString(static_cast<EPortOpcode>(result.m_command)).get());
    for (const unsigned slot : {routerops::kOfflineOperationSlot, routerops::kOfflineOperationSlot + 1})
        if (const std::optional<EUSB4_Assertions> requirement = routerops::OfflineModeAssert(subPart, slot))
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, *requirement);
}

// One round of disconnect, operation, reconnect and checks. Both sub-parts share it and differ in
// the direction of the operation, the unplug check and what the plug checks expect.
void RunOfflineModeSubPart(std::uint8_t subPart, const OfflinePort& under)
{
    const bool enter = subPart == routerops::kOfflineEnterPart;
    const CPortUnderTest& port = under.port;
    OpsLog().Info("");
    OpsLog().Write(TEST_STATUS_PASS, TestPartFormat(), "Starting Part %u: %s Offline Mode (target: %s)",
                   unsigned(subPart), enter ? "Enter" : "Exit",
                   CUSB4Helper::PortCapTargetString(PORT_CAP_TARGET_ROUTER).get());
    FlushOutput(true);
    CPortAccess access(RouteString(port.m_routeText.get()), port.m_port);
    // An offset of 0 means the capability is absent. The exception ends the test here, so a
    // sub-part still to come does not run.
    if (findCapabilityPointer(port.m_routeText.get(), port.m_port, USB4_PORT_CAPABILITY) == 0)
        DoThrow<ZelRunTimeException>("USB4 capability not found.  Exiting test.");
    OpsLog().Info("Port %u is a USB4 Port on the UUT", unsigned(port.m_port));
    FlushOutput(true);
    // Must precede the disconnect prompt; otherwise an older event could pass for the response to
    // this removal.
    clearOutHotPlugs(kHotPlugIntervalMs, true);
    port.PromptForPort(eDisconnect, false);
    // When leaving, the port is still offline from the first sub-part, so an unplug event is not
    // looked for.
    if (enter)
        VerifyHotPlugResponse(subPart, under, false);

    OpsLog().Info("\nInitiating a Router Offline Mode operation to %s offline mode...", enter ? "enter" : "exit");
    const AccessCommand result = access.RouterOfflineMode(enter, PORT_CAP_TARGET_ROUTER, ALLOW_FAIL_TIMEOUT);
    CheckOperation(subPart, result);
    FlushOutput(true);
    // The device stays disconnected until the operation and its completion have been checked, so
    // the plug that follows happens in the new mode.
    routerops::CheckPopCompletion(result, under.version, port.m_port);

    // Offline, the device cannot come up: the prompt does not wait for it.
    port.PromptForPort(eConnect, enter);
    VerifyHotPlugResponse(subPart, under, true);
    VerifyPlugState(subPart, port);
}

// The operator's port; ends the test (false) when it is no lane adapter or answers ERR_ADDR.
bool UsablePort(const CPortUnderTest& port)
{
    const unsigned adapter = port.m_port;
    unsigned int cs2 = 0;
    EUSB4EventCode code = NO_ERROR;
    // Passing the event code lets the caller tell the outcomes apart: ERR_ADDR skips the port,
    // while another error throws with the details of the read.
    HALReadDwordFromUSB4ConfigurationSpace(port.m_routeText.get(), port.m_port, "PORT", kAdapterTypeDword, &cs2,
                                           &code, false);
    if (code == ERR_ADDR) {
        OpsLog().Info("Port %u returned ERR_ADDR, skipping port", adapter);
        return false;
    }
    if (code != NO_ERROR)
        DoThrow<ZelRunTimeException>("HAL Error: Failed to read from: route %s, config space %s, port %u, offset %u: %s",
                                     port.m_routeText.get(), "PORT", adapter, unsigned(kAdapterTypeDword),
                                     CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST).get());
    // The type is in the low 24 bits and the top byte is dropped, so 0x05000001 still reads as
    // type 1, a lane adapter.
    const auto type = static_cast<EUSB4AdapterType>(cs2 & kAdapterTypeMask);
    if (type != kLaneAdapterType) {
        OpsLog().Info("Port %u type is %s.  Skipping non-USB4 ports...", adapter, CUSB4Helper::AdapterTypeStr(type).get());
        return false;
    }
    // Read for the log alone; the state has no influence on whether the port is used.
    const int state = ConfigurationSpaceAccess::getUSB4PortState(port.m_port, port.m_routeText.get());
    OpsLog().Info("%s is: %u (%s)", "Adapter State", unsigned(state),
                  CUSB4Helper::AdapterStateStr(static_cast<EAdapterState>(state)).get());
    FlushOutput(true);
    return true;
}

void Run(SETUP_TYPE type, AnalyzerUsageType usage)
{
    // Placed before the analyzer and the setup, so an unsuitable setup type returns with nothing
    // started.
    if (type == kDeviceUfpSetup) {
        OpsLog().Abort("For Host and Hub setups only.  Exiting test....");
        return;
    }
    routerops::RouterOpsAnalyzer analyzer(usage, "TD 8.020");
    const routerops::RouterOpsRoutes routes =
        routerops::PrepareRouterOpsTest(type, analyzer, 0, routerops::SetupPrompt::Ask);
    OpsLog().Info("");
    OpsLog().Info("Retrieve RUT data...");
    FlushOutput(true);
    std::vector<std::uint8_t> primary = GetPrimaryAdapters(routes.rut, false);
    const std::uint8_t upstream = routerops::UpstreamAdapterOf(routes.rut);

    CPortsToTest ports(routes.rut, upstream);
    ports.PromptForUntestedPort();
    CPortUnderTest port = ports.m_portUnderTest;
    // 255 means the prompt produced no port. The operator is asked to connect a device and the
    // port is then determined afresh from the route.
    if (port.m_port == kNoPort) {
        port.PromptForPort(eConnect, false);
        port = CPortUnderTest(routes.rut);
    }
    // The port is copied and the adapter list is moved, so primary must not be used after this
    // line.
    OfflinePort under{type, port, std::move(primary), upstream, ConnectionManager::getUSB4Version(routes.rut)};

    OpsLog().Info("Starting Adapter %u Verification...", unsigned(port.m_port));
    FlushOutput(true);
    // Stands ready for an exit by exception, when the call near the end that turns plug processing
    // back on is not reached.
    const CTestCleanerPlugProcessing plugProcessing;
    HALSetAllowPlugEventProcess(false);
    FlushOutput(true);
    // Clears the receive ring after plug processing is off, so the first sub-part does not start
    // with old packets.
    HALClearAndAckRxRing();
    if (UsablePort(port)) {
        // Entering has to come first: the second sub-part starts from the offline port and the
        // connected device that this one leaves behind.
        RunOfflineModeSubPart(routerops::kOfflineEnterPart, under);
        RunOfflineModeSubPart(routerops::kOfflineExitPart, under);
    }
    // Runs for a skipped port too, so processing is on again before the background check.
    HALSetAllowPlugEventProcess(true);
    analyzer.backgroundCheck(type, "TD 8.020");
}

} // namespace td_8_020

// Hands the raw words on unchanged; they become the setup and usage types that Run takes inside
// RunRouterOpsTest.
extern "C" bool TD_8_020_RouterOfflineTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    return routerops::RunRouterOpsTest("TD 8.020 Router Offline Test", setupType, usageWord, &td_8_020::Run);
}
