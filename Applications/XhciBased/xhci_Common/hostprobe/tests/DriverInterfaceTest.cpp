// The driver interface's own logic: status decoding, request records, the
// firmware table and the descriptor walk.
#include "CapturedAppState.h"
#include "hostprobe/engine/TSInterface.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace {

TEST(StatusDecoding, TheConditionByteDecidesInItsOrder)
{
    benchtest::CapturedAppState state("HostprobeTests");
    struct Row {
        std::uint32_t word;
        bool tolerant;
        RETURN_CODE result;
    };
    const Row rows[] = {
        {0x00000040, false, 0x40},        {0x02000010, false, 0x4000400E}, {0x02000010, true, 0x10},
        {0x60000000, false, 0x80004008}, {0x30000000, false, 0x80004007}, {0x50000000, false, 0x80004005},
        {0x40000000, false, 0x80004008}, {0xFC000000, false, 0x80004009}, {0xFF000000, false, 0x80004000},
        {0xFE000000, false, 0x8000400A}, {0xFB000000, false, 0x8000400D}, {0xFD000000, false, 0x90000000},
        {0x08000000, false, 0x80004004}, {0x04000000, false, 0x80004002}, {0x03000007, true, 0x07},
    };
    for (const Row& row : rows)
        EXPECT_EQ(CTSInterface::DecodeAsyncReadWriteStatus(row.word, row.tolerant), row.result)
            << std::hex << row.word << (row.tolerant ? " tolerant" : "");
}

TEST(StatusDecoding, FirmwareTableKnowsTheTwoChipsAtTheirSpeeds)
{
    EXPECT_EQ(CTSInterface::SearchFWTable(1, 0x0547, 0x2235), 0u);
    EXPECT_EQ(CTSInterface::SearchFWTable(2, 0x04B4, 0x8613), 1u);
    EXPECT_EQ(CTSInterface::SearchFWTable(1, 0x04B4, 0x8613), 2u);
    EXPECT_EQ(CTSInterface::SearchFWTable(2, 0x045E, 0x078F), 2u);
}

