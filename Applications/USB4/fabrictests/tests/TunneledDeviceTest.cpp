// The USB 3 device tunnelled through the link, as a USB 3 tunnelled suite
// finds it, and the device information logged for it.
//
//   [Host]  host interface 0000:00:0d.2 and its host router; the USB4 host's
//           xHCI 00:0d.0, held by the USB4 host's stack
//     port 1 |  (as each test gives it)
//   [USB device]
#include "AccessBench.h"

#include "fabrictests/core/TestLibraryEntryPoints.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/TunnelingChecks.h"

#include "benchsim/xhci/UsbDeviceSpec.h"
#include "benchsim/xhci/XhciController.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <optional>
#include <string>

namespace {

constexpr auto kAnySuperSpeedPlus = static_cast<EZelTestTypes>(32);

class TunneledDevice : public AccessBenchTest
{
protected:
    TunneledDevice()
    {
        // The suite's initialisation makes its own helper.
        CAppState::RemoveHelper();
        m_state.SetVerbosity(Diagnostic);
    }
    ~TunneledDevice() override
    {
        if (m_initialised)
            USB4CleanupUSB3Tunneled(&m_vif);
    }
    void Install(std::optional<UsbDeviceSpec> device)
    {
        XhciControllerConfig config;
        config.pci = PciAddress{0, 0, 0x0d, 0};
        config.usb2Ports = 0;
        config.usb3Ports = 2;
        BenchBuilder builder;
        builder.host().xhci(config);
        if (device)
            builder.usbDevice(1, *device);
        builder.heldByUsb4Host(config.pci, "PNP0D15");
        m_bench.emplace(builder.buildUnique());
        Clock::sleep_for(std::chrono::seconds(1));
        ASSERT_EQ(USB4InitUSB3Tunneled(0, &m_vif, 0, SwitchControllerXhci, TestTypeUsb, 0, TS_STACK_XHCI, HostCountOne),
                  1u);
        m_initialised = true;
        ClearLog();
    }

    CVendorInfoFile* m_vif = nullptr;
    bool m_initialised = false;
};

TEST_F(TunneledDevice, ASuperSpeedPlusDeviceIsTakenAsTheDeviceUnderTest)
{
    Install(UsbDeviceSpec::Device(UsbSpeed::Gen2x1));
    CXhciDevice* device = VerifyTunneledDeviceAttached(kAnySuperSpeedPlus);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(Usb4Helper()->GetDevice(), device);
    EXPECT_TRUE(Logged("Found SuperSpeedPlus Gen2x1 tunneled device.  Using this device for test."));

    ClearLog();
    LogDeviceInfo();
    const std::optional<benchtest::CapturedEntry> topology = Find("Topology: ");
    ASSERT_TRUE(topology.has_value());
    EXPECT_NE(topology->text.find("XHCI HC -- "), std::string::npos) << topology->text;
    EXPECT_EQ(topology->text.substr(topology->text.size() - 3), "DUT") << topology->text;
    EXPECT_FALSE(Logged("No device under test."));
}

TEST_F(TunneledDevice, NoDeviceIsAFailureAndNoDeviceUnderTest)
{
    Install(std::nullopt);
    EXPECT_EQ(VerifyTunneledDeviceAttached(kAnySuperSpeedPlus), nullptr);
    EXPECT_TRUE(Logged("Did not find correct USB3 tunneled device.  Cannot complete test."));
    EXPECT_EQ(Usb4Helper()->GetDevice(), nullptr);
}

TEST_F(TunneledDevice, AnUnknownTestTypeIsRefused)
{
    Install(std::nullopt);
    EXPECT_EQ(ThrownText([] { VerifyTunneledDeviceAttached(static_cast<EZelTestTypes>(31)); }),
              "Internal error:  unknown USB3 tunneling test type 0x1f (31)");
}

} // namespace
