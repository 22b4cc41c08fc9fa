// "host": { "driverStacks": [ { "controller": "0000:00:0d.0", "hardwareId": "PNP0D15" } ] }:
// the xHCI controllers the USB4 host's stack holds until the driver-stack
// switcher hands them to the compliance driver ("hardwareId" is optional).
#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"
#include "benchsim/stacks/DriverStacks.h"

namespace {

void ReadDriverStacks(const BenchJson& section, BenchBuilder& builder)
{
    for (const BenchJson& entry : section.elements()) {
        entry.allowMembers({"controller", "hardwareId"});
        const BenchJson address = entry.member("controller");
        const std::optional<PciAddress> parsed = PciAddress::Parse(address.text());
        if (!parsed)
            address.fail("must be a PCI address such as \"0000:00:0d.0\"");
        // The model refuses a controller named twice or an unknown hardware id.
        builder.heldByUsb4Host(*parsed, entry.has("hardwareId") ? entry.member("hardwareId").text() : std::string());
    }
}

const BenchSection kDriverStacksSection{"host.driverStacks", &ReadDriverStacks};

} // namespace
