// Choosing the host controller: the only one without a prompt, one of two,
// a pair, a declined prompt, and the driver-version check.
#include "HostchecksFixture.h"

#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/HostSelection.h"
#include "hostchecks/suite/SuiteEntryPoints.h"
#include "hostprobe/engine/XhciTSInterface.h"
#include "hostprobe/services/XhciTestServices.h"
#include "kernelgate/KernelGate.h"

namespace {

using HostSelection = HostchecksTest;

// Differs from the bench's default controller in PCI address, device ID and interface version, so
// each log line shows which of the two it is about.
XhciControllerConfig SecondController()
{
    XhciControllerConfig config;
    config.pci = {0, 0, 0x15, 0};
    config.deviceId = 0x15B5;
    // The version is binary coded decimal: 0x0120 is logged as "1.20".
    config.interfaceVersion = 0x0120;
    return config;
}

//   [xHCI 9a13] 00:14.0        [xHCI 15b5] 00:15.0
//   operator: "Select host controller for use in testing" -> entry 1
TEST_F(HostSelection, OfTwoControllersTheOperatorsChoiceIsSelected)
{
    Install(BenchBuilder().xhci().xhci(SecondController()).operatorRules(
        {Choose("Select host controller for use in testing", 1)}));
    // The variant without a device, so that choosing the host is the only question that needs a
    // rule.
    ASSERT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 1u);
    CXhciTestServices* services = XhciHelper()->GetTestServices();
    ASSERT_NE(services, nullptr);
    // Entries and controller indexes both count from 0, so answer 1 selects the controller added
    // second.
    EXPECT_EQ(services->GetCurrentIndex(), 1u);
    EXPECT_EQ(XhciHelper()->HostDeviceID(), 0x15B5);
    EXPECT_TRUE(Logged("XHCISpecVersion: 1.20."));
    EXPECT_TRUE(Logged("Host selected: xHCI Host:  VID=0x8086, PID=0x15B5 ("));
    const std::vector<std::string> prompts = Prompts();
    // Guards the access to the first element. That prompt must be the host question.
    ASSERT_FALSE(prompts.empty());
    EXPECT_NE(prompts[0].find("Select host controller for use in testing"), std::string::npos);
}

//   [xHCI 9a13] SS/SSP ports      [xHCI 15b5] its USB 2 companion
TEST_F(HostSelection, APairAsksTwiceAndReportsBoth)
{
    // The two questions have different texts, so each gets its own rule: controller 0 for the
    // SS/SSP ports, then controller 1 for the paired 2.0 ports.
    Install(BenchBuilder().xhci().xhci(SecondController()).operatorRules(
        {Choose("that has only SS/SSP ports", 0), Choose("2.0 ports paired with previous", 1)}));
    // This entry point normally goes on to choose a device; the type that requires none keeps the
    // test to the two host prompts.
    ASSERT_EQ(ZelCommon_InitializeTestSuite(kXhciStack, TestTypeNoDeviceRequired, 1, 0, 0, HostCountPair), 1u);
    CXhciTestServices* services = XhciHelper()->GetTestServices();
    EXPECT_EQ(services->GetFirstSelectedIndex(), 0u);
    EXPECT_EQ(services->GetSecondSelectedIndex(), 1u);
    // Both indexes are remembered, but the first host is the current one once the suite is open.
    EXPECT_EQ(services->GetCurrentIndex(), 0u);
    EXPECT_TRUE(Logged("XHCISpecVersion: 1.10."));
    EXPECT_TRUE(Logged("XHCISpecVersion (Host-Controller 2): 1.20."));
    EXPECT_TRUE(Logged("Host 1 selected: xHCI Host:  VID=0x8086, PID=0x9A13"));
    EXPECT_TRUE(Logged("Host 2 selected: xHCI Host:  VID=0x8086, PID=0x15B5"));
}