// A bare interface to reach the base class's helpers.
class BareInterface : public CTSInterface {
public:
    BareInterface() : CTSInterface(false) {}
    RETURN_CODE IsValid() override { return 0; }
    RETURN_CODE Read(void*, void*, std::uint32_t, CDriverEvent*, std::uint32_t, TS_USB_ENDPOINT_TYPE, std::uint8_t,
                     std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
    RETURN_CODE Write(void*, void*, std::uint32_t, CDriverEvent*, std::uint32_t, TS_USB_ENDPOINT_TYPE, std::uint8_t,
                      std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override { return 0; }
    RETURN_CODE ReadRegister(ZEL_REG_SELECTOR, std::uint32_t&) override { return 0; }
    RETURN_CODE WriteRegister(ZEL_REG_SELECTOR, std::uint32_t) override { return 0; }
    char* GetHostControllerID() override { return nullptr; }
    RETURN_CODE GetNumberOfHCPorts(std::uint32_t&) override { return 0; }
    RETURN_CODE HcSetPortFeature(std::uint8_t, ZELE_HUB_PORT_FEATURE_SELECTOR, TS_TEST_MODE_SELECTOR,
                                 TS_PORT_INDICATOR_MODE) override { return 0; }
    RETURN_CODE HcSetPortFeature(std::uint8_t, ZELE_HUB_PORT_FEATURE_SELECTOR, std::uint8_t, std::uint8_t) override
    {
        return 0;
    }
    RETURN_CODE HcClearPortFeature(std::uint8_t, ZELE_HUB_PORT_FEATURE_SELECTOR) override { return 0; }
    RETURN_CODE Enumerate(std::uint32_t, CDeviceNode**, std::uint8_t*, EnumType, PromptConnectType,
                          std::uint32_t) override { return 0; }
    RETURN_CODE EnumerateNoEnum(std::uint32_t, CDeviceNode**, std::uint8_t*) override { return 0; }
    RETURN_CODE ReEnumerateHostPort(CDeviceNode*, std::uint8_t, EDeviceState, CDeviceNode**, bool, bool) override
    {
        return 0;
    }
    RETURN_CODE ReEnumerateHubPort(CDeviceNode*, std::uint8_t, EDeviceState, CDeviceNode**, bool, bool) override
    {
        return 0;
    }
    RETURN_CODE HCReset() override { return 0; }
    RETURN_CODE GetDevNotification(_DEV_NOTIFICATION_TYPE*, CDriverEvent*) override { return 0; }
    RETURN_CODE DoRequest(TS_CONTROL_REQUEST&, void*, CDriverEvent*, std::uint32_t) override { return 0; }
};

TEST(TransferRequest, TheRequestRecordCarriesTheSetupPacketAndTheDefaultRequestFlag)
{
    benchtest::CapturedAppState state("HostprobeTests");
    BareInterface iface;
    _XHCI_TRANSFER_REQUEST request;
    std::memset(&request, 0xAA, sizeof request);
    std::uint8_t buffer[18];
    void* handle = &buffer;
    iface.PrepTransferRequest(request, handle, 1, 0x0680, 0x0100, 0, 18, buffer, 0);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&request);
    EXPECT_EQ(request.endpointHandle, handle);
    EXPECT_EQ(bytes[0x14], 0x80);
    EXPECT_EQ(bytes[0x15], 0x06);
    EXPECT_EQ(bytes[0x16], 0x00);
    EXPECT_EQ(bytes[0x17], 0x01);
    EXPECT_EQ(bytes[0x1A], 18);
    EXPECT_EQ(bytes[0x24], 18);
    EXPECT_EQ(bytes[0x38], 1);
    EXPECT_EQ(bytes[0xBF], 0); // the base interface's default
    EXPECT_EQ(bytes[0x60], 0); // everything else zeroed
    iface.PrepTransferRequest(request, handle, 1, 0x0680, 0x0100, 0, 18, buffer, transfer_flags::ForceDefaultRequest);
    EXPECT_EQ(bytes[0xBF], 1);
    iface.PrepTransferRequest(request, handle, 0, 0, 0x1234, 0x5678, 4, buffer, transfer_flags::ForceDefaultRequest);
    EXPECT_EQ(request.setup0, 0);
    EXPECT_EQ(request.wValue, 0);
    EXPECT_EQ(bytes[0xBF], 0);
}

TEST(DescriptorWalk, FindsTheNextDescriptorOfATypeAndStopsAtBadLengths)
{
    // configuration, interface, endpoint, interface, endpoint
    std::array<std::uint8_t, 39> block = {9, 2, 39, 0, 2, 1, 0, 0x80, 50,
                                          9, 4, 0, 0, 1, 0xFF, 0, 0, 0,
                                          7, 5, 0x81, 2, 0, 2, 0,
                                          9, 4, 1, 0, 1, 0xFF, 0, 0, 0,
                                          7, 5, 0x02, 2, 0};
    std::uint16_t remaining = block.size();
    auto* first = static_cast<std::uint8_t*>(CTSInterface::FindDescriptorType(4, block.data(), &remaining));
    ASSERT_EQ(first, block.data() + 9);
    EXPECT_EQ(remaining, 30);
    // Starting on an interface finds the next one, never the same.
    auto* second = static_cast<std::uint8_t*>(CTSInterface::FindDescriptorType(4, first, &remaining));
    ASSERT_EQ(second, block.data() + 25);
    EXPECT_EQ(remaining, 14);
    remaining = 14;
    EXPECT_EQ(CTSInterface::FindDescriptorType(3, second, &remaining), nullptr);
    EXPECT_EQ(remaining, 0);
    // A zero length or a length past the block ends the walk.
    block[9] = 0;
    remaining = block.size();
    EXPECT_EQ(CTSInterface::FindDescriptorType(5, block.data(), &remaining), nullptr);
    block[9] = 200;
    remaining = block.size();
    EXPECT_EQ(CTSInterface::FindDescriptorType(5, block.data(), &remaining), nullptr);
    remaining = 0;
    EXPECT_EQ(CTSInterface::FindDescriptorType(2, block.data(), &remaining), nullptr);
}

} // namespace
