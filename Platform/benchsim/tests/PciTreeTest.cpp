// The PCI tree against the PCI and PCI Express register definitions: which
// bits software may change, how BARs answer a size probe, the capability
// list, bridges and links, and the operating system's list across rescans.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/pci/PciTree.h"
#include "benchsim/pci/PcieTunnelRecords.h"

namespace {

using namespace pci_regs;

PciAddress At(std::string_view text)
{
    return PciAddress::Parse(text).value();
}

PciFunctionSpec Function(std::string_view at, PciFunctionKind kind, std::uint16_t vendor, std::uint16_t device)
{
    PciFunctionSpec spec;
    spec.address = At(at);
    spec.kind = kind;
    spec.vendorId = vendor;
    spec.deviceId = device;
    return spec;
}

PciFunctionSpec Bridge(std::string_view at, PciFunctionKind kind, std::uint8_t secondary, std::uint8_t subordinate,
                       bool linkUp = true)
{
    PciFunctionSpec spec = Function(at, kind, 0x8086, 0x1000 + secondary);
    spec.secondaryBus = secondary;
    spec.subordinateBus = subordinate;
    spec.linkUp = linkUp;
    return spec;
}

PciFunctionSpec Endpoint(std::string_view at, std::uint16_t device)
{
    PciFunctionSpec spec = Function(at, PciFunctionKind::Endpoint, 0x1b21, device);
    spec.classCode = 0x010802;
    spec.bars.push_back(PciBar{0x4000, 0x6100000000, true, false});
    return spec;
}

// Segment 0                                     Segment 1
//   00:00.0 host bridge                           00:01.0 root port, buses 01-01, link down
//   00:07.0 root port, buses 01-03                  01:00.0 endpoint 0x2001
//     01:00.0 upstream port, buses 02-03
//       02:00.0 downstream port, buses 03-03
//         03:00.0 endpoint 0x1001
//   00:0d.2 host interface
BenchBuilder TwoSegments()
{
    BenchBuilder builder;
    builder.host()
        .pciFunction(Function("0000:00:00.0", PciFunctionKind::HostBridge, 0x8086, 0x0001))
        .pciFunction(Bridge("0000:00:07.0", PciFunctionKind::RootPort, 1, 3))
        .pciFunction(Bridge("0000:01:00.0", PciFunctionKind::UpstreamPort, 2, 3))
        .pciFunction(Bridge("0000:02:00.0", PciFunctionKind::DownstreamPort, 3, 3))
        .pciFunction(Endpoint("0000:03:00.0", 0x1001))
        .pciFunction(Bridge("0001:00:01.0", PciFunctionKind::RootPort, 1, 1, false))
        .pciFunction(Endpoint("0001:01:00.0", 0x2001));
    return builder;
}

class PciTreeModel : public ::testing::Test
{
protected:
    std::uint32_t Dword(PciAddress at, std::uint32_t offset) const
    {
        std::uint8_t bytes[4] = {};
        EXPECT_TRUE(tree.read(at, offset, bytes, 4)) << at.text() << " at " << offset;
        return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (std::uint32_t{bytes[3]} << 24);
    }
    std::uint16_t Word(PciAddress at, std::uint32_t offset) const
    {
        return static_cast<std::uint16_t>(Dword(at, offset & ~3u) >> (8 * (offset & 3)));
    }
    void Write(PciAddress at, std::uint32_t offset, std::uint32_t value) { EXPECT_TRUE(tree.write(at, offset, value)); }
    std::uint32_t Express(PciAddress at) const { return tree.function(at)->expressCapability().value(); }

