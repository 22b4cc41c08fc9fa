#pragma once
// What both summaries share besides the layout: the abort text of their frame,
// and the topology they summarise, taken from the hardware with every link at
// its fastest.
class Router;
class Tests;

inline constexpr char kSummaryAbortText[] = "Summary aborted unexpectedly.";

// testInit, the routers built from the hardware, the link mode applied; the host router.
Router& BuildSummaryTopology(Tests& fixture);
