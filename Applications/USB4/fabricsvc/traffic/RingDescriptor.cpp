#include "fabricsvc/traffic/RingDescriptor.h"

#include "groundwork/ByteOrder.h"
#include "fabricsvc/traffic/DescriptorLayout.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"

#include <cstring>

namespace rd = ring_descriptor;

namespace {

char const* FlagText(bool set, char const* text) { return set ? text : ""; }

} // namespace

IDescriptor::IDescriptor(Names names, Fields const& fields) : m_Names(names)
{
    if (fields.dataLength > rd::kMaxDataLength)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Attempted to construct a %s Descriptor with a Data Length of %u bytes, which is "
                                     "greater than the maximum accepted Data Length (%u bytes).",
                                     names.shortName, fields.dataLength, rd::kMaxDataLength);
    if (fields.sofPdf > rd::kMaxPdf)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Attempted to construct a %s Descriptor with a SOF PDF of 0x%X, when the maximum "
                                     "SOF PDF is 0x%X.",
                                     names.shortName, fields.sofPdf, rd::kMaxPdf);
    if (fields.eofPdf > rd::kMaxPdf)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Attempted to construct a %s Descriptor with an EOF PDF of 0x%X, when the maximum "
                                     "EOF PDF is 0x%X.",
                                     names.shortName, fields.eofPdf, rd::kMaxPdf);
    AllocateImage();
    std::uint8_t* image = m_Image.Data();
    byteorder::PutLe<std::uint32_t>(image + 4 * rd::kAddressLowWord, std::uint32_t(fields.address));
    byteorder::PutLe<std::uint32_t>(image + 4 * rd::kAddressHighWord, std::uint32_t(fields.address >> 32));
    std::uint32_t control = 0;
    control = rd::DataLength.Set(control, rd::EncodeDataLength(fields.dataLength));
    control = rd::SofPdf.Set(control, fields.sofPdf);
    control = rd::EofPdf.Set(control, fields.eofPdf);
    control = rd::CrcError.Set(control, fields.crcError);
    control = rd::DescriptorDone.Set(control, fields.descriptorDone);
    control = rd::RequestStatus.Set(control, fields.requestStatus);
    control = rd::InterruptEnable.Set(control, fields.interruptEnable);
    control = rd::Offset.Set(control, fields.offset);
    byteorder::PutLe<std::uint32_t>(image + 4 * rd::kControlWord, control);
}

IDescriptor::IDescriptor(Names names, void const* data, unsigned int length) : m_Names(names)
{
    AllocateImage();
    IDescriptor::SetBuffer(data, length, false);
}

IDescriptor::IDescriptor(IDescriptor const& other) : ITrafficObject(other), m_Names(other.m_Names)
{
    AllocateImage();
    std::memcpy(m_Image.Data(), other.m_Image.Data(), m_DescSize);
}

IDescriptor& IDescriptor::operator=(IDescriptor const& other)
{
    if (this != &other)
        std::memcpy(m_Image.Data(), other.m_Image.Data(), m_DescSize);
    return *this;
}

void IDescriptor::AllocateImage()
{
    if (!m_Image.Allocate(m_DescSize))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failed to allocate %u bytes for %s Descriptor",
                                     unsigned(m_DescSize), m_Names.longName);
    std::memset(m_Image.Data(), 0, m_DescSize);
}

void IDescriptor::SetBuffer(void const* data, unsigned int length, bool reverseDwords)
{
    if (data == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: Tried to set %s Descriptor buffer with null data.",
                                     m_Names.shortName);
    if (length < m_DescSize)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Buffer is not big enough to hold %s Descriptor (Got Buffer of %u "
                                     "bytes, need %u bytes to construct %s Descriptor)",
                                     m_Names.shortName, length, unsigned(m_DescSize), m_Names.shortName);
    if (length > m_DescSize)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Buffer is too big for %s Descriptor (Got Buffer of %u bytes, need "
                                     "%u bytes to construct %s Descriptor)",
                                     m_Names.shortName, length, unsigned(m_DescSize), m_Names.shortName);
    if (reverseDwords)
        MemCpyDwordRev(m_Image.Data(), data, m_DescSize);
    else
        std::memcpy(m_Image.Data(), data, m_DescSize);
}

void IDescriptor::ToBuffer(void* destination) const { std::memcpy(destination, m_Image.Data(), m_DescSize); }

