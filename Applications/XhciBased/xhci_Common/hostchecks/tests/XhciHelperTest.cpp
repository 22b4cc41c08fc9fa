// The xHCI helper: construction over a suite's pointers, its typed getters,
// the saved location of the device under test, and the virtual operations a
// derived helper inherits.
#include "HostchecksFixture.h"

#include "conformkit/state/AppState.h"
#include "groundwork/CustomUniquePtr.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "buskit/DriverEvent.h"
#include "hostprobe/services/XhciTestServices.h"

#include <memory>

namespace {

using XhciHelperTest = HostchecksTest;

// Stands in for a helper built on this one: it replaces only the destructor.
class DerivedHelper : public CXhciHelper {
public:
    // The flag stays owned by the caller and is written in the destructor, so it has to outlive
    // the helper.
    explicit DerivedHelper(UsbZelPointers* pointers, bool* destroyed) : CXhciHelper(pointers), m_Destroyed(destroyed)
    {
    }
    ~DerivedHelper() override { *m_Destroyed = true; }

private:
    bool* m_Destroyed;
};

// Opens the xHCI stack on the installed bench and enumerates it, so a test must call Install
// before it creates one. The pointers hold only a raw pointer to the services, which this struct
// owns; a helper built over them must not be used after the struct is gone.
struct OpenStack {
    UsbZelPointers pointers;
    std::unique_ptr<CXhciTestServices> services = std::make_unique<CXhciTestServices>();

    OpenStack()
    {
        // EXPECT does not stop a constructor: a failed selection is reported and the test body
        // still runs.
        EXPECT_EQ(services->SelectStack(TS_STACK_XHCI, 1), 0u);
        EXPECT_EQ(services->SelectHostController(services->FindFirstHC(), EnumAnyPeripheral, PromptNever, 15000), 0u);
        pointers.m_pTestServices = services.get();
    }
};

TEST_F(XhciHelperTest, OverNoPointersEverythingIsZero)
{
    CXhciHelper helper(nullptr);
    EXPECT_EQ(helper.HostVendorID(), 0);
    EXPECT_EQ(helper.HostXhciVersion(), 0);
    EXPECT_EQ(helper.GetDevice(), nullptr);
    EXPECT_EQ(helper.GetTestServices(), nullptr);
    EXPECT_EQ(helper.BCDUSBofDevice(), 0);
    // A pointer set with nothing filled in is a separate case from no set at all; the getter has
    // to cope with both.
    UsbZelPointers empty;
    CXhciHelper overEmpty(&empty);
    EXPECT_EQ(overEmpty.HostVendorID(), 0);
}

//   [xHCI]
//     2 |
//   [Gen1 hub] 4 ports
//     3 |
//   [HS device]
TEST_F(XhciHelperTest, SettingTheDeviceSavesWhereItHangs)
{
    Install(BenchBuilder().xhci().usbDevice(
        2, UsbDeviceSpec::Hub(4, UsbSpeed::Gen1x1).with(3, UsbDeviceSpec::Device(UsbSpeed::High))));
    OpenStack stack;
    CXhciHelper helper(&stack.pointers);
    EXPECT_EQ(helper.HostVendorID(), 0x8086);
    // The high-speed device hangs on the hub's USB 2 half, which sits on root port 2 for connector
    // 2. The route string has four bits for each hub tier, so hub port 3 gives 0x3.
    CXhciDevice* device = stack.services->FindDevice(2, 0x3);
    ASSERT_NE(device, nullptr);
    helper.SetDevice(device);
    unsigned char rootPort = 0;
    unsigned int route = 0;
    helper.GetDeviceLocation(rootPort, route);
    EXPECT_EQ(rootPort, 2);
    EXPECT_EQ(route, 0x3u);
    // The device set is no hub, so the hub getter has nothing to return.
    EXPECT_EQ(helper.GetHub(), nullptr);
    // Clearing the device also clears the saved location. The outputs still hold 2 and 0x3 from
    // the first call, so the zeros prove that they are written again.
    helper.SetDevice(nullptr);
    helper.GetDeviceLocation(rootPort, route);
    EXPECT_EQ(rootPort, 0);
    EXPECT_EQ(route, 0u);
}

TEST_F(XhciHelperTest, ADerivedHelperKeepsTheVirtualOperations)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1)));
    OpenStack stack;
    // Connector 1's Enhanced SuperSpeed half is root port 5, after the four USB 2 ports.
    stack.pointers.m_pDevice = stack.services->FindDevice(5, 0);
    ASSERT_NE(stack.pointers.m_pDevice, nullptr);
    bool destroyed = false;
    // The application state takes ownership with a deleter typed on the base class, so the flag
    // also shows that destruction through ZelHelper reaches the derived destructor.
    CAppState::Helper(custom_unique_ptr<ZelHelper, ZelHelper>(new DerivedHelper(&stack.pointers, &destroyed),
                                                              &CustomDelete<ZelHelper>));
    CXhciHelper* helper = XhciHelper();
    EXPECT_EQ(helper->GetTestServices(), stack.services.get());
    unsigned char value = 0;
    EXPECT_EQ(helper->GetConfigValueForConfigIndex(0, &value), 9u);
    EXPECT_EQ(value, 1);
    unsigned char count = 0;
    EXPECT_EQ(helper->GetNumberOfConfigurations(&count, false), 0u);
    EXPECT_EQ(count, 1);
    // Enhanced SuperSpeed devices have no other-speed configurations; nothing is asked.
    EXPECT_EQ(helper->GetNumberOfConfigurationDeviceSupports(&count, true), 0u);
    // The count was 1 after the previous query, so 0 shows that the output is overwritten even
    // when no request goes out.
    EXPECT_EQ(count, 0);
    // Both start null and are passed by reference, so the device compared below can only come from
    // the helper's pointers.
    CTestServices* services = nullptr;
    CDevice* device = nullptr;
    EXPECT_TRUE(helper->InitializePointers(services, device, false, TEST_STATUS_ABORT));
    EXPECT_EQ(device, stack.pointers.m_pDevice);
    // Removed while the stack and the flag are still in scope, since the helper points at both.
    CAppState::RemoveHelper();
    EXPECT_TRUE(destroyed);
}

} // namespace

