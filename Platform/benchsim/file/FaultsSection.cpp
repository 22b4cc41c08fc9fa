// "faults": the names of the fault switches turned on, e.g.
//   "faults": ["host_interface.reset.stuck"]
#include "benchsim/BenchBuilder.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"

namespace {

void ReadFaults(const BenchJson& section, BenchBuilder& builder)
{
    for (const BenchJson& entry : section.elements()) {
        const std::string name = entry.text();
        const FaultSwitch* fault = FaultCatalogue::Find(name);
        if (!fault)
            entry.fail("names no fault switch: \"" + name + "\" (benchsim faults lists them)");
        builder.fault(*fault);
    }
}

const BenchSection kFaultsSection{"faults", &ReadFaults};

} // namespace
