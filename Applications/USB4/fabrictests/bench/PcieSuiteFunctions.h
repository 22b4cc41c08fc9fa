#pragma once
// The chapter 11 suites' test functions in their order, as the chapter benchmarks run them in
// their own process on the suite's bench for its floor (the verdicts are the suite runs'; here one
// test's status runs on into the next).
#include "fabrictests/setup/SetupTypes.h"

#include <cstdint>

class CVendorInfoFile;

struct PcieSuiteArguments
{
    SETUP_TYPE type;
    CVendorInfoFile* vif;
    std::uint16_t segment;
    std::uint64_t portIndex;
    std::uint16_t routerIndex;
};

// The host prepared for PCIe tunnelling as the suites' initialisation does, then TD 11.002 to
// TD 11.020, TD 11.001 before them when `routerStructure`.
void RunPcieSuiteFunctions(const PcieSuiteArguments& args, bool routerStructure);
