#pragma once
// The results dialog of a tree node, built over the node's seven run counters. The engine and
// the dialog library each declare the counter record; this file is the one place that joins them.
#include <cstdint>

#include "SvWrapper.h"

class QDialog;
class QWidget;

QDialog* MakeRuntimeInfoDialog(sv_wrapper const& title, sv_wrapper const& label, std::uint32_t* counters,
                               bool showTestResults, QWidget* parent);
