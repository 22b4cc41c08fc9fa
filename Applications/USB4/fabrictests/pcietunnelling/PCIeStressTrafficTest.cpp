// TD 11.011: a burst of traffic through a tunnelled PCIe link leaves no
// error in the ports' Advanced Error Reporting, behind every adapter under test.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/StressTrafficTestTester.h"
#include "fabrictests/pcietunnelling/TesterDrivenFrame.h"

namespace {

constexpr TesterDrivenTest kPcieStressTrafficTest{"TD 11.011 PCIe Stress Traffic Test", "TD 11.011", "Test aborted unexpectedly.",
                                                  TesterPreparation::BeforeTheGate, false, &MakePcieTester<StressTrafficTestTester>};

} // namespace

extern "C" bool TD_11_011_PCIeStressTrafficTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                                std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    return RunTesterDrivenTest(kPcieStressTrafficTest,
                               ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer));
}
