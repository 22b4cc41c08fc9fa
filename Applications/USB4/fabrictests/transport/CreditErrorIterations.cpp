#include "fabrictests/transport/CreditErrorIterations.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/procedures/TestAnalyzer.h"

SharedBufferingVariables ReadSharedBufferingVariables(const TestAnalyzer& analyzer)
{
    SharedBufferingVariables found;
    if (!analyzer.getScriptVariable("readSBCOnPUT", found.readSBCOnPUT, ANALYZER_PRIMARY))
        found.readSBCOnPUT = 0;
    if (!analyzer.getScriptVariable("sharedBufferingCapable", found.sharedBufferingCapable, ANALYZER_PRIMARY))
        found.sharedBufferingCapable = 0;
    return found;
}

void SharedIterationGate::judge(const SharedBufferingVariables& found)
{
    if (found.readSBCOnPUT == 0)
        ConfigLog().Write(TEST_STATUS_WARNING, "Unable to determine if PUT supported Shared Buffers.");
    else if (found.sharedBufferingCapable == 0)
        m_skipShared = true;
}

bool SharedIterationGate::skips(const FlowControlIteration& iteration) const
{
    if (iteration.flowControl != FLOW_CONTROL_SHARED || !m_skipShared)
        return false;
    ConfigLog().Info(kSkipSharedFormat, 0u);
    return true;
}
