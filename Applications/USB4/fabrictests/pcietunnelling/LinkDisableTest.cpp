// TD 11.006: Link Disable on the port above a tunnelled PCIe link takes it to
// Disabled and clearing it trains it back, on every adapter under test and
// once on the router's upstream side.
#include "fabrictests/pcietunnelling/PCIeTunnelingTests.h"

#include "fabrictests/pcietunnelling/LinkDisableTester.h"
#include "fabrictests/pcietunnelling/TesterDrivenFrame.h"

namespace {

constexpr TesterDrivenTest kLinkDisableTest{"TD 11.006 Link Disable Test", "TD 11.006", "Test aborted due to error.",
                                            TesterPreparation::Standard, true, &MakePcieTester<LinkDisableTester>};

} // namespace

extern "C" bool TD_11_006_LinkDisableTest(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                          std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    return RunTesterDrivenTest(kLinkDisableTest,
                               ReadPCIeTestArguments(setupType, vif, segment, portIndex, routerIndex, noAnalyzer));
}
