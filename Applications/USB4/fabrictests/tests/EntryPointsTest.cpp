// The suite entry points on the bench: initialisation and clean-up in their
// three forms, the VIF container and index variables, the segment prompt's
// refusal, and the driver-stack switch of a USB 3 tunnelled suite.
//
//   [Host]  host interface 0000:00:0d.2 and its host router
//   (tunnelled suites also: the USB4 host's xHCI 00:0d.0, held by the USB4
//    host's stack, with a Gen 2 device on port 1)
#include "AccessBench.h"
#include "OperatorAnsweredPrompts.h"

#include "fabrictests/core/TestLibraryEntryPoints.h"

#include "benchsim/xhci/UsbDeviceSpec.h"
#include "benchsim/xhci/XhciController.h"
#include "conformkit/state/AppState.h"
#include "driverflip/Driverflip.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <string>
#include <vector>

namespace {

class EntryPointsTest : public AccessBenchTest
{
protected:
    EntryPointsTest()
    {
        // The entry points make their own helper.
        CAppState::RemoveHelper();
        m_state.SetVerbosity(Diagnostic);
    }
    void InstallHost()
    {
        m_bench.emplace(BenchBuilder().host().buildUnique());
        Clock::sleep_for(std::chrono::seconds(1));
    }
    CVendorInfoFile* m_vif = reinterpret_cast<CVendorInfoFile*>(0x1);
};

TEST_F(EntryPointsTest, InitAndCleanupWithoutAVif)
{
    InstallHost();
    EXPECT_EQ(USB4Init(0, &m_vif, 0, 0), 1u);
    EXPECT_EQ(m_vif, nullptr);
    ASSERT_TRUE(Usb4HelperCreated());
    EXPECT_NE(Usb4Helper()->Pointers(), nullptr);
    EXPECT_TRUE(Logged("Initialize Test Suite..."));
    // A second initialisation keeps the helper that holds test pointers (the
    // HAL, already up, refuses to initialise again).
    const CUSB4Helper* first = Usb4Helper();
    EXPECT_EQ(USB4Init(0, &m_vif, 0, 0), 0u);
    EXPECT_EQ(Usb4Helper(), first);

    EXPECT_EQ(USB4Cleanup(&m_vif), 1u);
    EXPECT_TRUE(Logged("NULL VIF Pointer Container."));
    EXPECT_TRUE(Logged("Running ExitGroup function: DoUSB4Cleanup."));
    EXPECT_FALSE(CAppState::HelperCreated());
}

TEST_F(EntryPointsTest, AVifAskedForWithoutAContainerFails)
{
    InstallHost();
    EXPECT_EQ(USB4Init(1, nullptr, 0, 0), 0u);
    const auto line = Find("Internal error: NULL VIF Pointer container.");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->status, TEST_STATUS_ABORT);
    EXPECT_EQ(USB4InitNoCM(1, nullptr, 0, 0), 0u);
    EXPECT_TRUE(Logged("DoUSB4InitNoCM - Internal error: NULL VIF Pointer container."));
    EXPECT_EQ(USB4Cleanup(nullptr), 1u);
    EXPECT_FALSE(CAppState::HelperCreated());
}

// No VIF given: the initialisation ends the suite; the console, which asks nobody, names the option
// that gives it.
TEST_F(EntryPointsTest, AMissingVifNamesTheConsolesOption)
{
    const struct {
        const char* name;
        EAppUIType ui;
        bool namesTheOption;
    } rows[] = {{"window", AppUITypeGUI, false}, {"console", AppUITypeCommandLine, true}};
    const EAppUIType before = CAppState::UIType();
    // Nobody answers the window's file picker; the console's comes from a setting that is not there.
    benchtest::InstallOperatorAnsweredPrompts();
    InstallHost();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CAppState::UIType(row.ui);
        ClearLog();
        m_vif = nullptr;
        EXPECT_EQ(USB4Init(1, &m_vif, 0, 0), 0u);
        EXPECT_EQ(StatusOf("Vendor Info File not selected."), TEST_STATUS_ABORT);
        EXPECT_EQ(Logged("Vendor Info File not selected. The console takes the VIF from its command line: -vif <file> "
                         "(for make run: VIF=<file>)."),
                  row.namesTheOption);
        EXPECT_EQ(StatusOf("No Vendor Info File selected."), TEST_STATUS_ABORT);
        EXPECT_EQ(USB4Cleanup(&m_vif), 1u);
    }
    CAppState::UIType(before);
}