    Bench bench = TwoSegments().build();
    PciTree& tree = *bench.find<PciTree>();
    const PciAddress host = At("0000:00:0d.2");
    const PciAddress rootPort = At("0000:00:07.0");
    const PciAddress endpoint = At("0000:03:00.0");
};

TEST_F(PciTreeModel, TheHostInterfacesFunctionCarriesItsIdentityClassAndRegisterWindow)
{
    const HostInterfaceConfig config;
    EXPECT_EQ(Dword(host, kVendorId), std::uint32_t{config.deviceId} << 16 | config.vendorId);
    EXPECT_EQ(Dword(host, kRevisionId) >> 8, 0x0C0340u) << "USB4 host interface class";
    EXPECT_EQ(Word(host, kHeaderType) & 0x7F, kHeaderTypeEndpoint);
    const std::uint32_t bar0 = Dword(host, kBar0);
    EXPECT_EQ(bar0 & kBarFlagsMask, kBarMemory64) << "64-bit, non-prefetchable memory";
    const std::uint64_t address = (std::uint64_t{Dword(host, kBar0 + 4)} << 32) | (bar0 & ~kBarFlagsMask);
    EXPECT_NE(address, 0u);
    EXPECT_EQ(address % 0x40000, 0u) << "aligned to its size";

    // Size probe: all ones in, the decoded bits back; the window rounds up to 256 KiB.
    Write(host, kBar0, 0xFFFFFFFF);
    Write(host, kBar0 + 4, 0xFFFFFFFF);
    EXPECT_EQ(Dword(host, kBar0), 0xFFFC0000u | kBarMemory64);
    EXPECT_EQ(Dword(host, kBar0 + 4), 0xFFFFFFFFu);
}

TEST_F(PciTreeModel, SoftwareChangesOnlyTheBitsTheDefinitionsMakeWritable)
{
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::uint32_t before;
        std::uint32_t write;
        std::uint32_t after;
    };
    const std::uint32_t exp = Express(endpoint);
    const Case cases[] = {
        {"identity is read-only", kVendorId, 0x10011b21, 0, 0x10011b21},
        {"command takes its writable bits, status ignores ones", kCommand, 0x00100000, 0xFFFFFFFF,
         0x00100000 | kCommandWritable},
        {"class and revision are read-only", kRevisionId, 0x01080200, 0xFFFFFFFF, 0x01080200},
        {"interrupt line writable, pin read-only", kInterruptLine, 0x000001FF, 0x00000012, 0x00000112},
        {"device control writable below bit 15", exp + kExpDeviceControl, kExpDeviceControlReset, 0x0000FFFF,
         kExpDeviceControlWritable},
        {"an endpoint's link control has no link disable or retrain", exp + kExpLinkControl, 0x00430000,
         0x0000FFFF, 0x00430000 | kExpLinkControlWritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Dword(endpoint, c.offset), c.before);
        Write(endpoint, c.offset, c.write);
        EXPECT_EQ(Dword(endpoint, c.offset), c.after);
    }
}

TEST_F(PciTreeModel, CapabilityListsEndInThePciExpressCapabilityOfTheKindsPortType)
{
    struct Case {
        const char* at;
        ExpressType type;
    };
    const Case cases[] = {
        {"0000:00:07.0", ExpressType::RootPort},
        {"0000:01:00.0", ExpressType::UpstreamPort},
        {"0000:02:00.0", ExpressType::DownstreamPort},
        {"0000:03:00.0", ExpressType::Endpoint},
        {"0000:00:0d.2", ExpressType::RootComplexIntegratedEndpoint},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const PciAddress at = At(c.at);
        ASSERT_NE(Word(at, kStatus) & kStatusCapabilitiesList, 0);
        std::vector<std::uint32_t> ids;
        std::uint32_t express = 0;
        for (std::uint32_t next = Dword(at, kCapabilitiesPointer) & 0xFC; next != 0 && ids.size() < 48;) {
            const std::uint32_t header = Dword(at, next);
            ids.push_back(header & 0xFF);
            if ((header & 0xFF) == kCapabilityIdExpress)
                express = next;
            next = (header >> 8) & 0xFC;
        }
        EXPECT_EQ(ids, (std::vector<std::uint32_t>{kCapabilityIdPowerManagement, kCapabilityIdMsi, kCapabilityIdExpress}));
        ASSERT_NE(express, 0u);
        EXPECT_EQ((Word(at, express + kExpFlags) & kExpFlagsTypeMask) >> kExpFlagsTypeShift,
                  static_cast<unsigned>(c.type));
        EXPECT_EQ(Dword(at, kExtendedCapabilities), 0u) << "an empty extended capability list";
    }
}

