#include "PcieSuiteFunctions.h"

#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include <cstdint>
#include <initializer_list>

namespace {

using PcieEntry = bool (*)(std::uint64_t, CVendorInfoFile*, std::uint64_t, std::uint64_t, std::uint64_t,
                           std::uint64_t);

} // namespace

void RunPcieSuiteFunctions(const PcieSuiteArguments& args, bool routerStructure)
{
    EnablePCIeTunneling();
    PCIeTunnelingEnablePwrMgmnt();
    const auto run = [&](PcieEntry entry) {
        entry(args.type, args.vif, args.segment, args.portIndex, args.routerIndex, 0);
    };
    if (routerStructure)
        run(TD_11_001_RouterStructureTest);
    for (const PcieEntry entry :
         {TD_11_002_SupportedTunnelSpeedTest, TD_11_003_UnsupportedLTSSMStatesTest, TD_11_004_HotResetTest,
          TD_11_005_LinkRetrainTest, TD_11_006_LinkDisableTest, TD_11_007_ASPML1TrafficTest,
          TD_11_010_MaxPayloadSizeSupportTest, TD_11_011_PCIeStressTrafficTest, TD_11_012_PTMTest, TD_11_016_LTRTest})
        run(entry);
    // Its arguments in the order the suites give them.
    TD_11_018_ACSSupportTest(args.type, args.vif, args.portIndex, args.routerIndex, args.segment, 0);
    run(TD_11_019_FPBSupportTest);
    run(TD_11_020_PathTeardownTest);
}
