// Control requests on a device's default pipe and their completion codes.
#include "XhciBenchFixture.h"

#include "buskit/DebugCapabilities.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/engine/XhciTSInterface.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/tree/HostController.h"

#include <array>
#include <cstring>

namespace {

class ControlRequests : public XhciBenchTest {
protected:
    //   [xHCI]
    //     1 |
    //   [HS device]
    CXhciDevice& Device()
    {
        Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)));
        EXPECT_EQ(EnumerateFirst(), 0u);
        return *TreeDevices().at(0);
    }
    CXHCITSInterface& Interface() { return *Services().GetXhciTSInterface(); }
};

TEST_F(ControlRequests, CompletionCodesDecodeToTheirReturnCodes)
{
    CXhciDevice& device = Device();
    void* ep0 = device.GetEP0Handle();
    std::array<std::uint8_t, 255> buffer{};
    struct Row {
        const char* name;
        std::uint32_t setup0;
        std::uint32_t wValue;
        std::uint32_t length;
        void* data;
        std::uint32_t flags;
        RETURN_CODE result;
    };
    const Row rows[] = {
        {"device descriptor", 0x0680, 0x0100, 18, buffer.data(), 0, 18},
        {"short configuration, strict", 0x0680, 0x0200, 255, buffer.data(), 0, 0x4000400E},
        {"short configuration, tolerant", 0x0680, 0x0200, 255, buffer.data(), transfer_flags::Tolerant, 32},
        {"absent string stalls", 0x0680, 0x0363, 64, buffer.data(), 0, 0x80004008},
        {"no buffer for the data", 0x0680, 0x0100, 18, nullptr, 0, 0x80004007},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Interface().SendRequest(ep0, 1, row.setup0, row.wValue, 0, row.length, row.data, nullptr, 5000,
                                          row.flags, false),
                  row.result)
            << row.name;
}

TEST_F(ControlRequests, MoreDataThanTheStageHoldsIsBabble)
{
    CXhciDevice& device = Device();
    // The setup stage asks for 18 bytes; the data stage has room for 8.
    USB_DEFAULT_PIPE_SETUP_PACKET setup{0x80, 6, 0x0100, 0, 18};
    TS_CONTROL_TRANSFER_SINGLE_STEP step;
    step.buffer = &setup;
    step.phase = 0;
    EXPECT_EQ(Interface().DoControlTransferSingleStep(device.GetEP0Handle(), &step, nullptr, nullptr), 0u);
    std::array<std::uint8_t, 8> data{};
    step.buffer = data.data();
    step.length = data.size();
    step.phase = 1;
    EXPECT_EQ(Interface().DoControlTransferSingleStep(device.GetEP0Handle(), &step, nullptr, nullptr), 0x80004005u);
}

TEST_F(ControlRequests, ADeviceOnADisabledPortDoesNotAnswer)
{
    CXhciDevice& device = Device();
    ASSERT_EQ(Services().GetCurrentHostController()->GetHostPort(1)->Disable(), 0u);
    std::array<std::uint8_t, 18> buffer{};
    EXPECT_EQ(CXhciDevice::GetDescriptor(&device, 1, 0, 0, buffer.data(), buffer.size()), 0x80004004u);
}

TEST_F(ControlRequests, ARequestTheControllerNeverCompletesReadsAsATimeout)
{
    CXhciDevice& conforming = Device();
    std::array<std::uint8_t, 18> buffer{};
    EXPECT_EQ(Interface().SendRequest(conforming.GetEP0Handle(), 1, 0x0680, 0x0100, 0, 18, buffer.data(), nullptr, 5000,
                                      0, false),
              18u);
    // The same request once the controller posts no transfer event: the
    // status word keeps its preset, which must not read as success.
    (*m_Bench)->faults().turnOn(*FaultCatalogue::Find("xhci.event.lost"));
    EXPECT_EQ(Interface().SendRequest(conforming.GetEP0Handle(), 1, 0x0680, 0x0100, 0, 18, buffer.data(), nullptr,
                                      5000, 0, false),
              0x80004000u);
}

TEST_F(ControlRequests, FakeDescriptorsAreCopiedNoFurtherThanTheyReach)
{
    CXhciDevice& device = Device();
    m_State.SetSetting("DevDescHardCoded", "1");
    CUSBDebugCapabilities::SetupUsbDebugCapabilities();
    std::array<std::uint8_t, 64> buffer{};
    buffer.fill(0xEE);
    const RETURN_CODE copied = CXhciDevice::GetDescriptor(&device, 1, 0, 0, buffer.data(), buffer.size());
    CUSBDebugCapabilities::CleanupUsbDebugCapabilities();
    EXPECT_EQ(copied, 18u);
    EXPECT_EQ(buffer[0], 18);
    EXPECT_EQ(buffer[18], 0xEE);
}

} // namespace
