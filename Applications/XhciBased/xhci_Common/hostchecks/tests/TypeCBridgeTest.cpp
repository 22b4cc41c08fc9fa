// A USB Type-C Bridge prepared for remote wake on the bench: its interrupt
// endpoint opened, the three UCSI commands acknowledged, its notification
// awaited. Faults and the lines that catch them:
//
//   fault / bench                    procedure                     line                                            requirement
//   xhci.bridge.silent               bridge set-up                 "PPM Reset Command failed."                     none
//   a bridge without a PPM           bridge set-up (code 0)        "USB Type-C™ Bridge does not support PPM."      none
//   a plain device                   bridge set-up                 "Device Under test is not a USB Type-C™ Bridge." none
#include "HostchecksFixture.h"

#include "buskit/DriverEvent.h"
#include "hostchecks/descriptors/ConfigDescriptor.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/AsyncControlTransfer.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/endpoint/TestDeviceEndPoint.h"

namespace {

class TypeCBridge : public HostchecksTest {
protected:
    //   [xHCI]
    //     1 |
    //   ["bridge", Gen1x1]   a Type-C bridge (with a PPM or not), or a plain device; with the fault, when one is given
    CXhciHelper& Open(UsbDeviceSpec device, const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, device.named("bridge"));
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
        EXPECT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeUsb, 0, device.identity.vendorId,
                                                device.identity.productId, HostCountOne),
                  1u);
        m_State.Clear();
        return *XhciHelper();
    }
    static UsbDeviceSpec Bridge(bool ppm = true) { return UsbDeviceSpec::TypeCBridge(UsbSpeed::Gen1x1, ppm); }
};

TEST_F(TypeCBridge, ABridgeTakesItsCommands)
{
    CXhciHelper& helper = Open(Bridge());
    const CXhciHelper::TypeCBridgeSetup setup = helper.TypeCBridgeSetupRemoteWakeEnable(0);
    EXPECT_EQ(std::get<0>(setup), 0u);
    EXPECT_NE(std::get<1>(setup), nullptr);
    EXPECT_NE(std::get<2>(setup), nullptr);
    EXPECT_TRUE(Logged("Initializing USB Type-C™ Bridge for Remote Wake Capability."));
    EXPECT_FALSE(Logged("failed"));
}

TEST_F(TypeCBridge, ABridgeWithoutAPpmNeedsNothing)
{
    CXhciHelper& helper = Open(Bridge(false));
    const CXhciHelper::TypeCBridgeSetup setup = helper.TypeCBridgeSetupRemoteWakeEnable(0);
    EXPECT_EQ(std::get<0>(setup), 0u);
    EXPECT_EQ(std::get<1>(setup), nullptr);
    EXPECT_EQ(StatusOf("USB Type-C™ Bridge does not support PPM."), TEST_STATUS_PASS);
}

//   the bridge never notifies (xhci.bridge.silent)
TEST_F(TypeCBridge, ASilentBridgeFailsItsFirstCommand)
{
    CXhciHelper& helper = Open(Bridge(), "xhci.bridge.silent");
    const CXhciHelper::TypeCBridgeSetup setup = helper.TypeCBridgeSetupRemoteWakeEnable(0);
    EXPECT_EQ(std::get<0>(setup), RETURN_CODE_FAILED);
    EXPECT_EQ(std::get<1>(setup), nullptr);
    EXPECT_EQ(StatusOf("PPM Reset Command failed."), TEST_STATUS_ABORT);
}

TEST_F(TypeCBridge, APlainDeviceIsNoBridge)
{
    UsbDeviceSpec plain = UsbDeviceSpec::Device(UsbSpeed::Gen1x1);
    CXhciHelper& helper = Open(plain);
    EXPECT_EQ(std::get<0>(helper.TypeCBridgeSetupRemoteWakeEnable(0)), RETURN_CODE_FAILED);
    EXPECT_EQ(StatusOf("Device Under test is not a USB Type-C™ Bridge."), TEST_STATUS_ABORT);
}

// Prepared for remote wake, the bridge's notification arrives by the clean-up.
TEST_F(TypeCBridge, TheNotificationArrivesByTheCleanUp)
{
    CXhciHelper& helper = Open(Bridge());
    CConfigDescriptor configuration(0, false);
    configuration.SetDevice(helper.GetDevice());
    ASSERT_FALSE(ReturnCodeFailed(configuration.ReadDescriptors(0)));
    const CDescriptorRange::RangeVectPtr interfaces = configuration.GetInterfaceList();
    ASSERT_FALSE(interfaces->empty());

    CDriverEvent event;
    CXhciHelper::TypeCBridgeSetup setup = CXhciHelper::EmptyBridgeSetup(RETURN_CODE_FAILED);
    std::uint8_t notification[8] = {};
    helper.InitializeTypeCBridgeForRemoteWakeUSB3(interfaces->front(), event, setup, notification,
                                                  sizeof(notification), 0);
    EXPECT_EQ(std::get<0>(setup), 0u);
    const std::pair<RETURN_CODE, RETURN_CODE> cleaned = helper.CleanupRemoteWakeUSB3(true, event, 0);
    EXPECT_FALSE(ReturnCodeFailed(cleaned.second));
    EXPECT_TRUE(Logged("An asynchronous notification was received from the USB Type-C™ Bridge."));
}

TEST_F(TypeCBridge, WithoutANotificationTheCleanUpSaysSo)
{
    CXhciHelper& helper = Open(Bridge());
    CDriverEvent event;
    EXPECT_TRUE(ReturnCodeFailed(helper.CleanupRemoteWakeTypeCBridge(event)));
    EXPECT_EQ(StatusOf("An asynchronous notification event was not received from the USB Type-C™ Bridge."),
              TEST_STATUS_PASS);
}

} // namespace
