// Feeds arbitrary bytes to the frame and packet decoder the receive ring uses,
// and to every packet class's own loader, then reads everything a caller can
// read of what was built. A refusal is a ZelException; anything else (a crash,
// a sanitizer report, another exception) is a finding.

#include "fabricsvc/packets/InterDomainPacket.h"
#include "fabricsvc/packets/ReadWritePackets.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/traffic/TrafficGenerator.h"
#include "groundwork/ZelException.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

template <typename F>
void Refusable(F&& f)
{
    try {
        f();
    } catch (ZelException const&) {
    }
}

void ReadAll(ITrafficObject const& object)
{
    std::vector<std::uint8_t> image(object.ObjectLength());
    object.ToBuffer(image.data());
    for (unsigned long i = 0; i < object.ObjectLength() / 4; ++i)
        (void)object.GetBuffer(i);
    // A route string in the image may be refused, and with it the text.
    Refusable([&] { (void)object.ToString(); });
    if (auto const* control = dynamic_cast<ControlPacket const*>(&object)) {
        (void)control->ExpectedCRC();
        (void)control->CRC();
    }
    if (auto const* readWrite = dynamic_cast<ReadWritePacket const*>(&object))
        (void)readWrite->Data();
    if (auto const* interDomain = dynamic_cast<ConfigPacketInterDomain const*>(&object))
        (void)interDomain->Data();
}

void ReadPair(ITrafficPair const& pair)
{
    ReadAll(*pair.GetDescriptor());
    ReadAll(*pair.GetPacket());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size < 1 + 16 || size > 4096)
        return 0;
    const std::uint8_t selector = data[0];
    std::uint8_t const* descriptor = data + 1;
    std::uint8_t const* packet = data + 17;
    const auto packetLength = static_cast<unsigned int>(size - 17);

    // A frame as a ring hands it over: the descriptor's PDF picks the class.
    const RingID ring{static_cast<std::uint32_t>(selector & 1u), static_cast<std::uint16_t>((selector >> 1) & 1u)};
    Refusable([&] {
        if (auto pair = TrafficGenerator::Generate(ring, descriptor, 16, packet, packetLength))
            ReadPair(*pair);
    });

    // Every kind from the same bytes, loaded plainly and with dwords reversed.
    const auto kind = static_cast<EUSB4TrafficObjectType>((selector >> 2) % 14);
    Refusable([&] {
        if (auto object = TrafficGenerator::Generate(kind, data + 1, static_cast<unsigned int>(size - 1))) {
            ReadAll(*object);
            Refusable([&] { object->SetBuffer(packet, packetLength, true); });
            ReadAll(*object);
        }
    });
    Refusable([&] { ReadAll(ConfigPacketInterDomain(packet, packetLength)); });

    // Route texts come from suites and operators.
    try {
        const std::string text(reinterpret_cast<char const*>(data + 1), size - 1);
        RouteString route(text.c_str());
        ReadAll(route);
    } catch (ZelException const&) {
    } catch (std::out_of_range const&) {
    }
    return 0;
}
