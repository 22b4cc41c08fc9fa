// The USB 3.2 side of a tunnelled link: the parent port of the device under test moved between
// U0, U2 and U3 and reset, the device brought into a device state; and the USB4 side's enabled
// USB3 adapter and link width.
#include "fabrictests/usb3tunneling/USB3TunnelingCommon.h"

#include "usb3tunneling/internal/USB3AdapterFields.h"
#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/usb3tunneling/USB3Tunneling.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/packets/RouteString.h"
#include "hostchecks/checks/DeviceState.h"
#include "hostchecks/common/PortStatus.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/services/XhciTestServices.h"

#include <algorithm>
#include <array>
#include <string>

using namespace usb3fields;

namespace {

// The U2 inactivity timeout the tests enable U2 with.
constexpr std::uint8_t kU2Timeout = 2;
constexpr std::uint32_t kU2WaitMs = 520;
constexpr std::uint32_t kU3WaitMs = 20;
constexpr std::uint32_t kPollMs = 100;
// Values of TS_DEVICE_TYPE that DeviceIsHub takes for a hub.
constexpr std::array<std::uint8_t, 6> kHubDeviceTypes{2, 3, 15, 19, 25, 26};
// Indexed by the device state, so the order has to follow EDeviceState, with the invalid entry
// last.
constexpr const char* kDeviceStateNames[] = {"Default", "Addressed", "Configured", "None (invalid)"};
constexpr std::uint8_t kConfigIndex = 0;

// Null when there are no test services or no port is found; callers check before they use it.
CPort* ParentPort()
{
    CUSB4Helper& helper = *Usb4Helper();
    CXhciTestServices* services = helper.GetTestServices();
    return services != nullptr ? services->GetParentPortForDevice(helper.GetDevice()) : nullptr;
}

// A missing device or a failed type query also gives false, and the U3 methods then leave the
// downstream ports alone.
bool DeviceIsHub()
{
    const CXhciDevice* device = Usb4Helper()->GetDevice();
    TS_DEVICE_TYPE type{};
    if (device == nullptr || ReturnCodeFailed(device->GetDeviceType(type)))
        return false;
    return std::find(kHubDeviceTypes.begin(), kHubDeviceTypes.end(), static_cast<std::uint8_t>(type)) !=
           kHubDeviceTypes.end();
}

// Anything other than BitSet counts as not being in the state.
bool PortIn(CPort& port, ZELE_HUB_PORT_FEATURE_SELECTOR selector)
{
    return port.GetPortStatusBitState(selector) == port_status::BitSet;
}

// The operations that need the port but have nothing to act on without it.
CPort* ParentPortOrAbort()
{
    // The abort line is logged here, so a caller that gets null just returns false.
    CPort* port = ParentPort();
    if (port == nullptr)
        USB3Log().Abort("Unable to get USB3 parent port");
    return port;
}

// A USB3 adapter's capability dword, its capability found from the adapter's list.
std::uint32_t ReadUsb3Capability(const std::string& route, std::uint8_t adapter, std::uint16_t dword)
{
    // The adapter's ADP_CS_1 holds the pointer to its first capability, and the search starts from
    // there.
    const auto start = static_cast<unsigned short>(
        linkfields::kFirstCapabilityPointer.get(linkfields::ReadPort(route, adapter, linkfields::ADP_CS_1)));
    USB4_CAPABILITY capability;
    ConfigurationSpaceAccess::getCapability(route.c_str(), adapter, linkfields::kPort, capability, start,
                                            PROTOCOL_ADAPTER_CAPABILITY, false);
    // The dword counts from the start of the capability: one found at offset 50 with dword 4 is
    // read at 54.
    return linkfields::ReadPort(route, adapter, static_cast<std::uint16_t>(capability.offset + dword));
}

} // namespace

