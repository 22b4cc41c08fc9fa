// TD 4.010 to 4.013 in the test process, with the exerciser as the device
// router on DFP set-ups and the product as the device on UFP set-ups: the
// members' differences, the VIF's and the adapter's agreement, and the early
// ends the suite does not reach.
//
//   [Host]  version 2, USB3 downstream adapter 6
//     1 |  Gen 3 x2
//   [Device]  the exerciser on DFP set-ups, the product on UFP set-ups
#include "LanesAnalyzer.h"
#include "TestsBench.h"

#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <string>
#include <vector>

using namespace analyzerbench;

namespace {

using ClxTest = bool (*)(CVendorInfoFile*, std::uint64_t, std::uint64_t);

// The constructor prepares the analyzer computer's files and the bench, so a test body needs only
// a product description and a call of Run.
class CL2CL1TestsOnBench : public TestsOnBench
{
protected:
    CL2CL1TestsOnBench()
    {
        AnalyzerSetup setup = AnalyzerComputer();
        setup.exerciser = {1};
        // Files are laid out for TD.4.010 and TD.4.012 alone, yet all four members run with them,
        // the re-timer members TD 4.011 and 4.013 included.
        for (const char* test : {"TD.4.010", "TD.4.012"}) {
            // The test name is both the folder and the start of the file name:
            // "TD.4.010\TD.4.010", which the next lines extend with " host.usb4g", " dev.usb4g" or
            // ".ginc".
            const std::string folder = std::string(test) + "\\" + test;
            setup.files[kLecroy + "Exerciser/Host/" + folder + " host.usb4g"] = "Wait 100\nPause 1\nWait 100\n";
            setup.files[kLecroy + "Exerciser/Device/" + folder + " dev.usb4g"] = "Wait 100\n";
            for (const char* side : {"Host/", "Device/"}) {
                setup.files[kLecroy + "Exerciser/" + side + test + ".rec"] = "19=0\n";
                setup.files[kExerciser + side + folder + ".ginc"] = std::string(430, ' ');
            }
            setup.files[kLecroy + test + ".vse"] = "script";
            // Not modelled: these tests judge the steps around the script.
            setup.scriptVerdicts.emplace(std::string(test) + ".vse", StatedVerdict(true, 0, "stated"));
        }
        setup.files[kExerciser + "TestConfiguration.ginc"] = std::string(176, ' ');
        BenchBuilder builder;
        builder.host().version(2).withUsb3(6).device(0, 1).version(2);
        Bench(kGen3Unit, setup, std::move(builder));
    }
    // Describes the product by its number of re-timers and its CL2 support; CL1 support is fixed
    // at 1. Without withCl0s the CL0s field is left out of the VIF altogether, which is not the
    // same as a field that says 0. This method hides the helper of the same name, hence the
    // qualified vifsample::Product in the body.
    CVendorInfoFile* Product(unsigned retimers, int cl2, bool withCl0s = true)
    {
        using namespace vifsample;
        std::string cl0s = withCl0s ? VifField("USB4_CL0s_State_Supported", 1) : std::string();
        return Vif(vifsample::Product({VifRouter({VifField("USB4_Spec_Version", 1)})}) +
                   Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", 1),
                              VifField("USB4_Num_Retimers", retimers), VifField("USB4_TBT3_Compatibility_Supported", 1),
                              cl0s, VifField("USB4_CL1_State_Supported", 1), VifField("USB4_CL2_State_Supported", cl2)}));
    }
    // Clears the captured log before the test starts. Several tests call Run more than once and
    // count lines after each call, so the counts must belong to the latest run alone.
    bool Run(ClxTest test, CVendorInfoFile* vif, SETUP_TYPE setup)
    {
        m_State.Clear();
        CAppState::Log()->InitTestSuite();
        return test(vif, 1, setup);
    }
    // Counts exerciser starts, one per iteration. Zero means that the test ended before it reached
    // the exerciser.
    std::size_t Runs() const { return Count("Starting exerciser ..."); }
};

