#include "fabricsvc/packets/DataPacket.h"

#include "groundwork/ByteOrder.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"

#include <cstring>

char const* const DataPacket::strDataPattern[12] = {
    "No pattern",       "Fixed byte",        "Fixed word",
    "Fixed doubleword", "Fixed quadword",    "Incremental byte",
    "Incremental word", "Incremental doubleword", "Incremental quadword",
    "Walking zero",     "Walking one",       "Invalid Pattern",
};

namespace {

// Whole elements of size bytes, element i taken from value(i), host byte order.
template <typename Element, typename Value>
void Fill(std::uint8_t* destination, unsigned int length, Value value)
{
    for (unsigned int i = 0; i < length / sizeof(Element); ++i) {
        const Element element = static_cast<Element>(value(i));
        std::memcpy(destination + i * sizeof(Element), &element, sizeof element);
    }
}

} // namespace

void DataPacket::WriteDataPattern(void* destination, EDataPacketPattern pattern, unsigned int length,
                                  unsigned long fillValue)
{
    auto* bytes = static_cast<std::uint8_t*>(destination);
    std::memset(bytes, 0, length);
    const auto fixed = [fillValue](unsigned int) { return fillValue; };
    const auto incremental = [fillValue](unsigned int i) { return fillValue + i; };
    switch (pattern) {
    case NO_PATTERN: break;
    case FIXED_BYTE: Fill<std::uint8_t>(bytes, length, fixed); break;
    case FIXED_WORD: Fill<std::uint16_t>(bytes, length, fixed); break;
    case FIXED_DOUBLEWORD: Fill<std::uint32_t>(bytes, length, fixed); break;
    case FIXED_QUADWORD: Fill<std::uint64_t>(bytes, length, fixed); break;
    case INCREMENTAL_BYTE: Fill<std::uint8_t>(bytes, length, incremental); break;
    case INCREMENTAL_WORD: Fill<std::uint16_t>(bytes, length, incremental); break;
    case INCREMENTAL_DOUBLEWORD: Fill<std::uint32_t>(bytes, length, incremental); break;
    case INCREMENTAL_QUADWORD: Fill<std::uint64_t>(bytes, length, incremental); break;
    case WALKING_ZERO: Fill<std::uint8_t>(bytes, length, [](unsigned int i) { return ~(1u << (i % 8)); }); break;
    case WALKING_ONE: Fill<std::uint8_t>(bytes, length, [](unsigned int i) { return 1u << (i % 8); }); break;
    default:
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to generate Tunneled Packet with invalid pattern");
    }
}

DataPacket::DataPacket() = default;

DataPacket::DataPacket(void const* data, unsigned int length)
{
    if (data == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: Tried to construct Tunneled Packet with null data.");
    if (length == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Cannot construct a Tunneled Packet with a length of %u bytes.",
                                     length);
    Obtain(length);
    std::memcpy(m_Payload.Data(), data, length);
}

DataPacket::DataPacket(EDataPacketPattern pattern, unsigned int length, unsigned long fillValue)
{
    if (length == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Cannot construct a Tunneled Packet with a length of %u bytes.",
                                     length);
    Obtain(length);
    WriteDataPattern(m_Payload.Data(), pattern, length, fillValue);
    m_Pattern = pattern;
}

DataPacket::DataPacket(DataPacket const& other) : IUSB4Packet(other), m_Pattern(other.m_Pattern)
{
    if (other.m_Payload.Data() == nullptr)
        return;
    Obtain(other.m_Length);
    std::memcpy(m_Payload.Data(), other.m_Payload.Data(), m_Length);
}

DataPacket& DataPacket::operator=(DataPacket const& other)
{
    if (this == &other)
        return *this;
    if (other.m_Length > m_Payload.Allocated())
        Grow(other.m_Length);
    if (other.m_Length > 0)
        std::memcpy(m_Payload.Data(), other.m_Payload.Data(), other.m_Length);
    m_Length = other.m_Length;
    m_Pattern = other.m_Pattern;
    return *this;
}

void DataPacket::Obtain(unsigned int length)
{
    if (!m_Payload.Allocate(length))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to allocate %u bytes for Tunneled Packet.", length);
    m_Length = length;
}

void DataPacket::Grow(unsigned int length)
{
    if (m_Payload.Data() == nullptr) {
        Obtain(length);
        return;
    }
    if (!m_Payload.Resize(length))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to re-allocate %u bytes for Tunneled Packet.", length);
    m_Length = length;
}

void DataPacket::SetBuffer(void const* data, unsigned int length, bool reverseDwords)
{
    if (data == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: Tried to set Tunneled Packet buffer with null data.");
    if (length == 0)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Cannot set a Tunneled Packet to have a length of %u bytes.",
                                     length);
    if (length > m_Length)
        Grow(length);
    if (reverseDwords)
        MemCpyDwordRev(m_Payload.Data(), data, length);
    else
        std::memcpy(m_Payload.Data(), data, length);
}

void DataPacket::ToBuffer(void* destination) const
{
    if (m_Length > 0)
        std::memcpy(destination, m_Payload.Data(), m_Length);
}

CSafeString DataPacket::ToString() const
{
    const unsigned int patternIndex = m_Pattern < INVALID_PATTERN ? m_Pattern : INVALID_PATTERN;
    const unsigned int firstByte = m_Length > 0 ? m_Payload.Data()[0] : 0;
    return CSafeString(CFormattedString("Data Packet\n    Payload length: %u\n    Pattern: %s\n    First Data Byte: 0x%X",
                                        m_Length, strDataPattern[patternIndex], firstByte)
                           .Text());
}

void DataPacket::CheckDword(unsigned long index, char const* action) const
{
    if ((index + 1) * 4 > m_Length)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to %s dword %lu of a Tunneled Packet of %u bytes.", action,
                                     index, m_Length);
}

unsigned int DataPacket::GetBuffer(unsigned long index) const
{
    CheckDword(index, "read");
    return byteorder::GetHost<std::uint32_t>(m_Payload.Data() + 4 * index);
}

void DataPacket::UpdateBuffer(unsigned int value, unsigned long index)
{
    CheckDword(index, "write");
    byteorder::PutHost<std::uint32_t>(m_Payload.Data() + 4 * index, value);
}
