// "host": { "hostInterfaces": [ ... ] }: the host's USB4 host interfaces, each
// on the PCI bus or the platform bus:
//   { "pci": "0000:00:0d.2", "vendor": "0x1234", "device": "0x5678",
//     "windowSize": "0x3A000", "rings": 12, "version": 1 }
//   { "platform": 3, "rings": 12 }
#include <algorithm>
#include <string>
#include <vector>

#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"
#include "benchsim/hostif/HostInterface.h"

namespace {

// Returns the instance it names, which must be unique on the bench.
std::string ReadHostInterface(const BenchJson& entry, BenchBuilder& builder)
{
    entry.allowMembers({"name", "pci", "platform", "vendor", "device", "windowSize", "rings", "version"});
    HostInterfaceConfig config;
    if (entry.has("pci") == entry.has("platform"))
        entry.fail("must name either \"pci\" or \"platform\"");
    if (entry.has("pci")) {
        const BenchJson address = entry.member("pci");
        const std::optional<PciAddress> parsed = PciAddress::Parse(address.text());
        if (!parsed)
            address.fail("must be a PCI address such as \"0000:00:0d.2\"");
        config.pci = *parsed;
    } else {
        config.busType = HostInterfaceBus::Platform;
        config.platformId = static_cast<std::uint32_t>(entry.member("platform").number(0, 0xFFFFFFFF));
        if (entry.has("vendor") || entry.has("device"))
            entry.fail("names a vendor or device, which only a PCI host interface has");
    }
    if (entry.has("name"))
        config.name = entry.member("name").text();
    config.vendorId = static_cast<std::uint16_t>(entry.number("vendor", config.vendorId, 0, 0xFFFF));
    config.deviceId = static_cast<std::uint16_t>(entry.number("device", config.deviceId, 0, 0xFFFF));
    config.windowSize = static_cast<std::uint32_t>(
        entry.number("windowSize", config.windowSize, hostif::kMinWindowSize, hostif::kMaxWindowSize));
    if (config.windowSize % 4 != 0)
        entry.member("windowSize").fail("must be a whole number of dwords");
    config.rings = static_cast<std::uint32_t>(entry.number("rings", config.rings, 1, hostif::kMaxRings));
    config.version = static_cast<std::uint32_t>(entry.number("version", config.version, 1, std::size(hostif::kVersions)));
    builder.hostInterface(config);
    return config.busType == HostInterfaceBus::Pci ? config.pci.text() : "platform " + std::to_string(config.platformId);
}

void ReadHostInterfaces(const BenchJson& section, BenchBuilder& builder)
{
    std::vector<std::string> instances;
    for (const BenchJson& entry : section.elements()) {
        std::string instance = ReadHostInterface(entry, builder);
        if (std::find(instances.begin(), instances.end(), instance) != instances.end())
            entry.fail("repeats the host interface " + instance);
        instances.push_back(std::move(instance));
    }
}

const BenchSection kHostInterfaceSection{"host.hostInterfaces", &ReadHostInterfaces};

} // namespace
