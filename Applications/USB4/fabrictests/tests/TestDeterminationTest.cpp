// The test determination in the test process, on drawn topologies: the host,
// with a device below its adapter 1, or a hub there and a device below the
// hub's adapter 3.
//
//   [Host 0 0 0 0 0 0 0]
//     1 |
//   [Hub or device 0 0 0 0 0 0 1]
//     3 |
//   [Device 0 0 0 0 0 3 1]
#include "SummaryBench.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALInit.h"

#include "fabrictests/setup/Setup.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabrictests/summary/SummaryEntries.h"
#include "fabrictests/summary/TestDetermination.h"

#include <functional>

namespace {

// Start of the operator prompt. Tests that expect the prompt give Draw a reply under this text.
constexpr char kPromptHeader[] = "Please run the following test suites:";

void DeviceBelowHost(BenchBuilder& builder)
{
    // The device hangs on adapter 1 of router 0, the host, which gives it the route 0 0 0 0 0 0 1.
    builder.device(0, 1, SummaryDevice(1));
}

void HubAndDevice(BenchBuilder& builder)
{
    // Routers are numbered in the order they are added, so the 1 in the second call is the hub
    // just added. Its adapter 3 gives the lower device the route 0 0 0 0 0 3 1.
    builder.device(0, 1, SummaryDevice(2, 2, false)).device(1, 3, SummaryDevice(1));
}

// Runs the determination with the hand-over held in m_handOver. The tests allocate that text with
// new, and the determination gets the pointer's address so that it can take the text and set the
// pointer to null.
class TestDeterminationTest : public SummaryOnBench
{
protected:
    bool Determine(std::uint64_t setupType, CVendorInfoFile* vif)
    {
        return ProtocolAndTunnelingTestDetermination(setupType, vif, &m_handOver);
    }
    // As Summary leaves it: every router enumerated, one handed over.
    void HandOver(const char* topologyId)
    {
        ::Setup(SETUP_FROM_HARDWARE).buildRoutersFromHardware();
        // Cleared after the enumeration, so that its lines are not taken for output of the
        // determination. One case below expects "Starting Test Setup Enumeration" to be absent.
        m_State.Clear();
        m_handOver = new std::string(topologyId);
    }
    bool DetermineFor(const char* topologyId, CVendorInfoFile* vif = nullptr)
    {
        // The hand-over has to be in place first, because SETUP_FROM_HARDWARE takes the router
        // under test from it.
        HandOver(topologyId);
        return Determine(SETUP_FROM_HARDWARE, vif);
    }
    CVendorInfoFile* DockVif(unsigned dock)
    {
        using namespace vifsample;
        // The dock field belongs to the product, not to the router: 0 is reported as "USB4_DOCK =
        // NO", and 1 makes the unit a dock.
        return Vif(Product({VifRouter({VifField("USB4_Router_ID", 0)})}, {VifField("USB4_Dock", dock)}));
    }
    std::vector<std::string> Chapters() const { return LinesStartingWith("Chapter "); }
};

TEST_F(TestDeterminationTest, SetUpAndVifDecideWhatIsLookedAt)
{
    // One row per set-up. If abort is set, it is the status expected on the first entry of lines,
    // so the aborting message must stand first there.
    struct Case
    {
        const char* name;
        std::uint64_t setup;
        bool vif;
        const char* handOver;
        std::vector<std::string> lines;
        std::vector<std::string> absent;
        std::optional<TEST_STATUS> abort;
        std::size_t prompts;
    };
    const char* none = nullptr;
    // The rows without a VIF for host, hub and device set-ups expect silence: no determination and
    // no reset. The row for AN_DEV_UFP1 with a VIF is the only one that reaches the operator
    // prompt. EX_HOST_DFP1 is refused although a VIF is given.
    const Case cases[] = {
        {"66 takes the hand-over", SETUP_FROM_HARDWARE, true,
         "0 0 0 0 0 0 1",
         {"UUT is a USB4 Device Router", "Upstream Adapter = 1", "Adapter 1 Supports Gen 3 Link Speed."},
         {"Starting Test Setup Enumeration"}, std::nullopt, 0},
        {"66 without a hand-over variable", SETUP_FROM_HARDWARE, false, none,
         {"No router was selected in USB4 Summary."}, {"Part 1"}, TEST_STATUS_ABORT, 0},
        {"66 without a text", SETUP_FROM_HARDWARE, false, none,
         {"No router was selected in USB4 Summary."}, {"Part 1"}, TEST_STATUS_ABORT, 0},
        {"0 without a VIF", AN_HOST_DFP1, false, none, {}, {"Protocol and Tunneling", "Resetting"}, std::nullopt, 0},
        {"7 without a VIF", AN_HUB_UFP2, false, none, {}, {"Protocol and Tunneling", "Resetting"}, std::nullopt, 0},
        {"13 without a VIF", AN_DEV_UFP1, false, none, {}, {"Protocol and Tunneling", "Resetting"}, std::nullopt, 0},
        {"13 with a VIF", AN_DEV_UFP1, true, none,
         {"UUT is a USB4 Device Router", "UUT is not a USB4 Dock (USB4_DOCK = NO)"}, {}, std::nullopt, 1},
        {"1 is no set-up it knows", EX_HOST_DFP1, true, none,
         {"ProtocolAndTunnelingTestDetermination: Invalid Setup Type", "Time Sync Not Supported = 0"},
         {"UUT is a USB4"}, TEST_STATUS_ABORT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw(DeviceBelowHost, {Reply(kPromptHeader, OperatorReply::OK)});
        if (c.handOver != nullptr)
            HandOver(c.handOver);
        // Two rows have no hand-over but differ in how: this one passes a null pointer for the
        // variable itself, the other passes the address of a variable that is null. The row is
        // picked by its name, so renaming it changes what is tested.
        const bool noVariable = std::string(c.name) == "66 without a hand-over variable";
        // The result is true in every row, including those that abort. What happened can be read
        // only from the log.
        EXPECT_TRUE(noVariable ? ProtocolAndTunnelingTestDetermination(c.setup, nullptr, nullptr)
                               : Determine(c.setup, c.vif ? DockVif(0) : nullptr));
        // The first row shows that the text is taken over and the pointer set to null. In the
        // other rows it was never set.
        EXPECT_EQ(m_handOver, nullptr);
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(line)) << line;
        for (const std::string& text : c.absent)
            EXPECT_FALSE(Logged(text)) << text;
        if (c.abort) {
            EXPECT_EQ(StatusOf(c.lines.front()), *c.abort);
        }
        EXPECT_EQ(Prompts().size(), c.prompts);
    }
}

TEST_F(TestDeterminationTest, WithoutHostAccessNothingIsRead)
{
    Draw(DeviceBelowHost);
    HALRelease();
    // Kept in step with the release above, so that the flag does not claim a HAL that is already
    // down.
    m_halUp = false;
    // Set directly, because HandOver would first enumerate the routers, and host access is gone.
    m_handOver = new std::string("0 0 0 0 0 0 1");
    // Skipping counts as success for the caller, and the hand-over stays where it was.
    EXPECT_TRUE(Determine(SETUP_FROM_HARDWARE, nullptr));
    EXPECT_TRUE(Logged("USB4 Host Access is not initialized. Skipping Protocol and Tunneling Test Determination."));
    EXPECT_FALSE(Logged("Part 1"));
    // The hand-over was not read.
    ASSERT_NE(m_handOver, nullptr);
}

TEST_F(TestDeterminationTest, ADeviceGetsItsChaptersByWhatItHas)
{
    struct Case
    {
        const char* name;
        std::function<void(BenchBuilder&)> draw;
        std::vector<std::string> chapters;
    };
    // Turns a router spec into a drawing function. The spec is captured by value, so the function
    // keeps its own copy.
    const auto device = [](fabric::RouterSpec spec) { return [spec](BenchBuilder& b) { b.device(0, 1, spec); }; };
    fabric::RouterSpec bare = SummaryDevice(1, 1, false);
    // With time sync off, the whole of Chapter 7 must drop out of this device's list.
    bare.tmu.timeSync = false;
    // Each row gives the full list in the order it is logged, where Chapter 7 comes straight after
    // Chapter 4. A tunnelling chapter appears only if the device has an adapter for it: the second
    // row has DP adapters alone, so Chapters 9 and 11 are missing. Having both DP IN and DP OUT
    // merges the two sets of names into one Chapter 10 line.
    const Case cases[] = {
        {"DP OUT, PCIe and USB3, no TBT3",
         [](BenchBuilder& b) { b.device(0, 1, SummaryDevice(1)).withDpOut(3).withPcie(4).withUsb3(5); },
         {"Chapter 4 (Logical Layer): AN_DEV_UFP1, EX_DEV_UFP1",
          "Chapter 7 (Time Synchronization) Single Domain: Setup 15 (SD_DEV_UFP_TMU_15), Setup 16 (SD_DEV_UFP_TMU_16)",
          "Chapter 5 (Transport Layer): AN_DEV_UFP1, EX_DEV_UFP1", "Chapter 6 (Configuration Layer): AN_DEV_UFP1",
          "Chapter 8 (Configuration Spaces): AN_DEV_UFP1",
          "Chapter 9 (USB3 Tunneling): AN_DEV_UFP1-USB3_01, EX_DEV_UFP1-USB3_02",
          "Chapter 10 (DisplayPort\u2122 Tunneling): AN_DEV_UFP1-DPOUT_02, AN_DEV_UFP1-DPOUT_03, AN_DEV_UFP1-DPOUT_04, "
          "AN_DEV_UFP1-DPOUT_05",
          "Chapter 11 (PCI Express Tunneling): AN_DEV_UFP1-PCIE_01"}},
        {"DP IN and DP OUT", [](BenchBuilder& b) { b.device(0, 1, SummaryDevice(1)).withDpIn(3).withDpOut(4); },
         {"Chapter 4 (Logical Layer): AN_DEV_UFP1, EX_DEV_UFP1",
          "Chapter 7 (Time Synchronization) Single Domain: Setup 15 (SD_DEV_UFP_TMU_15), Setup 16 (SD_DEV_UFP_TMU_16)",
          "Chapter 5 (Transport Layer): AN_DEV_UFP1, EX_DEV_UFP1", "Chapter 6 (Configuration Layer): AN_DEV_UFP1",
          "Chapter 8 (Configuration Spaces): AN_DEV_UFP1",
          "Chapter 10 (DisplayPort\u2122 Tunneling): AN_DEV_UFP1-DPIN_03, AN_DEV_UFP1-DPIN_04, AN_DEV_UFP1-DPOUT_02, "
          "AN_DEV_UFP1-DPOUT_03, AN_DEV_UFP1-DPOUT_04, AN_DEV_UFP1-DPOUT_05"}},
        {"nothing tunnelled, no time sync, TBT3", device(bare),
         {"Chapter 4 (Logical Layer): AN_DEV_UFP1, EX_DEV_UFP1", "Chapter 5 (Transport Layer): AN_DEV_UFP1, EX_DEV_UFP1",
          "Chapter 6 (Configuration Layer): AN_DEV_UFP1", "Chapter 8 (Configuration Spaces): AN_DEV_UFP1",
          "Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems): AN_DEV_UFP1-TBT3_01"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw(c.draw);
        EXPECT_TRUE(DetermineFor("0 0 0 0 0 0 1"));
        EXPECT_TRUE(Logged("UUT is a USB4 Device Router")) << Failures();
        // Comparing whole lists also catches a chapter too many or one out of order, which looking
        // for single lines would miss.
        EXPECT_EQ(Chapters(), c.chapters);
        // With SETUP_FROM_HARDWARE the chapters go to the log alone, and the operator is not asked
        // anything.
        EXPECT_TRUE(Prompts().empty());
    }
}

TEST_F(TestDeterminationTest, AdaptersTheDromMarksUnusedAreNamedByTheirType)
{
    Draw([](BenchBuilder& b) {
        fabric::DromSpec drom;
        // Adapter 4 is the PCIe adapter added below. The DP OUT adapter 3 is left in use, so
        // exactly one line about a skipped adapter is expected.
        drom.content.unusedAdapters = {4};
        b.device(0, 1, SummaryDevice(1)).withDpOut(3).withPcie(4).drom(drom);
    });
    EXPECT_TRUE(DetermineFor("0 0 0 0 0 0 1"));
    EXPECT_TRUE(Logged("Adapter 4 (CS Adapter Type: Upstream PCIe Adapter) is marked unused in DROM, and is skipped in "
                       "testing unless otherwise noted."))
        << Failures();
    EXPECT_EQ(Count("is marked unused in DROM, and is skipped"), 1u);
    // An adapter the DROM marks unused counts as absent.
    EXPECT_FALSE(Logged("Chapter 11 (PCI Express Tunneling)"));
}

TEST_F(TestDeterminationTest, AHubGetsEveryTunnellingChapterAndTbt3BySupport)
{
    // An empty dock means no VIF at all, which is different from 0, a VIF that says the unit is no
    // dock. An empty chapter10 means that line is not checked.
    struct Case
    {
        const char* name;
        bool dpIn;
        std::optional<unsigned> dock;
        std::string chapter10;
        std::string chapter13;
    };
    // Without a VIF the upstream TBT3 set-up is only mentioned in brackets, since nobody knows if
    // the hub is a dock. With dock = 1 it is listed outright, and with dock = 0 it is left out.
    const Case cases[] = {
        {"DP IN, no VIF", true, std::nullopt,
         "Chapter 10 (DisplayPort\u2122 Tunneling): AN_HUB_UFP1-DPIN_05, AN_HUB_UFP1-DPIN_06, AN_HUB_UFP1-DPOUT_06, "
         "AN_HUB_UFP1-DPOUT_07, AN_HUB_UFP1-DPOUT_08, AN_HUB_UFP1-DPOUT_09",
         "Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems): AN_HUB_DFP1-TBT3_03 (Run "
         "AN_HUB_UFP1-TBT3_01 if UUT is a USB4 Dock)"},
        {"a dock", false, 1u,
         "Chapter 10 (DisplayPort\u2122 Tunneling): AN_HUB_UFP1-DPOUT_06, AN_HUB_UFP1-DPOUT_07, AN_HUB_UFP1-DPOUT_08, "
         "AN_HUB_UFP1-DPOUT_09",
         "Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems): AN_HUB_UFP1-TBT3_01, AN_HUB_DFP1-TBT3_03"},
        {"no dock", false, 0u, "", "Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems): AN_HUB_DFP1-TBT3_03"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Draw([&c](BenchBuilder& b) {
            b.device(0, 1, SummaryDevice(2, 2, false));
            // The adapter goes to the router added last, so this has to come between the hub and
            // the device below it.
            if (c.dpIn)
                b.withDpIn(5);
            b.device(1, 3, SummaryDevice(1));
        });
        EXPECT_TRUE(DetermineFor("0 0 0 0 0 0 1", c.dock ? DockVif(*c.dock) : nullptr));
        EXPECT_TRUE(Logged("UUT is a USB4 Hub Router")) << Failures();
        const std::vector<std::string> chapters = Chapters();
        // The fixed positions below depend on this count. The order is 4, 7, 5, 6, 8, 9, 10, 11,
        // 13, which puts Chapter 10 at index 6, Chapter 11 at 7 and Chapter 13 at 8. The assertion
        // stops the test before a shorter list is read past its end.
        ASSERT_EQ(chapters.size(), 9u);
        EXPECT_EQ(chapters[0], "Chapter 4 (Logical Layer): AN_HUB_UFP1, EX_HUB_UFP1, AN_HUB_DFP1, EX_HUB_DFP1");
        if (!c.chapter10.empty()) {
            EXPECT_EQ(chapters[6], c.chapter10);
        }
        // Expected in every row although no drawing here adds a PCIe adapter with withPcie: a hub
        // gets the chapter for being a hub, where a device needs the adapter.
        EXPECT_EQ(chapters[7], "Chapter 11 (PCI Express Tunneling): AN_HUB_UFP2-PCIE_01, AN_HUB_DFP1-PCIE_02");
        EXPECT_EQ(chapters[8], c.chapter13);
    }
}

TEST_F(TestDeterminationTest, AHostGetsTheHostInterfaceChapter)
{
    // withPcie comes before device(), so adapter 7 goes to the host, which is the unit under test
    // here.
    Draw([](BenchBuilder& b) { b.withPcie(7).device(0, 1, SummaryDevice(1)); });
    // The route of all zeros is the host itself.
    EXPECT_TRUE(DetermineFor("0 0 0 0 0 0 0"));
    EXPECT_TRUE(Logged("UUT is a USB4 Host Router")) << Failures();
    // Chapter 12 is expected for the host alone among the units tested here. Chapter 10 has DP IN
    // set-ups only.
    const std::vector<std::string> expected = {
        "Chapter 4 (Logical Layer): AN_HOST_DFP1, EX_HOST_DFP1",
        "Chapter 7 (Time Synchronization) Single Domain: Setup 1 (SD_HOST_DFP_TMU_01), Setup 5 (SD_HOST_DFP_TMU_05)",
        "Chapter 5 (Transport Layer): AN_HOST_DFP1, EX_HOST_DFP1",
        "Chapter 6 (Configuration Layer): AN_HOST_DFP1, EX_HOST_DFP1",
        "Chapter 8 (Configuration Spaces): AN_HOST_DFP1, EX_HOST_DFP1",
        "Chapter 9 (USB3 Tunneling): AN_HOST_DFP1-USB3_01, AN_HOST_DFP2-USB3_03",
        "Chapter 10 (DisplayPort\u2122 Tunneling): AN_HOST_DFP1-DPIN_01, AN_HOST_DFP1-DPIN_02, AN_HOST_DFP1-DPIN_07",
        "Chapter 11 (PCI Express Tunneling): AN_HOST_DFP1-PCIE_01",
        "Chapter 12 (Host Interface): AN_HOST_DFP1, EX_HOST_DFP1",
        "Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems): AN_HOST_DFP1-TBT3_01"};
    EXPECT_EQ(Chapters(), expected);
}

TEST_F(TestDeterminationTest, TheHubSetUpWithoutAVifShowsTheDockSuffixesInThePrompt)
{
    Draw(HubAndDevice, {Reply(kPromptHeader, OperatorReply::OK)});
    // Unlike SETUP_FROM_HARDWARE, a named hub set-up works without a hand-over. It goes on without
    // a VIF too, but has to say that it cannot tell if the unit is a dock.
    EXPECT_TRUE(Determine(AN_HUB_DFP1, nullptr));
    EXPECT_TRUE(Logged("Protocol and Tunneling Test Determination does not include a VIF. Unable to check if UUT is a "
                       "USB4 Dock."));
    EXPECT_TRUE(Logged("UUT is a USB4 Hub Router")) << Failures();
    ASSERT_EQ(Prompts().size(), 1u);
    // The header is followed directly by the first chapter and its bulleted entries, so this fixes
    // the layout of the prompt as well as its words.
    EXPECT_NE(Prompts().front().find("Please run the following test suites:\nChapter 4 (Logical Layer)\n * "),
              std::string::npos);
    // The prompt speaks of DFP and UFP setups, while the log line checked below gives the set-up
    // names. Both must carry the note about a dock, because the operator sees only the prompt.
    EXPECT_NE(Prompts().front().find(" * Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems) - DFP setups "
                                     "(Run UFP setups if UUT is a USB4 Dock)"),
              std::string::npos)
        << Prompts().front();
    EXPECT_TRUE(Logged("Chapter 13 (Interoperability with Thunderbolt\u2122 3 (TBT3) Systems): AN_HUB_DFP1-TBT3_03 (Run "
                       "AN_HUB_UFP1-TBT3_01 if UUT is a USB4 Dock)"));
}

TEST(UnitTypeNames, NameEachTypeAndRefuseOthers)
{
    EXPECT_STREQ(getUnitTypeString(determination::UNIT_HOST).get(), "Host");
    EXPECT_STREQ(getUnitTypeString(determination::UNIT_DEVICE).get(), "Device");
    EXPECT_STREQ(getUnitTypeString(determination::UNIT_HUB).get(), "Hub");
    // 3 is none of the three types above, and the function throws instead of returning a
    // placeholder text.
    EXPECT_THROW(getUnitTypeString(static_cast<determination::EUnitType>(3)), std::exception);
}

} // namespace
