// The descriptor getters when the debug capabilities hard-code the
// descriptors: each copies the built-in descriptor, never more than it
// holds, and answers the number of bytes copied.
#include "HostchecksFixture.h"

#include "buskit/DebugCapabilities.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <array>

namespace {

class BuiltInDescriptors : public HostchecksTest {
protected:
    // Debug-descriptor mode without USB traffic: every descriptor is the built-in one.
    BuiltInDescriptors()
    {
        m_State.SetSetting("NoUsbInteraction", "true");
        CUSBDebugCapabilities::SetupUsbDebugCapabilities();
    }
    ~BuiltInDescriptors() override { CUSBDebugCapabilities::CleanupUsbDebugCapabilities(); }
};

TEST_F(BuiltInDescriptors, AreCopiedNoFurtherThanTheyReach)
{
    ASSERT_TRUE(DebugCapNoUsb());
    ZEL_USB_DEVICE_DESCRIPTOR device{};
    EXPECT_EQ(ZelCommon_GetDeviceDescriptor(device, nullptr, 255), 18u) << "the record holds 18 bytes";
    EXPECT_EQ(device.bDescriptorType, 1);
    std::array<std::uint8_t, 16> qualifier{};
    EXPECT_EQ(ZelCommon_GetDeviceQualifierDescriptor(qualifier.data(), nullptr), 10u);
    EXPECT_EQ(qualifier[1], 6);
    std::array<std::uint8_t, 256> configuration{};
    EXPECT_EQ(ZelCommon_GetConfigDescriptor(configuration.data(), 255, 0, nullptr, false), 25u);
    EXPECT_EQ(ZelCommon_GetConfigDescriptor(configuration.data(), 9, 0, nullptr, true), 9u);
    std::array<std::uint8_t, 256> string{};
    EXPECT_EQ(ZelCommon_GetStringDescriptor(string.data(), 255, 0, 0, nullptr), 4u);
    EXPECT_EQ(ZelCommon_GetStringDescriptor(string.data(), 255, 200, 0x0409, nullptr), 0x80004008u);
    ZEL_USB_20_HUB_DESCRIPTOR usb2{};
    EXPECT_EQ(ZelCommon_GetUsb2HubDescriptor(usb2, nullptr), 71u);
}

TEST_F(BuiltInDescriptors, TheEnhancedHubDescriptorAnswersTheBytesItCopied)
{
    ZEL_USB_30_HUB_DESCRIPTOR hub{};
    EXPECT_EQ(ZelCommon_GetUsb3HubDescriptor(hub, nullptr, 0), 12u);
    EXPECT_EQ(hub.bDescriptorType, 0x2A);
    EXPECT_EQ(ZelCommon_GetUsb3HubDescriptor(hub, nullptr, 1), 0x80004008u);
}

TEST_F(BuiltInDescriptors, TheDeviceUnderTestIsAHubByTheStoredClass)
{
    const CXhciHelper helper(nullptr);
    const auto [hub, isHub] = GetDeviceUnderTestHub(helper);
    EXPECT_EQ(hub, nullptr) << "there is no hub object";
    EXPECT_TRUE(isHub) << "the built-in device descriptor is a hub's (class 9)";
}

TEST_F(BuiltInDescriptors, ASuiteWithoutUsbHardwareOpensNoStack)
{
    ASSERT_EQ(ZelCommon_InitializeTestSuite_NoUSBHardware(TestTypeNoDeviceRequired), 1u);
    CTestServices* services = nullptr;
    CDevice* device = nullptr;
    // Without USB traffic the pointers are never required.
    EXPECT_TRUE(XhciHelper()->ValidatePointers(false, TEST_STATUS_ABORT));
    EXPECT_FALSE(XhciHelper()->InitializePointers(services, device, true, TEST_STATUS_ABORT));
    ZelHelper_CleanupXhciStack(XhciHelper()->Pointers());
}

} // namespace
