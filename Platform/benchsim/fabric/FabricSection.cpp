// The bench file's USB4 fabric:
//   "host": { "hostInterfaces": [ ... ],
//             "hostRouter": { "version": 2, "usb4Ports": 2, "hostInterfaceAdapter": 5,
//                             "adapters": [ { "number": 6, "type": "dpIn" } ] } },
//   "devices": [ { "at": [1], "name": "Device 1", "version": 1,
//                  "link": { "generation": 3, "width": 2, "bonding": true, "retimers": 1,
//                            "deviceGeneration": 3, "asymmetric": true, "deviceAsymmetricRequest": "3 Rx",
//                            "analyzer": true, "plugged": false,
//                            "cable": { "generation": 4, "asymmetric": true, "delayNs": 5.0 } },
//                  "clx": { "cl0s": true, "cl1": true, "cl2": false, "refuses": ["CL0s"] }, "forwardingTimeNs": 3000,
//                  "tunnelledForwardingNs": 300, "tunnelledSpreadNs": 0,
//                  "tmu": { "uniDirectional": true, "timeSync": true, "clockOffsetPpm": -25.5 },
//                  "vendorCapabilities": [ { "form": "vsec", "id": 1, "length": 8 } ], "laneErrors": ["OSE"],
//                  "adapters": [ { "number": 5, "type": "dpIn", "source": { "bandwidthGbps": 10 } },
//                                { "number": 6, "type": "dpOut", "sink": true, "localCap": "0x05C0A235" },
//                                { "number": 8, "type": "pcieUp" } ],
//                  "pcieEndpoints": [ { "vendor": 32902, "device": 4660, "class": 787248 } ] },
//                { "at": [3], "adapters": [ { "number": 7, "type": "usb3Up", "usb3Rate": "gen2x1" } ],
//                  "usb3Device": { "kind": "compliance", "speed": "gen2x1" } },
//                { "at": [1, 3], "variant": "tbt3", "sideband": "tbt3", "upstreamAdapter": 3 },
//                { "at": [1, 5], "tbt3Compatible": true,
//                  "link": { "cable": { "kind": "tbt3Active" } } } ],
//   "spares": [ { "name": "TBT3 partner", "variant": "tbt3", "sideband": "tbt3" } ]
// A device hangs by its link on the adapter its route ends with ("at": level 1
// first) of the router above it, on the last host router listed before it.
// A link's "generation" is the fastest speed both its ports support,
// "deviceGeneration" a slower one of the device's port alone, "deviceAsymmetricRequest" the
// asymmetric width the device's port asks for by default ("3 Tx", "3 Rx": its own view); a cable of
// "generation" 0 (the default) carries whatever the ports support.
// Every router may name its "drom" (fabric/DromFile.cpp), its ports'
// "sideband" channel: "usb4" (the default) or "tbt3" (no USB4 sideband
// channel), and the capability layout of its PCI functions ("pcie", below).
// USB3 (fabric/Usb3Tunnels.h): the host router's "xhci" names the xHCI
// controller (listed before it) whose USB 3 root ports its usb3Down adapters
// are; "consumedUpstream" and "consumedDownstream" of such an adapter are its
// host controller's; a USB3 Gen T adapter's "genTPorts" are its Gen T ports
// (fabric/Usb3GenTCapability.h); a device router's "usb3Device" hangs behind its usb3Up
// adapter (as xHCI devices are written, without "port"). "laneHopIds": { "input": 19, "output": 23 }
// are a router's lane adapters' Max Input and Max Output HopID.
// A USB4 router that is "tbt3Compatible" has the vendor capabilities of a TBT3
// router and its DROM in the TBT3 form behind a bit-banged SPI flash. A cable
// is "passive" (the default), "tbt3Active" or "usb4Active" (re-timers at its ends).
#include <algorithm>
#include <bit>
#include <string>

