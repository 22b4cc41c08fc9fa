// TD 4.007 in the test process on the analyzer bench, where the suite does not reach: a link
// mode the link cannot train is skipped, and an abort request ends the test after the first
// mode's second part.
//
//   [Host]          the link partner (known-good host router)
//     1 |           AN_DEV_UFP1: the device's upstream port is the port under test
//   [Device]
#include "LanesAnalyzer.h"
#include "TestsBench.h"

#include "conformkit/input/UIUpdate.h"
#include "benchsim/fabric/FabricSpec.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include <string>

namespace {

class UFPLaneDisableEnableTest : public TestsOnBench
{
protected:
    // The device's link trains up to the given generation.
    void Build(unsigned generation)
    {
        AnalyzerSetup setup = LanesAnalyzerComputer();
        setup.files[analyzerbench::kLecroy + "LLLeftInit.rec"] = "19=0\n14=1\n";
        for (const char* script :
             {"TD.4.007_P1_noinit.vse", "TD.4.007_P1_init.vse", "TD.4.007_P2_init.vse", "TD.4.007_P2_sbtx.vse"})
            setup.files[analyzerbench::kLecroy + script] = "script";
        setup.scriptVerdicts.emplace("TD.4.007_P2_sbtx.vse", StatedVerdict(true, 0, "stated"));
        fabric::LinkSpec link;
        link.generation = generation;
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1, {}, link).version(2);
        Bench(analyzerbench::kGen3Unit, setup, std::move(builder));
    }
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : m_State.Entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
};

TEST_F(UFPLaneDisableEnableTest, EachModeRunsBothPartsAndAModeTheLinkCannotTrainIsSkipped)
{
    const struct {
        const char* name;
        unsigned linkGeneration;
        std::size_t partsRun;
        std::size_t unsupported;
    } rows[] = {
        {"Gen 2 and Gen 3 trained", 3, 2, 0},
        // The fixture reports the mode the link cannot train with the abort status.
        {"Gen 3 not trained", 2, 1, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Build(row.linkGeneration);
        EXPECT_EQ(TD_4_7_UFPLaneDisableEnableTest(Vif(LanesProductVif(1)), 1, AN_DEV_UFP1), row.unsupported == 0)
            << Failures();
        EXPECT_EQ(Count("Iteration "), 2u);
        EXPECT_EQ(Count("This link mode is not supported."), row.unsupported);
        EXPECT_EQ(Count("Gen 3 x2 is not supported on the link between"), row.unsupported);
        EXPECT_EQ(Count("Part 1 - Lane is Disabled, then Enabled:"), row.partsRun);
        EXPECT_EQ(Count("Part 2 - Both Lanes are Disabled, then Enabled:"), row.partsRun);
        EXPECT_EQ(Count("Analyzer trace check complete"), 4 * row.partsRun);
    }
}

TEST_F(UFPLaneDisableEnableTest, AnAbortRequestEndsTheTestAfterTheFirstModesSecondPart)
{
    Build(3);
    CUIUpdate::GetUIUpdate()->AbortFunction(true);
    const bool passed = TD_4_7_UFPLaneDisableEnableTest(Vif(LanesProductVif(1)), 1, AN_DEV_UFP1);
    CUIUpdate::GetUIUpdate()->AbortFunction(false);
    EXPECT_FALSE(passed);
    EXPECT_NE(StatusOf("User aborted test"), 0xFFFFFFFFu);
    EXPECT_EQ(Count("Part 2 - Both Lanes are Disabled, then Enabled:"), 1u);
    EXPECT_EQ(Count("Iteration "), 1u) << "the Gen 3 mode does not run";
}

} // namespace