// The result rests on the last look at the port alone. A failed request on the way is logged as a
// failure, but the remaining steps still run and may yet bring the link to U0.
bool USB3TunnelingCommon::exitU2(USB3Tunneling&)
{
    USB3Log().Info("Disabling U2 on DFP port");
    CPort* port = ParentPortOrAbort();
    if (port == nullptr)
        return false;
    CUSB4Helper& helper = *Usb4Helper();
    USB3Log().Info("Set Parent Port Link State = U0\n");
    if (ReturnCodeFailed(port->SetPortFeature(PORT_LINK_STATE, 0, 0, nullptr)))
        USB3Log().Fail("SetPortFeature() failed\n");
    USB3Log().Info("Clearing U2 settings\n");
    if (ReturnCodeFailed(port->SetPortFeature(PORT_U2_TIMEOUT, 0, 0, nullptr)))
        USB3Log().Fail("SetPortFeature failed\n");
    if (ReturnCodeFailed(helper.SetUTimerForAllDownstreamPorts(PORT_U2_TIMEOUT, 0, 0)))
        USB3Log().Fail("Failure clearing U2 timers for hub downstream ports\n");
    // The link can drop back to U2 while the old timeouts are still in force, so U0 is asked for
    // again once they are cleared. The answer is not looked at, because the check below decides.
    if (!PortIn(*port, PORT_LINK_IN_U0))
        port->SetPortFeature(PORT_LINK_STATE, 0, 0, nullptr);
    USB3Log().Info("Verifying that Link State is U0\n");
    helper.GetPortStatusAndPrintLinkState(port);
    if (PortIn(*port, PORT_LINK_IN_U0)) {
        USB3Log().Info("Port resumed to U0\n");
        return true;
    }
    USB3Log().Fail("Port did not return to U0.\n");
    return false;
}

// True only when the port was given its timeout, the device accepted U2 where it was asked to, and
// the link was seen in U2. A failure on the downstream ports' timers is logged but does not count
// against the result.
bool USB3TunnelingCommon::enterU2(USB3Tunneling& fixture)
{
    CPort* port = ParentPort();
    if (port == nullptr) {
        USB3Log().Abort("Unable to find xHCI DFP port");
        return false;
    }
    CUSB4Helper& helper = *Usb4Helper();
    bool result = true;
    if (ReturnCodeFailed(helper.SetUTimerForAllDownstreamPorts(PORT_U2_TIMEOUT, kU2Timeout, 0)))
        USB3Log().Fail("Failure setting U2 timers for downstream ports\n");
    // Only chooses the word for the log lines; host and hub ports are handled alike.
    const char* kind = dynamic_cast<CHostPort*>(port) != nullptr ? "Host" : "Hub";
    USB3Log().Info("Enabling U2 on %s DFP port with U2 timeout = %d.", kind, int(kU2Timeout));
    if (ReturnCodeFailed(port->SetPortFeature(PORT_U2_TIMEOUT, kU2Timeout, 0, nullptr))) {
        USB3Log().Fail("Failed to enable U2 on %s DFP", kind);
        result = false;
    }
    const SETUP_TYPE type = fixture.m_setup.m_setupType;
    // On an exerciser DFP set-up the exerciser plays the device, so no request goes to it and the
    // result is not affected.
    if (isExerciserSetupType(type) && isDFPSetupType(type)) {
        USB3Log().Info("Skipping SetFeature(U2_ENABLE) for exerciser UFP.");
    } else {
        USB3Log().Info("Sending a Set_Feature(U2_ENABLE) to device\n");
        CXhciDevice* device = helper.GetDevice();
        // A missing device is reported in the same way as a refused request.
        if (device == nullptr || ReturnCodeFailed(device->SetDeviceFeature(TS_FEATURE_U2_ENABLE))) {
            USB3Log().Fail("Set_Feature(U2_ENABLE) on USB 3.2 device failed\n");
            result = false;
        }
    }
    // The wait's own result is not used; the port is read again below. The selector that set the
    // timeout above here names the status bit for the U2 state.
    ZelHelper_WaitForPortStatusBit(port, PORT_U2_TIMEOUT, port_status::BitSet, kU2WaitMs, kPollMs);
    USB3Log().Info("Checking USB3 parent port for U2 entry.");
    helper.GetPortStatusAndPrintLinkState(port);
    if (PortIn(*port, PORT_U2_TIMEOUT)) {
        USB3Log().Info("USB3 Link State is U2\n");
        // May still be false: the link is in U2, but the timeout or the device request failed
        // earlier.
        return result;
    }
    USB3Log().Fail("The link did not go to U2.\n");
    return false;
}