TEST_F(CL2CL1TestsOnBench, EachMemberRunsSixIterationsOnTheUfpSetupWithItsOwnRunNames)
{
    // The members differ in the test number and in the request named, CL2_REQ or CL1_REQ. The
    // first and last run names are checked, and the count of six covers those between them.
    const struct {
        ClxTest test;
        const char* firstRun;
        const char* lastRun;
    } members[] = {
        {&TD_4_010_CL2TestNoRetimers, "TD 4.010 tEnterLFPS1 CL2_REQ after PM Secondary UFP", "TD 4.010 30 Seconds No CL2_REQ UFP"},
        {&TD_4_011_CL2TestRetimers, "TD 4.011 tEnterLFPS1 CL2_REQ after PM Secondary UFP", "TD 4.011 30 Seconds No CL2_REQ UFP"},
        {&TD_4_012_CL1TestNoRetimers, "TD 4.012 tEnterLFPS1 CL1_REQ after PM Secondary UFP", "TD 4.012 30 Seconds No CL1_REQ UFP"},
        {&TD_4_013_CL1TestRetimers, "TD 4.013 tEnterLFPS1 CL1_REQ after PM Secondary UFP", "TD 4.013 30 Seconds No CL1_REQ UFP"},
    };
    for (const auto& member : members) {
        SCOPED_TRACE(member.firstRun);
        EXPECT_TRUE(Run(member.test, Product(0, 1), EX_DEV_UFP1)) << Failures();
        EXPECT_EQ(Runs(), 6u);
        EXPECT_TRUE(Logged(member.firstRun));
        EXPECT_TRUE(Logged(member.lastRun));
        EXPECT_TRUE(Logged("Test Finished."));
    }
}

TEST_F(CL2CL1TestsOnBench, OnlyTheMembersWithoutRetimersSkipAProductWithThem)
{
    // One re-timer and CL2 supported, so the re-timer is the sole reason to skip. A skipped test
    // returns true, and the run count of 0 is what tells it from a real pass.
    EXPECT_TRUE(Run(&TD_4_010_CL2TestNoRetimers, Product(1, 1), EX_DEV_UFP1));
    EXPECT_TRUE(Logged("Test only applies to PUTs that do not have on-board re-timers. Skipping..."));
    EXPECT_EQ(Runs(), 0u);
    EXPECT_TRUE(Run(&TD_4_011_CL2TestRetimers, Product(1, 1), EX_DEV_UFP1)) << Failures();
    EXPECT_EQ(Runs(), 6u);
    // The test for products with re-timers also asks for the analyzer to be connected, left port
    // to the UFP and right port to the DFP.
    EXPECT_TRUE(Logged("Please connect left analyzer port to UFP, and right analyzer port to DFP"));
}

TEST_F(CL2CL1TestsOnBench, TheVifDecidesOnTheUfpSetupAndAMissingFieldIsAFailure)
{
    // On the UFP set-up the VIF's CL2 value of 0 is taken at its word: the test is skipped and
    // still returns true.
    EXPECT_TRUE(Run(&TD_4_010_CL2TestNoRetimers, Product(0, 0), EX_DEV_UFP1));
    EXPECT_TRUE(Logged("Not testing CL2 because VIF reports that PUT does not support."));
    EXPECT_EQ(Runs(), 0u);
    // The CL1 test fails over a missing CL0s field, since the CLx support fields are required
    // together. The failure does not stop it: all six iterations follow.
    EXPECT_FALSE(Run(&TD_4_012_CL1TestNoRetimers, Product(0, 1, false), EX_DEV_UFP1));
    EXPECT_EQ(StatusOf("VIF does not contain all of the necessary CLx Support fields."), TEST_STATUS_FAIL);
    EXPECT_EQ(Runs(), 6u) << "the test runs on";
}

TEST_F(CL2CL1TestsOnBench, OnTheDfpSetupTheAdapterIsComparedWithTheVif)
{
    // The product's adapter supports CL2: the VIF's 0 is wrong in each of the six iterations, which all run.
    EXPECT_FALSE(Run(&TD_4_010_CL2TestNoRetimers, Product(0, 0), EX_HOST_DFP1));
    // On the DFP set-up the adapter's own support is read and compared in each iteration, so one
    // wrong VIF value is logged six times. The same VIF on the UFP set-up skips the test instead.
    EXPECT_EQ(Count("PUT CL2 support = 1"), 6u);
    EXPECT_EQ(Count("VIF incorrectly reports CL2 support = 0"), 6u);
    EXPECT_EQ(Runs(), 6u);
    EXPECT_TRUE(Run(&TD_4_010_CL2TestNoRetimers, Product(0, 1), EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(Runs(), 6u);
    EXPECT_FALSE(Logged("VIF incorrectly reports"));
}

TEST_F(CL2CL1TestsOnBench, ASetupOutsideTheThreeAbortsAfterTheFirstBanner)
{
    EXPECT_FALSE(Run(&TD_4_012_CL1TestNoRetimers, Product(0, 1), AN_HOST_DFP1));
    // The banner is logged before the set-up type is examined, so it appears even though the run
    // is then given up.
    EXPECT_TRUE(Logged("Exerciser Sends CL1_REQ after the PM Secondary bit is configured\nExit Time = tEnterLFPS1"));
    // The number in the message is the value of the set-up type passed in, 0 for AN_HOST_DFP1. The
    // status of the line is not pinned down here.
    EXPECT_NE(StatusOf("Internal error - bad setup type(0)"), 0xFFFFFFFFu);
    EXPECT_EQ(Runs(), 0u);
}

} // namespace
