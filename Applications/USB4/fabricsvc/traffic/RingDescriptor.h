#pragma once
// The host interface's 16-byte ring descriptors: IDescriptor holds what the
// receive and the transmit descriptor share; each field setter changes its
// field only, through the virtual word accessors.

#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/traffic/TrafficImage.h"
#include "fabricsvc/traffic/TrafficObject.h"
#include "fabricsvc/common/BitField.h"

#include <cstdint>

class IDescriptor : public ITrafficObject
{
public:
    static constexpr std::uint8_t m_DescSize = 16;

    void SetBuffer(void const* data, unsigned int length, bool reverseDwords) override;
    void ToBuffer(void* destination) const override;
    unsigned int ObjectLength() const override { return m_DescSize; }
    void const* ObjectBuffer() const override { return m_Image.Data(); }
    unsigned int GetBuffer(unsigned long index) const override;
    void UpdateBuffer(unsigned int value, unsigned long index) override;

    void SetAddress(unsigned long address);
    void SetDataLength(unsigned short length);
    void SetSOFPDF(EUSB4ControlProtocol pdf);
    void SetEOFPDF(EUSB4ControlProtocol pdf);
    void SetDescriptorDone(bool done);
    void SetRequestStatus(bool request);
    void SetInterruptEnable(bool enable);
    void SetOffset(unsigned char offset);

    unsigned long Address() const;
    // 1 to 4096: a stored 0 reads as 4096.
    unsigned int DataLength() const;
    EUSB4ControlProtocol SOFPDF() const;
    EUSB4ControlProtocol EOFPDF() const;
    bool DescriptorDone() const;
    bool RequestStatus() const;
    bool InterruptEnable() const;
    unsigned char Offset() const;

protected:
    // "Rx" and "Receive", or "Tx" and "Transmit": the words of the messages.
    struct Names
    {
        char const* shortName;
        char const* longName;
    };
    // Every field of a descriptor built from values.
    struct Fields
    {
        unsigned long address = 0;
        unsigned int dataLength = 0;
        unsigned int sofPdf = 0;
        unsigned int eofPdf = 0;
        bool crcError = false;
        bool descriptorDone = false;
        bool requestStatus = false;
        bool interruptEnable = false;
        unsigned char offset = 0;
    };

    // Checks data length, SOF PDF and EOF PDF, in that order, before the image is allocated.
    IDescriptor(Names names, Fields const& fields);
    IDescriptor(Names names, void const* data, unsigned int length);
    IDescriptor(IDescriptor const& other);
    IDescriptor& operator=(IDescriptor const& other);

    void SetFlag(BitField field, bool value);
    bool Flag(BitField field) const;

private:
    void AllocateImage();
    void SetControlField(BitField field, unsigned int value);
    void SetPdf(BitField field, char const* which, EUSB4ControlProtocol pdf);

    Names m_Names;
    TrafficImage m_Image;
};

class ReceiveDescriptor : public IDescriptor
{
public:
    ReceiveDescriptor();
    ReceiveDescriptor(bool requestStatus, bool interruptEnable, unsigned char offset);
    ReceiveDescriptor(unsigned long address, bool requestStatus, bool interruptEnable, unsigned char offset);
    ReceiveDescriptor(unsigned long address, unsigned short dataLength, EUSB4ControlProtocol sofPdf,
                      EUSB4ControlProtocol eofPdf, bool crcError, bool requestStatus, bool descriptorDone,
                      bool interruptEnable, unsigned char offset);
    ReceiveDescriptor(void const* data, unsigned int length);
    ReceiveDescriptor(ReceiveDescriptor const& other) = default;
    ReceiveDescriptor& operator=(ReceiveDescriptor const& other) = default;

    EUSB4TrafficObjectType Type() const override { return USB4_RECEIVE_DESCRIPTOR; }
    CSafeString ToString() const override;
    unsigned int ObjectLength() const override { return m_DescSize; }

    void SetCRCError(bool error);
    // The same bit as Request Status.
    void SetBufferOverflow(bool overflow);
    bool CRCError() const;
    bool BufferOverflow() const;
};

class TransmitDescriptor : public IDescriptor
{
public:
    TransmitDescriptor();
    TransmitDescriptor(unsigned long address, unsigned short dataLength, EUSB4ControlProtocol sofPdf,
                       EUSB4ControlProtocol eofPdf, bool descriptorDone, bool requestStatus, bool interruptEnable,
                       unsigned char offset);
    TransmitDescriptor(unsigned short dataLength, EUSB4ControlProtocol sofPdf, EUSB4ControlProtocol eofPdf,
                       bool descriptorDone, bool requestStatus, bool interruptEnable, unsigned char offset);
    TransmitDescriptor(void const* data, unsigned int length);
    TransmitDescriptor(TransmitDescriptor const& other) = default;
    TransmitDescriptor& operator=(TransmitDescriptor const& other) = default;

    EUSB4TrafficObjectType Type() const override { return USB4_TRANSMIT_DESCRIPTOR; }
    CSafeString ToString() const override;
};
