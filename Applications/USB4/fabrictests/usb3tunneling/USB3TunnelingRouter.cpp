#include "fabrictests/usb3tunneling/USB3TunnelingRouter.h"

#include "usb3tunneling/internal/USB3AdapterFields.h"
#include "usb3tunneling/internal/USB3Log.h"

#include "fabrictests/setup/TunnelingAdapter.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <string>

using namespace usb3fields;

namespace {

// The host controller answers a request within this time.
constexpr auto kRequestSettleTime = std::chrono::milliseconds(500);

struct RegisterLayout
{
    std::uint16_t dword;
    const char* heading;
    NamedField fields[4];
    unsigned count;
};

// The three registers the handshake logs before it starts, with their fields.
constexpr RegisterLayout kHandshakeRegisters[] = {
    {ADP_USB3_CS_0, "ADP_USB3_CS_0_OFFSET = 0x%X", {kNextCapabilityPointer, kCapabilityId, kValid, kPathEnable}, 4},
    {ADP_USB3_CS_1, "ADP_USB3_CS_1_OFFSET = 0x%X", {kConsumedUpstream, kConsumedDownstream, kHostControllerAck}, 3},
    {ADP_USB3_CS_2, "ADP_USB3_CS_2_OFFSET = 0x%x", {kAllocatedUpstream, kAllocatedDownstream, kConnectionManagerRequest}, 3},
};

void WriteRequest(const std::string& route, std::uint8_t adapter, std::uint16_t capability, bool request)
{
    USB3Log().Info("Set %s to %d", kConnectionManagerRequest.name, request ? 1 : 0);
    linkfields::WritePortField(route, adapter, static_cast<std::uint16_t>(capability + ADP_USB3_CS_2),
                               kConnectionManagerRequest.field, request ? 1 : 0);
}

} // namespace

USB3TunnelingRouter::USB3TunnelingRouter(const Router& router)
    : TunnelingRouter(router), m_availableUSB3Up(kNoAdapter), m_availableUSB3Down(kNoAdapter)
{
}

USB3TunnelingRouter::~USB3TunnelingRouter() = default;

bool USB3TunnelingRouter::findAvailableUSB3Adapter(EUSB4AdapterType type)
{
    const bool down = type == ADAPTER_TYPE_USB3_GEN_X_DOWN;
    const bool usb3 = down || type == ADAPTER_TYPE_USB3_GEN_X_UP;
    for (const auto& entry : m_adapters) {
        if (!entry)
            continue;
        HALClearAndAckRxRing();
        if (!usb3 || entry->m_adapterType != type)
            continue;
        const auto* adapter = dynamic_cast<const USB3TunnelingAdapter*>(entry.get());
        if (adapter == nullptr || !adapter->isUSB3AdapterAvailable())
            continue;
        (down ? m_availableUSB3Down : m_availableUSB3Up) = adapter->m_adapterNumber;
        USB3Log().Info(" ");
        USB3Log().Info(down ? "Found %s USB3 Gen X DOWN adapter %u" : "Found %s USB3 Gen X UP adapter %u",
                       adapter->m_routeString.get(), unsigned(adapter->m_adapterNumber));
        return true;
    }
    return false;
}

std::uint8_t USB3TunnelingRouter::getAvailableUSB3Up()
{
    if (m_availableUSB3Up == kNoAdapter)
        findAvailableUSB3Adapter(ADAPTER_TYPE_USB3_GEN_X_UP);
    return m_availableUSB3Up;
}

std::uint8_t USB3TunnelingRouter::getAvailableUSB3Down()
{
    if (m_availableUSB3Down == kNoAdapter)
        findAvailableUSB3Adapter(ADAPTER_TYPE_USB3_GEN_X_DOWN);
    return m_availableUSB3Down;
}

void USB3TunnelingRouter::clearAvailableUSB3Adapter(std::uint8_t adapterNumber)
{
    HALClearAndAckRxRing();
    const TunnelingAdapter* adapter = m_adapters.at(adapterNumber - 1u).get();
    if (adapter == nullptr)
        DoThrow<ZelRunTimeException>("Unable to find USB3 adapter object.");
    if (adapter->m_adapterType == ADAPTER_TYPE_USB3_GEN_X_DOWN)
        m_availableUSB3Down = kNoAdapter;
    else if (adapter->m_adapterType == ADAPTER_TYPE_USB3_GEN_X_UP)
        m_availableUSB3Up = kNoAdapter;
}

void USB3TunnelingRouter::setUSB3BandwidthAllocation(const char* route, std::uint8_t adapterNumber)
{
    USB3Log().Info("Allocating bandwidth for USB3 Down %s adapter %u", route, unsigned(adapterNumber));
    if (adapterNumber == kNoAdapter)
        DoThrow<ZelRunTimeException>("Attempt to access undefined adapter number");
    const TunnelingAdapter* adapter = adapterNumber == 0 ? nullptr : m_adapters.at(adapterNumber - 1u).get();
    if (adapter == nullptr)
        DoThrow<ZelRunTimeException>("Unable to find adapter object during teardown");
    const std::string text(route);
    const std::uint16_t capability = adapter->m_capabilityOffset;
    const auto dword = [&](std::uint16_t offset) { return static_cast<std::uint16_t>(capability + offset); };

    std::uint32_t request = 0;
    for (const RegisterLayout& layout : kHandshakeRegisters) {
        const std::uint32_t value = linkfields::ReadPort(text, adapterNumber, dword(layout.dword));
        USB3Log().Info(layout.heading, value);
        for (unsigned i = 0; i < layout.count; ++i)
            USB3Log().Info("\t%s:  0x%x", layout.fields[i].name, layout.fields[i].field.get(value));
        request = value;
    }
    if (kConnectionManagerRequest.field.get(request) != 0) {
        USB3Log().Info("ADP_USB3_CS_2 %s is 1. Clearing bit.", kConnectionManagerRequest.name);
        WriteRequest(text, adapterNumber, capability, false);
        Clock::sleep_for(kRequestSettleTime);
    }
    WriteRequest(text, adapterNumber, capability, true);
    Clock::sleep_for(kRequestSettleTime);
    const std::uint32_t ack = kHostControllerAck.field.get(linkfields::ReadPort(text, adapterNumber, dword(ADP_USB3_CS_1)));
    USB3Log().Info("ADP_USB3_CS_1 %s = %u", kHostControllerAck.name, ack);
    if (ack == 0) {
        WriteRequest(text, adapterNumber, capability, false);
        USB3Log().Fail("   No Ack From Host Controller For Bandwidth Allocation.");
        DoThrow<ZelRunTimeException>("USB 3.2 tunnel setup failed.");
    }
    USB3Log().Info("Writing 0x%X to Allocated Downstream BW", kAllocatedDownstreamValue);
    USB3Log().Info("Writing 0x%X to Allocated Upstream BW", kAllocatedUpstreamValue);
    const std::uint32_t allocated = kAllocatedDownstream.field.put(0, kAllocatedDownstreamValue) |
                                    kAllocatedUpstream.field.put(0, kAllocatedUpstreamValue);
    HALWriteDwordWithMaskToUSB4ConfigSpace(route, adapterNumber, linkfields::kPort, dword(ADP_USB3_CS_2), allocated,
                                           kAllocatedBandwidthMask, false);
    WriteRequest(text, adapterNumber, capability, false);
}
