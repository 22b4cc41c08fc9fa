#pragma once
// The four packets of configuration-space access: read and write requests
// from the connection manager, read and write responses from routers. They
// share the read/write header in dword 2; read responses and write requests
// carry data dwords after it.

#include "fabricsvc/packets/ControlPacket.h"
#include "fabricsvc/packets/PacketTypes.h"

#include <cstdint>
#include <optional>
#include <vector>

struct ReadWriteTexts;

class ReadWritePacket : public ControlPacket
{
public:
    unsigned int ObjectLength() const override;
    void SetBuffer(void const* data, unsigned int length, bool reverseDwords) override;

    unsigned short Address() const;
    // The Read Size or Write Size field, in dwords.
    unsigned char Size() const;
    unsigned char AdapterNumber() const;
    EUSB4ConfigurationSpace ConfigSpace() const;
    unsigned char SequenceNumber() const;
    // Data dword k (from 0) of a response or write request, as a host-order value.
    unsigned int DataDword(unsigned int k) const;
    std::vector<unsigned int> Data() const;

    void SetRouteString(RouteString route);
    void SetAddress(unsigned short address);
    void SetAdapterNumber(unsigned char adapterNumber);
    void SetSequenceNumber(unsigned char sequenceNumber);
    // Only the low 2 bits are stored.
    void SetConfigSpace(EUSB4ConfigurationSpace space);

protected:
    struct Header
    {
        unsigned int address;
        unsigned int size;
        unsigned int adapterNumber;
        unsigned int configSpace;
        unsigned int sequenceNumber;
    };

    // The default image: zeros with size 1.
    explicit ReadWritePacket(ReadWriteTexts const& texts);
    // Checks address, size, adapter and sequence, in that order, before anything is allocated.
    ReadWritePacket(ReadWriteTexts const& texts, RouteString const& route, Header const& header,
                    unsigned int const* data, std::optional<unsigned int> crc);
    ReadWritePacket(ReadWriteTexts const& texts, void const* data, unsigned int length);

    // Size setters of the fixed-length kinds.
    void SetSizeChecked(unsigned char size);
    // Data setters of the kinds that carry data: the size follows the count.
    void SetDataChecked(unsigned int const* data, unsigned int count);

private:
    void CheckSize(unsigned int size, bool construction) const;
    unsigned int MinimumLength() const;

    ReadWriteTexts const* m_Kind;
};

// The constructors of one kind. Read requests and write responses are fixed
// length; read responses and write requests carry size data dwords.
template <EUSB4TrafficObjectType Kind>
class ReadWriteKind : public ReadWritePacket
{
public:
    static constexpr bool kCarriesData = Kind == USB4_READ_RESPONSE || Kind == USB4_WRITE_REQUEST;

    // Zeros with size 1; the CRC dword stays 0.
    ReadWriteKind() : ReadWritePacket(Texts()) {}
    ReadWriteKind(RouteString route, unsigned short address, unsigned char size, unsigned char adapterNumber,
                  EUSB4ConfigurationSpace space, unsigned char sequenceNumber)
        requires(!kCarriesData)
        : ReadWritePacket(Texts(), route, {address, size, adapterNumber, space, sequenceNumber}, nullptr, std::nullopt)
    {
    }
    ReadWriteKind(RouteString route, unsigned short address, unsigned char size, unsigned char adapterNumber,
                  EUSB4ConfigurationSpace space, unsigned char sequenceNumber, unsigned int crc)
        requires(!kCarriesData)
        : ReadWritePacket(Texts(), route, {address, size, adapterNumber, space, sequenceNumber}, nullptr, crc)
    {
    }
    // data: size host-order dwords.
    ReadWriteKind(RouteString route, unsigned short address, unsigned char size, unsigned char adapterNumber,
                  EUSB4ConfigurationSpace space, unsigned char sequenceNumber, unsigned int const* data)
        requires(kCarriesData)
        : ReadWritePacket(Texts(), route, {address, size, adapterNumber, space, sequenceNumber}, data, std::nullopt)
    {
    }
    ReadWriteKind(RouteString route, unsigned short address, unsigned char size, unsigned char adapterNumber,
                  EUSB4ConfigurationSpace space, unsigned char sequenceNumber, unsigned int const* data,
                  unsigned int crc)
        requires(kCarriesData)
        : ReadWritePacket(Texts(), route, {address, size, adapterNumber, space, sequenceNumber}, data, crc)
    {
    }
    ReadWriteKind(void const* data, unsigned int length) : ReadWritePacket(Texts(), data, length) {}

    EUSB4TrafficObjectType Type() const override { return Kind; }

private:
    static ReadWriteTexts const& Texts();
};

// Each kind's texts live beside its other data in the library.
template <>
ReadWriteTexts const& ReadWriteKind<USB4_READ_REQUEST>::Texts();
template <>
ReadWriteTexts const& ReadWriteKind<USB4_WRITE_RESPONSE>::Texts();
template <>
ReadWriteTexts const& ReadWriteKind<USB4_READ_RESPONSE>::Texts();
template <>
ReadWriteTexts const& ReadWriteKind<USB4_WRITE_REQUEST>::Texts();

class ConfigPacketReadRequest : public ReadWriteKind<USB4_READ_REQUEST>
{
public:
    using ReadWriteKind::ReadWriteKind;
    CSafeString ToString() const override;
    void SetReadSize(unsigned char readSize) { SetSizeChecked(readSize); }
};

class ConfigPacketWriteResponse : public ReadWriteKind<USB4_WRITE_RESPONSE>
{
public:
    using ReadWriteKind::ReadWriteKind;
    CSafeString ToString() const override;
    void SetWriteSize(unsigned char writeSize) { SetSizeChecked(writeSize); }
};

class ConfigPacketReadResponse : public ReadWriteKind<USB4_READ_RESPONSE>
{
public:
    using ReadWriteKind::ReadWriteKind;
    CSafeString ToString() const override;
    void SetReadData(unsigned int const* data, unsigned int count) { SetDataChecked(data, count); }
};

class ConfigPacketWriteRequest : public ReadWriteKind<USB4_WRITE_REQUEST>
{
public:
    using ReadWriteKind::ReadWriteKind;
    CSafeString ToString() const override;
    void SetWriteData(unsigned int const* data, unsigned int count) { SetDataChecked(data, count); }
};
