#include "fabricsvc/packets/ReadWritePackets.h"

#include "fabricsvc/packets/PacketLayout.h"
#include "groundwork/DoThrow.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace cp = control_packet;
namespace rw = control_packet::rw;

// What distinguishes the four kinds: their words in messages, the CM bit they
// write, and whether data dwords follow the header.
struct ReadWriteTexts
{
    ControlPacketTexts packet;
    char const* kind;     // "Read Request"
    char const* sizeName; // "Read Size"
    bool responseFromRouter;
    bool carriesData;
    char const* addressSet;
    char const* addressConstruction;
};

namespace {

constexpr ReadWriteTexts kReadRequest{
    {"Failed to allocate %u bytes for Read Request.", nullptr,
     "Internal Error: Tried to set Read Request buffer with null data.",
     "Internal Error: Buffer is not big enough to contain a Read Request (Got Buffer of %u bytes, Need %u bytes to "
     "store a Read Request).",
     "Internal Error: Buffer is not big enough to contain a Read Request (Got Buffer of %u bytes, Need %u bytes to "
     "store a Read Request)."},
    "Read Request",
    "Read Size",
    false,
    false,
    "Tried to set Read Request address to target an Invalid Address of %u (0x%X) (Max Configuration Space Address "
    "is %u (0x%X))",
    "Attempted to construct a Read Request targeting an Invalid Address of %u (0x%X) (Max Configuration Space "
    "Address is %u (0x%X))"};

constexpr ReadWriteTexts kWriteResponse{
    {"Failed to allocate %u bytes for Write Response.", nullptr,
     "Internal Error: Tried to set Write Response buffer with null data.",
     "Internal Error: Buffer is not big enough to contain a Write Response (Got Buffer of %u bytes, Need %u bytes to "
     "store a Write Response).",
     "Internal Error: Buffer is not big enough to contain a Write Response (Got Buffer of %u bytes, Need %u bytes to "
     "store a Write Response)."},
    "Write Response",
    "Write Size",
    true,
    false,
    "Tried to set Write Response address to target an Invalid Address of %u (0x%X) (Max Configuration Space Address "
    "is %u (0x%X))",
    "Attempted to construct a Write Response targeting an Invalid Address of %u (0x%X) (Max Configuration Space "
    "Address is %u (0x%X))"};

constexpr ReadWriteTexts kReadResponse{
    {"Failed to allocate %u bytes for Read Response.", "Failed to re-allocate %u bytes for Read Response.",
     "Internal Error: Tried to set Read Response buffer with null data.",
     "Internal Error: Buffer is not big enough to contain a Read Response (Got Buffer of %u bytes, Need %u bytes to "
     "store a Read Response which contains 1 DW).",
     "Internal Error: Buffer is not big enough to contain a Read Response (Got Buffer of %u bytes, Need %u bytes to "
     "store a Read Response which contains 1 DW)."},
    "Read Response",
    "Read Size",
    true,
    true,
    "Tried to set Read Response Address to an invalid Address of %u (0x%X) (Max Configuration Space Address is %u "
    "(0x%X))",
    "Attempted to construct a Read Response from an Invalid Address of %u (0x%X) (Max Configuration Space Address "
    "is %u (0x%X))"};

constexpr ReadWriteTexts kWriteRequest{
    {"Failed to allocate %u bytes for Write Request.", "Failed to re-allocate %u bytes for Write Request.",
     "Internal Error: Tried to set Write Request buffer with null data.",
     "Internal Error: Buffer is not big enough to contain a Write Request (Got Buffer of %u bytes, Need %u bytes to "
     "store a Write Request which contains 1 DW).",
     "Internal Error: Buffer is not big enough to contain a Write Request (Got Buffer of %u bytes, Need %u bytes to "
     "store a Write Request which contains 1 DW)."},
    "Write Request",
    "Write Size",
    false,
    true,
    "Tried to set Write Request Address to an invalid Address of %u (0x%X) (Max Configuration Space Address is %u "
    "(0x%X))",
    "Attempted to construct a Write Request targeting an Invalid Address of %u (0x%X) (Max Configuration Space "
    "Address is %u (0x%X))"};

constexpr unsigned int kHeaderDword = cp::kHeaderOffset / cp::kDwordBytes;
constexpr unsigned int kFirstDataDword = cp::kDataOffset / cp::kDwordBytes;

void CheckAdapter(ReadWriteTexts const& kind, unsigned int adapter, bool construction)
{
    if (adapter <= rw::kMaxAdapter)
        return;
    if (construction)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Attempted to construct a %s with Invalid Adapter Number %u (Max Adapter Number "
                                     "is %u)",
                                     kind.kind, adapter, rw::kMaxAdapter);
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                 "Tried to set %s Adapter Number to Invalid Adapter Number %u (Max Adapter Number is %u)",
                                 kind.kind, adapter, rw::kMaxAdapter);
}

