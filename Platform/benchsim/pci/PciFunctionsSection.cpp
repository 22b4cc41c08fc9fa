// "host": { "pciFunctions": [ ... ] }: functions of the host's PCI tree
// besides the PCI host interfaces, which are in it already:
//   { "address": "0000:00:07.0", "kind": "rootPort", "vendor": "0x8086", "device": "0x9a23",
//     "secondaryBus": 1, "subordinateBus": "0x38", "linkUp": false }
//   { "address": "0000:01:00.0", "kind": "endpoint", "vendor": "0x8086", "device": "0x15ef",
//     "class": "0x088000", "bars": [ { "size": "0x40000", "address": "0x6100000000" } ] }
// Kinds: hostBridge, endpoint, integratedEndpoint, rootPort, upstreamPort,
// downstreamPort. Optional: "revision", "subsystemVendor", "subsystem",
// "linkWidth", "linkSpeed"; a BAR's "is64Bit" (true) and "prefetchable" (false);
// a host bridge's "capabilityList" (false; true: one vendor-specific capability).
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"
#include "benchsim/pci/PciTree.h"

namespace {

PciBar ReadBar(const BenchJson& entry)
{
    entry.allowMembers({"size", "address", "is64Bit", "prefetchable"});
    PciBar bar;
    bar.size = entry.member("size").number(16, std::uint64_t{1} << 63);
    bar.address = entry.number("address", 0, 0, ~std::uint64_t{0});
    if (entry.has("is64Bit"))
        bar.is64Bit = entry.member("is64Bit").flag();
    if (entry.has("prefetchable"))
        bar.prefetchable = entry.member("prefetchable").flag();
    return bar;
}

PciFunctionSpec ReadFunction(const BenchJson& entry)
{
    entry.allowMembers({"address", "kind", "vendor", "device", "class", "revision", "subsystemVendor", "subsystem",
                        "bars", "secondaryBus", "subordinateBus", "linkWidth", "linkSpeed", "linkUp",
                        "capabilityList"});
    PciFunctionSpec spec;
    const BenchJson address = entry.member("address");
    const std::optional<PciAddress> parsed = PciAddress::Parse(address.text());
    if (!parsed)
        address.fail("must be a PCI address such as \"0000:00:07.0\"");
    spec.address = *parsed;
    const BenchJson kind = entry.member("kind");
    const std::optional<PciFunctionKind> known = PciFunctionKindNamed(kind.text());
    if (!known)
        kind.fail("must be hostBridge, endpoint, integratedEndpoint, rootPort, upstreamPort or downstreamPort");
    spec.kind = *known;
    spec.vendorId = static_cast<std::uint16_t>(entry.member("vendor").number(0, 0xFFFF));
    spec.deviceId = static_cast<std::uint16_t>(entry.member("device").number(0, 0xFFFF));
    spec.classCode = static_cast<std::uint32_t>(entry.number("class", 0, 0, 0xFFFFFF));
    spec.revision = static_cast<std::uint8_t>(entry.number("revision", 0, 0, 0xFF));
    spec.subsystemVendorId = static_cast<std::uint16_t>(entry.number("subsystemVendor", 0, 0, 0xFFFF));
    spec.subsystemId = static_cast<std::uint16_t>(entry.number("subsystem", 0, 0, 0xFFFF));
    if (entry.has("bars"))
        for (const BenchJson& bar : entry.member("bars").elements())
            spec.bars.push_back(ReadBar(bar));
    const bool bridge = spec.kind == PciFunctionKind::RootPort || spec.kind == PciFunctionKind::UpstreamPort
        || spec.kind == PciFunctionKind::DownstreamPort;
    if (bridge != (entry.has("secondaryBus") && entry.has("subordinateBus")))
        entry.fail(bridge ? "is a bridge and must name its \"secondaryBus\" and \"subordinateBus\""
                          : "is not a bridge and has no secondary or subordinate bus");
    spec.secondaryBus = static_cast<std::uint8_t>(entry.number("secondaryBus", 0, 1, 0xFF));
    spec.subordinateBus = static_cast<std::uint8_t>(entry.number("subordinateBus", 0, 1, 0xFF));
    spec.linkWidth = static_cast<std::uint8_t>(entry.number("linkWidth", spec.linkWidth, 1, 32));
    spec.linkSpeed = static_cast<std::uint8_t>(entry.number("linkSpeed", spec.linkSpeed, 1, 6));
    if (entry.has("linkUp")) {
        if (spec.kind != PciFunctionKind::RootPort && spec.kind != PciFunctionKind::DownstreamPort)
            entry.member("linkUp").fail("belongs to root and downstream ports only");
        spec.linkUp = entry.member("linkUp").flag();
    }
    if (entry.has("capabilityList")) {
        if (spec.kind != PciFunctionKind::HostBridge)
            entry.member("capabilityList").fail("belongs to host bridges only");
        spec.capabilityList = entry.member("capabilityList").flag();
    }
    try {
        (void)PciFunction(spec);
    } catch (const std::invalid_argument& e) {
        entry.fail(std::string("describes a function the registers cannot hold: ") + e.what());
    }
    return spec;
}

void ReadPciFunctions(const BenchJson& section, BenchBuilder& builder)
{
    std::vector<PciAddress> addresses;
    for (const BenchJson& entry : section.elements()) {
        const PciFunctionSpec spec = ReadFunction(entry);
        if (std::find(addresses.begin(), addresses.end(), spec.address) != addresses.end())
            entry.fail("repeats the PCI function " + spec.address.text());
        addresses.push_back(spec.address);
        builder.pciFunction(spec);
    }
}

const BenchSection kPciFunctionsSection{"host.pciFunctions", &ReadPciFunctions};

} // namespace
