#pragma once
// DataPacket: the payload of a frame on a data ring, copied from ring memory
// or generated from one of the fill patterns.

#include "fabricsvc/packets/USB4Packet.h"
#include "fabricsvc/traffic/TrafficImage.h"

#include <cstdint>

enum EDataPacketPattern : std::uint8_t
{
    NO_PATTERN = 0,
    FIXED_BYTE = 1,
    FIXED_WORD = 2,
    FIXED_DOUBLEWORD = 3,
    FIXED_QUADWORD = 4,
    INCREMENTAL_BYTE = 5,
    INCREMENTAL_WORD = 6,
    INCREMENTAL_DOUBLEWORD = 7,
    INCREMENTAL_QUADWORD = 8,
    WALKING_ZERO = 9,
    WALKING_ONE = 10,
    INVALID_PATTERN = 11,
};

class DataPacket : public IUSB4Packet
{
public:
    DataPacket();
    DataPacket(void const* data, unsigned int length);
    DataPacket(EDataPacketPattern pattern, unsigned int length, unsigned long fillValue);
    DataPacket(DataPacket const& other);
    DataPacket& operator=(DataPacket const& other);

    // A longer source grows the payload; a shorter one replaces its first bytes only.
    void SetBuffer(void const* data, unsigned int length, bool reverseDwords) override;
    void ToBuffer(void* destination) const override;
    EUSB4TrafficObjectType Type() const override { return USB4_DATA_PACKET; }
    CSafeString ToString() const override;
    unsigned int ObjectLength() const override { return m_Length; }
    void const* ObjectBuffer() const override { return m_Payload.Data(); }
    unsigned int GetBuffer(unsigned long index) const override;
    void UpdateBuffer(unsigned int value, unsigned long index) override;

    EDataPacketPattern Pattern() const { return m_Pattern; }

    // Clears length bytes of destination, then writes the pattern; words in host order.
    static void WriteDataPattern(void* destination, EDataPacketPattern pattern, unsigned int length,
                                 unsigned long fillValue);
    // Display names by pattern value; 11 names every value from 11 up.
    static char const* const strDataPattern[12];

private:
    void Obtain(unsigned int length);
    void Grow(unsigned int length);
    void CheckDword(unsigned long index, char const* action) const;

    TrafficImage m_Payload;
    unsigned int m_Length = 0;
    EDataPacketPattern m_Pattern = NO_PATTERN;
};
