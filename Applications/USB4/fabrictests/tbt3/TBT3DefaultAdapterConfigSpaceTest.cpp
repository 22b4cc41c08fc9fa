// TD 13.2.007: the adapter configuration spaces of the device under test hold
// the defaults a TBT3 connection manager relies on: lane 0 adapters count
// their TBT3 buffers as their buffers and have the USB4 port defaults; DP
// adapters have their capability at 39h, no vendor capability with VSEC ID 0
// (DP IN) or 1, and (DP OUT) nothing at address 10h. It reads only.
#include "fabrictests/tbt3/TBT3LogicalLayer.h"
#include "fabrictests/tbt3/Tbt3TestFrame.h"
#include "fabrictests/tbt3/Tbt3Tests.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"

#include <optional>
#include <string>

namespace {

constexpr EUSB4_Assertions REQ_DP_CAPABILITY_AT_39H = USB4AssertionOf("13.6.2.1");
constexpr EUSB4_Assertions REQ_TBT3_TOTAL_BUFFERS = USB4AssertionOf("13.6.2.1.5");
constexpr EUSB4_Assertions REQ_USB4_PORT_DEFAULTS = USB4AssertionOf("13.6.2.2.1");
constexpr EUSB4_Assertions REQ_NOTHING_AT_10H = USB4AssertionOf("13.6.2.4");
constexpr EUSB4_Assertions REQ_DP_IN_VSEC = USB4AssertionOf("13.6.2.5");
constexpr EUSB4_Assertions REQ_DP_OUT_VSEC = USB4AssertionOf("13.6.2.6");
static_assert(REQ_DP_CAPABILITY_AT_39H == 3140 && REQ_TBT3_TOTAL_BUFFERS == 3150 && REQ_USB4_PORT_DEFAULTS == 3151 &&
              REQ_NOTHING_AT_10H == 3143 && REQ_DP_IN_VSEC == 3144 && REQ_DP_OUT_VSEC == 3145);

constexpr unsigned short kNextCapabilityDword = 1;
constexpr unsigned kNextCapabilityMask = 0xFF;
constexpr unsigned short kTbt3TotalBuffersDword = 3;
constexpr unsigned kTbt3TotalBuffersMask = 0x3FF;
constexpr unsigned short kTotalBuffersDword = 4;
constexpr unsigned kTotalBuffersMask = 0x3FF;
constexpr unsigned kTotalBuffersShift = 20;
constexpr std::uint16_t kDpCapabilityAddress = 0x39;
constexpr std::uint16_t kDpOutAddress10h = 0x10;

// A field of the USB4 port capability and its default.
struct PortDefault
{
    unsigned short dword; // from the capability's header
    unsigned mask;
    unsigned shift;
    unsigned expected;
    const char* name;
    EUSB4_Assertions requirement;
};
constexpr PortDefault kPortDefaults[] = {
    {1, 0x7, 16, 0, "Target", REQ_USB4_PORT_DEFAULTS},
    {19, 0x1, 1, 1, "Request RS-FEC Gen 2 _RS2_", REQ_USB4_PORT_DEFAULTS},
};

unsigned ReadDword(const std::string& route, std::uint8_t adapter, unsigned short dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), adapter, "PORT", dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

std::string TypeText(EUSB4AdapterType type, bool withDirection)
{
    return common::HALAdapterTypeFormatString(type, withDirection).get();
}

// The name a capability at address 10h of a DP OUT adapter goes by; none when it does not reach there.
std::optional<std::string> AtAddress10h(const USB4_CAPABILITY& capability)
{
    const unsigned at = capability.offset;
    switch (capability.capabilityId) {
    case PROTOCOL_ADAPTER_CAPABILITY:
        if (at != kDpCapabilityAddress && at >= 7 && at <= kDpOutAddress10h)
            return "DP OUT Adapter";
        return std::nullopt;
    case USB4_PORT_CAPABILITY:
        if (at <= kDpOutAddress10h)
            return "USB4 Port";
        return std::nullopt;
    default:
        break;
    }
    const auto [name, length] = capability.capabilityId == TMU_CAPABILITY    ? std::pair{"TMU", 10u}
                                : capability.capabilityId == LANE_CAPABILITY ? std::pair{"Lane Adapter", 3u}
                                                                             : std::pair{"Vendor Specific", unsigned(capability.vsecLength)};
    if (at <= kDpOutAddress10h && at + length > 15)
        return std::string(name);
    return std::nullopt;
}

void CheckLane0Adapter(const std::string& route, std::uint8_t adapter, bool dpSupported,
                       const unmovable_vector<USB4_CAPABILITY>& capabilities)
{
    ZelLogger& log = *CAppState::Log();
    if (dpSupported) {
        const unsigned tbt3 = ReadDword(route, adapter, kTbt3TotalBuffersDword) & kTbt3TotalBuffersMask;
        const unsigned total = (ReadDword(route, adapter, kTotalBuffersDword) >> kTotalBuffersShift) & kTotalBuffersMask;
        if (tbt3 == total)
            Tbt3Passed("TBT3 Total Buffers and Total Buffers are equal (%u).", total);
        else
            Tbt3Failed(REQ_TBT3_TOTAL_BUFFERS, "TBT3 Total Buffers (%u) and Total Buffers (%u) are not equal.", tbt3,
                       total);
    } else {
        log.Info("Skipped verification of TBT3 Total Buffers on Lane 0 Adapter %u because UUT does not support DP "
                 "Tunneling.",
                 unsigned(adapter));
    }
    const USB4_CAPABILITY* port = nullptr;
    for (const USB4_CAPABILITY& capability : capabilities)
        if (port == nullptr && capability.capabilityId == USB4_PORT_CAPABILITY)
            port = &capability;
    if (port == nullptr) {
        log.Fail("Could not find USB4 Port Capability on a USB4 Lane Adapter.");
        return;
    }
    log.Info("");
    log.Info("Verifying USB4 Port Capability Configuration Space...");
    FlushOutput(true);
    for (const PortDefault& field : kPortDefaults) {
        const unsigned value =
            (ReadDword(route, adapter, static_cast<unsigned short>(port->offset + field.dword)) >> field.shift) & field.mask;
        if (value == field.expected)
            Tbt3Passed("Verified that %s field is %u.", field.name, value);
        else
            Tbt3Failed(field.requirement, "%s field is %u (Expected %u).", field.name, value, field.expected);
    }
}

void CheckDpAdapter(std::uint8_t adapter, EUSB4AdapterType type, const unmovable_vector<USB4_CAPABILITY>& capabilities)
{
    ZelLogger& log = *CAppState::Log();
    const std::string text = TypeText(type, true);
    const bool dpOut = type == ADAPTER_TYPE_DP_OUT;
    log.Info("");
    log.Info("Verifying %s Capability Configuration Space...", text.c_str());
    bool capabilityFound = false;
    bool vsec0 = false;
    bool vsec1 = false;
    std::optional<std::string> at10h;
    for (const USB4_CAPABILITY& capability : capabilities) {
        // The address-10h rule covers every capability, the DP adapter capability included.
        if (std::optional<std::string> name = AtAddress10h(capability))
            at10h = std::move(name);
        if (capability.capabilityId == PROTOCOL_ADAPTER_CAPABILITY) {
            capabilityFound = true;
            if (capability.offset == kDpCapabilityAddress)
                Tbt3Passed("Verified that the absolute address of the ADP_DP_CS_0 register is 0x%x.",
                           unsigned(capability.offset));
            else
                Tbt3Failed(REQ_DP_CAPABILITY_AT_39H, "The absolute address of the ADP_DP_CS_0 register is 0x%x (Expected 0x39)",
                           unsigned(capability.offset));
        } else if (capability.capabilityId == VENDOR_SPECIFIC_CAPABILITY) {
            vsec0 = vsec0 || capability.vsecId == 0;
            vsec1 = vsec1 || capability.vsecId == 1;
        }
    }
    if (!capabilityFound) {
        log.Fail("Could not find %s Capability on %s %u.", text.c_str(), text.c_str(), unsigned(adapter));
        FlushOutput(true);
    }
    if (!dpOut) {
        if (vsec0)
            Tbt3Failed(REQ_DP_IN_VSEC, "Found a Vendor Specific Extended Capability with VSEC ID = 0 on a %s %u.",
                       text.c_str(), unsigned(adapter));
        else
            Tbt3Passed("Verified that %s %u does not have a Vendor Specific Extended Capability with VSEC ID = 0.",
                       text.c_str(), unsigned(adapter));
    }
    if (vsec1)
        Tbt3Failed(dpOut ? REQ_DP_OUT_VSEC : REQ_DP_IN_VSEC,
                   "Found a Vendor Specific Extended Capability with VSEC ID = 1 on a %s %u.", text.c_str(),
                   unsigned(adapter));
    else
        Tbt3Passed("Verified that %s %u does not have a Vendor Specific Extended Capability with VSEC ID = 1.",
                   text.c_str(), unsigned(adapter));
    if (!dpOut)
        return;
    if (at10h)
        Tbt3Failed(REQ_NOTHING_AT_10H,
                   "Found %s Configuration Capability Register at address 10h in the Adapter Configuration Space of a DP "
                   "OUT Adapter.",
                   at10h->c_str());
    else
        Tbt3Passed("Verified that there is not a Capability Register at address 10h in the Adapter Configuration Space "
                   "of a DP OUT Adapter.");
}

void VerifyAdapter(const std::string& route, const AdapterListEntry& entry, bool dpSupported)
{
    ZelLogger& log = *CAppState::Log();
    const std::string text = TypeText(entry.m_type, true);
    log.Info("");
    log.Info("==============================================");
    log.Info("Verifying Configuration Space on %s %u", text.c_str(), unsigned(entry.m_adapter));
    log.Info("==============================================");
    log.Info("");
    FlushOutput(true);
    ConfigurationSpaceAccess access;
    const unmovable_vector<USB4_CAPABILITY>& capabilities = access.getCapabilities(
        route.c_str(), entry.m_adapter, "PORT",
        static_cast<unsigned short>(ReadDword(route, entry.m_adapter, kNextCapabilityDword) & kNextCapabilityMask));
    log.Info("Capability List:");
    FlushOutput(true);
    unsigned number = 0;
    for (const USB4_CAPABILITY& capability : capabilities) {
        const std::string name =
            capability.capabilityId == PROTOCOL_ADAPTER_CAPABILITY
                ? std::string(CFormattedString("%s Capability", TypeText(entry.m_type, false).c_str()).Text())
                : std::string(CUSB4Helper::CapabilityIDStr(capability.capabilityId).get());
        log.Info("\t%u. %s (%d)", ++number, name.c_str(), int(capability.capabilityId));
        FlushOutput(true);
    }
    if (entry.m_type == ADAPTER_TYPE_LANE)
        CheckLane0Adapter(route, entry.m_adapter, dpSupported, capabilities);
    else
        CheckDpAdapter(entry.m_adapter, entry.m_type, capabilities);
}

} // namespace

