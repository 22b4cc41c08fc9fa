// TD 4.037 and TD 4.038 in the test process, with the exerciser as the device router on DFP
// set-ups (its programs request the state at pause tag 1 as the chapter bench's do) and the
// product as the device on UFP set-ups: the VIF's and the adapter's agreement, the UFP gates, a
// router that refuses or ignores the CL0s entry. TD 4.043's DFP repetitions beside them.
//
//   [Host]  version 2, USB3 downstream adapter 6: the port under test on DFP set-ups
//     1 |  Gen 3 x2
//   [Device]  the exerciser on DFP set-ups, the product on UFP set-ups
#include "TestsBench.h"

#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <algorithm>
#include <string>
#include <vector>

using namespace analyzerbench;

namespace {

using ExportedClxTest = bool (*)(CVendorInfoFile*, std::uint64_t, std::uint64_t, std::uint64_t);

struct ClxProgram
{
    const char* folder;
    const char* host;
    const char* device;
};

constexpr const char* kTd437Host = "Wait 10\nPause 1\nIf CLx = USB4_LLSM_STATE_CL2\nLink ClxEntryError CL2\nEndIf\n"
                                   "If CLx = USB4_LLSM_STATE_CL1\nLink ClxEntryError CL1\nEndIf\n"
                                   "If CLx = USB4_LLSM_STATE_CL0s\nLink ClxEntryError CL0s\nEndIf\nWait 10\n";
constexpr const char* kTd438Host = "Wait 10\nPause 1\nLink ClxRequest CL0s\nWait 10\n";
constexpr const char* kTd443Host = "Link Skew Lane 0\nWait 10\nPause 1\nWait 10\n";

// From a program's folder up to "Norvane Test Suite", then into the application's exerciser folder.
constexpr const char* kClxUpToTheApplication = "..\\..\\..\\..\\..\\FabricTestsTests_T\\Lecroy\\Exerciser\\";

class ClxErrorTestsOnBench : public TestsOnBench
{
protected:
    void Build(const fabric::RouterSpec& host, const char* fault = nullptr)
    {
        AnalyzerSetup setup = AnalyzerComputer();
        setup.exerciser = {1};
        const std::string configuration = std::string("Include ") + kClxUpToTheApplication + "TestConfiguration.ginc\n";
        const std::string td437Include =
            std::string("Include ") + kClxUpToTheApplication + "Host\\TD.4.37\\TD.4.37.ginc\n";
        const std::string td443Include =
            std::string("Include ") + kClxUpToTheApplication + "Host\\TD.4.43\\TD.4.43.ginc\n";
        const std::pair<std::string, std::string> programs[] = {
            {"TD.4.37\\TD.4.37 host.usb4g", configuration + td437Include + kTd437Host},
            {"TD.4.38\\TD.4.38 P1 host.usb4g", configuration + kTd438Host},
            {"TD.4.38\\TD.4.38 P2 host.usb4g", configuration + kTd438Host},
            {"TD.4.43\\TD.4.43 host.usb4g", configuration + td443Include + kTd443Host},
        };
        for (const auto& [program, text] : programs)
            setup.files[kLecroy + "Exerciser/Host/" + program] = text;
        for (const char* program : {"TD.4.37\\TD.4.37 dev.usb4g", "TD.4.38\\TD.4.38 P1 dev.usb4g",
                                    "TD.4.38\\TD.4.38 P2 dev.usb4g"})
            setup.files[kLecroy + "Exerciser/Device/" + program] = "Wait 10\n";
        for (const char* side : {"Host/", "Device/"}) {
            for (const char* recording : {"TD.4.37.rec", "TD.4.38.rec", "TD.4.43.rec"})
                setup.files[kLecroy + "Exerciser/" + side + recording] = "19=0\n";
            setup.files[kExerciser + side + "TD.4.37\\TD.4.37.ginc"] = std::string(94, ' ');
            setup.files[kExerciser + side + "TD.4.43\\TD.4.43.ginc"] = std::string(17, ' ');
        }
        setup.files[kExerciser + "TestConfiguration.ginc"] = std::string(176, ' ');
        for (const char* script : {"TD.4.037.vse", "TD.4.038.vse"}) {
            setup.files[kLecroy + script] = "script";
            setup.scriptVerdicts[script] =
                StatedVerdict(true, 0, "stated", "", {{"sentCL_NACK", "0"}, {"state_4_38", "Test Complete"}});
        }
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).withUsb3(6).device(0, 1).version(2);
        if (fault != nullptr)
            builder.fault(fault);
        Bench(kGen3Unit, setup, std::move(builder));
    }
    static fabric::RouterSpec Host()
    {
        fabric::RouterSpec host;
        host.version = 2;
        host.laneErrors = fabric::regs::LANE_ADP_CS_2_DBE;
        return host;
    }
    // The product's VIF: a field left out where its value is negative.
    CVendorInfoFile* Product(int cl0s, int cl1, int cl2, int timeSync = 1)
    {
        using namespace vifsample;
        const auto field = [](const char* name, int value) {
            return value < 0 ? std::string() : VifField(name, static_cast<unsigned long long>(value));
        };
        const std::string router =
            VifRouter({VifField("USB4_Spec_Version", 1), field("USB4_Time_Sync_Protocol_Supported", timeSync)});
        return Vif(vifsample::Product({router}) +
                   Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", 1),
                              VifField("USB4_Num_Retimers", 0), VifField("USB4_TBT3_Compatibility_Supported", 1),
                              field("USB4_CL0s_State_Supported", cl0s), field("USB4_CL1_State_Supported", cl1),
                              field("USB4_CL2_State_Supported", cl2)}));
    }
    bool Run(ExportedClxTest test, CVendorInfoFile* vif, SETUP_TYPE setup)
    {
        m_State.Clear();
        CAppState::Log()->InitTestSuite();
        return test(vif, 1, setup, 1);
    }
    std::size_t Runs() const { return Count("Starting exerciser ..."); }
};

