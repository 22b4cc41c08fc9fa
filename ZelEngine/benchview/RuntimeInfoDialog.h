#pragma once
// The results dialog of a tree node, built over the node's run counters.
#include "promptkit/ResultSummary.h"
#include "groundwork/SvWrapper.h"

class QDialog;
class QWidget;

QDialog* MakeRuntimeInfoDialog(sv_wrapper const& title, sv_wrapper const& label, ResultSummary& counters,
                               bool showTestResults, QWidget* parent);