unsigned int IDescriptor::GetBuffer(unsigned long index) const
{
    if (index >= rd::kWords)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to read word %lu of a %s Descriptor, which has %u words.",
                                     index, m_Names.shortName, rd::kWords);
    return byteorder::GetLe<std::uint32_t>(m_Image.Data() + 4 * index);
}

void IDescriptor::UpdateBuffer(unsigned int value, unsigned long index)
{
    if (index >= rd::kWords)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: Tried to write word %lu of a %s Descriptor, which has %u words.",
                                     index, m_Names.shortName, rd::kWords);
    byteorder::PutLe<std::uint32_t>(m_Image.Data() + 4 * index, value);
}

void IDescriptor::SetControlField(BitField field, unsigned int value)
{
    UpdateBuffer(field.Set(GetBuffer(rd::kControlWord), value), rd::kControlWord);
}

void IDescriptor::SetFlag(BitField field, bool value) { SetControlField(field, value ? 1 : 0); }

bool IDescriptor::Flag(BitField field) const { return field.Get(GetBuffer(rd::kControlWord)) != 0; }

void IDescriptor::SetAddress(unsigned long address)
{
    UpdateBuffer(std::uint32_t(address), rd::kAddressLowWord);
    UpdateBuffer(std::uint32_t(address >> 32), rd::kAddressHighWord);
}

void IDescriptor::SetDataLength(unsigned short length)
{
    if (length > rd::kMaxDataLength)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Tried to set %s Descriptor Data Length to %u bytes, which is greater than the "
                                     "maximum accepted Data Length (%u bytes).",
                                     m_Names.shortName, unsigned(length), rd::kMaxDataLength);
    SetControlField(rd::DataLength, rd::EncodeDataLength(length));
}

void IDescriptor::SetPdf(BitField field, char const* which, EUSB4ControlProtocol pdf)
{
    if (pdf > rd::kMaxPdf)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Tried to set %s Descriptor %s PDF to 0x%X, when the maximum %s PDF is 0x%X.",
                                     m_Names.shortName, which, unsigned(pdf), which, rd::kMaxPdf);
    SetControlField(field, pdf);
}

void IDescriptor::SetSOFPDF(EUSB4ControlProtocol pdf) { SetPdf(rd::SofPdf, "SOF", pdf); }
void IDescriptor::SetEOFPDF(EUSB4ControlProtocol pdf) { SetPdf(rd::EofPdf, "EOF", pdf); }

void IDescriptor::SetDescriptorDone(bool done) { SetFlag(rd::DescriptorDone, done); }
void IDescriptor::SetRequestStatus(bool request) { SetFlag(rd::RequestStatus, request); }
void IDescriptor::SetInterruptEnable(bool enable) { SetFlag(rd::InterruptEnable, enable); }
void IDescriptor::SetOffset(unsigned char offset) { SetControlField(rd::Offset, offset); }

unsigned long IDescriptor::Address() const
{
    return (static_cast<unsigned long>(GetBuffer(rd::kAddressHighWord)) << 32) | GetBuffer(rd::kAddressLowWord);
}

unsigned int IDescriptor::DataLength() const
{
    return rd::DecodeDataLength(rd::DataLength.Get(GetBuffer(rd::kControlWord)));
}

EUSB4ControlProtocol IDescriptor::SOFPDF() const
{
    return EUSB4ControlProtocol(rd::SofPdf.Get(GetBuffer(rd::kControlWord)));
}

EUSB4ControlProtocol IDescriptor::EOFPDF() const
{
    return EUSB4ControlProtocol(rd::EofPdf.Get(GetBuffer(rd::kControlWord)));
}

bool IDescriptor::DescriptorDone() const { return Flag(rd::DescriptorDone); }
bool IDescriptor::RequestStatus() const { return Flag(rd::RequestStatus); }
bool IDescriptor::InterruptEnable() const { return Flag(rd::InterruptEnable); }
unsigned char IDescriptor::Offset() const { return (unsigned char)rd::Offset.Get(GetBuffer(rd::kControlWord)); }

// Receive descriptor.

namespace {
constexpr char const kRxShort[] = "Rx";
constexpr char const kRxLong[] = "Receive";
constexpr char const kTxShort[] = "Tx";
constexpr char const kTxLong[] = "Transmit";
} // namespace

ReceiveDescriptor::ReceiveDescriptor() : IDescriptor({kRxShort, kRxLong}, Fields{}) {}

ReceiveDescriptor::ReceiveDescriptor(bool requestStatus, bool interruptEnable, unsigned char offset)
    : ReceiveDescriptor(0, requestStatus, interruptEnable, offset)
{
}