TEST_F(PciTreeModel, AHostBridgeIsAConventionalFunctionWithoutCapabilities)
{
    const PciAddress bridge = At("0000:00:00.0");
    EXPECT_EQ(Dword(bridge, kRevisionId) >> 8, 0x060000u);
    EXPECT_EQ(Word(bridge, kStatus) & kStatusCapabilitiesList, 0);
    std::uint8_t byte = 0;
    EXPECT_TRUE(tree.read(bridge, 0xFF, &byte, 1));
    EXPECT_FALSE(tree.read(bridge, 0x100, &byte, 1)) << "256 bytes of configuration space";
}

TEST_F(PciTreeModel, BridgesCarryTheirBusNumbersAndBridgeControl)
{
    EXPECT_EQ(Dword(rootPort, kPrimaryBus) & 0xFFFFFF, 0x030100u);
    EXPECT_EQ(Word(rootPort, kHeaderType) & 0x7F, kHeaderTypeBridge);
    EXPECT_EQ(Dword(rootPort, kRevisionId) >> 8, 0x060400u);
    Write(rootPort, kInterruptLine, 0xFFFF0000);
    EXPECT_EQ(Word(rootPort, kBridgeControl), kBridgeControlWritable);
}

TEST_F(PciTreeModel, ARetrainOfAnActiveLinkReadsZeroAndSetsBandwidthManagementStatus)
{
    const std::uint32_t control = Express(rootPort) + kExpLinkControl;
    EXPECT_NE(Word(rootPort, control + 2) & kExpLinkStatusDataLinkActive, 0);
    Write(rootPort, control, kExpLinkControlRetrainLink);
    EXPECT_EQ(Word(rootPort, control) & kExpLinkControlRetrainLink, 0);
    EXPECT_NE(Word(rootPort, control + 2) & kExpLinkStatusBandwidthManagement, 0);
    Write(rootPort, control, std::uint32_t{kExpLinkStatusBandwidthManagement} << 16);
    EXPECT_EQ(Word(rootPort, control + 2) & kExpLinkStatusBandwidthManagement, 0) << "write 1 to clear";
}

TEST_F(PciTreeModel, BelowADisabledLinkFunctionsReadAllOnesUntilARescanDropsThem)
{
    const std::uint32_t control = Express(rootPort) + kExpLinkControl;
    Write(endpoint, kCommand, kCommandMemorySpace);
    Write(rootPort, control, kExpLinkControlLinkDisable);
    EXPECT_EQ(Word(rootPort, control + 2) & kExpLinkStatusDataLinkActive, 0);
    EXPECT_EQ(Dword(endpoint, kVendorId), kAllOnes);

    const std::vector<PciAddress> listed = tree.rescan();
    EXPECT_EQ(std::count(listed.begin(), listed.end(), endpoint), 0);
    std::uint8_t bytes[4];
    EXPECT_FALSE(tree.read(endpoint, 0, bytes, 4)) << "no longer in the operating system's list";

    Write(rootPort, control, 0);
    EXPECT_FALSE(tree.read(endpoint, 0, bytes, 4)) << "back only after a rescan";
    tree.rescan();
    EXPECT_EQ(Dword(endpoint, kVendorId), 0x10011b21u);
    EXPECT_EQ(Word(endpoint, kCommand), 0) << "the link going down reset the function";
}

TEST_F(PciTreeModel, ASecondaryBusResetHidesAndThenResetsEverythingBelow)
{
    const PciAddress downstream = At("0000:02:00.0");
    Write(endpoint, kCommand, kCommandMemorySpace);
    Write(downstream, kPrefetchableBaseUpper, 0x12345678);
    Write(rootPort, kInterruptLine, std::uint32_t{kBridgeControlSecondaryBusReset} << 16);
    EXPECT_EQ(Dword(endpoint, kVendorId), kAllOnes);
    EXPECT_EQ(Dword(downstream, kVendorId), kAllOnes);
    Write(rootPort, kInterruptLine, 0);
    EXPECT_EQ(Word(endpoint, kCommand), 0);
    EXPECT_EQ(Dword(downstream, kPrefetchableBaseUpper), 0u);
    const auto resets = bench.events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Reset; });
    ASSERT_EQ(resets.size(), 1u);
    EXPECT_EQ(resets[0].text, "functions below 0000:00:07.0 reset");
}

