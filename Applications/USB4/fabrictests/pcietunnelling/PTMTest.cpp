// TD 11.012: the ports of a tunnelled PCIe link measure time with PTM, each in
// its role, behind every adapter under test.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/PTMTester.h"
#include "fabrictests/pcietunnelling/TesterDrivenFrame.h"

namespace {

constexpr TesterDrivenTest kPTMTest{"TD 11.012 PTM Test", "TD 11.012", "Test aborted due to error.",
                                    TesterPreparation::PerformerVerdict, false, &MakePcieTester<PTMTester>};

} // namespace

extern "C" bool TD_11_012_PTMTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                  std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    return RunTesterDrivenTest(kPTMTest,
                               ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer));
}