#include "benchsim/BenchBuilder.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Drom.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/Usb3GenTRegisters.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/pci/PciAddress.h"
#include "benchsim/xhci/UsbDeviceSection.h"

using namespace fabric;

namespace {

// What is plugged into a DP OUT adapter: true for the DP reference sink, or
// { "kind": "sink" | "dongle", "multiFunction": true, "monitors": 1 }.
DpSinkSpec ReadDpSink(const BenchJson& value)
{
    DpSinkSpec sink;
    if (value.raw().IsBool()) {
        sink.kind = value.flag() ? DpSinkKind::ReferenceSink : DpSinkKind::None;
        return sink;
    }
    value.allowMembers({"kind", "multiFunction", "monitors"});
    const BenchJson kind = value.member("kind");
    if (kind.text() != "sink" && kind.text() != "dongle")
        kind.fail("must be \"sink\" or \"dongle\"");
    sink.kind = kind.text() == "sink" ? DpSinkKind::ReferenceSink : DpSinkKind::Dongle;
    if (value.has("multiFunction"))
        sink.multiFunction = value.member("multiFunction").flag();
    sink.monitors = static_cast<unsigned>(value.number("monitors", 0, 0, 4));
    return sink;
}

// The DPTX behind a DP IN adapter: false when none is attached at power-on, or
// { "bandwidthGbps": 10, "allocation": true, "clockSync": { ... window counts ... } }.
DpSourceSpec ReadDpSource(const BenchJson& value)
{
    DpSourceSpec source;
    if (value.raw().IsBool()) {
        source.attached = value.flag();
        return source;
    }
    value.allowMembers({"bandwidthGbps", "allocation", "clockSync"});
    if (value.has("bandwidthGbps")) {
        const BenchJson gbps = value.member("bandwidthGbps");
        if (!gbps.raw().IsNumber() || gbps.raw().GetDouble() <= 0 || gbps.raw().GetDouble() > 80)
            gbps.fail("must be a number of Gbps above 0 and up to 80");
        source.bandwidthGbps = gbps.raw().GetDouble();
    }
    if (value.has("allocation"))
        source.allocation = value.member("allocation").flag();
    if (value.has("clockSync")) {
        const BenchJson clock = value.member("clockSync");
        clock.allowMembers({"maxWindowCount", "minWindowCount", "windowCountDiffPassCriteria", "minClockSyncRequired"});
        DpClockSyncSpec& sync = source.clockSync;
        for (const auto& [name, field] :
             {std::pair{"maxWindowCount", &DpClockSyncSpec::maxWindowCount},
              std::pair{"minWindowCount", &DpClockSyncSpec::minWindowCount},
              std::pair{"windowCountDiffPassCriteria", &DpClockSyncSpec::windowCountDiffPassCriteria},
              std::pair{"minClockSyncRequired", &DpClockSyncSpec::minClockSyncRequired}})
            sync.*field = static_cast<unsigned>(clock.number(name, sync.*field, 0, 0xFFFF));
    }
    return source;
}

// A USB3 Gen T adapter's "genTPorts": [ { "controller": 0, "port": 1 } ], "controller" (the USB3 host
// controller's index, 0 when absent) on a downstream adapter only.
std::vector<GenTPortSpec> ReadGenTPorts(const BenchJson& list, regs::AdapterType type)
{
    const bool down = type == regs::AdapterType::Usb3GenTDown;
    if (!down && type != regs::AdapterType::Usb3GenTUp)
        list.fail("is for USB3 Gen T adapters only");
    const std::vector<BenchJson> entries = list.elements();
    if (entries.size() > fields::Get(~0u, regs::ADP_USB3_GT_CS_0_PORT_COUNT_MASK))
        list.fail("holds more than 127 Gen T ports");
    std::vector<GenTPortSpec> ports;
    for (const BenchJson& entry : entries) {
        if (down)
            entry.allowMembers({"controller", "port"});
        else
            entry.allowMembers({"port"});
        GenTPortSpec port;
        port.controller = static_cast<std::uint8_t>(
            entry.number("controller", 0, 0, fields::Get(~0u, regs::ADP_USB3_GT_PORT_CS_0_HC_INDEX_MASK)));
        port.number = static_cast<std::uint8_t>(
            entry.member("port").number(0, fields::Get(~0u, regs::ADP_USB3_GT_PORT_CS_0_PORT_NUMBER_MASK)));
        ports.push_back(port);
    }
    return ports;
}

constexpr double kLargestClockOffsetPpm = 900;
// A cable delay time sync can measure: a few centimetres to a few hundred metres.
constexpr double kShortestCableDelayNs = 0.1;
constexpr double kLongestCableDelayNs = 1000;

void ReadAdapters(const BenchJson& list, RouterSpec& spec)
{
    for (const BenchJson& entry : list.elements()) {
        entry.allowMembers({"number", "type", "sink", "source", "localCap", "usb3Rate", "consumedUpstream",
                            "consumedDownstream", "genTPorts"});
        ProtocolAdapterSpec adapter;
        adapter.number = static_cast<std::uint8_t>(entry.member("number").number(1, kMaxAdapter));
        const BenchJson type = entry.member("type");
        const std::string name = type.text();
        const regs::ProtocolAdapterKind* kind = nullptr;
        std::string known;
        for (const regs::ProtocolAdapterKind& candidate : regs::kProtocolAdapterKinds) {
            if (name == candidate.name)
                kind = &candidate;
            known += known.empty() ? "" : ", ";
            known += candidate.name;
        }
        if (!kind)
            type.fail("must be one of " + known);
        adapter.type = kind->type;
        const bool dpIn = adapter.type == regs::AdapterType::DpIn;
        const bool dpOut = adapter.type == regs::AdapterType::DpOut;
        if (entry.has("sink")) {
            if (!dpOut)
                entry.member("sink").fail("is for DP OUT adapters");
            adapter.sink = ReadDpSink(entry.member("sink"));
        }
        if (entry.has("source")) {
            if (!dpIn)
                entry.member("source").fail("is for DP IN adapters");
            adapter.source = ReadDpSource(entry.member("source"));
        }
        if (entry.has("localCap")) {
            if (!dpIn && !dpOut)
                entry.member("localCap").fail("is for DP adapters");
            adapter.localCap = static_cast<std::uint32_t>(entry.member("localCap").number(1, 0xFFFFFFFF));
        }
        const bool usb3 = adapter.type == regs::AdapterType::Usb3Down || adapter.type == regs::AdapterType::Usb3Up;
        for (const char* member : {"usb3Rate", "consumedUpstream", "consumedDownstream"})
            if (entry.has(member) && !usb3)
                entry.member(member).fail("is for USB3 adapters only");
        if (entry.has("usb3Rate")) {
            const BenchJson rate = entry.member("usb3Rate");
            if (rate.text() != "gen2x1" && rate.text() != "gen2x2")
                rate.fail("must be \"gen2x1\" or \"gen2x2\"");
            adapter.usb3Rate = rate.text() == "gen2x2" ? regs::USB3_RATE_GEN2X2 : regs::USB3_RATE_GEN2X1;
        }
        adapter.consumedUpstream = static_cast<std::uint16_t>(entry.number("consumedUpstream", 0, 0, 0xFFF));
        adapter.consumedDownstream = static_cast<std::uint16_t>(entry.number("consumedDownstream", 0, 0, 0xFFF));
        if (entry.has("genTPorts"))
            adapter.genTPorts = ReadGenTPorts(entry.member("genTPorts"), adapter.type);
        spec.adapters.push_back(adapter);
    }
}

// "pcie": the capability layout of the functions that stand for the router's
// PCIe adapters and endpoints, and what its ports declare:
//   { "expressCapability": "0x40", "powerManagement": "0x80", "msi": "0x90", "aer": true,
//     "ptm": { "version": 1, "requester": true, "responder": true, "root": false,
//              "enabled": true, "rootSelect": false },
//     "maxPayloadSize": 512, "switchDevice": "0x15ef" }
// A host router may name its ports' form: "hostPorts": "switch" (the default)
// or "rootPorts", with the root ports' "rootPortDevice".
// Power management and MSI take the first places free when not given.
void ReadCapabilityPlaces(const BenchJson& entry, PciCapabilityPlaces& places)
{
    const std::pair<const char*, PciCapabilityKind> members[] = {{"expressCapability", PciCapabilityKind::Express},
                                                                 {"powerManagement", PciCapabilityKind::PowerManagement},
                                                                 {"msi", PciCapabilityKind::Msi}};
    auto const offset = [&](const char* name) {
        const BenchJson member = entry.member(name);
        const auto at = static_cast<std::uint32_t>(member.number(0x40, 0xFC));
        if (at % 4 != 0)
            member.fail("must be a multiple of 4");
        return at;
    };
    if (entry.has("expressCapability"))
        places.express = offset("expressCapability");
    if (entry.has("powerManagement"))
        places.powerManagement = offset("powerManagement");
    if (entry.has("msi"))
        places.msi = offset("msi");
    try {
        (void)LayOutCapabilities(places);
    } catch (const PciLayoutError& error) {
        const std::string refused = std::string("is refused: ") + error.what();
        for (const auto& [name, kind] : members)
            if (kind == error.which() && entry.has(name))
                entry.member(name).fail(refused);
        entry.fail(refused);
    }
}

PcieFunctionLayout ReadPcieLayout(const BenchJson& entry, const RouterSpec& router, bool host)
{
    if (host)
        entry.allowMembers({"expressCapability", "powerManagement", "msi", "aer", "ptm", "maxPayloadSize",
                            "switchDevice", "hostPorts", "rootPortDevice"});
    else
        entry.allowMembers(
            {"expressCapability", "powerManagement", "msi", "aer", "ptm", "maxPayloadSize", "switchDevice"});
    PcieFunctionLayout layout;
    ReadCapabilityPlaces(entry, layout.capabilities);
    if (entry.has("aer"))
        layout.aer = entry.member("aer").flag();
    if (entry.has("ptm")) {
        const BenchJson ptm = entry.member("ptm");
        ptm.allowMembers({"version", "requester", "responder", "root", "enabled", "rootSelect"});
        PciPtmSpec spec;
        spec.version = static_cast<std::uint8_t>(ptm.number("version", spec.version, 0, 15));
        for (const auto& [name, flag] :
             {std::pair{"requester", &PciPtmSpec::requester}, std::pair{"responder", &PciPtmSpec::responder},
              std::pair{"root", &PciPtmSpec::root}, std::pair{"enabled", &PciPtmSpec::enabled},
              std::pair{"rootSelect", &PciPtmSpec::rootSelect}})
            if (ptm.has(name))
                spec.*flag = ptm.member(name).flag();
        layout.ptm = spec;
    }
    if (entry.has("maxPayloadSize")) {
        const BenchJson payload = entry.member("maxPayloadSize");
        layout.maxPayloadSize = static_cast<std::uint32_t>(payload.number(128, 4096));
        if (!std::has_single_bit(layout.maxPayloadSize))
            payload.fail("must be 128, 256, 512, 1024, 2048 or 4096 bytes");
        if (router.version == 1 && layout.maxPayloadSize != 128)
            payload.fail("must be 128: a version 1 router's ports support 128-byte payloads only");
    }
    layout.switchDevice = static_cast<std::uint16_t>(entry.number("switchDevice", 0, 0, 0xFFFF));
    if (entry.has("hostPorts")) {
        const BenchJson ports = entry.member("hostPorts");
        const std::string form = ports.text();
        if (form != "switch" && form != "rootPorts")
            ports.fail("must be \"switch\" or \"rootPorts\"");
        layout.rootPorts = form == "rootPorts";
    }
    if (entry.has("rootPortDevice")) {
        if (!layout.rootPorts)
            entry.member("rootPortDevice").fail("belongs to a host whose \"hostPorts\" are \"rootPorts\"");
        layout.rootPortDevice = static_cast<std::uint16_t>(entry.member("rootPortDevice").number(0, 0xFFFF));
    }
    return layout;
}

// A member that reads "usb4" or "tbt3": true for "tbt3".
bool NamesTbt3(const BenchJson& member)
{
    const std::string text = member.text();
    if (text != "usb4" && text != "tbt3")
        member.fail("must be \"usb4\" or \"tbt3\"");
    return text == "tbt3";
}

// The members every router has; `host`: also the host router's.
void ReadRouter(const BenchJson& entry, RouterSpec& spec, bool host = false)
{
    if (entry.has("name"))
        spec.name = entry.member("name").text();
    spec.version = static_cast<unsigned>(entry.number("version", spec.version, 1, 2));
    if (entry.has("variant"))
        spec.variant = NamesTbt3(entry.member("variant")) ? RouterVariant::Tbt3 : RouterVariant::Usb4;
    spec.usb4Ports = static_cast<unsigned>(entry.number("usb4Ports", spec.usb4Ports, 1, 31));
    spec.vendorId = static_cast<std::uint16_t>(entry.number("vendor", spec.vendorId, 0, 0xFFFF));
    spec.productId = static_cast<std::uint16_t>(entry.number("product", spec.productId, 0, 0xFFFF));
    if (entry.has("tbt3NotSupported"))
        spec.tbt3NotSupported = entry.member("tbt3NotSupported").flag();
    if (entry.has("underTest"))
        spec.underTest = entry.member("underTest").flag();
    if (entry.has("sharedBuffering"))
        spec.sharedBuffering = entry.member("sharedBuffering").flag();
    if (entry.has("byteCounting"))
        spec.byteCounting = entry.member("byteCounting").flag();
    if (entry.has("forwardingTimeNs"))
        spec.forwardingTime = std::chrono::nanoseconds(entry.member("forwardingTimeNs").number(0, 10000000));
    if (entry.has("tunnelledForwardingNs"))
        spec.tunnelledForwardingTime =
            std::chrono::nanoseconds(entry.member("tunnelledForwardingNs").number(0, 10000000));
    if (entry.has("tunnelledSpreadNs"))
        spec.tunnelledForwardingSpread = std::chrono::nanoseconds(entry.member("tunnelledSpreadNs").number(0, 10000000));
    if (entry.has("tbt3Compatible")) {
        spec.tbt3Compatible = entry.member("tbt3Compatible").flag();
        if (spec.tbt3Compatible && spec.variant == RouterVariant::Tbt3)
            entry.member("tbt3Compatible").fail("belongs to USB4 routers: a \"tbt3\" variant is a TBT3 router");
    }
    if (entry.has("sideband"))
        spec.sideband = NamesTbt3(entry.member("sideband")) ? SidebandChannel::Tbt3 : SidebandChannel::Usb4;
    if (entry.has("nvm")) {
        const BenchJson nvm = entry.member("nvm");
        const std::string text = nvm.text();
        if (text != "present" && text != "notImplemented" && text != "unsupported")
            nvm.fail("must be \"present\", \"notImplemented\" or \"unsupported\"");
        spec.nvm = text == "present" ? NvmSupport::Present
                   : text == "notImplemented" ? NvmSupport::NotImplemented
                                              : NvmSupport::Unsupported;
    }
    if (entry.has("adapters"))
        ReadAdapters(entry.member("adapters"), spec);
    if (entry.has("laneErrors"))
        for (const BenchJson& error : entry.member("laneErrors").elements()) {
            const auto known = std::find_if(std::begin(regs::kLaneErrors), std::end(regs::kLaneErrors),
                                            [&](const regs::LaneErrorName& name) { return error.text() == name.name; });
            if (known == std::end(regs::kLaneErrors))
                error.fail("must be one of OSE, TE, DBE, RDE");
            spec.laneErrors |= known->bit;
        }
    if (entry.has("vendorCapabilities"))
        for (const BenchJson& capability : entry.member("vendorCapabilities").elements()) {
            capability.allowMembers({"form", "id", "length"});
            VendorCapabilitySpec vendor;
            const BenchJson form = capability.member("form");
            if (form.text() != "vsc" && form.text() != "vsec")
                form.fail("must be \"vsc\" or \"vsec\"");
            vendor.extended = form.text() == "vsec";
            vendor.id = static_cast<std::uint8_t>(capability.member("id").number(0, 0xFF));
            vendor.dwords = static_cast<std::uint16_t>(capability.member("length").number(1, 0xFFFF));
            spec.vendorCapabilities.push_back(vendor);
        }
    if (entry.has("locked"))
        for (const BenchJson& adapter : entry.member("locked").elements())
            spec.lockedAdapters.push_back(static_cast<std::uint8_t>(adapter.number(1, kMaxAdapter)));
    if (entry.has("drom"))
        spec.drom = ReadDrom(entry.member("drom"));
    if (entry.has("laneHopIds")) {
        const BenchJson hops = entry.member("laneHopIds");
        hops.allowMembers({"input", "output"});
        spec.laneMaxInputHopId = static_cast<std::uint16_t>(hops.number("input", 0, 8, 2047));
        spec.laneMaxOutputHopId = static_cast<std::uint16_t>(hops.number("output", 0, 8, 2047));
    }
    if (entry.has("pcie"))
        spec.pcie = ReadPcieLayout(entry.member("pcie"), spec, host);
    if (entry.has("clx")) {
        const BenchJson clx = entry.member("clx");
        clx.allowMembers({"cl0s", "cl1", "cl2", "refuses"});
        for (const auto& [name, flag] : {std::pair{"cl0s", &ClxSupport::cl0s}, std::pair{"cl1", &ClxSupport::cl1},
                                         std::pair{"cl2", &ClxSupport::cl2}})
            if (clx.has(name))
                spec.clx.*flag = clx.member(name).flag();
        if (clx.has("refuses"))
            for (const BenchJson& state : clx.member("refuses").elements()) {
                const std::string name = state.text();
                const std::uint32_t bit = name == "CL0s" ? regs::LANE_ADP_CS_1_CL0S_ENABLE
                                          : name == "CL1" ? regs::LANE_ADP_CS_1_CL1_ENABLE
                                          : name == "CL2" ? regs::LANE_ADP_CS_1_CL2_ENABLE
                                                          : 0;
                if (bit == 0)
                    state.fail("must be \"CL0s\", \"CL1\" or \"CL2\"");
                spec.clxRefused |= bit;
            }
    }
    if (entry.has("tmu")) {
        const BenchJson tmu = entry.member("tmu");
        tmu.allowMembers({"uniDirectional", "timeSync", "clockOffsetPpm"});
        for (const auto& [name, flag] : {std::pair{"uniDirectional", &TmuSupport::uniDirectional},
                                         std::pair{"timeSync", &TmuSupport::timeSync}})
            if (tmu.has(name))
                spec.tmu.*flag = tmu.member(name).flag();
        // What a frequency offset register holds: about 977 PPM either way.
        spec.tmu.clockOffsetPpm = tmu.real("clockOffsetPpm", spec.tmu.clockOffsetPpm, -kLargestClockOffsetPpm,
                                           kLargestClockOffsetPpm);
    }
}

// The endpoints of a device router's PCIe switch.
void ReadPcieEndpoints(const BenchJson& list, RouterSpec& spec)
{
    for (const BenchJson& entry : list.elements()) {
        entry.allowMembers({"vendor", "device", "class"});
        PcieEndpointSpec endpoint;
        endpoint.vendorId = static_cast<std::uint16_t>(entry.member("vendor").number(0, 0xFFFF));
        endpoint.deviceId = static_cast<std::uint16_t>(entry.member("device").number(0, 0xFFFF));
        endpoint.classCode = static_cast<std::uint32_t>(entry.number("class", 0, 0, 0xFFFFFF));
        spec.pcieEndpoints.push_back(endpoint);
    }
}

LinkSpec ReadLink(const BenchJson& entry)
{
    entry.allowMembers({"generation", "width", "bonding", "retimers", "trainingTimeMs", "deviceGeneration",
                        "asymmetric", "deviceAsymmetricRequest", "analyzer", "cable", "plugged"});
    LinkSpec link;
    link.generation = static_cast<unsigned>(entry.number("generation", link.generation, 2, 4));
    link.width = static_cast<unsigned>(entry.number("width", link.width, 1, 2));
    if (entry.has("bonding"))
        link.bonding = entry.member("bonding").flag();
    link.retimers = static_cast<unsigned>(entry.number("retimers", link.retimers, 0, 6));
    if (entry.has("trainingTimeMs"))
        link.trainingTime = std::chrono::milliseconds(entry.member("trainingTimeMs").number(0, 60000));
    if (entry.has("deviceGeneration"))
        link.deviceGeneration = static_cast<unsigned>(entry.member("deviceGeneration").number(2, 4));
    if (entry.has("asymmetric"))
        link.asymmetric = entry.member("asymmetric").flag();
    if (entry.has("deviceAsymmetricRequest")) {
        const BenchJson request = entry.member("deviceAsymmetricRequest");
        const std::string width = request.text();
        if (width != "3 Tx" && width != "3 Rx")
            request.fail("must be \"3 Tx\" or \"3 Rx\"");
        link.deviceAsymmetricRequest = width == "3 Tx" ? regs::TARGET_ASYM_TX : regs::TARGET_ASYM_RX;
    }
    if (entry.has("analyzer"))
        link.analyzer = entry.member("analyzer").flag();
    if (entry.has("plugged"))
        link.plugged = entry.member("plugged").flag();
    if (entry.has("cable")) {
        const BenchJson cable = entry.member("cable");
        cable.allowMembers({"generation", "asymmetric", "delayNs", "kind"});
        link.cable.delayNs = cable.real("delayNs", link.cable.delayNs, kShortestCableDelayNs, kLongestCableDelayNs);
        if (cable.has("generation"))
            link.cable.generation = static_cast<unsigned>(cable.member("generation").number(2, 4));
        if (cable.has("asymmetric"))
            link.cable.asymmetric = cable.member("asymmetric").flag();
        if (cable.has("kind")) {
            const BenchJson kind = cable.member("kind");
            const std::optional<CableKind> named = CableKindNamed(kind.text());
            if (!named)
                kind.fail(std::string("must be ") + kCableKindNames);
            link.cable.kind = *named;
        }
    }
    return link;
}

void ReadHostRouter(const BenchJson& section, BenchBuilder& builder)
{
    section.allowMembers({"name", "version", "variant", "usb4Ports", "vendor", "product", "tbt3NotSupported",
                          "sharedBuffering", "byteCounting", "forwardingTimeNs", "tunnelledForwardingNs", "tunnelledSpreadNs", "tbt3Compatible", "sideband", "pcie", "adapters",
                          "vendorCapabilities", "laneErrors", "locked", "drom", "clx", "tmu", "hostInterface",
                          "hostInterfaceAdapter", "xhci", "laneHopIds", "underTest", "nvm"});
    RouterSpec spec;
    ReadRouter(section, spec, true);
    if (section.has("xhci")) {
        const BenchJson xhci = section.member("xhci");
        if (!PciAddress::Parse(xhci.text()))
            xhci.fail("must be the PCI address of an xHCI controller listed before it, such as \"0000:00:0d.0\"");
        spec.xhci = PciAddress::Parse(xhci.text())->text();
    }
    spec.hostInterfaceAdapter =
        static_cast<std::uint8_t>(section.number("hostInterfaceAdapter", spec.hostInterfaceAdapter, 1, kMaxAdapter));
    std::string hostInterface;
    if (section.has("hostInterface"))
        hostInterface = section.member("hostInterface").text();
    else if (!builder.last<HostInterfacePart>())
        section.fail("needs a host interface: list \"host.hostInterfaces\" before it");
    builder.hostRouter(spec);
    builder.last<FabricPart>()->spec.hostInterface = hostInterface;
}

void ReadDevices(const BenchJson& section, BenchBuilder& builder)
{
    if (!builder.last<FabricPart>())
        section.fail("needs a host router: list \"host.hostRouter\" before it");
    for (const BenchJson& entry : section.elements()) {
        entry.allowMembers({"at", "name", "version", "variant", "usb4Ports", "vendor", "product", "tbt3NotSupported",
                            "sharedBuffering", "byteCounting", "forwardingTimeNs", "tunnelledForwardingNs", "tunnelledSpreadNs", "tbt3Compatible", "sideband", "pcie", "adapters",
                            "vendorCapabilities", "laneErrors", "locked", "drom", "clx", "tmu", "upstreamAdapter", "link",
                            "pcieEndpoints", "usb3Device", "laneHopIds", "underTest", "nvm"});
        const BenchJson at = entry.member("at");
        const std::vector<BenchJson> levels = at.elements();
        if (levels.empty() || levels.size() > kRouteLevels)
            at.fail("must list one to seven adapters, level 1 first");
        Route route;
        for (const BenchJson& level : levels)
            route = route.child(static_cast<std::uint8_t>(level.number(1, kMaxAdapter)));
        RouterSpec spec;
        ReadRouter(entry, spec);
        spec.upstreamAdapter = static_cast<std::uint8_t>(entry.number("upstreamAdapter", spec.upstreamAdapter, 1, kMaxAdapter));
        if (entry.has("pcieEndpoints"))
            ReadPcieEndpoints(entry.member("pcieEndpoints"), spec);
        if (entry.has("usb3Device"))
            spec.usb3Device = ReadTunnelledUsbDevice(entry.member("usb3Device"));
        const LinkSpec link = entry.has("link") ? ReadLink(entry.member("link")) : LinkSpec{};
        builder.deviceAt(route, spec, link);
    }
}

// "spares": routers the operator puts in a device router's place ("replace"),
// each with a "name" and the members every router has.
void ReadSpares(const BenchJson& section, BenchBuilder& builder)
{
    FabricPart* fabric = builder.last<FabricPart>();
    if (!fabric)
        section.fail("needs a host router: list \"host.hostRouter\" before it");
    for (const BenchJson& entry : section.elements()) {
        entry.allowMembers({"name", "version", "variant", "usb4Ports", "vendor", "product", "tbt3NotSupported", "sharedBuffering",
                            "tbt3Compatible", "sideband", "pcie", "adapters", "locked", "drom", "clx", "upstreamAdapter",
                            "pcieEndpoints"});
        RouterSpec spec;
        ReadRouter(entry, spec);
        if (spec.name.empty())
            entry.fail("needs a \"name\", by which the operator's rules name it");
        spec.upstreamAdapter =
            static_cast<std::uint8_t>(entry.number("upstreamAdapter", spec.upstreamAdapter, 1, kMaxAdapter));
        if (entry.has("pcieEndpoints"))
            ReadPcieEndpoints(entry.member("pcieEndpoints"), spec);
        fabric->spec.spares.push_back(spec);
    }
}

const BenchSection kHostRouterSection{"host.hostRouter", &ReadHostRouter};
const BenchSection kSparesSection{"spares", &ReadSpares};
const BenchSection kDevicesSection{"devices", &ReadDevices};

} // namespace
