// The driver's operations on a bench's controllers: which instances exist,
// what identifies a controller, and handles (endpoints, buffers) that stop
// working once closed, even when a new one takes the old one's memory.
#include "kernelgate/KernelGate.h"

#include "benchsim/BenchBuilder.h"
#include "benchsim/xhci/XhciController.h"
#include "groundwork/Clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

constexpr std::uint8_t kHighSpeed = 2; // the test services' numbering

XhciControllerConfig ControllerAt(std::uint8_t device, std::uint16_t deviceId)
{
    XhciControllerConfig config;
    config.pci = PciAddress{0, 0, device, 0};
    config.deviceId = deviceId;
    return config;
}

class GateTest : public ::testing::Test {
protected:
    GateTest() { unsetenv("ZEL_BENCH"); }

    // [xhci 00:14.0] connector 1: high-speed device   [xhci 00:0d.0] nothing
    void Install()
    {
        m_Bench.emplace(BenchBuilder()
                            .xhci(ControllerAt(0x14, 0x9A13))
                            .usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High))
                            .xhci(ControllerAt(0x0D, 0x9A17))
                            .buildUnique());
        m_Handles = std::make_unique<CDriverHandles>(CKernelGate::Guid, true);
        m_Gate = std::make_unique<CKernelGate>(m_Handles.get());
        ASSERT_TRUE(m_Gate->SelectHostController(0));
    }

    // Powers and resets root port 1 and addresses its device: the slot.
    std::uint8_t AddressDevice()
    {
        EXPECT_TRUE(m_Gate->RootPortControl(1, CKernelGate::PortPower, 0, 0));
        EXPECT_TRUE(m_Gate->RootPortControl(1, CKernelGate::PortReset, 0, 0));
        m_Clock.advance(std::chrono::milliseconds(50));
        ZEL_XHCI_ENUMERATE record{};
        record.rootPort = 1;
        record.speed = kHighSpeed;
        record.maxPacketSize0 = 64;
        EXPECT_TRUE(m_Gate->EnableSlot(&record, sizeof record));
        EXPECT_TRUE(m_Gate->InitializeInputContext(&record, sizeof record));
        EXPECT_TRUE(m_Gate->SetAddress(&record, sizeof record));
        return record.slotId;
    }

    void* OpenControl(std::uint8_t slot)
    {
        void* handle = nullptr;
        EXPECT_TRUE(m_Gate->OpenEndPointHandleXHCI(&handle, slot, 1, 0, 0, 0, 64, 0, 0, 0, 0, 0, 0, 3));
        return handle;
    }

    // GET_DESCRIPTOR(device) on the handle: whether the driver took it, and its status word.
    bool GetDeviceDescriptor(void* handle, std::uint32_t& status)
    {
        std::uint8_t descriptor[18] = {};
        _XHCI_TRANSFER_REQUEST request{};
        request.endpointHandle = handle;
        request.setup0 = 0x80 | 6 << 8;
        request.wValue = 0x0100;
        request.wLength = sizeof descriptor;
        request.length = sizeof descriptor;
        request.buffer = descriptor;
        request.timeoutMs = 100;
        status = 0xFF000000;
        request.status = &status;
        return m_Gate->SendRequest(&request);
    }

    ManualClock m_Clock;
    ClockOverride m_Override{m_Clock};
    std::optional<ScopedBench> m_Bench;
    std::unique_ptr<CDriverHandles> m_Handles;
    std::unique_ptr<CKernelGate> m_Gate;
};

TEST_F(GateTest, WithoutABenchThereIsNoInstance)
{
    CDriverHandles handles(CKernelGate::Guid, true);
    EXPECT_EQ(handles.GetNoOfControllers(), 0u);
    CKernelGate gate(&handles);
    EXPECT_FALSE(gate.SelectHostController(0));
    std::uint32_t value = 0;
    EXPECT_FALSE(gate.AccessRegister({}, &value, true)) << "no controller selected";
}

