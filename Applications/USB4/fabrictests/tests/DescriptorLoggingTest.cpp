// The descriptor dump is written only at a verbosity that includes its level;
// on bench devices it holds the BOS (or why there is none) and every
// configuration, each read failure a line of its own.
#include "FabricTestsLog.h"

#include "fabrictests/procedures/DescriptorLogging.h"

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/xhci/UsbDescriptorSet.h"
#include "benchsim/xhci/UsbDeviceSpec.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/services/XhciTestServices.h"

#include <chrono>
#include <optional>

namespace {

using DescriptorLogging = LoggedTest;

TEST_F(DescriptorLogging, BelowItsLevelNothingIsReadNorLogged)
{
    m_State.SetVerbosity(Normal);
    // Without a USB4 helper a read would throw: nothing is read.
    LogFullDescriptors(Detailed);
    EXPECT_TRUE(Lines().empty());
}

class DescriptorDump : public LoggedTest
{
protected:
    ~DescriptorDump() override { CAppState::RemoveHelper(); }

    //   [xHCI]
    //     1 |
    //   [device]  as given
    void Open(const UsbDeviceSpec& device)
    {
        m_bench.emplace(BenchBuilder().xhci().usbDevice(1, device).buildUnique());
        Clock::sleep_for(std::chrono::seconds(1));
        InitUsb4Helper(InitializeTestStack(TS_STACK_XHCI, TestTypeUsb, HostCountOne), RUNNING_TEST_SUITE_INIT);
        CUSB4Helper* helper = Usb4Helper();
        helper->SetDevice(helper->GetTestServices()->FindDevice(usb_speeds::IsSuperSpeed(device.speed) ? 5 : 1, 0));
        ASSERT_NE(helper->GetDevice(), nullptr);
        m_State.SetVerbosity(Normal);
        m_State.Clear();
    }
    // A high-speed device of release 2.0 declaring `declared` configurations, of which it has `present`.
    static UsbDeviceSpec Usb20Device(std::uint8_t declared, std::size_t present)
    {
        UsbDeviceSpec device = UsbDeviceSpec::Device(UsbSpeed::High);
        device.identity.bcdUSB = 0x0200;
        UsbDescriptorSet set = UsbDescriptorSet::Made(UsbSpeed::High, device.identity,
                                                      UsbDescriptorSet::PlainInterfaces(UsbSpeed::High));
        set.configurations.resize(present, set.configurations.front());
        set.device[17] = declared;
        device.descriptors = set;
        return device;
    }

    ManualClock m_clock;
    ClockOverride m_installed{m_clock};
    std::optional<ScopedBench> m_bench;
};

TEST_F(DescriptorDump, ASuperSpeedDeviceGivesItsBosAndItsConfiguration)
{
    Open(UsbDeviceSpec::Device(UsbSpeed::Gen1x1));
    LogFullDescriptors(Normal);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("\nFull BOS Descriptor:\n", 0), 0u);
    EXPECT_EQ(lines[1].rfind("\nFull Configuration Descriptor (index 0):\n", 0), 0u);
    EXPECT_EQ(m_State.StatusOf("Full"), TEST_STATUS_PASS);
}

TEST_F(DescriptorDump, AUsb20DeviceWithoutBosIsNoError)
{
    Open(Usb20Device(1, 1));
    LogFullDescriptors(Normal);
    EXPECT_EQ(StatusOf("Couldn't retrieve BOS Descriptor: bcdUSB=0x0200."), TEST_STATUS_PASS);
    EXPECT_TRUE(Logged("\nFull Configuration Descriptor (index 0):\n"));
}

TEST_F(DescriptorDump, WithoutConfigurationsOnlyTheBosLineIsWritten)
{
    Open(Usb20Device(0, 1));
    LogFullDescriptors(Normal);
    EXPECT_TRUE(Logged("Couldn't retrieve BOS Descriptor: bcdUSB=0x0200."));
    EXPECT_FALSE(Logged("Configuration Descriptor"));
}

TEST_F(DescriptorDump, AConfigurationThatCannotBeReadDoesNotStopTheOthers)
{
    Open(Usb20Device(3, 2));
    LogFullDescriptors(Normal);
    EXPECT_TRUE(Logged("\nFull Configuration Descriptor (index 0):\n"));
    EXPECT_TRUE(Logged("\nFull Configuration Descriptor (index 1):\n"));
    EXPECT_EQ(StatusOf("Couldn't get Configuration Descriptor for Index 2."), TEST_STATUS_ERROR);
}

} // namespace
