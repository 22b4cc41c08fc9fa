#include "benchview/RuntimeInfoDialog.h"

#include "promptkit/TestSuiteRuntimeInfo.h"

QDialog* MakeRuntimeInfoDialog(sv_wrapper const& title, sv_wrapper const& label, ResultSummary& counters,
                               bool showTestResults, QWidget* parent)
{
    return new TestSuiteRuntimeInfo(title, label, counters, showTestResults, parent);
}
