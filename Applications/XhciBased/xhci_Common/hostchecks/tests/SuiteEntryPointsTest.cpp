// Opening and closing an xHCI-based suite on the bench: the stack, the host
// controller, the registered helper and the device under test.
#include "HostchecksFixture.h"

#include "buskit/UsbHelper.h"
#include "conformkit/state/AppState.h"
#include "groundwork/ZelException.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/device/XhciDevice.h"

namespace {

using SuiteEntryPoints = HostchecksTest;

//   [xHCI 8086:9a13]
//     1 |
//   [HS device 1209:0001]
TEST_F(SuiteEntryPoints, OneControllerAndAPreselectedDeviceOpenWithoutAPrompt)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)));
    ASSERT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0x1209, 0x0001, HostCountOne), 1u);

    CXhciHelper* helper = XhciHelper();
    ASSERT_NE(helper->GetTestServices(), nullptr);
    ASSERT_NE(helper->GetDevice(), nullptr);
    EXPECT_EQ(helper->GetDevice()->GetVendorId(), 0x1209);
    EXPECT_EQ(helper->HostVendorID(), 0x8086);
    EXPECT_EQ(helper->HostDeviceID(), 0x9A13);
    EXPECT_EQ(helper->HostXhciVersion(), 0x0110);
    EXPECT_EQ(helper->BCDUSBofDevice(), 0x0210);
    unsigned char rootPort = 0;
    unsigned int route = 0;
    helper->GetDeviceLocation(rootPort, route);
    EXPECT_EQ(rootPort, 1);
    EXPECT_EQ(route, 0u);

    EXPECT_TRUE(Logged("XHCISpecVersion: 1.10."));
    EXPECT_TRUE(Logged("Compliance driver version: 1.0.5.15"));
    EXPECT_FALSE(Logged("Warning:  expected driver version"));
    EXPECT_TRUE(Logged("Host selected: xHCI Host:  VID=0x8086, PID=0x9A13 ("));
    EXPECT_TRUE(Logged("USB Device Under Test is operating at High Speed."));

    EXPECT_EQ(ZelCommon_CloseTestSuite(), 1u);
    EXPECT_FALSE(CAppState::HelperCreated());
}

TEST_F(SuiteEntryPoints, WithoutAControllerTheStackIsNotOpened)
{
    Install(BenchBuilder().host());
    EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, 0, 0, HostCountOne), 0u);
    const std::vector<std::string> expected = {
        "No xHCI compliance driver instances found.",
        "Could not select Test Stack. (Status = 0x80008015)",
        "Unable to initialize xHCI Stack (Status = 0x80008015 (Compliance driver error)): aborting test suite.",
        "Test Stack Initialization failed.",
    };
    for (const std::string& line : expected) {
        EXPECT_TRUE(Logged(line)) << line;
        EXPECT_EQ(StatusOf(line), TEST_STATUS_ABORT) << line;
    }
    // The helper stays registered without a stack, and closing still succeeds.
    EXPECT_TRUE(XhciHelperCreated());
    EXPECT_EQ(XhciHelper()->GetTestServices(), nullptr);
    EXPECT_EQ(ZelCommon_CloseTestSuite(), 1u);
}

TEST_F(SuiteEntryPoints, NoDeviceOpensTheStackAndChoosesNoDevice)
{
    Install(BenchBuilder().xhci().usbDevice(1, UsbDeviceSpec::Device(UsbSpeed::High)));
    ASSERT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 1u);
    EXPECT_NE(XhciHelper()->GetTestServices(), nullptr);
    EXPECT_EQ(XhciHelper()->GetDevice(), nullptr);
}

TEST_F(SuiteEntryPoints, NoUsbHardwareOpensNothing)
{
    ASSERT_EQ(ZelCommon_InitializeTestSuite_NoUSBHardware(TestTypeUsb), 1u);
    ASSERT_TRUE(XhciHelperCreated());
    EXPECT_NE(XhciHelper()->Pointers(), nullptr);
    EXPECT_EQ(XhciHelper()->GetTestServices(), nullptr);
    // A second call keeps the helper that holds pointers.
    UsbZelPointers* first = XhciHelper()->Pointers();
    ASSERT_EQ(ZelCommon_InitializeTestSuite_NoUSBHardware(TestTypeUsb), 1u);
    EXPECT_EQ(XhciHelper()->Pointers(), first);
}

TEST_F(SuiteEntryPoints, TheHelperGetterRefusesAHelperOfAnotherKind)
{
    InitUsbHelper(nullptr);
    EXPECT_FALSE(XhciHelperCreated());
    try {
        XhciHelper();
        FAIL() << "no exception";
    } catch (const ZelRunTimeException& error) {
        EXPECT_STREQ(error.what(), "INTERNAL ERROR - XHCI ZelHelper does not exist.");
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
    }
    // Closing registers an xHCI helper first, so it never throws.
    EXPECT_EQ(ZelCommon_CloseTestSuite(), 1u);
    EXPECT_FALSE(CAppState::HelperCreated());
}

TEST_F(SuiteEntryPoints, AStackOpenedWithoutPointersAsksNothing)
{
    EXPECT_EQ(ZelHelper_InitializeXhciStack(nullptr, HostCountOne, EnumAnyPeripheral, TS_STACK_XHCI), 0x80008008u);
    EXPECT_TRUE(Lines().empty());
}

TEST(TestTypeModes, EachTestTypeOpensTheStackInItsMode)
{
    const std::pair<EZelTestTypes, EnumType> rows[] = {
        {TestTypeLink, EnumLink},
        {TestTypeTypeCFunctionalLink, EnumLink},
        {TestTypeHubOrHostOnly, EnumNoDevice},
        {TestTypeComplianceDevice, EnumDeviceOnly},
        {TestTypeTunneledExerciser, EnumExerciserTunneledComplianceDevice},
        {TestTypeNoDeviceRequired, EnumNoDevice},
        {TestTypeUsb2Device, EnumAnyPeripheral},
        {static_cast<EZelTestTypes>(200), EnumAnyPeripheral},
    };
    for (const auto& [type, mode] : rows)
        EXPECT_EQ(EnumTypeForTestType(type), mode) << static_cast<int>(type);
}

} // namespace