TEST_F(EntryPointsTest, WithoutConnectionManagerTheHostInterfaceStaysDown)
{
    EXPECT_EQ(USB4InitNoCM(0, &m_vif, 0, 0), 1u);
    EXPECT_EQ(m_vif, nullptr);
    EXPECT_EQ(USB4CleanupNoCM(&m_vif), 1u);
    EXPECT_TRUE(Logged("Running ExitGroup function: DoUSB4CleanupNoCM."));
    EXPECT_FALSE(CAppState::HelperCreated());
}

TEST_F(EntryPointsTest, CleanupWithoutInitialisationStillEnds)
{
    EXPECT_EQ(USB4Cleanup(nullptr), 1u);
    EXPECT_EQ(USB4CleanupNoCM(nullptr), 1u);
    EXPECT_EQ(USB4CleanupUSB3Tunneled(nullptr), 1u);
    EXPECT_FALSE(CAppState::HelperCreated());
    EXPECT_EQ(StatusesLogged() & (TEST_STATUS_FAIL | TEST_STATUS_ABORT), 0u);
}

TEST_F(EntryPointsTest, IndexVariablesAndTheSegmentPointer)
{
    std::int32_t index = 7;
    EXPECT_EQ(USB4ClearVIFContainerIndex(0, &index), 1u);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(USB4ClearVIFContainerIndex(0, nullptr), 1u);
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    EXPECT_EQ(USB4InitGetPCIeSegmentNumber(nullptr), 0u);
    EXPECT_TRUE(Logged("Internal error: NULL segment number pointer."));
}

TEST_F(EntryPointsTest, ATunnelledSuiteWithoutATestStackFails)
{
    InstallHost();
    ClearDriverflipCalls();
    m_vif = nullptr;
    EXPECT_EQ(USB4InitUSB3Tunneled(1, &m_vif, 0, 0, TestTypeUsb, 0, TS_STACK_XHCI, HostCountOne), 0u);
    EXPECT_TRUE(Logged("Test Stack Initialization failed."));
    EXPECT_FALSE(Logged("Select the Vendor Info File"));
    EXPECT_EQ(USB4CleanupUSB3Tunneled(&m_vif), 1u);
    EXPECT_FALSE(CAppState::HelperCreated());
}

TEST_F(EntryPointsTest, ATunnelledSuiteSwitchesTheDriverStackAndBack)
{
    XhciControllerConfig config;
    config.pci = PciAddress{0, 0, 0x0d, 0};
    config.usb2Ports = 0;
    config.usb3Ports = 2;
    UsbDeviceSpec device = UsbDeviceSpec::Device(UsbSpeed::Gen2x1);
    BenchBuilder builder;
    builder.host().xhci(config).usbDevice(1, device).heldByUsb4Host(config.pci, "PNP0D15");
    m_bench.emplace(builder.buildUnique());
    Clock::sleep_for(std::chrono::seconds(1));
    ClearDriverflipCalls();

    EXPECT_EQ(USB4InitUSB3Tunneled(0, &m_vif, 0, SwitchControllerXhci, TestTypeUsb, 0, TS_STACK_XHCI, HostCountOne), 1u);
    ASSERT_TRUE(Usb4HelperCreated());
    EXPECT_NE(Usb4Helper()->Pointers(), nullptr);
    EXPECT_EQ(USB4CleanupUSB3Tunneled(&m_vif), 1u);
    std::vector<std::string> calls;
    for (const DriverflipCall& call : DriverflipCalls())
        calls.push_back(call.function + " " + std::to_string(call.type) + " " + std::to_string(call.moved));
    EXPECT_EQ(calls, (std::vector<std::string>{"InitDriverflipTunneled 2 1", "CleanupDriverflipTunneled -1 1"}));
    EXPECT_FALSE(CAppState::HelperCreated());
}

} // namespace