TEST_F(ClxErrorTestsOnBench, ClxEntryErrorsCompareTheAdapterWithTheVifOnTheDfpSetup)
{
    const struct {
        const char* name;
        fabric::ClxSupport adapter;
        int cl0s, cl1, cl2;
        bool passes;
        std::vector<const char*> lines;
        std::size_t scriptRuns;
    } rows[] = {
        {"agreeing", {}, 1, 1, 1, true, {"PUT CL2 support = 1", "PUT CL1 support = 1", "PUT CL0s support = 1"}, 3},
        {"CL2 0 in the VIF", {}, 1, 1, 0, false, {"VIF incorrectly reports CL2 support = 0\n"}, 3},
        {"no CL1 on either", {true, false, true}, 1, 0, 1, true,
         {"PUT CL1 support = 0", "\nNot testing CL1 because PUT does not support.\n"}, 2},
        {"a missing field", {}, -1, 1, 1, false,
         {"VIF does not contain all of the necessary CLx Support fields.",
          "VIF incorrectly reports CL0s support = 0\n"},
         3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fabric::RouterSpec host = Host();
        host.clx = row.adapter;
        Build(host);
        EXPECT_EQ(Run(&TD_4_37_CLxEntryErrorsTest, Product(row.cl0s, row.cl1, row.cl2), EX_HOST_DFP1), row.passes)
            << Failures();
        for (const char* line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
        EXPECT_EQ(Runs(), 3u);
        EXPECT_EQ(Count("Running validation script for Lane 1"), row.scriptRuns);
        EXPECT_TRUE(Logged("TD 4.037 CL0s DFP"));
    }
}

TEST_F(ClxErrorTestsOnBench, ClxEntryErrorsOnTheUfpSetupRunWhatTheVifReports)
{
    Build(Host());
    EXPECT_TRUE(Run(&TD_4_37_CLxEntryErrorsTest, Product(0, 1, 1, 0), EX_DEV_UFP1)) << Failures();
    const std::vector<std::string> lines = Lines();
    const auto at = [&lines](const char* text) {
        return std::find_if(lines.begin(), lines.end(), [text](const std::string& line) {
            return line.find(text) != std::string::npos;
        });
    };
    const auto tmu = at("Not testing CL0s because VIF reports that PUT does not support TMU.");
    const auto cl0s = at("Not testing CL0s because VIF reports that UUT does not support CL0s state.");
    ASSERT_NE(tmu, lines.end());
    ASSERT_NE(cl0s, lines.end());
    EXPECT_LT(tmu, cl0s) << "time sync first";
    EXPECT_EQ(Runs(), 2u);

    EXPECT_FALSE(Run(&TD_4_37_CLxEntryErrorsTest, Product(1, 1, -1), EX_DEV_UFP1));
    EXPECT_EQ(StatusOf("VIF does not contain all of the necessary CLx Support fields."), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Not testing CL2 because VIF reports that PUT does not support CL2 State."));
    EXPECT_EQ(Runs(), 2u);

    EXPECT_FALSE(Run(&TD_4_37_CLxEntryErrorsTest, Product(1, 1, 1), EX_HUB_UFP2));
    EXPECT_EQ(StatusOf("Internal error - bad setup type(8)"), TEST_STATUS_FAIL) << Failures();
    EXPECT_FALSE(Logged("CL2 iteration:")) << "refused before any banner";
}

TEST_F(ClxErrorTestsOnBench, Cl0sExitErrorsRetryWhileTheRouterRefusesTheEntry)
{
    const struct {
        const char* name;
        std::uint32_t refused;
        const char* fault;
        bool passes;
        std::size_t runs;
        bool part2;
        std::vector<const char*> lines;
    } rows[] = {
        {"entered", 0, nullptr, true, 2, true, {"PUT CL0s support = 1", "PUT CL1 support = 1"}},
        {"refused", fabric::regs::LANE_ADP_CS_1_CL0S_ENABLE, nullptr, true, 3, false,
         {"Part 1 - tCL0sSwitch Timeout: (Retry 2)", "PUT sent CL_NACK. Continuing to next test..."}},
        {"unanswered", 0, "router.clx.entry_request_ignored", false, 2, true,
         {"Test stopped while waiting for transition to CL0s"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fabric::RouterSpec host = Host();
        host.clxRefused = row.refused;
        Build(host, row.fault);
        EXPECT_EQ(Run(&TD_4_038_CL0sExitErrorsTest, Product(1, 1, 1), EX_HOST_DFP1), row.passes) << Failures();
        EXPECT_EQ(Runs(), row.runs);
        EXPECT_EQ(Logged("Part 2 - tTS2Timeout Timeout:"), row.part2);
        for (const char* line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
    }
    EXPECT_EQ(Count("PUT sent CL_NACK. Retrying test..."), 0u) << "the last row was never refused";
}

TEST_F(ClxErrorTestsOnBench, Cl0sExitErrorsOnTheUfpSetupStopAtTheVifGate)
{
    Build(Host());
    EXPECT_TRUE(Run(&TD_4_038_CL0sExitErrorsTest, Product(1, 0, 1, 0), EX_DEV_UFP1)) << Failures();
    EXPECT_TRUE(Logged("Not testing CL0s because VIF reports that UUT does not support the Time Synchronization "
                       "Protocol."));
    EXPECT_TRUE(Logged("Not testing CL0s because VIF reports that UUT does not support CL1 state."));
    EXPECT_EQ(Runs(), 0u);
    EXPECT_FALSE(Logged("Part 2 - tTS2Timeout Timeout:"));
}

// Ten DFP repetitions, each read between the start and the finish; the file set has no script,
// so each finish skips the validation with a warning, and only a DBE reported for the skew fails.
TEST_F(ClxErrorTestsOnBench, RxDeskewRunsTenDfpRepetitionsJudgedByTheTestItself)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.lane.deskew_error_reported"}) {
        SCOPED_TRACE(fault != nullptr ? fault : "conforming");
        Build(Host(), fault);
        EXPECT_EQ(Run(&TD_4_43_RxDeskewTest, Product(1, 1, 1), EX_HOST_DFP1), fault == nullptr);
        EXPECT_EQ(Runs(), 10u);
        EXPECT_EQ(Count("No verification script judges the DFP trace: the test judged the router's LANE_ADP_CS_2 "
                        "itself."),
                  10u);
        EXPECT_EQ(StatusOf("No verification script judges the DFP trace: the test judged the router's LANE_ADP_CS_2 "
                           "itself."),
                  TEST_STATUS_WARNING);
        EXPECT_FALSE(Logged("Analyzer script currently not available for this test."));
        EXPECT_EQ(Count("Logical Layer Errors Enable DBE field set in read response."), 10u);
        EXPECT_EQ(Count("Logical Layer Errors reported (0x10)"), fault != nullptr ? 10u : 0u);
        EXPECT_EQ(Count("USB4: 4.4.4.1"), fault != nullptr ? 10u : 0u);
        EXPECT_TRUE(Logged("TD 4.043 Lane 1 skewed ahead DFP rep 5"));
        EXPECT_TRUE(Logged("Iteration Lane 1 skewed ahead of Lane 0"));
    }
}

} // namespace
