// TD 13.2.001, 13.2.002, 13.2.005, 13.2.007 and 13.2.008 in the test process, on the device set-up
// with drawn devices under test:
//
//   [Host]
//     1 |
//   [Compliance 0 0 0 0 0 0 1]  TBT3 router
//     3 |
//   [Device 0 0 0 0 0 3 1]  UUT, TBT3-compatible
#include "TestsBench.h"

#include "benchsim/Bench.h"
#include "benchsim/EventLog.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/ModelValues.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include "fabrictests/tbt3/Tbt3Tests.h"

#include <algorithm>
#include <functional>

using namespace analyzerbench;

namespace {

class Tbt3ConfigurationOnBench : public TestsOnPollingBench
{
protected:
    // The UUT as `draw` makes it, below the compliance device.
    void DeviceBench(const std::function<void(BenchBuilder&)>& draw, const char* fault = nullptr, unsigned ports = 1)
    {
        fabric::RouterSpec uut;
        uut.usb4Ports = ports;
        fabric::RouterSpec compliance;
        compliance.variant = fabric::RouterVariant::Tbt3;
        compliance.sideband = fabric::SidebandChannel::Tbt3;
        compliance.productId = 0x15D2;
        BenchBuilder builder;
        builder.host().version(2).device(0, 1, compliance);
        builder.device(1, 3, uut).version(1).tbt3Compatible();
        draw(builder);
        if (fault != nullptr)
            builder.fault(fault);
        Bench(kGen3Unit, AnalyzerComputer(), std::move(builder));
        // A new test's status, as the engine starts each function.
        CAppState::Log()->BeginFunction();
    }
    CVendorInfoFile* CountsVif(int lanes, int pcieDown)
    {
        using namespace vifsample;
        std::string router = VifField("USB4_Router_ID", 0);
        if (lanes >= 0)
            router += VifField("USB4_Num_Lane_Adapters", static_cast<unsigned long long>(lanes));
        if (pcieDown >= 0)
            router += VifField("USB4_Num_PCIe_DN_Adapters", static_cast<unsigned long long>(pcieDown));
        return Vif(Product({VifRouter({router})}));
    }
    std::ptrdiff_t Where(const std::string& text) const
    {
        const std::vector<std::string> lines = Lines();
        const auto found = std::find_if(lines.begin(), lines.end(),
                                        [&](const std::string& line) { return line.find(text) != std::string::npos; });
        return found == lines.end() ? -1 : found - lines.begin();
    }
};

void OnePortWithPcieUp(BenchBuilder& builder) { builder.withPcie(8); }

TEST_F(Tbt3ConfigurationOnBench, AdapterEnumerationCountsAndPairsWhatEachConnectionManagerSees)
{
    struct Case
    {
        const char* name;
        std::function<void(BenchBuilder&)> draw;
        const char* fault;
        bool passed;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one port, PCIe up", OnePortWithPcieUp, nullptr, true,
         {"Verified that UUT exposes 2 Lane Adapters.", "Verified that UUT exposes 1 PCIe Upstream Adapters.",
          "Verified that UUT exposes 0 PCIe Downstream Adapters.",
          "Verified that Lane Adapter 2 is preceded by Lane Adapter 1.",
          "Verified that 2 Lane Adapters are exposed to USB4 CM.",
          "Verified that 0 PCIe Downstream Adapters are exposed to USB4 CM."}},
        {"lane 1 hidden", OnePortWithPcieUp, "router.tbt3.lane1_hidden", false,
         {"UUT does not expose the correct number of Lane Adapters (UUT exposes 1 Lane Adapters).",
          "Adapter 1 is not followed by another Lane Adapter (Adapter 2 is "}},
        {"two PCIe down", [](BenchBuilder& b) { b.withPcie(8).withPcieDown(9).withPcieDown(10); },
         "router.tbt3.all_pcie_exposed", false,
         {"UUT exposes too many PCIe Downstream Adapters (UUT exposes 2 PCIe DN Adapters).",
          "VIF reports 0 total PCIe Downstream Adapters, while 2 PCIe Downstream Adapters are exposed to USB4 CM."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench(c.draw, c.fault);
        EXPECT_EQ(TD_13_2_001_TBT3AdapterEnumerationTest(CountsVif(2, 0), 0), c.passed) << Failures();
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
    }
}

TEST_F(Tbt3ConfigurationOnBench, AMissingVifOrVifFieldEndsTheComparison)
{
    struct Case
    {
        const char* name;
        bool vif;
        int lanes;
        int pcieDown;
        std::size_t missingLines;
    };
    const Case cases[] = {{"no PCIe field", true, 2, -1, 1}, {"no lane field", true, -1, 0, 1}, {"no VIF", false, 0, 0, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench(OnePortWithPcieUp);
        EXPECT_FALSE(TD_13_2_001_TBT3AdapterEnumerationTest(c.vif ? CountsVif(c.lanes, c.pcieDown) : nullptr, 0));
        EXPECT_EQ(Count("Could not get Number of"), c.missingLines);
        EXPECT_EQ(StatusOf("VIF Read Failed: Could not find required values in VIF"), TEST_STATUS_ABORT);
        EXPECT_FALSE(Logged("Verifying that Adapters reported by USB4 CM matches VIF..."));
        EXPECT_TRUE(Logged("Verified that Lane Adapter 2 is preceded by Lane Adapter 1.")) << "part 1 ran";
    }
}

TEST_F(Tbt3ConfigurationOnBench, HopIdMinimaFollowTheRouterKindAndItsDpOutAdapters)
{
    struct Case
    {
        const char* name;
        std::uint64_t setup;
        std::function<void(BenchBuilder&)> draw;
        bool passed;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"no DP OUT, HopID 8", 13, [](BenchBuilder& b) { b.laneHopIds(8, 8); b.withPcie(8); }, true,
         {"Max Input HopID: 8", "Verified that a Path Entry for HopID 8 exists on Adapter 1."},
         {"is at least", "HopID 9"}},
        {"one DP OUT, HopIDs 10 and 12", 13, [](BenchBuilder& b) { b.laneHopIds(10, 12).withDpOut(8); }, false,
         {"Max Input HopID is not at least 11 on a Device Router without a DFP and with at least one DP OUT Adapter "
          "(Max Input HopID = 10)",
          "Verified that Max Output HopID is at least 11 on a Device Router without a DFP and with at least one DP OUT "
          "Adapter.",
          "Verified that a Path Entry for HopID 10 exists on Adapter 1.", "Skipping DP OUT Adapter 8..."},
         {"HopID 11"}},
        {"two DP OUT", 13, [](BenchBuilder& b) { b.withDpOut(8).withDpOut(9); }, true,
         {"Verified that Max Input HopID is at least 14 on a Device Router without a DFP and has at least 2 DP OUT "
          "Adapters.",
          "Skipping Lane 1 Adapter 2..."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench(c.draw);
        EXPECT_EQ(TD_13_2_002_TBT3MaxHopIDTest(c.setup), c.passed) << Failures();
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Count(line) > 0) << line;
        for (const std::string& line : c.absent)
            EXPECT_EQ(Count(line), 0u) << line;
    }
}

TEST_F(Tbt3ConfigurationOnBench, AHubIsADeviceRouterWithADfpAndAMissingPathEntryIsNoRequirement)
{
    DeviceBench(OnePortWithPcieUp, "router.path.entries_missing", 2);
    EXPECT_FALSE(TD_13_2_002_TBT3MaxHopIDTest(13));
    EXPECT_TRUE(Logged("Verified that Max Input HopID is at least 15 on a Device Router with a DFP."));
    EXPECT_TRUE(Logged("Skipping Lane 1 Adapter 4..."));
    EXPECT_EQ(StatusOf("Adapter 3, Path 9: No Read Response received: Got ERR_ADDR"), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Verifying Path Entry for HopID 10...")) << "the next HopID is still read";
}

TEST_F(Tbt3ConfigurationOnBench, SetupZeroNamesAHostRouter)
{
    DeviceBench(OnePortWithPcieUp);
    TD_13_2_002_TBT3MaxHopIDTest(0);
    EXPECT_TRUE(Logged("Verified that Max Input HopID is at least 15 on a Host Router.")) << Failures();
    EXPECT_FALSE(Logged("Device Router with a DFP"));
}

TEST_F(Tbt3ConfigurationOnBench, EachDpOutAdapterGetsBothWritesAndNoneIsANotice)
{
    DeviceBench([](BenchBuilder& b) { b.withDpOut(8).withDpOut(9); });
    EXPECT_TRUE(TD_13_2_008_TBT3DPOUTAdapterWriteTest()) << Failures();
    EXPECT_EQ(Count("Writing 0x00000100 to ADP_DP_3..."), 2u) << "bit 8 reads 0 and is written as 1";
    EXPECT_LT(Where("Verifying DP OUT Adapter 8"), Where("Verifying DP OUT Adapter 9"));
    EXPECT_EQ(Count("Verified that UUT sent a Write Response."), 2u);

    DeviceBench([](BenchBuilder& b) { b.withDpOut(8); }, "router.dp_out.bit8_write_breaks_reads");
    EXPECT_FALSE(TD_13_2_008_TBT3DPOUTAdapterWriteTest());
    EXPECT_TRUE(Logged("UUT did not send a Read Response: "));
    EXPECT_TRUE(Logged("Starting Part 2 - Address 10h")) << "part 2 still runs";

    DeviceBench([](BenchBuilder& b) { b.withDpOut(8); }, "router.dp_out.write_10h_unanswered");
    EXPECT_FALSE(TD_13_2_008_TBT3DPOUTAdapterWriteTest());
    EXPECT_EQ(StatusOf("Verified that UUT sent a Write Response"), TEST_STATUS_PASS) << "the bit-8 write is answered";
    EXPECT_TRUE(Logged("UUT did not send a Write Response: "));

    DeviceBench(OnePortWithPcieUp);
    EXPECT_TRUE(TD_13_2_008_TBT3DPOUTAdapterWriteTest()) << Failures();
    EXPECT_TRUE(Logged("UUT does not have a DP OUT Adapter.  Exiting test...."));
    EXPECT_FALSE(Logged("Verifying DP OUT Adapter"));
}

TEST_F(Tbt3ConfigurationOnBench, DefaultAdapterSpacesSkipWhatHasNothingToVerify)
{
    DeviceBench(OnePortWithPcieUp);
    EXPECT_TRUE(TD_13_2_007_TBT3DefaultAdapterConfigurationSpaceTest()) << Failures();
    for (const char* line : {"Skipped verification of TBT3 Total Buffers on Lane 0 Adapter 1 because UUT does not support DP "
                             "Tunneling.",
                             "Verified that Target field is 0.", "Verified that Request RS-FEC Gen 2 _RS2_ field is 1.",
                             "Nothing to verify for Lane 1 Adapter 2, skipping...", "Adapter 3 is marked as unsupported, skipping...",
                             "Nothing to verify for Upstream PCIe Adapter 8, skipping..."})
        EXPECT_TRUE(Logged(line)) << line;
    EXPECT_EQ(Count("Verifying Configuration Space on"), 1u) << "lane 0 only";
}

TEST_F(Tbt3ConfigurationOnBench, DefaultAdapterSpacesSkipTheAdaptersTheDromMarksUnused)
{
    // The DP OUT adapter's capability lies at 10h, which its checks would find: its DROM entry marks it unused.
    const auto unusedDpOut = [](BenchBuilder& b) {
        fabric::DromSpec drom;
        drom.content.unusedAdapters = {9};
        b.withDpOut(9).drom(drom);
    };
    DeviceBench(unusedDpOut, "router.dp.capability_misplaced");
    EXPECT_TRUE(TD_13_2_007_TBT3DefaultAdapterConfigurationSpaceTest()) << Failures();
    EXPECT_TRUE(Logged("Adapter 9 is marked as unsupported, skipping..."));
    EXPECT_FALSE(Logged("Verifying Configuration Space on DP OUT Adapter 9"));
    EXPECT_EQ(Count("Capability List:"), 1u) << "lane 0 only";
}

TEST_F(Tbt3ConfigurationOnBench, DefaultAdapterSpacesOfDpAdaptersAndLanes)
{
    struct Case
    {
        const char* fault;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {nullptr,
         {"TBT3 Total Buffers and Total Buffers are equal (120).",
          "Verified that the absolute address of the ADP_DP_CS_0 register is 0x39.",
          "does not have a Vendor Specific Extended Capability with VSEC ID = 0.",
          "Verified that there is not a Capability Register at address 10h in the Adapter Configuration Space of a DP "
          "OUT Adapter."}},
        {"router.lane.tbt3_buffers_differ", {"TBT3 Total Buffers (119) and Total Buffers (120) are not equal."}},
        {"router.dp.capability_misplaced",
         {"The absolute address of the ADP_DP_CS_0 register is 0x10 (Expected 0x39)",
          "Found DP OUT Adapter Configuration Capability Register at address 10h in the Adapter Configuration Space of a "
          "DP OUT Adapter."}},
        {"router.dp.vsec1_present", {"Found a Vendor Specific Extended Capability with VSEC ID = 1 on a "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        DeviceBench([](BenchBuilder& b) { b.withDpIn(8).withDpOut(9); }, c.fault);
        EXPECT_EQ(TD_13_2_007_TBT3DefaultAdapterConfigurationSpaceTest(), c.fault == nullptr) << Failures();
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
        EXPECT_EQ(Count("Capability List:"), 3u) << "lane 0, DP IN, DP OUT";
    }
    EXPECT_EQ(Count("VSEC ID = 1 on a "), 2u) << "both DP adapters";
}

// The write requests that reached `route` since the bench began.
unsigned WritesTo(const fabric::Route& route)
{
    const std::vector<BenchEvent> packets = Bench::Current()->events().select([](const BenchEvent& e) {
        return e.kind == BenchEventKind::Packet && e.direction == PacketDirection::Downstream &&
               e.text.rfind("write request", 0) == 0;
    });
    unsigned writes = 0;
    for (const BenchEvent& packet : packets) {
        const fabric::HostFrame frame = fabric::DecodeHostFrame(packet.bytes, static_cast<std::uint8_t>(fabric::Pdf::Write));
        writes += frame.problem.empty() && frame.route.text() == route.text() ? 1 : 0;
    }
    return writes;
}

// Where TD 13.2.005 finds the UUT's vendor capabilities on the bench.
constexpr std::uint16_t kUutVsc1 = fabric::model::kRouterVsc1Capability;
constexpr std::uint16_t kUutVsec6 = fabric::model::kCompatibleVsec6Capability;
constexpr std::uint32_t kVsec6Layout = 0x01001400; // region length 100h, common region 14h, no ports
constexpr std::uint32_t kUutVendorId = 0x1234;

TEST_F(Tbt3ConfigurationOnBench, DefaultRouterSpaceFieldsFromTheirEdges)
{
    struct Case
    {
        const char* name;
        unsigned ports;
        std::vector<fabric::PowerOnValue> chosen;
        bool passes;
        std::vector<std::string> lines;
        std::vector<std::string> absent = {};
    };
    const auto productId = [](std::uint32_t id) { return fabric::PowerOnValue{0, 0, (id << 16) | kUutVendorId}; };
    const auto drom = [](std::uint32_t base) { return fabric::PowerOnValue{0, kUutVsc1 + 12, base}; };
    const auto ports = [](std::uint32_t count) { return fabric::PowerOnValue{0, kUutVsec6 + 2, kVsec6Layout | count}; };
    const Case cases[] = {
        {"one port", 1, {}, true,
         {"Verified that Product ID field is valid (0x", "    1. TMU Router Configuration Capability",
          "    2. Vender Specific 1 Capability", "    3. Vender Specific 3 Capability",
          "    4. Vender Specific Extended 6 Capability", "Verified that the Absolute Address of VSC_CS_0 is 28h.",
          "The Vendor Specific Extended 6 Capability has 1 USB4 Port Regions.",
          "Verified that the TBT3-Compatible field is 1b.", "Verified that the Request RS-FEC Gen 3 field is 1b."},
         {"Verifying the second USB4 Port Region"}},
        {"two ports", 2, {}, true,
         {"Verifying the second USB4 Port Region in Vendor Specific Extended 6 Capability...",
          "Verified that the TBT3-Compatible field is 0b."}},
        {"product 14FFh", 1, {productId(0x14FF)}, true, {"Verified that Product ID field is valid (0x14ff)"}},
        {"product 1500h", 1, {productId(0x1500)}, false, {"Product ID field is 0x1500 (Cannot be equal to 0x1500-0x15ff)"}},
        {"product 15FFh", 1, {productId(0x15FF)}, false, {"Product ID field is 0x15ff (Cannot be equal to 0x1500-0x15ff)"}},
        {"product 1600h", 1, {productId(0x1600)}, true, {"Verified that Product ID field is valid (0x1600)"}},
        {"product 0B26h", 1, {productId(0x0B26)}, false, {"Product ID field is 0x0b26 (Cannot be equal to 0x0b26)"}},
        {"product 0B27h", 1, {productId(0x0B27)}, true, {"Verified that Product ID field is valid (0x0b27)"}},
        {"DROM base 0", 1, {drom(0)}, false,
         {"The DROM Base Address is not a value between 0000 0001h and 0000 FFFFh (0h)"}},
        {"DROM base 1", 1, {drom(1)}, true,
         {"Verified that the DROM Base Address is between 0000 0001h and 0000 FFFFh (1h)"}},
        {"DROM base FFFFh", 1, {drom(0xFFFF)}, true,
         {"Verified that the DROM Base Address is between 0000 0001h and 0000 FFFFh (ffffh)"}},
        {"DROM base 10000h", 1, {drom(0x10000)}, false,
         {"The DROM Base Address is not a value between 0000 0001h and 0000 FFFFh (10000h)"}},
        {"USB4 Ports 0", 1, {ports(0)}, false, {"The USB4 Ports field is 0 (Expected 1 or 2)"},
         {"Verifying the second USB4 Port Region"}},
        {"USB4 Ports 3", 2, {ports(3)}, false,
         {"The USB4 Ports field is 3 (Expected 1 or 2)", "Verifying the second USB4 Port Region"}},
        {"VSEC 6 not extended", 1,
         {{0, kUutVsec6, 0x14060500}}, false,
         {"    4. Vender Specific 6 Capability", "Verifying Vendor Specific Extended 6 Capability Common Region...",
          "The VSEC Header field is 14h (Expected 0h)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceBench(
            [&c](BenchBuilder& b) {
                for (const fabric::PowerOnValue& chosen : c.chosen)
                    b.powerOnValue(chosen.adapter, chosen.address, chosen.value);
            },
            nullptr, c.ports);
        EXPECT_EQ(TD_13_2_005_TBT3DefaultRouterConfigSpaceTest(), c.passes) << Failures();
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(Logged(line)) << line;
        EXPECT_EQ(WritesTo(fabric::Route{1, 3}), 0u) << "the test only reads";
    }
}

} // namespace
