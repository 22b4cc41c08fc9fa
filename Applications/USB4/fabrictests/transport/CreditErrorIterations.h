#pragma once
// TD 5.009's two flow-control iterations, and on the hub's upstream facing port the decision to
// skip the shared one, taken from what the script of the dedicated one reports.
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/procedures/FlowControl.h"

class TestAnalyzer;

struct FlowControlIteration
{
    IFC ifc;
    ISE ise;
    EFC efc;
    ESE ese;
    const char* name;
    // Also the script parameter "flowControlParam".
    FLOW_CONTROL flowControl;
};

inline constexpr FlowControlIteration kFlowControlIterations[] = {
    {IFC_TRUE, ISE_FALSE, EFC_TRUE, ESE_FALSE, "Dedicated", FLOW_CONTROL_DEDICATED},
    {IFC_FALSE, ISE_TRUE, EFC_FALSE, ESE_TRUE, "Shared", FLOW_CONTROL_SHARED},
};

inline constexpr const char* kSkipSharedFormat =
    "Skipping Shared Flow Control Iteration. The Shared Buffering Capable bit is %ub.";

// The script's findings on the port under test; a variable it could not give stays 0.
struct SharedBufferingVariables
{
    // Non-zero when the script could read the port's Shared Buffering Capable bit.
    int readSBCOnPUT = 0;
    int sharedBufferingCapable = 0;
};

SharedBufferingVariables ReadSharedBufferingVariables(const TestAnalyzer& analyzer);

// Once set, the shared iteration is skipped.
class SharedIterationGate
{
public:
    // After the dedicated run: a port the script found without shared buffering sets the gate; one
    // it could not read is a warning, and the shared iteration runs.
    void judge(const SharedBufferingVariables& found);
    // True, with the skip line, for the shared iteration once the gate is set.
    bool skips(const FlowControlIteration& iteration) const;

private:
    bool m_skipShared = false;
};