namespace {

//   [xHCI]
//     1 |                     2 |
//   [Gen1 hub A]            [Gen1 hub D]
//     1 |        2 |
//   [Gen1 hub B] [Gen1 hub C]
//     1 |
//   [Gen1 hub E]
TEST_F(XhciHelperTest, AHubIsDownstreamWhenDeeperOnTheSameRootPort)
{
    // Connectors 1 and 2 appear as root ports 5 and 6 for these Gen1 hubs. The lowest four bits of
    // a route are the port on the first hub: B is 0x1, C is 0x2, and E, on port 1 of B, is 0x11.
    Install(BenchBuilder()
                .xhci()
                .usbDevice(1, UsbDeviceSpec::Hub(4)
                                  .with(1, UsbDeviceSpec::Hub(4).with(1, UsbDeviceSpec::Hub(4)))
                                  .with(2, UsbDeviceSpec::Hub(4)))
                .usbDevice(2, UsbDeviceSpec::Hub(4)));
    OpenStack stack;
    CXhciHelper helper(&stack.pointers);
    // Gives null when the device found is not a hub, because the cast is dynamic.
    const auto hub = [&](std::uint8_t rootPort, std::uint32_t route) {
        return dynamic_cast<CXhciHubDevice*>(stack.services->FindDevice(rootPort, route));
    };
    CXhciHubDevice* b = hub(5, 0x1);
    ASSERT_NE(b, nullptr);
    helper.SetDevice(b);
    EXPECT_TRUE(helper.IsThisHubDS(hub(5, 0x11))) << "E hangs below B";
    EXPECT_FALSE(helper.IsThisHubDS(hub(5, 0x2))) << "C is at B's depth";
    EXPECT_FALSE(helper.IsThisHubDS(hub(6, 0))) << "D is on another root port";
    EXPECT_FALSE(helper.IsThisHubDS(hub(5, 0))) << "A is above";
    // E counted as downstream of B a moment ago; without a device to compare with, it no longer
    // does.
    helper.SetDevice(nullptr);
    EXPECT_FALSE(helper.IsThisHubDS(hub(5, 0x11)));
}

TEST_F(XhciHelperTest, TheRootPortOfTheDeviceIsReset)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::Gen1x1)));
    OpenStack stack;
    CXhciHelper helper(&stack.pointers);
    EXPECT_EQ(helper.ResetRootHubPort(), 0x80000000u);
    EXPECT_TRUE(Logged("ResetRootHubPort:  no device found\n"));
    helper.SetDevice(stack.services->FindDevice(5, 0));
    // This request succeeds before the reset, so its failure afterwards can be put down to the
    // reset.
    EXPECT_EQ(helper.SetUserIsochDelay(40), 0u);
    // Enumeration may have logged resets of its own; only those after this mark count.
    const std::uint64_t mark = (*m_Bench)->events().mark();
    EXPECT_FALSE(ReturnCodeFailed(helper.ResetRootHubPort()));
    EXPECT_FALSE((*m_Bench)->events().select([](const BenchEvent& e) { return e.text == "reset"; }, mark).empty());
    // Reset, the device answers at its address no more.
    EXPECT_TRUE(ReturnCodeFailed(helper.SetUserIsochDelay(40)));
    EXPECT_EQ(StatusOf("Set isochronous delay failed for delay value : 40ns."), TEST_STATUS_ERROR);
    // Events of this platform carry no status.
    CDriverEvent event;
    EXPECT_EQ(helper.GetDriverEventStatus(event, false), 0x80001000u);
}

} // namespace