void CheckSequence(ReadWriteTexts const& kind, unsigned int sequence, bool construction)
{
    if (sequence <= rw::kMaxSequence)
        return;
    if (construction)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Attempted to construct a %s with a Sequence Number of %u (Max Sequence Number is "
                                     "%u)",
                                     kind.kind, sequence, rw::kMaxSequence);
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                 "Tried to set %s Sequence Number to Invalid Sequence Number %u (Max Sequence Number is "
                                 "%u)",
                                 kind.kind, sequence, rw::kMaxSequence);
}

void CheckAddress(ReadWriteTexts const& kind, unsigned int address, bool construction)
{
    if (address <= rw::kMaxAddress)
        return;
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, construction ? kind.addressConstruction : kind.addressSet, address,
                                 address, rw::kMaxAddress, rw::kMaxAddress);
}

} // namespace

ReadWritePacket::ReadWritePacket(ReadWriteTexts const& texts) : ControlPacket(texts.packet), m_Kind(&texts)
{
    AllocateImage(texts.carriesData ? cp::ReadWriteLength(rw::kMinSize) : cp::kFixedLength);
    SetDword(kHeaderDword, rw::Size.Set(0, rw::kMinSize));
}

ReadWritePacket::ReadWritePacket(ReadWriteTexts const& texts, RouteString const& route, Header const& header,
                                 unsigned int const* data, std::optional<unsigned int> crc)
    : ControlPacket(texts.packet), m_Kind(&texts)
{
    CheckAddress(texts, header.address, true);
    CheckSize(header.size, true);
    CheckAdapter(texts, header.adapterNumber, true);
    CheckSequence(texts, header.sequenceNumber, true);
    AllocateImage(texts.carriesData ? cp::ReadWriteLength(header.size) : cp::kFixedLength);
    WriteRoute(route, texts.responseFromRouter ? CmBit::Set : CmBit::Clear);
    std::uint32_t word = 0;
    word = rw::Address.Set(word, header.address);
    word = rw::Size.Set(word, header.size);
    word = rw::AdapterNum.Set(word, header.adapterNumber);
    word = rw::ConfigSpace.Set(word, header.configSpace);
    word = rw::SequenceNumber.Set(word, header.sequenceNumber);
    SetDword(kHeaderDword, word);
    if (texts.carriesData)
        WriteData(kFirstDataDword, data, header.size);
    FinishImage(crc);
}

ReadWritePacket::ReadWritePacket(ReadWriteTexts const& texts, void const* data, unsigned int length)
    : ControlPacket(texts.packet), m_Kind(&texts)
{
    // Checked before anything is allocated.
    CheckSource(data, length, MinimumLength(), true);
    AllocateImage(texts.carriesData ? std::min(length, cp::kMaxLoadedLength) : cp::kFixedLength);
    ReadWritePacket::SetBuffer(data, length, false);
}

unsigned int ReadWritePacket::MinimumLength() const
{
    return m_Kind->carriesData ? cp::ReadWriteLength(rw::kMinSize) : cp::kFixedLength;
}

unsigned int ReadWritePacket::ObjectLength() const
{
    if (!m_Kind->carriesData)
        return cp::kFixedLength;
    // Never past the image, whatever a raw word update wrote into the size field.
    return std::min(cp::ReadWriteLength(Size()), Allocated());
}

void ReadWritePacket::SetBuffer(void const* data, unsigned int length, bool reverseDwords)
{
    CheckSource(data, length, MinimumLength(), false);
    const unsigned int take = m_Kind->carriesData ? std::min(length, cp::kMaxLoadedLength) : cp::kFixedLength;
    if (m_Kind->carriesData) {
        // Outside bytes: a size field that claims more data than was loaded is refused before anything is copied.
        std::array<std::uint8_t, cp::kDataOffset> start{};
        if (reverseDwords)
            MemCpyDwordRev(start.data(), data, start.size());
        else
            std::memcpy(start.data(), data, start.size());
        const unsigned int size = rw::Size.Get((std::uint32_t(start[8]) << 24) | (std::uint32_t(start[9]) << 16)
                                               | (std::uint32_t(start[10]) << 8) | start[11]);
        if (cp::ReadWriteLength(size) > take)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Internal Error: The %s in the buffer claims a %s of %u DWs, which needs %u "
                                         "bytes, but the buffer holds %u bytes.",
                                         m_Kind->kind, m_Kind->sizeName, size, cp::ReadWriteLength(size), take);
        EnsureImage(take);
    }
    CopyIn(data, take, reverseDwords);
}

