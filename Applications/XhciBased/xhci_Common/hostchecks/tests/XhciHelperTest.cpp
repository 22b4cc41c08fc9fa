// The xHCI helper: construction over a suite's pointers, its typed getters,
// the saved location of the device under test, and the virtual operations a
// derived helper inherits.
#include "HostchecksFixture.h"

#include "conformkit/state/AppState.h"
#include "groundwork/CustomUniquePtr.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/services/XhciTestServices.h"

#include <memory>

namespace {

using XhciHelperTest = HostchecksTest;

// Stands in for a helper built on this one: it replaces only the destructor.
class DerivedHelper : public CXhciHelper {
public:
    explicit DerivedHelper(UsbZelPointers* pointers, bool* destroyed) : CXhciHelper(pointers), m_Destroyed(destroyed)
    {
    }
    ~DerivedHelper() override { *m_Destroyed = true; }

private:
    bool* m_Destroyed;
};

struct OpenStack {
    UsbZelPointers pointers;
    std::unique_ptr<CXhciTestServices> services = std::make_unique<CXhciTestServices>();

    OpenStack()
    {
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
    CXhciDevice* device = stack.services->FindDevice(2, 0x3);
    ASSERT_NE(device, nullptr);
    helper.SetDevice(device);
    unsigned char rootPort = 0;
    unsigned int route = 0;
    helper.GetDeviceLocation(rootPort, route);
    EXPECT_EQ(rootPort, 2);
    EXPECT_EQ(route, 0x3u);
    EXPECT_EQ(helper.GetHub(), nullptr);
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
    EXPECT_EQ(count, 0);
    CTestServices* services = nullptr;
    CDevice* device = nullptr;
    EXPECT_TRUE(helper->InitializePointers(services, device, false, TEST_STATUS_ABORT));
    EXPECT_EQ(device, stack.pointers.m_pDevice);
    CAppState::RemoveHelper();
    EXPECT_TRUE(destroyed);
}

} // namespace
