#pragma once
// The simulated path of the PCI-access seam: the PCI tree of the simulated
// bench, reached through the bench library's entry points.

#include "fabricsvc/pci/PciAccess.h"

// A factory over the bench's PCI tree when a bench serves the process (one
// installed by a test, or the one ZEL_BENCH or the setting "SimulatedBench"
// names, which is made here if need be); empty when none is selected.
// Throws std::runtime_error when a selected bench cannot be loaded or made.
PciAccessFactory BenchPciAccessFactory();