// What each link's tunnel would carry onto its USB4 link, port by port.
class RecordingCarrier : public PcieLinkCarrier
{
public:
    void carried(const PciAddress& port, const PcieTunnelRecord& record, Clock::time_point) const override
    {
        records.push_back({port, record});
    }
    std::vector<PcieTunnelRecord> at(PciAddress port) const
    {
        std::vector<PcieTunnelRecord> found;
        for (const auto& [where, record] : records)
            if (where == port)
                found.push_back(record);
        return found;
    }
    mutable std::vector<std::pair<PciAddress, PcieTunnelRecord>> records;
};

struct AboveTheSwitchCase {
    const char* what;
    bool linkControl; // else the bridge control word
    std::uint32_t set;
    // The records of the link below the switch's downstream port, as (kind, state).
    std::vector<std::pair<PcieTunnelRecordKind, PcieLinkState>> below;
};

TEST_F(PciTreeModel, WhatReachesTheLinksBelowASwitchWhenItsUpstreamLinkChanges)
{
    using Kind = PcieTunnelRecordKind;
    using State = PcieLinkState;
    const PciAddress downstream = At("0000:02:00.0");
    const AboveTheSwitchCase cases[] = {
        {"Retrain Link keeps the switch up", true, kExpLinkControlRetrainLink, {}},
        {"Link Disable resets the switch, which hot resets its downstream ports", true, kExpLinkControlLinkDisable,
         {{Kind::State, State::Down}, {Kind::State, State::L0}}},
        {"a secondary bus reset reaches them the same way", false, std::uint32_t{kBridgeControlSecondaryBusReset} << 16,
         {{Kind::State, State::Down}, {Kind::State, State::L0}}},
    };
    for (const AboveTheSwitchCase& c : cases) {
        SCOPED_TRACE(c.what);
        Bench fresh = TwoSegments().build();
        PciTree& links = *fresh.find<PciTree>();
        RecordingCarrier carrier;
        links.setCarrier(&carrier);
        links.rescan();
        carrier.records.clear(); // the links found up at the first look
        const std::uint32_t offset =
            c.linkControl ? links.function(rootPort)->expressCapability().value() + kExpLinkControl : kInterruptLine;
        EXPECT_TRUE(links.write(rootPort, offset, c.set));
        EXPECT_TRUE(links.write(rootPort, offset, 0));
        std::vector<std::pair<Kind, State>> below;
        for (const PcieTunnelRecord& record : carrier.at(downstream))
            below.emplace_back(record.kind, record.state);
        EXPECT_EQ(below, c.below) << "never a Disabled link or a retrain below the switch";
        links.setCarrier(nullptr);
    }
}

TEST_F(PciTreeModel, FunctionsJoinAtTheFirstRescanAfterTheirLinkComesUpAndLeaveAtTheFirstAfterItGoesDown)
{
    const PciAddress port = At("0001:00:01.0");
    const PciAddress behind = At("0001:01:00.0");
    auto isListed = [&] {
        const std::vector<PciAddress> listed = tree.listed();
        return std::find(listed.begin(), listed.end(), behind) != listed.end();
    };
    EXPECT_FALSE(isListed()) << "placed behind a link that is down";
    tree.setLinkUp(port, true);
    EXPECT_FALSE(isListed());
    tree.rescan();
    EXPECT_TRUE(isListed());
    EXPECT_EQ(Dword(behind, kVendorId), 0x20011b21u);

    tree.setLinkUp(port, false);
    EXPECT_EQ(Dword(behind, kVendorId), kAllOnes);
    EXPECT_TRUE(isListed());
    tree.rescan();
    EXPECT_FALSE(isListed());
    const auto plugs = bench.events().select([](const BenchEvent& e) { return e.kind == BenchEventKind::Plug; });
    ASSERT_EQ(plugs.size(), 2u);
    EXPECT_EQ(plugs[1].text, "link below 0001:00:01.0 down");
}

TEST_F(PciTreeModel, SegmentsKeepTheirOwnFunctions)
{
    EXPECT_EQ(Dword(At("0000:01:00.0"), kVendorId) >> 16, 0x1002u);
    tree.setLinkUp(At("0001:00:01.0"), true);
    tree.rescan();
    EXPECT_EQ(Dword(At("0001:01:00.0"), kVendorId) >> 16, 0x2001u);
}