bool USB3TunnelingCommon::enterU3(USB3Tunneling&)
{
    CPort* port = ParentPortOrAbort();
    if (port == nullptr)
        return false;
    CUSB4Helper& helper = *Usb4Helper();
    // A hub's downstream ports go first, since its upstream link should not sleep while links
    // below it are awake. A failure here is only logged, and the parent port is suspended all the
    // same.
    if (DeviceIsHub()) {
        USB3Log().Info("Putting hub DFP ports into U3.");
        if (ReturnCodeFailed(helper.U3ForAllDownstreamPorts(true)))
            USB3Log().Fail("Failed to suspend ports DS of hub\n");
    }
    USB3Log().Info("Setting the parent port of the device to the Link State U3 (Suspend)\n");
    if (ReturnCodeFailed(port->Suspend())) {
        USB3Log().Fail("Setting the parent port of the device to the Link State U3 (Suspend) failed\n");
        return false;
    }
    // Gives the link time to settle; the check after it, not the wait, decides the result.
    ZelHelper_WaitForPortStatusBit(port, PORT_SUSPEND, port_status::BitSet, kU3WaitMs, kPollMs);
    helper.GetPortStatusAndPrintLinkState(port);
    if (PortIn(*port, PORT_SUSPEND)) {
        USB3Log().Info("The Link State is U3 (Suspend)\n");
        FlushOutput(true);
        return true;
    }
    // Logged as plain information, so the caller has to act on the false.
    USB3Log().Info("The Link is not in U3 (Suspend) \n");
    return false;
}

// Undoes enterU3 in the opposite order: the parent port wakes first, because a hub can be reached
// for its own ports only over a link that is up. A failure on those ports is logged, yet the
// result stays true.
bool USB3TunnelingCommon::exitU3(USB3Tunneling&)
{
    CPort* port = ParentPortOrAbort();
    if (port == nullptr)
        return false;
    if (ReturnCodeFailed(port->Resume())) {
        USB3Log().Fail("Setting the parent port of the device to the Link State U0 (Resume) failed\n");
        return false;
    }
    if (DeviceIsHub() && ReturnCodeFailed(Usb4Helper()->U3ForAllDownstreamPorts(false)))
        USB3Log().Error("Failed to resume ports DS of hub\n");
    USB3Log().Info("Port resumed to U0.\n");
    return true;
}

bool USB3TunnelingCommon::requestWarmReset(USB3Tunneling&)
{
    USB3Log().Info("Issuing warm reset");
    CPort* port = ParentPortOrAbort();
    if (port != nullptr && !ReturnCodeFailed(port->Reset(true)))
        return true;
    // Without a port the abort line has already been logged, so this line is kept for a reset that
    // was tried and failed.
    if (port != nullptr)
        USB3Log().Fail("Warm reset failed");
    return false;
}

bool USB3TunnelingCommon::requestHotReset(USB3Tunneling&)
{
    USB3Log().Info("Issuing hot reset");
    CPort* port = ParentPortOrAbort();
    // False here asks for a hot reset where requestWarmReset passes true. A failed reset gets no
    // line of its own, so reporting it is up to the caller.
    return port != nullptr && !ReturnCodeFailed(port->Reset(false));
}

bool USB3TunnelingCommon::setUSB32DeviceState(USB3Tunneling&, EDeviceState state)
{
    CUSB4Helper& helper = *Usb4Helper();
    if (!helper.ValidatePointers(true, TEST_STATUS_ABORT))
        return false;
    // Limits only the name lookup: a state beyond DeviceStateNone is logged as the invalid one but
    // is passed on unchanged.
    const char* name = kDeviceStateNames[std::min<unsigned>(state, DeviceStateNone)];
    if (state == DeviceStateConfigured) {
        unsigned char value = 0;
        // A USB device is configured by the value from its descriptor, not by the index, so index
        // 0 is translated first. When that fails, the device state is not touched.
        const RETURN_CODE code = helper.GetConfigValueForConfigIndex(kConfigIndex, &value);
        if (ReturnCodeFailed(code)) {
            USB3Log().Fail("Could not get Configuration Value for Configuration Index 0x%02X for USB 3.2 device. "
                           "(Status = 0x%08X)",
                           unsigned(kConfigIndex), unsigned(code));
            return false;
        }
        USB3Log().Info("Configuration Index 0x%02X has a Configuration Value of %d.", unsigned(kConfigIndex), int(value));
        if (ReturnCodeFailed(ZelDevice_InitializeDeviceState(state, value))) {
            USB3Log().Fail("Failed to initialize the device to the %s state.", name);
            return false;
        }
        USB3Log().Info("Initialized the device to the %s state with Configuration Value %d.\n\n", name, int(value));
        return true;
    }
    // The other states need no configuration, so the value is 0.
    if (ReturnCodeFailed(ZelDevice_InitializeDeviceState(state, 0))) {
        USB3Log().Fail("Failed to initialize the device to the %s state.", name);
        return false;
    }
    USB3Log().Info("Initialized the device to the %s state.\n\n", name);
    return true;
}

