// A tunnelled suite: the driver-stack switcher hands the USB4 host's xHCI
// controller (with the tunnelled USB 3 device behind it) to the compliance
// driver before the stack opens, and takes it back after the suite closes.
#include "HostchecksFixture.h"

#include "conformkit/state/AppState.h"
#include "driverflip/Driverflip.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/services/XhciTestServices.h"

namespace {

// Used both for the controller's configuration and for the note that the USB4 host's stack holds
// it. The two must match, or the hold would name another controller.
constexpr PciAddress kUsb4HostXhci{0, 0, 0x0d, 0};

class TunneledSuite : public HostchecksTest {
protected:
    // The record of switcher calls is not part of the fixture. Clearing it before each test keeps
    // the calls of an earlier row out of the exact comparison below.
    TunneledSuite() { ClearDriverflipCalls(); }

    //   [USB4 host's xHCI 00:0d.0, held by the USB4 host's stack, ACPI hwid]
    //     1 |
    //   [Gen2 device 1209:0777]  the tunnelled USB 3 device
    void InstallTunnel(const char* hardwareId, const char* fault = nullptr)
    {
        XhciControllerConfig config;
        config.pci = kUsb4HostXhci;
        // With no USB 2 ports, connector 1 is a USB 3 port, where the Gen2 device belongs.
        config.usb2Ports = 0;
        config.usb3Ports = 2;
        UsbDeviceSpec device = UsbDeviceSpec::Device(UsbSpeed::Gen2x1);
        device.identity.productId = 0x0777;
        BenchBuilder builder;
        builder.xhci(config).usbDevice(1, device).heldByUsb4Host(kUsb4HostXhci, hardwareId);
        if (fault != nullptr)
            builder.fault(fault);
        Install(builder);
    }
};

struct SwitchRow {
    const char* name;
    int type;
    const char* hardwareId;
    bool opens;
    std::vector<std::string> calls; // "function type moved"
};

class SwitchTypes : public TunneledSuite, public ::testing::WithParamInterface<SwitchRow> {};

// Turns each call into one string so that a whole sequence can be compared at once:
// "InitDriverflipTunneled 2 1" is type 2 with one controller moved.
std::vector<std::string> Calls()
{
    std::vector<std::string> calls;
    for (const DriverflipCall& call : DriverflipCalls())
        calls.push_back(call.function + " " + std::to_string(call.type) + " " + std::to_string(call.moved));
    return calls;
}

// Each row starts a suite, checks whether the tunnelled device became reachable, closes the suite
// and compares the switcher calls made over that whole span.
TEST_P(SwitchTypes, SwitchTheStackOfTheirKindOnly)
{
    const SwitchRow& row = GetParam();
    InstallTunnel(row.hardwareId);
    EXPECT_EQ(ZelCommon_InitializeTestSuiteTunneled(kXhciStack, TestTypeUsb, row.type), row.opens ? 1u : 0u);
    if (row.opens) {
        // The tunnelled device is the compliance driver's now.
        CXhciTestServices* services = XhciHelper()->GetTestServices();
        ASSERT_NE(services, nullptr);
        std::uint32_t controllers = 0;
        services->GetNumberOfHC(&controllers);
        EXPECT_EQ(controllers, 1u);
        EXPECT_EQ(services->GetDeviceCount(), 1u);
    } else {
        EXPECT_TRUE(Logged("No xHCI compliance driver instances found."));
    }
    EXPECT_EQ(row.type == 0, Logged("Driver stack switch skipped (controller type 0)."));
    // The close is expected to succeed after a failed start too, so the switcher's clean-up runs
    // in either case. The calls are read afterwards because the clean-up is part of each expected
    // list.
    EXPECT_EQ(ZelCommon_CloseTestSuiteTunneled(), 1u);
    EXPECT_EQ(Calls(), row.calls);
    EXPECT_FALSE(CAppState::HelperCreated());
}

// Type 0 makes no Init call but is still cleaned up. Type 1 makes one that moves nothing, so the
// start finds no controller. Types 2 and 3 move one, and the clean-up moves the same number back.
const SwitchRow kSwitchRows[] = {
    {"Type0SkipsTheSwitch", 0, "", false, {"CleanupDriverflipTunneled -1 0"}},
    {"Type1NamesNoControllerOfTheBench", 1, "", false,
     {"InitDriverflipTunneled 1 0", "CleanupDriverflipTunneled -1 0"}},
    {"Type2SwitchesTheXhciClass", 2, "", true, {"InitDriverflipTunneled 2 1", "CleanupDriverflipTunneled -1 1"}},
    {"Type3SwitchesTheUsb4HostHardwareId", 3, "ACPI0015", true,
     {"InitDriverflipTunneled 3 1", "CleanupDriverflipTunneled -1 1"}},
};

// The row's name becomes part of the test's name, so GoogleTest needs it to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(Bench, SwitchTypes, ::testing::ValuesIn(kSwitchRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The fault makes the switch have no effect. The controller stays with the USB4 host's stack, and
// the start ends with an abort line and 0.
TEST_F(TunneledSuite, AnIgnoredSwitchLeavesTheSuiteWithoutAController)
{
    InstallTunnel("", "stacks.switch.ignored");
    EXPECT_EQ(ZelCommon_InitializeTestSuiteTunneled(kXhciStack, TestTypeUsb, SwitchControllerXhci), 0u);
    EXPECT_EQ(StatusOf("Could not select Test Stack. (Status = 0x80008015)"), TEST_STATUS_ABORT);
}

TEST_F(TunneledSuite, TheCleanUpGivesTheControllerBack)
{
    InstallTunnel("");
    ASSERT_EQ(ZelCommon_InitializeTestSuiteTunneled(kXhciStack, TestTypeUsb, SwitchControllerXhci), 1u);
    // The first start succeeded on this same bench, so a failing second start can be put down to
    // the clean-up having moved the controller away.
    ZelCommon_CloseTestSuiteTunneled();
    // With the controller back on the USB4 host's stack, a plain suite finds no compliance driver.
    EXPECT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 0u);
}

TEST(SwitchControllerTypes, TheIdentifiersOfEachKind)
{
    const std::pair<const char*, SwitchControllerType> rows[] = {
        {"CC_0C0310", SwitchControllerOhci}, {"CC_0C0320", SwitchControllerEhci}, {"CC_0C0330", SwitchControllerXhci},
        {"CC_0C0340", SwitchControllerUsb4}, {"PNP0D15", SwitchControllerXhci},   {"ACPI0015", SwitchControllerUsb4},
    };
    // The size is compared as well, so an identifier added to the map without a row here fails the
    // test. Several identifiers may name one kind: CC_0C0330 and PNP0D15 both mean xHCI.
    EXPECT_EQ(map_ControllerHIDCIDs.size(), std::size(rows));
    for (const auto& [id, type] : rows)
        EXPECT_EQ(map_ControllerHIDCIDs.at(CSafeString(id)), type) << id;
}

} // namespace
