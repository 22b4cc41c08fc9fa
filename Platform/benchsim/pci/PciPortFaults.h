#pragma once
// The faults that change what the PCI tree's functions say as they power on:
// the PTM roles, and what the ports of a tunnelled PCIe link declare (link
// speed, ASPM, L1 PM Substates, payload size, the defaults of LTR, ACS and
// FPB). Each applies to every function of its kind the tree holds.

#include <functional>

#include "benchsim/pci/PciFunction.h"

class FaultSwitch;

// `on` tells whether a fault is switched on in the bench.
PciFunctionSpec WithPowerOnFaults(PciFunctionSpec spec, const std::function<bool(const FaultSwitch&)>& on);
