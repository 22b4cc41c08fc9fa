// The shared PCIe checks on the host bench with its tunnel up: the LTSSM as
// each link state reports it, Link Capabilities, the tree searched depth
// first with a port before its children, and a script's failure passed on.
//
//   00:07.0 root port 1234:0007
//     01:00.0 host switch upstream 1234:1150 -- 02:01.0 downstream 1234:1150 (PCIe adapter 8)
//       03:00.0 device switch upstream 1234:2000 -- 04:01.0 downstream 1234:2000
//         05:00.0 endpoint 8086:15ef
#include "PcieBench.h"

#include "fabrictests/pcietunnelling/LinkTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/setup/PCIeServices.h"

#include "fabricsvc/pci/PciCore.h"

namespace {

constexpr std::uint32_t kHostSwitchId = 0x11501234;
constexpr std::uint32_t kDeviceSwitchId = 0x20001234;

class PcieLinkTesterCommon : public PcieBenchTest
{
protected:
    PcieLinkTesterCommon()
    {
        Install("pcie-tunnelling.json");
        m_Services.emplace(AN_HOST_DFP1, SampleVif());
        m_Services->initSetup(SetupAdapter::TARGET_SPEED_MAX_GEN, FIRST_SETUP);
        m_Services->setTestedAdapter(8);
        m_Common.emplace(&*m_Services, &m_Analyzer);
    }
    void PathUp()
    {
        m_Services->setupPath();
        m_Services->updateEntryUnderTest();
    }
    std::uint8_t PortBus(const PCIEPort& port) { return port.bus; }

    std::optional<PCIeServices> m_Services;
    PCIeAnalyzerServices m_Analyzer;
    std::optional<LinkTesterCommon> m_Common;
};

TEST_F(PcieLinkTesterCommon, OnlyL0CountsAsRetrainedAndOnlyL1AsL1)
{
    EXPECT_FALSE(m_Common->verifyLinkRetrain()) << "Detect";
    EXPECT_FALSE(m_Common->verifyL1State());
    PathUp();
    EXPECT_TRUE(m_Common->verifyLinkRetrain()) << "L0";
    EXPECT_FALSE(m_Common->verifyL1State());
    const PCIEPort& entry = *m_Services->getEntryUnderTest();
    core::Core_WritePciConfig32(entry.bus, entry.device, entry.function, 20, 0x2, 0x3);
    Clock::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(m_Common->verifyLinkRetrain()) << "L1";
    EXPECT_TRUE(m_Common->verifyL1State());
    core::Core_WritePciConfig32(entry.bus, entry.device, entry.function, 20, 0x10, 0x13);
    EXPECT_FALSE(m_Common->verifyLinkRetrain()) << "Disabled";
    EXPECT_FALSE(m_Common->verifyL1State());
}

TEST_F(PcieLinkTesterCommon, LinkCapabilitiesOrZeroNamingTheFunction)
{
    PathUp();
    EXPECT_EQ((m_Common->getLinkCapabilitiesReg(2, 1, 0) >> 10) & 3, 2u) << "ASPM L1 only";
    EXPECT_EQ(m_Common->getLinkCapabilitiesReg(9, 0, 0), 0u);
    EXPECT_TRUE(Logged("No access to capability register. BDF:9.0.0"));
}

TEST_F(PcieLinkTesterCommon, TheTreeIsSearchedDepthFirstAPortBeforeItsChildren)
{
    PathUp();
    PCIEPort root = PCIeServices::newPCIePort(0, 7, 0, nullptr);
    PCIeServices::mapPCIeDeviceTree(root);
    struct Case
    {
        const char* name;
        const PCIEPort* from;
        std::uint32_t id;
        bool found;
        unsigned bus;
    };
    PCIEPort hostSwitch = root.children.front();
    const Case cases[] = {
        {"the root itself", &root, 0x00071234, true, 0},
        {"the first in order before the port below it with the same ID", &root, kHostSwitchId, true, 1},
        {"a port that matches before its child that matches too", &hostSwitch, kHostSwitchId, true, 1},
        {"deeper", &root, kDeviceSwitchId, true, 3},
        {"the endpoint", &root, 0x15EF8086, true, 5},
        {"nothing", &root, 0xDEADBEEF, false, 0xAA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PCIEPort found;
        found.bus = 0xAA;
        EXPECT_EQ(m_Common->getPortInPcieTreeFromDeviceId(*c.from, c.id, found), c.found);
        EXPECT_EQ(found.bus, c.bus) << "untouched when nothing matches";
    }
}

TEST_F(PcieLinkTesterCommon, AFailingScriptFailsTheBackgroundRunToo)
{
    PathUp();
    m_Analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, true);
    ASSERT_TRUE(m_Analyzer.stopAnalyzerAndInitTrace("PCIe shared checks"));
    EXPECT_TRUE(m_Common->runBackgroundVSE());
    EXPECT_FALSE(m_Common->runVSEWithBackground("PCIeTunnelPTM.vse", "PTM packet")) << "no PTM in the trace";
    EXPECT_TRUE(Logged("Running PTM packet check on trace."));
    EXPECT_EQ(StatusOf("USB4: 11.2.4.1"), TEST_STATUS_FAIL) << "the script's assertMessage";
}

} // namespace
