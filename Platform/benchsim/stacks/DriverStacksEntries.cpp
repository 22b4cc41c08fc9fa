// The entry points the driver-stack switcher's stand-in (libdriverflip)
// resolves by name when a bench serves the process.
#include "benchsim/Bench.h"
#include "benchsim/stacks/DriverStacks.h"

#define BENCHSIM_EXPORT extern "C" __attribute__((visibility("default")))

// Hands the held controllers of a kind to the compliance driver; how many moved.
BENCHSIM_EXPORT unsigned BenchSimDriverflipSwitch(unsigned kind)
{
    Bench* bench = Bench::Current();
    DriverStacks* stacks = bench != nullptr ? bench->find<DriverStacks>() : nullptr;
    return stacks != nullptr ? stacks->switchKind(kind) : 0;
}

// Gives every switched controller back to the USB4 host's stack; how many moved.
BENCHSIM_EXPORT unsigned BenchSimDriverflipRestore()
{
    Bench* bench = Bench::Current();
    DriverStacks* stacks = bench != nullptr ? bench->find<DriverStacks>() : nullptr;
    return stacks != nullptr ? stacks->restore() : 0;
}
