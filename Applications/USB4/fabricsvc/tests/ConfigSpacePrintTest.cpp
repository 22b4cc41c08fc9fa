// Configuration-space dumps as golden tables, the chunking of long dumps and
// what each dump skips or refuses.
#include "CmFixture.h"

#include "benchsim/fabric/ModelValues.h"

namespace {

namespace model = fabric::model;
using TextLines = std::vector<std::string>;

class Printing : public CmTest
{
protected:
    //   [Host]  DP IN 8
    //     3 |
    //   [Device 0 0 0 0 0 0 3]  TBT3
    Printing() { InitOn(BenchBuilder().host().withDpIn(8).device(0, 3).tbt3()); }
};

TEST_F(Printing, ALaneAdapterPrintsItsSpaceAndCapabilities)
{
    ConnectionManager::PrintSingleAdapterCS(kHostText, 2, false);
    // The include is expanded inside the braces, so the golden file has to be a list of string
    // initialisers. The whole log is compared, so an extra, missing or reordered line fails.
    const TextLines golden = {
#include "golden/LaneAdapter2.inc"
    };
    EXPECT_EQ(Texts(), golden);
}

TEST_F(Printing, PathAndCounterDumpsByAdapterKind)
{
    // The five dumps share one golden table and the log is not cleared between them, so the order
    // of these calls must match the order in that file.
    ConnectionManager::PrintSinglePathCS(kHostText, 8);
    ConnectionManager::PrintSingleCounterCS(kHostText, 8);
    ConnectionManager::PrintSinglePathCS(kHostText, 2);
    ConnectionManager::PrintSingleCounterCS(kHostText, 5);
    ConnectionManager::PrintSinglePathCS(kHostText, 6);
    const TextLines golden = {
#include "golden/PathsAndCounters.inc"
    };
    EXPECT_EQ(Texts(), golden);
}

TEST_F(Printing, LongDumpsGoInChunksOf60AndSmallOnesInOneRead)
{
    // The expected requests are the count divided by 60, rounded up: 130 goes as 60 + 60 + 10,
    // which is 3, while 59 and 60 each fit into one.
    struct Chunking {
        std::uint16_t count;
        std::size_t requests;
    };
    for (Chunking const c : {Chunking{130, 3}, Chunking{59, 1}, Chunking{60, 1}}) {
        ClearLines();
        const std::uint64_t mark = Mark();
        ConnectionManager::PrintRegisters("0 0 0 0 0 0 3", 0, "DEVICE", 0x60, c.count, "VSEC_CS");
        EXPECT_EQ(SentSince(mark).size(), c.requests) << c.count;
        const TextLines texts = Texts();
        // One heading line plus one line per register. For 130 registers that makes 131 lines, the
        // last labelled VSEC_CS_129.
        ASSERT_EQ(texts.size(), c.count + 1u);
        EXPECT_EQ(texts.back().rfind("VSEC_CS_" + std::to_string(c.count - 1) + ": 0x", 0), 0u);
    }
    // A chunk that is refused ends the dump with one error line.
    ClearLines();
    // The first chunk covers addresses 0 to 59 and is printed. The second starts at 60, or 0x3C,
    // and is refused; the third is not tried, which leaves 1 + 60 + 1 lines.
    ConnectionManager::PrintRegisters(kHostText, 0, "DEVICE", 0, 130, "ROUTER_CS");
    EXPECT_EQ(Texts().size(), 1u + 60u + 1u);
    EXPECT_EQ(Lines().back().status, TEST_STATUS_ERROR);
    EXPECT_EQ(Texts().back().rfind("DEVICE CS on 0 0 0 0 0 0 0 Adapter 0 at address 0x3C inaccessible: ", 0), 0u);
}

TEST_F(Printing, RouterDumpsAndRefusals)
{
    // The dump without vendor capabilities has to come first: the log accumulates, so after the
    // other call the absence of VSEC_CS_0 could no longer be checked.
    ConnectionManager::PrintRouterCS("0 0 0 0 0 0 3", false);
    EXPECT_TRUE(Logged("TMU_RTR_CS_25: 0x"));
    EXPECT_FALSE(Logged("VSEC_CS_0")) << "vendor capabilities only when asked";
    ConnectionManager::PrintRouterCS("0 0 0 0 0 0 3", true);
    EXPECT_TRUE(Logged("VSEC_CS_287: 0x"));

    // The space is checked before anything is sent, so an unknown value causes no traffic.
    const std::uint64_t mark = Mark();
    EXPECT_EQ(ThrownText([] { ConnectionManager::PrintCS(kHostText, static_cast<EUSB4ConfigurationSpace>(4), false); }),
              "Unknown Config Space: 4");
    EXPECT_TRUE(SentSince(mark).empty());
    // Needed for the two checks of absence below, which search everything logged since the last
    // clear.
    ClearLines();
    ConnectionManager::PrintAdapterCSByAdapterType(kHostText, ADAPTER_TYPE_DP_IN, false);
    EXPECT_TRUE(Logged("IN_ADP_DP_CS_8: 0x"));
    EXPECT_FALSE(Logged("IN_ADP_DP_CS_9")) << "9 dwords on a version 1 router";
    EXPECT_FALSE(Logged("LANE_ADP_CS_0"));
}

} // namespace