void ReadWritePacket::CheckSize(unsigned int size, bool construction) const
{
    if (size > rw::kMaxSize) {
        if (construction)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Attempted to construct a %s with a %s of %u DWs, which is greater than the "
                                         "maximum accepted %s (%u DWs).",
                                         m_Kind->kind, m_Kind->sizeName, size, m_Kind->sizeName, rw::kMaxSize);
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Tried to set %s %s to %u DWs, which is greater than the maximum accepted %s (%u "
                                     "DWs).",
                                     m_Kind->kind, m_Kind->sizeName, size, m_Kind->sizeName, rw::kMaxSize);
    }
    if (size < rw::kMinSize) {
        if (construction)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Attempted to construct a %s with a %s of %u DWs, which is invalid (The "
                                         "minimum accepted %s is %u DW).",
                                         m_Kind->kind, m_Kind->sizeName, size, m_Kind->sizeName, rw::kMinSize);
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Tried to set %s %s to %u DWs, which is invalid (The minimum accepted %s is %u DW).",
                                     m_Kind->kind, m_Kind->sizeName, size, m_Kind->sizeName, rw::kMinSize);
    }
}

unsigned short ReadWritePacket::Address() const { return (unsigned short)Field(rw::Address); }
unsigned char ReadWritePacket::Size() const { return (unsigned char)Field(rw::Size); }
unsigned char ReadWritePacket::AdapterNumber() const { return (unsigned char)Field(rw::AdapterNum); }
EUSB4ConfigurationSpace ReadWritePacket::ConfigSpace() const
{
    return EUSB4ConfigurationSpace(Field(rw::ConfigSpace));
}
unsigned char ReadWritePacket::SequenceNumber() const { return (unsigned char)Field(rw::SequenceNumber); }

unsigned int ReadWritePacket::DataDword(unsigned int k) const
{
    const unsigned int dwords = m_Kind->carriesData ? (ObjectLength() - cp::kFixedLength) / cp::kDwordBytes : 0;
    if (k >= dwords)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: Tried to read data DW %u of a %s with %u DWs.",
                                     k, m_Kind->kind, dwords);
    return Dword(kFirstDataDword + k);
}

std::vector<unsigned int> ReadWritePacket::Data() const
{
    std::vector<unsigned int> data;
    if (!m_Kind->carriesData)
        return data;
    for (unsigned int k = 0; k < (ObjectLength() - cp::kFixedLength) / cp::kDwordBytes; ++k)
        data.push_back(Dword(kFirstDataDword + k));
    return data;
}

void ReadWritePacket::SetRouteString(RouteString route)
{
    WriteRoute(route, m_Kind->responseFromRouter ? CmBit::Set : CmBit::Clear);
    ComputeCRC();
}

void ReadWritePacket::SetAddress(unsigned short address)
{
    CheckAddress(*m_Kind, address, false);
    SetField(rw::Address, address);
}

void ReadWritePacket::SetAdapterNumber(unsigned char adapterNumber)
{
    CheckAdapter(*m_Kind, adapterNumber, false);
    SetField(rw::AdapterNum, adapterNumber);
}

void ReadWritePacket::SetSequenceNumber(unsigned char sequenceNumber)
{
    CheckSequence(*m_Kind, sequenceNumber, false);
    SetField(rw::SequenceNumber, sequenceNumber);
}

void ReadWritePacket::SetConfigSpace(EUSB4ConfigurationSpace space) { SetField(rw::ConfigSpace, space); }

void ReadWritePacket::SetSizeChecked(unsigned char size)
{
    CheckSize(size, false);
    SetField(rw::Size, size);
}

void ReadWritePacket::SetDataChecked(unsigned int const* data, unsigned int count)
{
    CheckSize(count, false);
    EnsureImage(cp::ReadWriteLength(count));
    WriteData(kFirstDataDword, data, count);
    SetDword(kFirstDataDword + count, 0);
    SetField(rw::Size, count);
}

// The four kinds.

template <>
ReadWriteTexts const& ReadWriteKind<USB4_READ_REQUEST>::Texts()
{
    return kReadRequest;
}

template <>
ReadWriteTexts const& ReadWriteKind<USB4_WRITE_RESPONSE>::Texts()
{
    return kWriteResponse;
}

template <>
ReadWriteTexts const& ReadWriteKind<USB4_READ_RESPONSE>::Texts()
{
    return kReadResponse;
}

template <>
ReadWriteTexts const& ReadWriteKind<USB4_WRITE_REQUEST>::Texts()
{
    return kWriteRequest;
}
