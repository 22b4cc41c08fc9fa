#pragma once
// RouteString: the adapter numbers of up to seven levels from the host router
// down, as the 8 bytes that open every control packet. Byte 0 holds the CM bit,
// byte 1 level 7 and byte 7 level 1. The HAL text form is seven decimal numbers
// separated by single spaces, level 7 first.

#include "fabricsvc/traffic/TrafficImage.h"
#include "fabricsvc/traffic/TrafficObject.h"

#include <cstdint>

class RouteString : public ITrafficObject
{
public:
    static constexpr unsigned int ROUTE_STRING_LENGTH = 8;
    static constexpr unsigned char MAX_ADAPTER_NUMBER = 63;
    static constexpr unsigned char MAX_LEVEL_INDEX = 6;

    RouteString();
    RouteString(RouteString const& other);
    RouteString(void const* data, unsigned int length);
    RouteString(void const* data, unsigned int length, bool reverseDwords);
    // Adapter numbers of levels 1 to 7.
    RouteString(unsigned char level1, unsigned char level2, unsigned char level3, unsigned char level4,
                unsigned char level5, unsigned char level6, unsigned char level7);
    RouteString(unsigned char level1, unsigned char level2, unsigned char level3, unsigned char level4,
                unsigned char level5, unsigned char level6, unsigned char level7, bool cmBit);
    // Takes exactly seven runs of decimal digits, level 7 first; everything between them is ignored.
    explicit RouteString(char const* text);

    RouteString& operator=(RouteString const& other);
    // Levels 1 to 7; the CM bit is not compared.
    bool operator==(RouteString const& other) const;

    // The 0-based level index: 0 is level 1 (byte 7), 6 is level 7 (byte 1).
    void SetAdapterNumber(unsigned char levelIndex, unsigned char adapterNumber);
    unsigned char AdapterNumber(unsigned char levelIndex) const;
    bool CMBit() const;
    // Consecutive non-zero levels counted from level 1.
    unsigned char RouterDepth() const;
    RouteString RouterUpstream() const;
    // Levels 7 to 1 as a 56-bit number, bit 63 from the flag.
    unsigned long ToRegister(bool cmBit) const;
    CSafeString ToHALFormatString() const;

    void SetBuffer(void const* data, unsigned int length, bool reverseDwords) override;
    void ToBuffer(void* destination) const override;
    EUSB4TrafficObjectType Type() const override { return USB4_ROUTE_STRING; }
    CSafeString ToString() const override;
    unsigned int ObjectLength() const override { return ROUTE_STRING_LENGTH; }
    void const* ObjectBuffer() const override { return m_Bytes.Data(); }
    unsigned int GetBuffer(unsigned long index) const override;
    void UpdateBuffer(unsigned int value, unsigned long index) override;

private:
    void AllocateCleared();
    // The checks of SetAdapterNumber on the value as given, before it is narrowed.
    void StoreLevel(unsigned int levelIndex, unsigned long adapterNumber);
    void SetLevels(unsigned char const (&levels)[7]);

    TrafficImage m_Bytes;
};
