// The compliance test device: its kind, its endpoint table, loopback
// transfers, and endpoints that are all closed again afterwards.
#include "XhciBenchFixture.h"

#include "benchsim/EventLog.h"
#include "hostprobe/endpoint/TestDeviceEndPoint.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/testdevice/XhciTestDevice.h"

#include <array>
#include <numeric>

namespace {

using ComplianceDevice = XhciBenchTest;

std::size_t ResourceTableRequests(Bench& bench)
{
    return bench
        .events()
        .select([](const BenchEvent& e) {
            return e.kind == BenchEventKind::Packet && e.bytes.size() == 8 && e.bytes[0] == 0xC0 && e.bytes[1] == 0x53;
        })
        .size();
}

//   [xHCI]
//     1 |
//   [HS compliance test device]  OUT 1 -> IN 1, OUT 2 -> IN 2
TEST_F(ComplianceDevice, LoopsDataBackAndLeavesNoEndpointOpen)
{
    XhciController& controller = Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Compliance(UsbSpeed::High)));
    ASSERT_EQ(EnumerateFirst(), 0u);
    CXhciTestDevice* mutt = Services().FindFirstMUTT();
    ASSERT_NE(mutt, nullptr);
    EXPECT_EQ(mutt->GetKind(), TestDeviceMutt);
    EXPECT_EQ(mutt->EndPointCount(), 4u);
    EXPECT_EQ(ResourceTableRequests(**m_Bench), 1u);

    CEndPoint* out = nullptr;
    CEndPoint* in = nullptr;
    ASSERT_EQ(Services().GetLoopBackPair(TS_ENDPOINT_BULK, usb_speed::High, 0, &out, &in, 0, 0), 0u);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(in, nullptr);
    for (CEndPoint* endpoint : {out, in}) {
        EXPECT_EQ(endpoint->SetTransferType(TS_ENDPOINT_BULK), 0u);
        EXPECT_EQ(endpoint->SetMaxPacketSize(512), 0u);
    }
    EXPECT_EQ(out->EnableLoopBack(), 0u);
    // A commit answers with the bytes of its request.
    EXPECT_EQ(out->CommitChanges(false, true), 16u);
    EXPECT_EQ(in->CommitChanges(false, true), 16u);
    const std::size_t idle = controller.openEndpoints();
    ASSERT_EQ(out->Open(), 0u);
    ASSERT_EQ(in->Open(), 0u);
    EXPECT_EQ(controller.openEndpoints(), idle + 2);

    std::array<std::uint8_t, 64> sent{};
    std::iota(sent.begin(), sent.end(), std::uint8_t{1});
    EXPECT_EQ(out->DoTransfer(sent.data(), sent.size(), nullptr, 1000, 0, 0), sent.size());
    std::array<std::uint8_t, 512> received{};
    EXPECT_EQ(in->DoTransfer(received.data(), received.size(), nullptr, 1000, 0, transfer_flags::Tolerant), sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), received.begin()));
    // Nothing more was sent: the IN endpoint NAKs until its time-out.
    EXPECT_EQ(in->DoTransfer(received.data(), received.size(), nullptr, 1000, 0, transfer_flags::Tolerant), 0x80004000u);
    std::uint32_t count = 0;
    EXPECT_EQ(static_cast<CTestDeviceEndPoint*>(out)->GetTransferCount(&count), 4u);
    EXPECT_EQ(count, 1u);

    out->Close();
    in->Close();
    EXPECT_EQ(controller.openEndpoints(), idle);
    m_Services.reset();
    EXPECT_EQ(controller.openEndpoints(), 0u);
    EXPECT_EQ(controller.enabledSlots(), 0u);
}

//   [xHCI]
//     1 |
//   [Gen1 compliance test device]
TEST_F(ComplianceDevice, ASuperSpeedDeviceReadsItsTableTwiceAndRefusesTooLargeABurst)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Compliance(UsbSpeed::Gen1x1)));
    ASSERT_EQ(EnumerateFirst(), 0u);
    CXhciTestDevice* mutt = Services().FindFirstMUTT();
    ASSERT_NE(mutt, nullptr);
    EXPECT_EQ(mutt->EndPointCount(), 4u);
    EXPECT_EQ(ResourceTableRequests(**m_Bench), 2u);
    CEndPoint* endpoint = nullptr;
    EXPECT_EQ(Services().GetEndPoint(TS_ENDPOINT_BULK, usb_speed::Gen1x1, UsbDirectionIn, 0, &endpoint, false, 16, 0),
              0x8000300Au);
    EXPECT_EQ(endpoint, nullptr);
    EXPECT_EQ(Services().GetEndPoint(TS_ENDPOINT_BULK, usb_speed::Gen1x1, UsbDirectionIn, 0, &endpoint, false, 15, 0),
              0u);
    ASSERT_NE(endpoint, nullptr);
    EXPECT_TRUE(endpoint->IsClaimed());
    EXPECT_EQ(Services().GetEndPoint(TS_ENDPOINT_BULK, usb_speed::High, UsbDirectionIn, 0, &endpoint, false, 0, 0),
              0x80003005u);
}

TEST_F(ComplianceDevice, ControlLoopbackAndVendorRequestsReachTheDevice)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Compliance(UsbSpeed::High)));
    ASSERT_EQ(EnumerateFirst(), 0u);
    CXhciTestDevice* mutt = Services().FindFirstMUTT();
    ASSERT_NE(mutt, nullptr);
    std::array<std::uint8_t, 8> data = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(mutt->ControlVendorReadWrite(data.size(), data.data(), UsbDirectionOut, 0), data.size());
    std::array<std::uint8_t, 8> back{};
    EXPECT_EQ(mutt->ControlVendorReadWrite(back.size(), back.data(), UsbDirectionIn, 0), back.size());
    EXPECT_EQ(back, data);
    std::uint32_t version = 0;
    EXPECT_EQ(mutt->GetVersion(&version), 4u);
    EXPECT_NE(version, 0u);
    EXPECT_EQ(mutt->SetLPM(true, false), 1u);
    EXPECT_EQ(mutt->SetStallRate(0, 0x81), 0u);
}

} // namespace
