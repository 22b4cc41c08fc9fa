#pragma once
// One entry of a DMA ring: a descriptor together with the packet it points at.
// BufferedTrafficPair is the raw form the rings copy in and out of DMA memory;
// the traffic pairs hold both as decoded objects and own them.

#include "fabricsvc/packets/USB4Packet.h"
#include "fabricsvc/traffic/RingDescriptor.h"

#include <cstdint>
#include <memory>

struct BufferedTrafficPair
{
    std::uint8_t const* m_packetBuffer = nullptr;
    std::uint32_t m_packetLength = 0;
    // The descriptor's Offset field (byte 11).
    std::uint8_t m_offset = 0;
    std::uint8_t const* m_descriptorBuffer = nullptr;
    std::uint32_t m_descriptorLength = 0;
};

class ITrafficPair
{
public:
    virtual ~ITrafficPair() = default;
    virtual IUSB4Packet* GetPacket() const = 0;
    virtual IDescriptor* GetDescriptor() const = 0;
    virtual BufferedTrafficPair const* GetBufferedTrafficPair() const = 0;
};

// What the two pairs share; Descriptor is the receive or the transmit descriptor.
template <typename Descriptor>
class TrafficPairOf : public ITrafficPair
{
public:
    BufferedTrafficPair const* GetBufferedTrafficPair() const override { return &m_buffered; }

    // Rebuilds both objects from bytes; what the pair held before is deleted first.
    void GenerateFromBuffers(void const* descriptorBytes, unsigned int descriptorLength, void const* packetBytes,
                             unsigned int packetLength, unsigned short ringNumber);

    // Takes both objects; a null one is refused with the pair's message.
    TrafficPairOf(Descriptor* descriptor, IUSB4Packet* packet);
    // Both objects from bytes: a data packet on rings other than 0, on ring 0 the
    // control packet that the descriptor's EOF PDF names.
    TrafficPairOf(void const* descriptorBytes, unsigned int descriptorLength, void const* packetBytes,
                  unsigned int packetLength, unsigned short ringNumber);
    TrafficPairOf(BufferedTrafficPair const& buffered, unsigned short ringNumber);

protected:

    void Fill();

    std::unique_ptr<Descriptor> m_descriptor;
    std::unique_ptr<IUSB4Packet> m_packet;
    BufferedTrafficPair m_buffered;
};

class RxTrafficPair : public TrafficPairOf<ReceiveDescriptor>
{
public:
    using TrafficPairOf::TrafficPairOf;

    // Both throw when the object is missing.
    IUSB4Packet* GetPacket() const override;
    IDescriptor* GetDescriptor() const override;
};

class TxTrafficPair : public TrafficPairOf<TransmitDescriptor>
{
public:
    using TrafficPairOf::TrafficPairOf;

    IUSB4Packet* GetPacket() const override { return m_packet.get(); }
    IDescriptor* GetDescriptor() const override { return m_descriptor.get(); }
};