// Without a host there is nothing to run on, so opening returns 0. Three lines tell of it, from
// the declined choice to the failed stack, and no test services remain.
TEST_F(HostSelection, ADeclinedChoiceAbortsTheSuite)
{
    Install(BenchBuilder().xhci().xhci(SecondController()).operatorRules(
        {Answer("Select host controller", OperatorReply::Cancel)}));
    EXPECT_EQ(ZelCommon_InitializeTestSuite_NoDevice(kXhciStack, TestTypeUsb), 0u);
    EXPECT_EQ(StatusOf("No host controller selected.  Aborting test suite..."), TEST_STATUS_ABORT);
    EXPECT_TRUE(Logged("Could not select a Host Controller. (Status = 0x90000000 (Operation failed))"));
    EXPECT_TRUE(Logged("Test Stack Initialization failed."));
    EXPECT_EQ(XhciHelper()->GetTestServices(), nullptr);
}

// A driver that reports another version than the services expect.
class OtherVersionDriver : public CXHCITSInterface {
public:
    // The version and whether reading it succeeds are set separately, so a row can make the read
    // itself fail.
    OtherVersionDriver(CDriverHandles* handles, std::uint32_t version, bool readable)
        : CXHCITSInterface(handles), m_Version(version), m_Readable(readable)
    {
    }
    // The version is written even when the read fails, so only the return code tells a caller
    // whether to use it.
    RETURN_CODE GetDriverVersion(std::uint32_t& version) override
    {
        version = m_Version;
        return m_Readable ? 0 : RETURN_CODE_FAILED;
    }

private:
    std::uint32_t m_Version;
    bool m_Readable;
};

TEST_F(HostSelection, TheDriverVersionIsNamedButNeverRefused)
{
    Install(BenchBuilder().xhci());
    // Declared outside the loop because every driver below is given a pointer to it, and it must
    // outlive them.
    CDriverHandles handles(CKernelGate::Guid, true);
    // The lines are the complete expected output about the version, in order.
    struct Row {
        std::uint32_t version;
        EPrintDriverVersion print;
        bool readable;
        RETURN_CODE result;
        std::vector<std::string> lines;
    };
    // Each byte of the version is one part, highest first: 0x01000600 reads 1.0.6.0. A mismatch
    // adds the warning line but still returns 0, the silent mode leaves out only the version line,
    // and a failed read is the one case with an error code.
    const Row rows[] = {
        {kExpectedDriverVersion, PrintDriverVersion, true, 0, {"Compliance driver version: 1.0.5.15"}},
        {0x01000600, PrintDriverVersion, true, 0,
         {"Compliance driver version: 1.0.6.0", "Warning:  expected driver version 1.0.5.15"}},
        {0x01000600, SilentDriverVersion, true, 0, {"Warning:  expected driver version 1.0.5.15"}},
        {0, PrintDriverVersion, false, 0x80008015u,
         {"Couldn't get driver version number.  Please ensure that the compliance driver is installed."}},
    };
    for (const Row& row : rows) {
        // Each row must be judged on its own lines, not on those of the row before.
        m_State.Clear();
        OtherVersionDriver driver(&handles, row.version, row.readable);
        EXPECT_EQ(ZelHelper_CheckDriverVersion(&driver, row.print), row.result);
        std::vector<std::string> lines;
        // Keeps only the lines about the version. The search text leaves out the first letter so
        // that "Driver" and "driver" both match.
        for (const std::string& line : Lines())
            if (line.find("river version") != std::string::npos)
                lines.push_back(line);
        // Comparing whole lists also catches an extra line, a missing one or a wrong order.
        EXPECT_EQ(lines, row.lines) << std::hex << row.version;
        // A different version is information, not a warning.
        for (const std::string& line : row.lines)
            EXPECT_EQ(StatusOf(line), row.readable ? TEST_STATUS_PASS : TEST_STATUS_ABORT) << line;
    }
}

} // namespace