ReceiveDescriptor::ReceiveDescriptor(unsigned long address, bool requestStatus, bool interruptEnable,
                                     unsigned char offset)
    : IDescriptor({kRxShort, kRxLong}, Fields{.address = address,
                                              .requestStatus = requestStatus,
                                              .interruptEnable = interruptEnable,
                                              .offset = offset})
{
}

ReceiveDescriptor::ReceiveDescriptor(unsigned long address, unsigned short dataLength, EUSB4ControlProtocol sofPdf,
                                     EUSB4ControlProtocol eofPdf, bool crcError, bool requestStatus,
                                     bool descriptorDone, bool interruptEnable, unsigned char offset)
    : IDescriptor({kRxShort, kRxLong}, Fields{address, dataLength, sofPdf, eofPdf, crcError, descriptorDone,
                                              requestStatus, interruptEnable, offset})
{
}

ReceiveDescriptor::ReceiveDescriptor(void const* data, unsigned int length)
    : IDescriptor({kRxShort, kRxLong}, data, length)
{
}

void ReceiveDescriptor::SetCRCError(bool error) { SetFlag(ring_descriptor::CrcError, error); }
void ReceiveDescriptor::SetBufferOverflow(bool overflow) { SetFlag(ring_descriptor::BufferOverflow, overflow); }
bool ReceiveDescriptor::CRCError() const { return Flag(ring_descriptor::CrcError); }
bool ReceiveDescriptor::BufferOverflow() const { return Flag(ring_descriptor::BufferOverflow); }

CSafeString ReceiveDescriptor::ToString() const
{
    return CSafeString(CFormattedString("Rx Descriptor\n    Address: 0x%llX  Data Length: %u\n    SOF PDF: 0x%X  EOF "
                                        "PDF: 0x%X  Offset: 0x%X%s%s%s%s",
                                        Address(), DataLength(), unsigned(SOFPDF()), unsigned(EOFPDF()),
                                        unsigned(Offset()), FlagText(CRCError(), "\n    Frame Has CRC Error"),
                                        FlagText(BufferOverflow(),
                                                 "\n    Packet/Frame exceeds available space in Data Buffer"),
                                        FlagText(DescriptorDone(), "\n    All Data has been written to Data Buffer"),
                                        FlagText(InterruptEnable(), "\n    Interrupts on Data Buffer Completion Enabled"))
                           .Text());
}

// Transmit descriptor.

TransmitDescriptor::TransmitDescriptor() : IDescriptor({kTxShort, kTxLong}, Fields{}) {}

TransmitDescriptor::TransmitDescriptor(unsigned long address, unsigned short dataLength, EUSB4ControlProtocol sofPdf,
                                       EUSB4ControlProtocol eofPdf, bool descriptorDone, bool requestStatus,
                                       bool interruptEnable, unsigned char offset)
    : IDescriptor({kTxShort, kTxLong}, Fields{address, dataLength, sofPdf, eofPdf, false, descriptorDone,
                                              requestStatus, interruptEnable, offset})
{
}

TransmitDescriptor::TransmitDescriptor(unsigned short dataLength, EUSB4ControlProtocol sofPdf,
                                       EUSB4ControlProtocol eofPdf, bool descriptorDone, bool requestStatus,
                                       bool interruptEnable, unsigned char offset)
    : TransmitDescriptor(0, dataLength, sofPdf, eofPdf, descriptorDone, requestStatus, interruptEnable, offset)
{
}

TransmitDescriptor::TransmitDescriptor(void const* data, unsigned int length)
    : IDescriptor({kTxShort, kTxLong}, data, length)
{
}

CSafeString TransmitDescriptor::ToString() const
{
    return CSafeString(
        CFormattedString(
            "Tx Descriptor \n    Address: 0x%llX  Data Length: %u\n    SOF: 0x%X  PDF: 0x%X  Offset: 0x%X%s%s%s",
            Address(), DataLength(), unsigned(SOFPDF()), unsigned(EOFPDF()), unsigned(Offset()),
            FlagText(DescriptorDone(), "\n    All Data in the Data Buffer has been transmitted"),
            FlagText(RequestStatus(),
                     "\n    Host Interface Adapter will update Transmission Status in Descriptor Done"),
            FlagText(InterruptEnable(), "\n    Interrupts on Data Buffer Transmission Enabled"))
            .Text());
}
