#include "fabricsvc/packets/PlugEventPacket.h"

#include "fabricsvc/packets/PacketLayout.h"
#include "groundwork/DoThrow.h"

namespace cp = control_packet;
namespace hp = control_packet::hot_plug;

namespace {

constexpr ControlPacketTexts kPlugEventTexts{
    "Failed to allocate %u bytes for Hot Plug Event.", nullptr,
    "Internal Error: Tried to set Hot Plug Event buffer with null data.",
    "Internal Error: Buffer is not big enough to contain a Hot Plug Event (Got Buffer of %u bytes, Need %u bytes to "
    "store a Hot Plug Event).",
    "Internal Error: Buffer is not big enough to contain a Hot Plug Event (Got Buffer of %u bytes, Need %u bytes to "
    "store a Hot Plug Event)."};

// Checked before anything is allocated.
std::uint32_t PlugDword(unsigned char adapterNumber, bool unplug)
{
    if (adapterNumber > hp::kMaxAdapter)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Attempted to construct a Hot Plug Event with Invalid Adapter Number %u (Max "
                                     "Adapter Number is %u)",
                                     unsigned(adapterNumber), hp::kMaxAdapter);
    return hp::Upg.Set(hp::AdapterNum.Set(0, adapterNumber), unplug ? 1 : 0);
}

} // namespace

ConfigPacketPlugEvent::ConfigPacketPlugEvent() : FixedLengthPacket(kPlugEventTexts, cp::kFixedLength) {}

ConfigPacketPlugEvent::ConfigPacketPlugEvent(RouteString const& route, unsigned char adapterNumber, bool unplug)
    : FixedLengthPacket(kPlugEventTexts, cp::kFixedLength, route, CmBit::Keep, PlugDword(adapterNumber, unplug),
                        std::nullopt)
{
}

ConfigPacketPlugEvent::ConfigPacketPlugEvent(RouteString const& route, unsigned char adapterNumber, bool unplug,
                                             unsigned int crc)
    : FixedLengthPacket(kPlugEventTexts, cp::kFixedLength, route, CmBit::Keep, PlugDword(adapterNumber, unplug), crc)
{
}

ConfigPacketPlugEvent::ConfigPacketPlugEvent(void const* data, unsigned int length)
    : FixedLengthPacket(kPlugEventTexts, cp::kFixedLength, data, length)
{
}

unsigned char ConfigPacketPlugEvent::AdapterNumber() const { return (unsigned char)Field(hp::AdapterNum); }
bool ConfigPacketPlugEvent::Unplug() const { return Field(hp::Upg) != 0; }

void ConfigPacketPlugEvent::SetRouteString(RouteString const& route)
{
    WriteRoute(route, CmBit::Keep);
    ComputeCRC();
}

void ConfigPacketPlugEvent::SetUpPlug(bool unplug) { SetField(hp::Upg, unplug ? 1 : 0); }

void ConfigPacketPlugEvent::SetAdapterNumber(unsigned char adapterNumber)
{
    if (adapterNumber > hp::kMaxAdapter)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Tried to set Hot Plug Event Adapter Number to Invalid Adapter Number %u (Max "
                                     "Adapter Number is %u)",
                                     unsigned(adapterNumber), hp::kMaxAdapter);
    SetField(hp::AdapterNum, adapterNumber);
}
