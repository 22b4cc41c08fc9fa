#include "fabrictests/logical/RetimerIterations.h"

#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "groundwork/FormattedString.h"

#include <optional>

namespace retimer_iterations {

constexpr int kPacketTypeAT = 0;
constexpr int kPacketTypeRT = 1;

void RunIteration(ExerciserTest& test, const RetimerIterations& iterations, ExerciserFiles& files, int packetType)
{
    std::optional<VSEParamClass> params;
    if (iterations.packetTypeParam) {
        params.emplace();
        params->Add("TestPacketTypeParam", packetType);
    }
    test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2), RsFecOnlyParams(), RunOnLanes::BothLanes,
              params ? &*params : nullptr});
    test.endRun(iterations.shortName);
}

} // namespace retimer_iterations

void RunRetimerIterations(ExerciserTest& test, const RetimerIterations& iterations)
{
    using namespace retimer_iterations;
    const bool ufp = test.ufp();
    test.announce("\n=============\n", "AT iteration:\n", "=============\n");
    RunIteration(test, iterations, ufp ? iterations.ufpAT : iterations.dfpAT, kPacketTypeAT);
    ExerciserFiles& rt = ufp ? iterations.ufpRT : iterations.dfpRT;
    const char* pattern = ufp ? iterations.ufpPattern : iterations.dfpPattern;
    // A counter that cannot wrap, whatever count the VIF declares.
    for (std::uint64_t index = 0; index <= test.fixture.m_numRetimers; ++index) {
        const int retimer = static_cast<int>(index);
        test.exerciser.SetIteration(iterations.testNumber, static_cast<unsigned>(retimer));
        const CFormattedString runName(pattern, retimer);
        if (iterations.abortMessage != nullptr)
            test.checkAbort(iterations.abortMessage);
        rt.m_runName = runName.Text();
        test.announce("\n========================\n", CFormattedString("RT iteration retimer %d:\n", retimer).Text(),
                      "========================\n");
        RunIteration(test, iterations, rt, kPacketTypeRT);
    }
}
