// TD 11.007: a tunnelled PCIe link with ASPM L1 enabled enters L1 when idle
// and leaves it for traffic, behind every adapter under test.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/ASPML1Tester.h"
#include "fabrictests/pcietunnelling/TesterDrivenFrame.h"

namespace {

constexpr TesterDrivenTest kASPML1TrafficTest{"TD 11.007 ASPM L1 Test", "TD 11.007", "Test aborted unexpectedly.",
                                              TesterPreparation::Standard, false, &MakePcieTester<ASPML1Tester>};

} // namespace

extern "C" bool TD_11_007_ASPML1TrafficTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                            std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    return RunTesterDrivenTest(kASPML1TrafficTest,
                               ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer));
}