TEST_F(PciTreeModel, WritesAreLoggedWithTheirConfigurationAddressAndRefusalsWithTheirReason)
{
    Write(endpoint, kCommand, kCommandMemorySpace);
    const auto writes = bench.events().select(
        [](const BenchEvent& e) { return e.kind == BenchEventKind::RegisterWrite && e.source == std::string("PCI tree"); });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].address, (3u << 20) | kCommand);
    EXPECT_EQ(writes[0].value, kCommandMemorySpace);

    std::uint8_t bytes[8];
    EXPECT_FALSE(tree.read(endpoint, 0xFFC, bytes, 8));
    EXPECT_FALSE(tree.write(endpoint, 0x102, 0));
    EXPECT_FALSE(tree.read(At("0000:05:00.0"), 0, bytes, 4));
    const auto refused = bench.events().select(
        [](const BenchEvent& e) { return e.kind == BenchEventKind::Refused && e.source == std::string("PCI tree"); });
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].text, "configuration read of 0000:03:00.0 at 0xffc: past the function's configuration space");
    EXPECT_EQ(refused[2].text, "configuration read of 0000:05:00.0 at 0x000: no such function listed");
}

TEST_F(PciTreeModel, FunctionZeroOfADeviceWithSeveralFunctionsSaysSo)
{
    EXPECT_EQ(Word(endpoint, kHeaderType) & kHeaderTypeMultiFunction, 0);
    tree.add(Endpoint("0000:03:00.3", 0x1003));
    EXPECT_NE(Word(endpoint, kHeaderType) & kHeaderTypeMultiFunction, 0);
}

TEST(PciTree, RefusesFunctionsItsRegistersCannotHold)
{
    PciFunctionSpec wideBar = Endpoint("0000:04:00.0", 1);
    wideBar.bars = {PciBar{0x3000, 0, true, false}};
    PciFunctionSpec lowBridge = Bridge("0000:04:00.0", PciFunctionKind::RootPort, 4, 5);
    PciFunctionSpec bigBar32 = Endpoint("0000:04:00.0", 1);
    bigBar32.bars = {PciBar{std::uint64_t{1} << 32, 0, false, false}};
    PciFunctionSpec sevenBars = Endpoint("0000:04:00.0", 1);
    sevenBars.bars.assign(4, PciBar{0x1000, 0, true, false});
    PciFunctionSpec device32 = Endpoint("0000:04:00.0", 1);
    device32.address.device = 32;
    for (const PciFunctionSpec& spec : {wideBar, lowBridge, bigBar32, sevenBars, device32})
        EXPECT_THROW((void)PciFunction(spec), std::invalid_argument);

    Bench bench = BenchBuilder().host().build();
    PciTree& tree = PciTree::Of(bench);
    EXPECT_THROW(tree.add(Endpoint("0000:00:0d.2", 1)), std::invalid_argument) << "the host interface's address";
    EXPECT_THROW(tree.setLinkUp(At("0000:00:0d.2"), false), std::invalid_argument) << "not a port";
}

TEST(PciTree, TheHeaderUnreadableFaultAbortsEveryReadPastTheIdentity)
{
    Bench bench = BenchBuilder().host().fault("pci_tree.header.unreadable").build();
    PciTree& tree = PciTree::Of(bench);
    const PciAddress host = At("0000:00:0d.2");
    std::uint8_t bytes[16];
    EXPECT_TRUE(tree.read(host, 0, bytes, 4));
    EXPECT_FALSE(tree.read(host, 0, bytes, 16));
    EXPECT_FALSE(tree.read(host, 8, bytes, 4));
}

TEST(PciTree, DescribesEveryFunction)
{
    const Bench bench = TwoSegments().build();
    std::ostringstream out;
    bench.find<PciTree>()->describe(out);
    const std::string text = out.str();
    EXPECT_NE(text.find("PCI tree: 8 functions in 2 segments\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  0000:00:07.0 8086:1001 rootPort, class 060400, buses 01-03, link up\n"), std::string::npos);
    EXPECT_NE(text.find("  0001:01:00.0 1b21:2001 endpoint, class 010802, not listed\n"), std::string::npos);
}