// Returns the lowest-numbered adapter that has the wanted direction and its path enabled, or
// kNoAdapter. It therefore finds nothing before the USB3 path has been set up.
std::uint8_t USB3TunnelingCommon::getEnabledUSB3Adapter(USB3Tunneling&, CSafeString route, bool downstream)
{
    const std::string text(route.get());
    const std::uint32_t maxAdapter = linkfields::kMaxAdapter.get(linkfields::ReadRouter(text, linkfields::ROUTER_CS_1));
    const std::uint32_t wanted = downstream ? ADAPTER_TYPE_USB3_GEN_X_DOWN : ADAPTER_TYPE_USB3_GEN_X_UP;
    // Starts at 1 because adapter 0 is the router's control adapter; the last number comes from
    // the router itself and is included.
    for (std::uint32_t n = 1; n <= maxAdapter; ++n) {
        const auto adapter = static_cast<std::uint8_t>(n);
        unsigned int value = 0;
        // Preset to no event, so whatever else is found after the read came from the read.
        auto event = static_cast<EUSB4EventCode>(kNoEvent);
        HALReadDwordFromUSB4ConfigurationSpace(text.c_str(), adapter, linkfields::kPort, linkfields::ADP_CS_2, &value,
                                               &event, false);
        // An address error means that this number has no readable adapter, which is no reason to
        // stop. Other events are logged as errors, and the search goes on after them too.
        if (event == ERR_ADDR) {
            USB3Log().Info("Port %u returned ERR_ADDR, skipping port", n);
            continue;
        }
        if (event != static_cast<EUSB4EventCode>(kNoEvent)) {
            USB3Log().Error("HAL Error: Failed to read from: route %s, cs PORT, port %u, offset %u", text.c_str(), n,
                            unsigned(linkfields::ADP_CS_2));
            continue;
        }
        // The type is tested first, so the capability is looked up only on USB3 adapters of the
        // wanted direction.
        if (linkfields::kAdapterType.get(value) == wanted &&
            kPathEnable.field.get(ReadUsb3Capability(text, adapter, ADP_USB3_CS_0)) != 0)
            return adapter;
    }
    return kNoAdapter;
}

bool USB3TunnelingCommon::isUSB3DualLink(USB3Tunneling& fixture)
{
    const std::uint8_t port =
        ConnectionManager::getConnectedRouterPort("0 0 0 0 0 0 0", true, 0, EXERCISER_NO_DELAY, nullptr);
    // Only the first hop is filled in, which addresses the router directly below the host.
    const CSafeString route = RouteString(port, 0, 0, 0, 0, 0, 0).ToHALFormatString();
    const std::uint8_t adapter =
        getEnabledUSB3Adapter(fixture, route, isHubDFPSetupType(fixture.m_setup.m_setupType));
    // No enabled adapter also reads as not dual, so this is meaningful only while the USB3 path is
    // up.
    if (adapter == kNoAdapter)
        return false;
    // Uses the rate the link actually runs at; every rate other than Gen 2x2 gives false.
    return kActualLinkRate.field.get(ReadUsb3Capability(route.get(), adapter, ADP_USB3_CS_4)) == kRateGen2x2;
}

// Only warns and leaves the test's result alone: 99 packets give the warning, 100 do not.
void USB3TunnelingCommon::packetCountCheck(USB3Tunneling& fixture)
{
    constexpr std::int32_t kFewestPackets = 100;
    if (fixture.m_testAnalyzer.getPacketsCount(ANALYZER_PRIMARY) >= kFewestPackets)
        return;
    USB3BlankLine();
    USB3Log().Warning("Packets count in trace is low, this could indicate recording misconfiguration.");
    USB3BlankLine();
}
