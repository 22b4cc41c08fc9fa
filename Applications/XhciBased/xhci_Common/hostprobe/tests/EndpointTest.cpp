// Endpoint parameters and the compliance test device's endpoint rules.
#include "hostprobe/endpoint/TestDeviceEndPoint.h"

#include <gtest/gtest.h>

namespace {

// An endpoint of a given speed and type, with the rules of a bound record.
class Endpoint : public CTestDeviceEndPoint {
public:
    Endpoint(std::uint8_t speed, TS_USB_ENDPOINT_TYPE type, TEST_USB2_EP_GEN_CAPABILITIES caps = Caps(), bool bound = true)
        : CTestDeviceEndPoint(nullptr, nullptr, caps, 0, bound)
    {
        m_DeviceSpeed = speed;
        m_TransferType = type;
    }
    static TEST_USB2_EP_GEN_CAPABILITIES Caps()
    {
        TEST_USB2_EP_GEN_CAPABILITIES caps{};
        caps.endpointAddress = 0x81;
        caps.capabilityFlags = test_ep_caps::Loopback;
        caps.responseModes = 0x05;
        caps.bulk = {1, 512, 0};
        caps.interrupt = {1, 64, 0};
        return caps;
    }
    void Shape(std::uint32_t maxPacket, std::uint8_t burst, std::uint8_t mult)
    {
        m_MaxPacketSize = maxPacket;
        m_MaxBurst = burst;
        m_Mult = mult;
    }
};

TEST(EndpointInterval, ConvertsBIntervalBySpeedAndType)
{
    struct Row {
        std::uint8_t speed;
        TS_USB_ENDPOINT_TYPE type;
        std::uint8_t bInterval;
        std::uint8_t interval;
    };
    const Row rows[] = {
        {2, TS_ENDPOINT_INTERRUPT, 4, 3},   {1, TS_ENDPOINT_INTERRUPT, 10, 6}, {1, TS_ENDPOINT_ISOCHRONOUS, 1, 3},
        {1, TS_ENDPOINT_ISOCHRONOUS, 4, 6}, {0, TS_ENDPOINT_INTERRUPT, 2, 4},  {1, TS_ENDPOINT_INTERRUPT, 255, 10},
        {1, TS_ENDPOINT_INTERRUPT, 0, 3},   {3, TS_ENDPOINT_ISOCHRONOUS, 1, 0},
    };
    for (const Row& row : rows) {
        Endpoint endpoint(row.speed, row.type);
        EXPECT_EQ(endpoint.SetBInterval(row.bInterval), 0u);
        EXPECT_EQ(endpoint.GetInterval(), row.interval) << int(row.speed) << " " << int(row.bInterval);
    }
    Endpoint bulk(2, TS_ENDPOINT_BULK);
    bulk.SetInterval(7);
    EXPECT_EQ(bulk.SetBInterval(4), 0x80000000u);
    EXPECT_EQ(bulk.GetInterval(), 7);
}

TEST(EndpointInterval, BytesPerIntervalCountEveryBurstAndMultBelowSuperSpeed)
{
    Endpoint fullSpeed(1, TS_ENDPOINT_INTERRUPT);
    fullSpeed.Shape(64, 0, 0);
    fullSpeed.CEndPoint::SetBytesPerInterval();
    EXPECT_EQ(fullSpeed.GetBytesPerIntervalValue(), 64);
    Endpoint highBandwidth(2, TS_ENDPOINT_ISOCHRONOUS);
    highBandwidth.Shape(1024, 1, 2);
    highBandwidth.CEndPoint::SetBytesPerInterval();
    EXPECT_EQ(highBandwidth.GetBytesPerIntervalValue(), 2 * 3 * 1024);
    Endpoint gen1(3, TS_ENDPOINT_INTERRUPT);
    gen1.Shape(1024, 0, 0);
    gen1.CEndPoint::SetBytesPerInterval();
    EXPECT_EQ(gen1.GetBytesPerIntervalValue(), 0);
}

TEST(EndpointRules, IsochronousPacketSizeMayFillEveryBurstOfEveryMult)
{
    Endpoint iso(2, TS_ENDPOINT_ISOCHRONOUS);
    iso.Shape(1024, 1, 2);
    EXPECT_EQ(iso.SetIsoPacketSize(6 * 1024), 0u);
    EXPECT_EQ(iso.SetIsoPacketSize(6 * 1024 + 1), 0x80003001u);
    Endpoint single(2, TS_ENDPOINT_ISOCHRONOUS);
    single.Shape(1024, 0, 0);
    EXPECT_EQ(single.SetIsoPacketSize(1024), 0u);
    Endpoint unset(2, TS_ENDPOINT_NOT_SET);
    EXPECT_EQ(unset.SetIsoPacketSize(1), 0x80003000u);
}

TEST(EndpointRules, CapabilityRecordsBindTypesSizesModesAndLoopback)
{
    Endpoint bound(2, TS_ENDPOINT_NOT_SET);
    EXPECT_EQ(bound.SetMaxPacketSize(64), 0x80003000u);
    EXPECT_EQ(bound.SetTransferType(TS_ENDPOINT_ISOCHRONOUS), 0x80003002u);
    EXPECT_EQ(bound.SetTransferType(TS_ENDPOINT_BULK), 0u);
    EXPECT_EQ(bound.SetMaxPacketSize(1024), 0x80003001u);
    EXPECT_EQ(bound.SetMaxPacketSize(512), 0u);
    EXPECT_EQ(bound.SetResponse(4), 0u);
    EXPECT_EQ(bound.SetResponse(0), 0u);
    EXPECT_EQ(bound.SetResponse(2), 0x80003006u);
    EXPECT_EQ(bound.EnableLoopBack(), 0u);
    EXPECT_EQ(bound.SetEndPointNumber(3), 0x80003004u);
    EXPECT_EQ(bound.SetIsoStartTime(2), 0x80000000u);
    EXPECT_EQ(bound.SetIsoStartTime(16), 0u);
    EXPECT_EQ(bound.SetIsoBaseBuffer(7), 0x80000000u);

    Endpoint unbound(2, TS_ENDPOINT_NOT_SET, Endpoint::Caps(), false);
    EXPECT_EQ(unbound.SetResponse(2), 0u);
    EXPECT_EQ(unbound.SetEndPointNumber(3), 0u);
}

TEST(EndpointRules, RequirementsMatchSpeedTypeDirectionAndBits)
{
    Endpoint endpoint(2, TS_ENDPOINT_BULK);
    EXPECT_EQ(endpoint.CheckRequirements(TS_ENDPOINT_BULK, 2, UsbDirectionIn, 0, 0, 0), 0u);
    EXPECT_EQ(endpoint.CheckRequirements(TS_ENDPOINT_BULK, 3, UsbDirectionIn, 0, 0, 0), 0x80000000u);
    EXPECT_EQ(endpoint.CheckRequirements(TS_ENDPOINT_BULK, 2, UsbDirectionOut, 0, 0, 0), 0x80000000u);
    EXPECT_EQ(endpoint.CheckRequirements(TS_ENDPOINT_ISOCHRONOUS, 2, UsbDirectionIn, 0, 0, 0), 0x80000000u);
    EXPECT_EQ(endpoint.CheckRequirements(TS_ENDPOINT_BULK, 2, UsbDirectionIn, 0x04, 0, 0), 0u);
    EXPECT_EQ(endpoint.CheckRequirements(TS_ENDPOINT_BULK, 2, UsbDirectionIn, 0x02, 0, 0), 0x80000000u);
    EXPECT_EQ(endpoint.CheckRequirements(TS_ENDPOINT_BULK, 2, UsbDirectionIn, 0x20, 0, 0), 0x80000000u);
}

TEST(EndpointRules, TheTimeoutWorkaroundMovesToEndpointFiveAndBack)
{
    Endpoint endpoint(2, TS_ENDPOINT_BULK);
    TS_ENDPOINT_ADDRESS address = 0;
    endpoint.SuperMUTTWorkaroundForTimeout();
    endpoint.GetAddress(&address);
    EXPECT_EQ(address, 0x85);
    endpoint.SuperMUTTWorkaroundForTimeoutRestore();
    endpoint.GetAddress(&address);
    EXPECT_EQ(address, 0x81);
}

TEST(EndpointClaim, OpenTwiceIsRefusedAndAnExternalHandleIsNeverClosed)
{
    Endpoint endpoint(2, TS_ENDPOINT_BULK);
    EXPECT_EQ(endpoint.Open(12345), 0x80000000u);
    EXPECT_EQ(endpoint.Open(CEndPoint::kClaimGuard), 0u);
    EXPECT_EQ(endpoint.Open(CEndPoint::kClaimGuard), 0x80003009u);
    endpoint.Close();
    EXPECT_EQ(endpoint.Open(CEndPoint::kClaimGuard), 0u);

    int outside = 0;
    CEndPoint external(static_cast<void*>(&outside));
    external.Close();
    void* handle = nullptr;
    external.GetTransferHandle(&handle);
    EXPECT_EQ(handle, &outside);
    EXPECT_EQ(external.GetStream(0), nullptr);
}

TEST(EndpointTypes, OnlyRealTransferTypesConvert)
{
    TS_USB_ENDPOINT_TYPE out = TS_ENDPOINT_NOT_SET;
    ConvertUsbEndpointTypeToPipeXferType(TS_ENDPOINT_INTERRUPT, &out);
    EXPECT_EQ(out, TS_ENDPOINT_INTERRUPT);
    ConvertUsbEndpointTypeToPipeXferType(TS_ENDPOINT_NOT_SET, &out);
    EXPECT_EQ(out, TS_ENDPOINT_INTERRUPT);
}

} // namespace
