#include "fabricsvc/packets/InterDomainPacket.h"

#include "fabricsvc/packets/PacketLayout.h"
#include "groundwork/DoThrow.h"

namespace cp = control_packet;

namespace {

constexpr ControlPacketTexts kInterDomainTexts{
    "Failed to allocate %u bytes for Inter-Domain Packet.", "Failed to re-allocate %u bytes for Inter-Domain Packet.",
    "Internal Error: Tried to set Inter Domain Packet buffer with null data.",
    "Internal Error: Buffer is not big enough to contain an Inter Domain Packet (Got Buffer of %u bytes, Need %u "
    "bytes to store an Inter-Domain Packet which contains 1 DW).",
    "Internal Error: Buffer is not big enough to contain an Inter-Domain Packet (Got Buffer of %u bytes, Need %u "
    "bytes to store an Inter-Domain Packet which contains 1 DW)."};

constexpr unsigned int kInterDomainPacketFirstDataDword = cp::kHeaderOffset / cp::kDwordBytes;
constexpr unsigned int kMinimumLength = cp::InterDomainLength(1);

unsigned int CountOf(unsigned int length) { return length / cp::kDwordBytes - 3; }

} // namespace

ConfigPacketInterDomain::ConfigPacketInterDomain() : ControlPacket(kInterDomainTexts)
{
    AllocateImage(cp::InterDomainLength(m_Count));
}

ConfigPacketInterDomain::ConfigPacketInterDomain(RouteString route, unsigned char count, unsigned int const* data)
    : ConfigPacketInterDomain(route, count, data, 0)
{
    ComputeCRC();
}

ConfigPacketInterDomain::ConfigPacketInterDomain(RouteString route, unsigned char count, unsigned int const* data,
                                                 unsigned int crc)
    : ControlPacket(kInterDomainTexts), m_Count(count)
{
    AllocateImage(cp::InterDomainLength(count));
    WriteRoute(route, CmBit::Keep);
    WriteData(kInterDomainPacketFirstDataDword, data, count);
    FinishImage(crc);
}

ConfigPacketInterDomain::ConfigPacketInterDomain(void const* data, unsigned int length)
    : ControlPacket(kInterDomainTexts)
{
    CheckLength(data, length, true);
    AllocateImage(length);
    ConfigPacketInterDomain::SetBuffer(data, length, false);
}

void ConfigPacketInterDomain::CheckLength(void const* data, unsigned int length, bool construction) const
{
    CheckSource(data, length, kMinimumLength, construction);
    // The count is 8 bits wide: a longer buffer cannot be described by it.
    if (CountOf(length) > cp::kMaxInterDomainDwords)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Buffer is too big for an Inter-Domain Packet (Got Buffer of %u "
                                     "bytes, at most %u DWs of data fit an Inter-Domain Packet).",
                                     length, cp::kMaxInterDomainDwords);
}

unsigned int ConfigPacketInterDomain::ObjectLength() const { return cp::InterDomainLength(m_Count); }

void ConfigPacketInterDomain::SetBuffer(void const* data, unsigned int length, bool reverseDwords)
{
    CheckLength(data, length, false);
    EnsureImage(length);
    CopyIn(data, length, reverseDwords);
    m_Count = static_cast<unsigned char>(CountOf(length));
}

unsigned int ConfigPacketInterDomain::DataDword(unsigned int k) const
{
    if (k >= m_Count)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to read data DW %u of an Inter-Domain Packet with %u DWs.",
                                     k, unsigned(m_Count));
    return Dword(kInterDomainPacketFirstDataDword + k);
}

std::vector<unsigned int> ConfigPacketInterDomain::Data() const
{
    std::vector<unsigned int> data;
    for (unsigned int k = 0; k < m_Count; ++k)
        data.push_back(Dword(kInterDomainPacketFirstDataDword + k));
    return data;
}

void ConfigPacketInterDomain::SetRouteString(RouteString const& route)
{
    WriteRoute(route, CmBit::Keep);
    ComputeCRC();
}

void ConfigPacketInterDomain::SetInterDomainData(unsigned int const* data, unsigned char count)
{
    EnsureImage(cp::InterDomainLength(count));
    m_Count = count;
    WriteData(kInterDomainPacketFirstDataDword, data, count);
    ComputeCRC();
}