extern "C" bool TD_13_2_007_TBT3DefaultAdapterConfigurationSpaceTest()
{
    return RunTbt3Test("TD 13.2.007 TBT3 Default Adapter Configuration Space Test", [] {
        ZelLogger& log = *CAppState::Log();
        testInit(0);
        log.Info("Starting Analyzer...");
        FlushOutput(true);
        const std::string uut = EnumerateSecondRouter();
        const bool dpSupported = isTunnelingProtocolSupported(uut.c_str(), ADAPTER_TYPE_DP_IN) ||
                                 isTunnelingProtocolSupported(uut.c_str(), ADAPTER_TYPE_DP_OUT);
        log.Info("");
        // Adapters the DROM marks unused come back as such and are skipped.
        for (const AdapterListEntry& entry : getAdapterList(uut, true, false)) {
            const unsigned number = entry.m_adapter;
            if (entry.m_type == 0 || entry.m_type == ADAPTER_TYPE_ERR_ADDR_UNUSED ||
                entry.m_type == ADAPTER_TYPE_DROM_UNUSED)
                log.Info("\nAdapter %u is marked as unsupported, skipping...", number);
            else if (entry.m_type == ADAPTER_TYPE_LANE &&
                     !ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, uut.c_str(), EXERCISER_NO_DELAY))
                log.Info("\nNothing to verify for Lane 1 Adapter %u, skipping...", number);
            else if (entry.m_type != ADAPTER_TYPE_LANE && entry.m_type != ADAPTER_TYPE_DP_IN &&
                     entry.m_type != ADAPTER_TYPE_DP_OUT)
                log.Info("\nNothing to verify for %s %u, skipping...", TypeText(entry.m_type, true).c_str(), number);
            else
                VerifyAdapter(uut, entry, dpSupported);
            FlushOutput(true);
        }
    });
}
