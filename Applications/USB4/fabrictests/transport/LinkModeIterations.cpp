#include "fabrictests/transport/LinkModeIterations.h"

#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/LinkModeName.h"
#include "fabrictests/core/Tests.h"
#include "groundwork/FormattedString.h"

#include <string>

namespace {

constexpr const char* kLinkModeIterationRule = "======================================\n";

} // namespace

void AddAsymmetricGen4Modes(Tests& fixture, std::vector<SetupAdapter::TargetLinkMode>& modes)
{
    if (!fixture.m_testAnalyzer.getAnalyzerAsymmetricSupport(ANALYZER_PRIMARY))
        return;
    constexpr auto gen4 = SetupAdapter::TARGET_SPEED_GEN4;
    constexpr auto x2 = SetupAdapter::TARGET_WIDTH_X2;
    if (fixture.m_asymTxSupported)
        modes.push_back({gen4, x2, SetupAdapter::TARGET_ASYMMETRIC_3TX});
    if (fixture.m_asymRxSupported)
        modes.push_back({gen4, x2, SetupAdapter::TARGET_ASYMMETRIC_3RX});
}

void StartLinkModeIteration(ExerciserTest& test, ExerciserFiles& files, const char* shortName,
                            const SetupAdapter::TargetLinkMode& mode)
{
    test.exerciser.SetGen(test.fixture.getConfigSpeed(mode.speed), true);
    const CSafeString name = NameStr(mode.speed, mode.width, SetupAdapter::RSFEC_ON, mode.asymmetry);
    files.m_runName = CFormattedString("%s %s_%s", shortName, test.ufp() ? "UFP" : "DFP", name.get()).Text();
    test.announce(std::string("\n") + kLinkModeIterationRule,
                  CFormattedString("Test Iteration:  %s\n", name.get()).Text(), kLinkModeIterationRule);
}
