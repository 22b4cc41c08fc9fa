// TD 11.005: Retrain Link on the port above a tunnelled PCIe link retrains it
// and it comes back to L0, on every adapter under test and once on the
// router's upstream side.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/LinkRetrainTester.h"
#include "fabrictests/pcietunnelling/TesterDrivenFrame.h"

namespace {

constexpr TesterDrivenTest kLinkRetrainTest{"TD 11.005 Link Retrain Test", "TD 11.005", "Test aborted unexpectedly.",
                                            TesterPreparation::Standard, true, &MakePcieTester<LinkRetrainTester>};

} // namespace

extern "C" bool TD_11_005_LinkRetrainTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                          std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    return RunTesterDrivenTest(kLinkRetrainTest,
                               ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer));
}
