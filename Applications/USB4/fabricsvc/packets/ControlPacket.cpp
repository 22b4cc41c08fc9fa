#include "fabricsvc/packets/ControlPacket.h"

#include "groundwork/ByteOrder.h"
#include "fabricsvc/packets/CRCCalculator.h"
#include "fabricsvc/packets/PacketLayout.h"
#include "groundwork/DoThrow.h"

#include <cstring>

namespace cp = control_packet;

ControlPacket::ControlPacket(ControlPacket const& other) : IUSB4Packet(other), m_Texts(other.m_Texts)
{
    const unsigned int length = other.ObjectLength();
    AllocateImage(length);
    std::memcpy(m_Image.Data(), other.m_Image.Data(), length);
}

ControlPacket& ControlPacket::operator=(ControlPacket const& other)
{
    if (this != &other) {
        const unsigned int length = other.ObjectLength();
        EnsureImage(length);
        std::memcpy(m_Image.Data(), other.m_Image.Data(), length);
    }
    return *this;
}

void ControlPacket::AllocateImage(unsigned int length)
{
    if (!m_Image.Allocate(length))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, m_Texts->allocateFailed, length);
    std::memset(m_Image.Data(), 0, length);
}

void ControlPacket::EnsureImage(unsigned int length)
{
    if (m_Image.Allocated() >= length)
        return;
    const unsigned int before = m_Image.Allocated();
    if (!m_Image.Resize(length))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     m_Texts->reallocateFailed != nullptr ? m_Texts->reallocateFailed
                                                                          : m_Texts->allocateFailed,
                                     length);
    std::memset(m_Image.Data() + before, 0, length - before);
}

void ControlPacket::CheckSource(void const* data, unsigned int length, unsigned int minimum, bool construction) const
{
    if (data == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, m_Texts->nullData);
    if (length < minimum)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     construction ? m_Texts->tooShortOnConstruction : m_Texts->tooShort, length,
                                     minimum);
}

void ControlPacket::CopyIn(void const* data, unsigned int length, bool reverseDwords)
{
    if (reverseDwords)
        MemCpyDwordRev(m_Image.Data(), data, length);
    else
        std::memcpy(m_Image.Data(), data, length);
}

void ControlPacket::ToBuffer(void* destination) const
{
    std::memcpy(destination, m_Image.Data(), ObjectLength());
}

unsigned int ControlPacket::GetBuffer(unsigned long index) const
{
    if (index >= ObjectLength() / cp::kDwordBytes)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to read dword %lu of a %u-byte control packet.", index,
                                     ObjectLength());
    return byteorder::GetHost<std::uint32_t>(m_Image.Data() + cp::kDwordBytes * index);
}

void ControlPacket::UpdateBuffer(unsigned int value, unsigned long index)
{
    if (index >= ObjectLength() / cp::kDwordBytes)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to write dword %lu of a %u-byte control packet.", index,
                                     ObjectLength());
    byteorder::PutHost<std::uint32_t>(m_Image.Data() + cp::kDwordBytes * index, value);
}

RouteString ControlPacket::GetRouteString() const { return RouteString(m_Image.Data(), cp::kRouteBytes); }

bool ControlPacket::CMBit() const { return (m_Image.Data()[cp::kCmByte] & cp::kCmBit) != 0; }

unsigned int ControlPacket::CRC() const { return byteorder::GetBe<std::uint32_t>(m_Image.Data() + CRCCoveredLength()); }

unsigned int ControlPacket::ExpectedCRC() const
{
    return CRCCalculator::calculateCRC32(m_Image.Data(), CRCCoveredLength(), CRCCalculator::CRC32C_POLYNOMIAL);
}

void ControlPacket::ComputeCRC() { byteorder::PutBe<std::uint32_t>(m_Image.Data() + CRCCoveredLength(), ExpectedCRC()); }

std::uint32_t ControlPacket::Dword(unsigned int index) const
{
    return byteorder::GetBe<std::uint32_t>(m_Image.Data() + cp::kDwordBytes * index);
}

void ControlPacket::SetDword(unsigned int index, std::uint32_t value)
{
    byteorder::PutBe<std::uint32_t>(m_Image.Data() + cp::kDwordBytes * index, value);
}

std::uint32_t ControlPacket::Field(BitField field) const { return field.Get(Dword(cp::kHeaderOffset / 4)); }

void ControlPacket::SetField(BitField field, std::uint32_t value)
{
    SetDword(cp::kHeaderOffset / 4, field.Set(Dword(cp::kHeaderOffset / 4), value));
    ComputeCRC();
}

void ControlPacket::WriteRoute(RouteString const& route, CmBit cm)
{
    route.ToBuffer(m_Image.Data());
    WriteCmBit(cm);
}

void ControlPacket::WriteCmBit(CmBit cm)
{
    std::uint8_t& flags = m_Image.Data()[cp::kCmByte];
    if (cm == CmBit::Clear)
        flags = std::uint8_t(flags & ~cp::kCmBit);
    else if (cm == CmBit::Set)
        flags = std::uint8_t(flags | cp::kCmBit);
}

void ControlPacket::WriteData(unsigned int first, unsigned int const* data, unsigned int count)
{
    for (unsigned int k = 0; k < count; ++k)
        SetDword(first + k, data != nullptr ? data[k] : 0);
}

void ControlPacket::FinishImage(std::optional<unsigned int> crc)
{
    if (crc)
        byteorder::PutBe<std::uint32_t>(m_Image.Data() + CRCCoveredLength(), *crc);
    else
        ComputeCRC();
}

FixedLengthPacket::FixedLengthPacket(ControlPacketTexts const& texts, unsigned int length)
    : ControlPacket(texts), m_Length(length)
{
    AllocateImage(length);
}

FixedLengthPacket::FixedLengthPacket(ControlPacketTexts const& texts, unsigned int length, void const* data,
                                     unsigned int dataLength)
    : ControlPacket(texts), m_Length(length)
{
    CheckSource(data, dataLength, length, true);
    AllocateImage(length);
    CopyIn(data, length, false);
}

FixedLengthPacket::FixedLengthPacket(ControlPacketTexts const& texts, unsigned int length, RouteString const& route,
                                     CmBit cm, std::uint32_t dword2, std::optional<unsigned int> crc)
    : ControlPacket(texts), m_Length(length)
{
    AllocateImage(length);
    WriteRoute(route, cm);
    if (length > cp::kShortLength)
        SetDword(cp::kHeaderOffset / cp::kDwordBytes, dword2);
    FinishImage(crc);
}

void FixedLengthPacket::SetBuffer(void const* data, unsigned int length, bool reverseDwords)
{
    CheckSource(data, length, m_Length, false);
    CopyIn(data, m_Length, reverseDwords);
}