struct BadPciFile {
    const char* name;
    const char* functions;
    const char* error;
};

const BadPciFile kBadPciFiles[] = {
    {"unknown kind", R"([{"address": "0000:00:07.0", "kind": "switch", "vendor": 1, "device": 2}])",
     "bench.json: member \"host.pciFunctions[0].kind\" must be hostBridge, endpoint, integratedEndpoint, rootPort, "
     "upstreamPort or downstreamPort"},
    {"bad address", R"([{"address": "0000:00:07", "kind": "endpoint", "vendor": 1, "device": 2}])",
     "bench.json: member \"host.pciFunctions[0].address\" must be a PCI address such as \"0000:00:07.0\""},
    {"bridge without buses", R"([{"address": "0000:00:07.0", "kind": "rootPort", "vendor": 1, "device": 2}])",
     "bench.json: member \"host.pciFunctions[0]\" is a bridge and must name its \"secondaryBus\" and "
     "\"subordinateBus\""},
    {"endpoint with a link", R"([{"address": "0000:01:00.0", "kind": "endpoint", "vendor": 1, "device": 2, "linkUp": true}])",
     "bench.json: member \"host.pciFunctions[0].linkUp\" belongs to root and downstream ports only"},
    {"BAR not a power of two",
     R"([{"address": "0000:01:00.0", "kind": "endpoint", "vendor": 1, "device": 2, "bars": [{"size": "0x3000"}]}])",
     "bench.json: member \"host.pciFunctions[0]\" describes a function the registers cannot hold: function "
     "0000:01:00.0: BAR 0 cannot hold that size or address"},
    {"repeated", R"([{"address": "0000:01:00.0", "kind": "endpoint", "vendor": 1, "device": 2},
                     {"address": "0000:01:00.0", "kind": "endpoint", "vendor": 1, "device": 3}])",
     "bench.json: member \"host.pciFunctions[1]\" repeats the PCI function 0000:01:00.0"},
    {"unknown member", R"([{"address": "0000:01:00.0", "kind": "endpoint", "vendor": 1, "device": 2, "irq": 5}])",
     "bench.json: unknown member \"host.pciFunctions[0].irq\""},
};

class BadPciFunctions : public ::testing::TestWithParam<BadPciFile>
{
};

TEST_P(BadPciFunctions, AreRejectedNamingTheMemberAndTheFile)
{
    const std::string text = std::string("{\"host\": {\"pciFunctions\": ") + GetParam().functions + "}}";
    try {
        (void)BenchFile::Parse(text, "bench.json").build();
        ADD_FAILURE() << "accepted";
    } catch (const BenchFileError& error) {
        EXPECT_EQ(std::string(error.what()), GetParam().error);
    }
}

INSTANTIATE_TEST_SUITE_P(PciTree, BadPciFunctions, ::testing::ValuesIn(kBadPciFiles),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST(PciTree, ABenchFileThatPlacesAFunctionWhereAHostInterfaceIsIsRejected)
{
    const std::string text = R"({"host": {
        "pciFunctions": [{"address": "0000:00:0d.2", "kind": "endpoint", "vendor": 1, "device": 2}],
        "hostInterfaces": [{"pci": "0000:00:0d.2"}]}})";
    try {
        (void)BenchFile::Parse(text, "bench.json");
        ADD_FAILURE() << "accepted";
    } catch (const BenchFileError& error) {
        EXPECT_STREQ(error.what(), "bench.json: PCI function 0000:00:0d.2 is already in the tree");
    }
}

TEST(PciTree, TheSampleBenchFilePlacesItsFunctionsBehindTheirPorts)
{
    const Bench bench = BenchFile::Read(std::string(BENCH_DATA_DIR) + "/pci-tree.json").build();
    const PciTree* tree = bench.find<PciTree>();
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(tree->answers(At("0000:00:0d.2")));
    EXPECT_FALSE(tree->answers(At("0000:01:00.0"))) << "behind the tunnel's root port, whose link is down";
    EXPECT_TRUE(tree->answers(At("0001:01:00.0")));
}

} // namespace