TEST_F(GateTest, EachBenchControllerIsOneInstanceOfTheDriversInterfaceOnly)
{
    Install();
    EXPECT_EQ(m_Handles->GetNoOfControllers(), 2u);
    EXPECT_EQ(CDriverHandles(ZelUuid{}, true).GetNoOfControllers(), 0u) << "another interface has no instances";
    EXPECT_FALSE(m_Gate->SelectHostController(2));

    wchar_t id[CKernelGate::kHostControllerIdLength];
    std::wmemset(id, L'x', CKernelGate::kHostControllerIdLength);
    ASSERT_TRUE(m_Gate->GetHostControllerID(id));
    EXPECT_EQ(std::wstring(id).rfind(L"PCI\\VEN_8086&DEV_9A13", 0), 0u);
    ZEL_HOST_INFO_EXT info{};
    ASSERT_TRUE(m_Gate->SelectHostController(1));
    ASSERT_TRUE(m_Gate->GetHostInfoExt(&info));
    EXPECT_EQ(info.vendorId, 0x8086);
    EXPECT_EQ(info.deviceId, 0x9A17);
    std::uint32_t version = 0;
    ASSERT_TRUE(m_Gate->GetDriverVersion(version));
    EXPECT_EQ(version, 0x0100050Fu);
}

TEST_F(GateTest, AClosedEndpointHandleFindsNothingEvenAfterANewOneIsOpened)
{
    Install();
    const std::uint8_t slot = AddressDevice();
    ASSERT_NE(slot, 0);
    void* first = OpenControl(slot);
    std::uint32_t status = 0;
    ASSERT_TRUE(GetDeviceDescriptor(first, status));
    EXPECT_EQ(status, 18u);

    ASSERT_TRUE(m_Gate->CloseEndPointHandle(first, 0, 0));
    void* second = OpenControl(slot);
    EXPECT_NE(second, first);
    EXPECT_FALSE(GetDeviceDescriptor(first, status));
    std::uint8_t state = 0;
    EXPECT_FALSE(m_Gate->GetEndpointState(first, &state));
    EXPECT_FALSE(m_Gate->CloseEndPointHandle(first, 0, 0)) << "closed once only";
    EXPECT_TRUE(GetDeviceDescriptor(second, status));

    // Deleting the slot closes what was open on it.
    ASSERT_TRUE(m_Gate->DeleteSlot(slot));
    EXPECT_FALSE(GetDeviceDescriptor(second, status));
}

TEST_F(GateTest, DataOnlyMovesWithinABuffer)
{
    Install();
    void* address = nullptr;
    void* handle = nullptr;
    std::uint64_t physical = 0;
    ASSERT_TRUE(m_Gate->AllocateBuffer(16, 0, address, handle, physical));
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_TRUE(m_Gate->WriteBuffer(handle, 12, 4, bytes));
    std::uint8_t read[4] = {};
    EXPECT_TRUE(m_Gate->ReadBuffer(handle, 12, 4, read));
    EXPECT_EQ(read[3], 4);
    EXPECT_EQ(static_cast<std::uint8_t*>(address)[12], 1);
    EXPECT_FALSE(m_Gate->WriteBuffer(handle, 13, 4, bytes)) << "past the end";
    EXPECT_FALSE(m_Gate->ReadBuffer(handle, 1, 0xFFFFFFFF, read)) << "a length that wraps";
    EXPECT_FALSE(m_Gate->ReadBuffer(handle, 17, 0, read));
    EXPECT_FALSE(m_Gate->AllocateBuffer(0, 0, address, handle, physical));

    ASSERT_TRUE(m_Gate->FreeBuffer(handle));
    EXPECT_FALSE(m_Gate->ReadBuffer(handle, 0, 1, read));
    EXPECT_FALSE(m_Gate->FreeBuffer(handle));
}

TEST_F(GateTest, ANotificationRequestStaysArmedUntilCancelled)
{
    Install();
    _DEV_NOTIFICATION_TYPE notification{};
    auto* event = reinterpret_cast<CDriverEvent*>(&notification);
    ASSERT_TRUE(m_Gate->GetDevNotification(&notification, event));
    EXPECT_EQ(notification.type, 0u) << "nothing pending: the record is left as it was";
    EXPECT_EQ(m_Gate->CancelIo(event), 0u);
    EXPECT_FALSE(m_Gate->GetDevNotification(nullptr, event));
}

} // namespace
