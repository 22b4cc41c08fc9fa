// The product summary in the test process, on drawn topologies:
//
//   [Host 0 0 0 0 0 0 0]  USB4 2.0, USB3 Down at 6
//     1 |            3 |
//   [A 0 0 0 0 0 0 1]  [C 0 0 0 0 0 0 3]
//     3 |
//   [B 0 0 0 0 0 3 1]
//
// or the host alone, or the host and one device below its adapter 1.
#include "SummaryBench.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include "fabrictests/summary/AdapterVocabulary.h"
#include "fabrictests/summary/RouterSummary.h"
#include "fabrictests/summary/SummaryEntries.h"

namespace {

constexpr char kSummaryHostId[] = "0 0 0 0 0 0 0";

void ThreeDevices(BenchBuilder& builder)
{
    builder.device(0, 1, SummaryDevice(2, 2)).device(1, 3, SummaryDevice(1)).device(0, 3,
                                                                                                       SummaryDevice(1));
}

void OneDevice(BenchBuilder& builder)
{
    builder.device(0, 1, SummaryDevice(1));
}

class SummaryTest : public SummaryOnBench
{
protected:
    // Summary of one router without a trace.
    bool SummaryOf(CVendorInfoFile* vif, bool all = false) { return Summary(0, all ? 1 : 0, &m_handOver, vif); }
};

// Each entry is a test of its own: a case enumerates the whole drawing, and shards split them.
struct RouterListEntry
{
    const char* name;
    std::uint64_t index; // chosen by its place in the list, or
    const char* item;    // by its text, indent included
    const char* chosen;
};

class RouterList : public SummaryTest, public ::testing::WithParamInterface<RouterListEntry>
{
};

TEST_P(RouterList, StartsAtTheHostAndIndentsFourSpacesADepth)
{
    const RouterListEntry& c = GetParam();
    Draw(ThreeDevices, {c.item != nullptr ? ChooseItem(c.item) : Choose(c.index)});
    EXPECT_TRUE(SummaryOf(nullptr)) << Failures();
    EXPECT_EQ(Prompts().size(), 1u) << ::testing::PrintToString(Prompts());
    ASSERT_NE(m_handOver, nullptr);
    EXPECT_EQ(*m_handOver, c.chosen);
    EXPECT_TRUE(Logged(std::string("Router at topology ID [") + c.chosen + "]:"));
    EXPECT_EQ(Count("Router at topology ID ["), 1u);
}

// Host first, then depth first from each router's last child: host, C, A, B.
const RouterListEntry kRouterListEntries[] = {{"FirstEntry", 0, nullptr, kSummaryHostId},
                                              {"SecondEntry", 1, nullptr, "0 0 0 0 0 0 3"},
                                              {"ThirdEntry", 2, nullptr, "0 0 0 0 0 0 1"},
                                              {"Depth2", 0, "        0 0 0 0 0 3 1", "0 0 0 0 0 3 1"},
                                              {"Depth1", 0, "    0 0 0 0 0 0 1", "0 0 0 0 0 0 1"}};

INSTANTIATE_TEST_SUITE_P(SummaryTest, RouterList, ::testing::ValuesIn(kRouterListEntries),
                         [](const ::testing::TestParamInfo<RouterListEntry>& info) { return std::string(info.param.name); });

TEST_F(SummaryTest, TheHostAloneIsSummarisedWithoutAPrompt)
{
    Draw([](BenchBuilder&) {});
    EXPECT_TRUE(SummaryOf(nullptr)) << Failures();
    EXPECT_TRUE(Prompts().empty());
    ASSERT_NE(m_handOver, nullptr);
    EXPECT_EQ(*m_handOver, kSummaryHostId);
    // The host router's DROM is never held against its configuration space.
    EXPECT_FALSE(Logged("but DROM"));
}

TEST_F(SummaryTest, ADeclinedPromptStoresNothing)
{
    Draw(OneDevice, {Reply("Select Router for Summary", OperatorReply::Cancel)});
    m_handOver = new std::string("kept");
    std::string* before = m_handOver;
    EXPECT_TRUE(SummaryOf(nullptr));
    EXPECT_EQ(StatusOf("Router was not selected from list."), TEST_STATUS_ERROR);
    EXPECT_EQ(m_handOver, before);
    EXPECT_FALSE(Logged("Router Configuration Space"));
}

TEST_F(SummaryTest, AllRoutersStoreNullAndWriteNoVifSummary)
{
    using namespace vifsample;
    Draw(ThreeDevices);
    m_handOver = new std::string("an earlier summary's");
    EXPECT_TRUE(Summary(0, 0x101, &m_handOver, Vif(Product({VifRouter({VifField("USB4_Router_ID", 0)})})))) << Failures();
    EXPECT_EQ(m_handOver, nullptr);
    EXPECT_TRUE(Prompts().empty());
    EXPECT_TRUE(Logged("Root router."));
    EXPECT_EQ(Count("Child routers."), 3u);
    EXPECT_EQ(Count("Router at topology ID ["), 4u);
    EXPECT_FALSE(Logged("VIF Summary"));
}

// The host alone (four lane adapters, TBT3 supported) against VIFs that differ from a complete one.
TEST_F(SummaryTest, VifSummaryFollowsTheFieldsPresent)
{
    using namespace vifsample;
    const std::string router =
        VifRouter({VifField("USB4_Router_ID", 0), VifField("USB4_TBT3_Not_Supported", 0), VifField("USB4_TBT3_VID", 0x8087),
                   VifField("USB4_Num_Lane_Adapters", 4), VifField("USB4_Spec_Version", 1)});
    const auto port = [](std::initializer_list<std::string> fields) {
        std::string text = TextField("Port_Label", "P1");
        for (const std::string& field : fields)
            text += field;
        return "<vif:Component>" + text + "</vif:Component>";
    };
    const std::string asymmetric =
        VifField("USB4_Asymmetric_3_Tx_Support", 1) + VifField("USB4_Asymmetric_3_Rx_Support", 0);
    struct Case
    {
        const char* name;
        std::string vif;
        bool passed;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
    };
    const Case cases[] = {
        {"Gen 4 port", Product({router}) + port({VifField("Connector_Type", 2), VifField("USB4_Supported", 1),
                                                   VifField("USB4_Max_Speed", 2), asymmetric}),
         true,
         {"  Router 0 - USB4 Version 2.0", "    TBT3 Supported", "    TBT3 VID: 0x8087", "  Port P1 - Type-C\u00ae Connector",
          "    Max Speed: Gen 4 (80Gb)", "    Asymmetric 3 TX Supported", "    Asymmetric 3 RX Not Supported",
          "Certification Type Not Found"},
         {"does not support USB4", "Lane Adapters."}},
        {"Gen 3 port hides the asymmetric lines",
         Product({router}) + port({VifField("Connector_Type", 2), VifField("USB4_Supported", 1),
                                   VifField("USB4_Max_Speed", 1), asymmetric}),
         true,
         {"    Max Speed: Gen 3 (40Gb)"},
         {"Asymmetric 3"}},
        {"Type-C without USB4", Product({router}) + port({VifField("Connector_Type", 2), VifField("USB4_Supported", 0)}),
         true,
         {"    Port P1 does not support USB4."},
         {"Max Speed"}},
        {"Type-A", Product({router}) + port({VifField("Connector_Type", 0)}), true,
         {"  Port P1 - Type-A Connector", "    Port P1 does not support USB4."},
         {}},
        {"no connector type", Product({router}) + port({VifField("USB4_Supported", 1)}), false,
         {"Could not get Connector Type for Port P1 from VIF."},
         {"Lane Adapters."}},
        {"Type-C without USB4_Supported", Product({router}) + port({VifField("Connector_Type", 2)}), false,
         {"Could not get USB4 Support for Port P1 from VIF."},
         {}},
        {"no TBT3 field",
         Product({VifRouter({VifField("USB4_Router_ID", 0), VifField("USB4_Num_Lane_Adapters", 4)})}), false,
         {"VIF indicates that TBT3 is NOT supported, while Configuration Space indicates that TBT3 is supported.",
          "    TBT3 NOT Supported"},
         {"TBT3 VID"}},
        {"no lane count", Product({VifRouter({VifField("USB4_Router_ID", 0), VifField("USB4_TBT3_Not_Supported", 0)})}),
         false,
         {"Could not find Router in VIF which has 4 Lane Adapters."},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw([](BenchBuilder&) {});
        EXPECT_EQ(SummaryOf(Vif(c.vif)), c.passed) << Failures();
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
        for (const std::string& text : c.absent)
            EXPECT_FALSE(Logged(text)) << text;
        // An abort hands out null.
        EXPECT_EQ(m_handOver == nullptr, !c.passed && Logged("from VIF."));
    }
}

TEST_F(SummaryTest, ADromWithoutTheTbt3HeaderDisagreesWithTbt3Support)
{
    Draw([](BenchBuilder& builder) { builder.device(0, 1, SummaryDevice(1, 1, false)); }, {Choose(1)});
    EXPECT_FALSE(SummaryOf(nullptr));
    EXPECT_EQ(StatusOf("Configuration Space indicates that TBT3 is supported, but DROM does not use TBT3 header."),
              TEST_STATUS_FAIL);
}

// A USB4 1.0 device with one port, a DP OUT AUX adapter at 8 (3 to 7 answer ERR_ADDR) and a DP OUT at 9.
TEST_F(SummaryTest, TheAdapterSectionFollowsTheAdapterKind)
{
    Draw(
        [](BenchBuilder& builder) {
            builder.device(0, 1, SummaryDevice(1)).withDpOut(8).adapterSpec([](fabric::ProtocolAdapterSpec& spec) {
                spec.type = fabric::regs::AdapterType::DpOutAux;
            });
            builder.withDpOut(9);
        },
        {Choose(1)});
    EXPECT_TRUE(SummaryOf(nullptr)) << Failures();
    // Lane 1 shows its speed and target link lines only; the AUX adapter its common part only.
    EXPECT_EQ(Count("Max Link Speed: Gen 3    Max Link Width: x2"), 2u);
    EXPECT_EQ(Count("Target Asymmetric Link: N/A"), 2u);
    EXPECT_EQ(Count("Max Input HopID: "), 3u);
    EXPECT_EQ(Count("Counters Configuration Space "), 3u);
    EXPECT_EQ(Count("CL0s "), 1u);
    EXPECT_EQ(Count("Total Buffers: "), 1u);
    EXPECT_TRUE(Logged("  Adapter #3                  \tUnused Adapter (Returns ERR_ADDR)"));
    EXPECT_TRUE(Logged("  Protocol Adapter #8:        \tDisplay Port OUT AUX"));
    EXPECT_EQ(Count("Protocol Adapter Version:"), 1u) << "DP OUT only, not its AUX";
    EXPECT_EQ(Count("DP IN BW Allocation Mode"), 0u);
    // Lane 0 of a USB4 1.0 router in CL0.
    EXPECT_EQ(Count("Sideband VID = 0x"), 1u);
    EXPECT_TRUE(Logged("      Asymmetric Support: 3 Tx: N/A   3 Rx: N/A"));
    EXPECT_TRUE(Logged("      Request Asymmetric: Tx: N/A   Rx: N/A"));
}

TEST(AdapterVocabulary, LabelsAndKindsByType)
{
    struct Case
    {
        EUSB4AdapterType type;
        bool lane0;
        const char* label;
        const char* kind;
    };
    const Case cases[] = {
        {ADAPTER_TYPE_LANE, true, "Lane 0 Adapter #7:", "USB4 Lane"},
        {ADAPTER_TYPE_LANE, false, "Lane 1 Adapter #7:", "USB4 Lane"},
        {ADAPTER_TYPE_DP_OUT_AUX, false, "Protocol Adapter #7:", "Display Port OUT AUX"},
        {ADAPTER_TYPE_USB3_GEN_T_UP, false, "Protocol Adapter #7:", "USB Gen T 3.2 Upstream"},
        {ADAPTER_TYPE_UNSUPPORTED, false, "Adapter #7:", "Unsupported Adapter"},
        {static_cast<EUSB4AdapterType>(0xDEAD02), false, "Adapter #7", "Unused Adapter (Returns ERR_ADDR)"},
        {static_cast<EUSB4AdapterType>(0xDEAD03), false, "Adapter #7:", "Unused Adapter (Marked in DROM)"},
        {static_cast<EUSB4AdapterType>(0xFF0001), false, "Adapter #7:", "Unknown Adapter Type: 16711681"},
    };
    for (const Case& c : cases) {
        const AdapterWords words = DescribeAdapter(7, c.type, c.lane0);
        EXPECT_STREQ(words.label.get(), c.label);
        EXPECT_STREQ(words.kind.get(), c.kind);
    }
}

TEST(RouterUniqueId, SplitsIntoSixteenFortyFourAndFourBits)
{
    EXPECT_STREQ(UniqueIdText(0x0123456789ABCDEFull).get(), "0123-456789ABCDE-F");
    EXPECT_STREQ(UniqueIdText(0).get(), "0000-00000000000-0");
}

TEST(SummaryEntries, NothingToDoReturnsOne)
{
    EXPECT_EQ(USB4ProjectDoNothing(), 1u);
}

} // namespace
