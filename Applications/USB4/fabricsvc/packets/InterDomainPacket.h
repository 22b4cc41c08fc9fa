#pragma once
// Inter-domain request and response (PDF 6 and 7): a route string, n data
// dwords and the CRC, with no header. The count n is kept beside the image.

#include "fabricsvc/packets/ControlPacket.h"

#include <vector>

class ConfigPacketInterDomain : public ControlPacket
{
public:
    ConfigPacketInterDomain();
    ConfigPacketInterDomain(RouteString route, unsigned char count, unsigned int const* data);
    ConfigPacketInterDomain(RouteString route, unsigned char count, unsigned int const* data, unsigned int crc);
    ConfigPacketInterDomain(void const* data, unsigned int length);

    EUSB4TrafficObjectType Type() const override { return USB4_INTER_DOMAIN; }
    CSafeString ToString() const override;
    unsigned int ObjectLength() const override;
    // Takes every byte given; the count becomes length / 4 - 3.
    void SetBuffer(void const* data, unsigned int length, bool reverseDwords) override;

    unsigned char DataCount() const { return m_Count; }
    unsigned int DataDword(unsigned int k) const;
    std::vector<unsigned int> Data() const;

    void SetRouteString(RouteString const& route);
    void SetInterDomainData(unsigned int const* data, unsigned char count);

private:
    void CheckLength(void const* data, unsigned int length, bool construction) const;

    unsigned char m_Count = 1;
};
