// TD 8.015 in the test process, without an analyzer (usage 3): whether the
// operation must be supported follows the VIF's PCIe tunnelling support, and
// the PCIe path the test sets up is down again however the test ends.
//
//   [Host]          the router under test, PCIe downstream adapters 7 and 8
//     1 |
//   [Device]        PCIe upstream adapter 5
#include "AccessBench.h"
#include "VifSamples.h"

#include "fabrictests/routerops/RouterOpsTests.h"

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/PcieTunnels.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/hostif/HostInterface.h"
#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"

#include <vector>

namespace {

using namespace vifsample;

constexpr std::uint64_t kMappingNoAnalyzer = 3;
constexpr std::uint8_t kMappingFirstDown = 7;

struct MappingSupportCase {
    const char* name;
    bool vifTunnelling;
    const char* fault;
    bool passes;
    std::vector<const char*> lines;
    std::vector<const char*> absent;
};

class PcieMappingOperationInProcess : public AccessBenchTest
{
protected:
    bool Run(bool vifTunnelling, const char* fault)
    {
        fabric::RouterSpec host;
        host.version = 2;
        host.underTest = true;
        host.adapters = {{kMappingFirstDown, fabric::regs::AdapterType::PcieDown},
                         {8, fabric::regs::AdapterType::PcieDown}};
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1).version(2).withPcie(5);
        if (fault)
            builder.fault(fault);
        InitOnUnenumerated(builder);
        ClearLog();
        CAppState::Log()->BeginFunction();
        const CVendorInfoFile& vif = m_Vifs.Open(
            Product({VifRouter({VifField("USB4_Num_PCIe_DN_Adapters", 2)})}, {VifField("USB4_Num_PCIe_DN_Bridges", 2)}) +
            Component({VifField("USB4_Supported", 1), VifField("USB4_DFP_Supported", 1),
                       VifField("USB4_UFP_Supported", 0), VifField("USB4_Router_Index", 0),
                       VifField("USB4_Lane_0_Adapter", 1), VifField("USB4_PCIe_Tunneling_Supported", vifTunnelling)}));
        return TD_8_015_GetPCIeDownstreamMappingOperationTest(AN_HOST_DFP1, const_cast<CVendorInfoFile*>(&vif), 0,
                                                             kMappingNoAnalyzer, 0);
    }

    // Whether the tunnel of the host's first PCIe downstream adapter is up.
    bool TunnelUp() const
    {
        const fabric::Adapter* down = TheFabric().hostRouter().adapter(kMappingFirstDown);
        return down && !TheFabric().pcie().resetAsserted(*down, Clock::now());
    }

    VifFiles m_Vifs;
};

TEST_F(PcieMappingOperationInProcess, TheVifsPcieTunnellingSupportDecidesWhetherTheOperationIsDue)
{
    const MappingSupportCase cases[] = {
        {"supported as the VIF says", true, nullptr, true,
         {"Operation Not Supported _ONS_ field is 0b Verified.",
          "Verified that Downstream PCIe Adapter 7 has a valid entry in PCIe Downstream mapping."},
         {"Tearing down PCIe path..."}},
        // Left early, after the path was set up: the path is torn down all the same.
        {"not supported though the VIF says it tunnels PCIe", true, "router.operation.pcie_mapping_ons", false,
         {"Starting Verification for PCIe Adapter Number 7...", "PCIe path setup completed...", "8.3.1.3.1.1",
          "(expected 0b)", "Exiting test...", "Tearing down PCIe path 0 0 0 0 0 0 0"},
         {"Verifying that Downstream PCIe Adapter"}},
        {"not supported as the VIF says", false, "router.operation.pcie_mapping_ons", true,
         {"UUT does not support PCIe Tunneling.", "Operation Not Supported _ONS_ field is 1b Verified.",
          "Exiting test..."},
         {}},
        {"supported though the VIF says it does not tunnel PCIe", false, nullptr, false,
         {"8.3.1.3.1.1", "(expected 1b)", "Verified that Downstream PCIe Adapter 8 has a valid entry"},
         {}},
    };
    for (const MappingSupportCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.vifTunnelling, c.fault), c.passes);
        for (const char* line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
        for (const char* line : c.absent)
            EXPECT_FALSE(Logged(line)) << line;
        EXPECT_FALSE(TunnelUp());
    }
}

} // namespace
