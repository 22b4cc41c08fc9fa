// The test fixture on the bench: roles by set-up type, the VIF capabilities
// and their summary, the speed a test runs at, the link-mode wrapper, the
// set-up preparation, the recordings and script runs, and the exerciser
// procedures, on the bench of TestsBench.h unless a test draws another.
#include "TestsBench.h"

#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/VSEParamClass.h"

#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALInit.h"
#include "groundwork/UserAbort.h"

#include <chrono>
#include <string>
#include <utility>

using namespace SetupAdapter;
using namespace analyzerbench;
using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kNoComponent = ~std::uint64_t{0};

TEST_F(TestsOnBench, RolesAndDirectionBySetupType)
{
    struct Case
    {
        SETUP_TYPE type;
        SETUP_ROUTER_ROLE dfp;
        SETUP_ROUTER_ROLE ufp;
        SETUP_ROUTER_ROLE rut;
        std::uint8_t direction;
    };
    const Case cases[] = {
        {AN_HOST_DFP1, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HOST_UUT, 2},
        {EX_HOST_DFP1, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HOST_UUT, 2},
        {AN_HUB_UFP1, ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, ROLE_HUB_UUT, 3},
        {EX_HUB_UFP2, ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, ROLE_HUB_UUT, 3},
        {EX_HUB_DFP1, ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, ROLE_HUB_UUT, 2},
        {AN_HUB_DFP1, ROLE_HUB_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HUB_UUT, 2},
        {AN_HUB_DFP2, ROLE_HUB_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HUB_UUT, 2},
        {AN_DEV_UFP1, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, ROLE_DEVICE_UUT, 3},
        {EX_DEV_UFP1, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, ROLE_DEVICE_UUT, 3},
        {SETUP_FROM_HARDWARE, ROLE_HOST_UUT, ROLE_HOST_UUT, ROLE_HOST_UUT, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        Tests tests(c.type, nullptr, 0);
        EXPECT_EQ(tests.m_dfpRole, c.dfp);
        EXPECT_EQ(tests.m_ufpRole, c.ufp);
        EXPECT_EQ(tests.m_rutRole, c.rut);
        EXPECT_EQ(tests.m_testDirection, c.direction);
        EXPECT_EQ(tests.m_secondDfpRole, ROLE_HOST_UUT);
        EXPECT_EQ(tests.m_secondUfpRole, ROLE_HOST_UUT);
    }
    // Types without a topology fail in the set-up; those with one but no roles here in the role table.
    EXPECT_EQ(ThrownText([] { Tests tests(EX_HUB_UFP1, nullptr, 0); }),
              "Internal error:  unknown setup type EX_HUB_UFP1");
    EXPECT_EQ(ThrownText([] { Tests tests(AN_HOST_DFP2, nullptr, 0); }), "Internal error:  invalid router setup:  2\n");
}

TEST_F(TestsOnBench, WithoutAVifEverythingIsZeroAndTheFoldersAreSet)
{
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    EXPECT_EQ(tests.m_numRetimers, 0u);
    EXPECT_EQ(tests.m_usb4MaxSpeed, 0);
    EXPECT_FALSE(tests.m_tmuSupported);
    EXPECT_FALSE(tests.m_cl0sKnown || tests.m_cl1Known || tests.m_cl2Known);
    EXPECT_FALSE(tests.m_vifComponent);
    EXPECT_FALSE(Logged("Information from VIF component"));
    EXPECT_EQ(std::string(Tests::EXERCISER_HOST_PATH.get()), kLecroy + "Exerciser/Host/");
    EXPECT_EQ(std::string(Tests::EXERCISER_DEVICE_PATH.get()), kLecroy + "Exerciser/Device/");
    EXPECT_EQ(std::string(Tests::ANALYZER_REC_OPTIONS_FILE.get()), "LogicalLayer.rec");
    EXPECT_EQ(std::string(Tests::SNAPSHOT_ANALYZER_REC_OPTIONS_FILE.get()), "snapshot.rec");
}

TEST_F(TestsOnBench, AGen4ComponentAndItsSummary)
{
    using namespace vifsample;
    CVendorInfoFile* vif =
        Vif(Product({vifsample::VifRouter({VifField("USB4_Spec_Version", 1), VifField("USB4_Time_Sync_Protocol_Supported", 0)})}) +
            Component({TextField("Port_Label", "Rear"), VifField("USB4_Router_Index", 0), VifField("USB4_Num_Retimers", 2),
                       VifField("USB4_Max_Speed", 2), VifField("USB4_TBT3_Compatibility_Supported", 1),
                       VifField("USB4_CL0s_State_Supported", 1), VifField("USB4_CL2_State_Supported", 0),
                       VifField("USB4_Asymmetric_3_Tx_Support", 1), VifField("USB4_Asymmetric_3_Rx_Support", 0)}));
    Tests tests(AN_HOST_DFP1, vif, 1);
    EXPECT_EQ(tests.m_numRetimers, 2u);
    EXPECT_EQ(tests.m_usb4MaxSpeed, 2);
    EXPECT_EQ(tests.m_tbt3Compatible, 1u);
    EXPECT_TRUE(tests.m_cl0sKnown);
    EXPECT_EQ(tests.m_cl0sSupport, 1u);
    EXPECT_FALSE(tests.m_cl1Known);
    EXPECT_TRUE(tests.m_cl2Known);
    EXPECT_FALSE(tests.m_tmuSupported);
    EXPECT_TRUE(tests.m_asymTxSupported);
    EXPECT_FALSE(tests.m_asymRxSupported);
    EXPECT_EQ(tests.m_usb4Version, 1u);
    EXPECT_EQ(StatusOf("Information from VIF component (USB4 port):\n\tPort Label = Rear\n\tVersion = USB4 Version "
                       "2.0\n\tretimers = 2\n\tUSB4 Max Speed = Gen 4\n\tTBT Compatible = yes\n\tTMU Support = "
                       "no\n\tAsymmetric Tx Support = yes\n\tAsymmetric Rx Support = no\n"),
              TEST_STATUS_PASS);
    EXPECT_EQ(StatusOf("Unable to find field in VIF component: vif:USB4_CL1_State_Supported"), TEST_STATUS_PASS)
        << "the CLx fields are looked for under the information status";
}

TEST_F(TestsOnBench, AnIncompleteGen3ComponentFailsWhileTheFixtureIsBuilt)
{
    using namespace vifsample;
    CVendorInfoFile* vif =
        Vif(Product({vifsample::VifRouter({VifField("USB4_Spec_Version", 2)})}) +
            Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", 1), VifField("USB4_TBT3_Compatibility_Supported", 0),
                       VifField("USB4_Asymmetric_3_Tx_Support", 1), VifField("USB4_Asymmetric_3_Rx_Support", 1)}));
    Tests tests(AN_HOST_DFP1, vif, 1);
    EXPECT_EQ(StatusOf("Unable to find field in VIF component: vif:USB4_Num_Retimers"), TEST_STATUS_FAIL);
    EXPECT_FALSE(tests.m_asymTxSupported || tests.m_asymRxSupported) << "only a Gen 4 port reads them";
    EXPECT_TRUE(tests.m_tmuSupported) << "the router does not say otherwise";
    EXPECT_EQ(tests.m_usb4Version, 2u);
    EXPECT_TRUE(Logged("\tVersion = USB4 Version 1.0\n\tretimers = 0\n\tUSB4 Max Speed = Gen 3\n\tTBT Compatible = "
                       "no\n\tTMU Support = yes\n"));
    EXPECT_FALSE(Logged("Asymmetric"));

    Tests none(AN_HOST_DFP1, vif, kNoComponent);
    EXPECT_FALSE(none.m_cl0sKnown) << "no component: the CLx fields are not looked for";
}

TEST_F(TestsOnBench, RouterReadsOfTheRouterUnderTestAndTheExerciser)
{
    Bench();
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    EXPECT_TRUE(tests.isTMUSupported());
    EXPECT_EQ(ThrownText([&] { tests.ReadExerciserRouterCSToGenerateReadInTrace(); }), "Exerciser Router not found");
}

TEST_F(TestsOnBench, TheSpeedATestRunsAt)
{
    enum Analyzer { None, Gen3, Gen4 };
    struct Case
    {
        const char* name;
        TestSpeed policy;
        std::int32_t product;
        Analyzer analyzer;
        SETUP_TYPE type;
        TargetLinkSpeed result;
        const char* thrown;
        const char* logged;
        TEST_STATUS status;
    };
    const char* kShort = "Test should run at the max supported speed on the UUT, but analyzer does not support Gen 4 Speed.";
    const char* kNoGen4Exerciser = "Gen 4 Link Speed is currently not supported in exerciser tests.";
    const Case cases[] = {
        {"no analyzer, Gen 4 product", TestSpeed::MaxSupported, 2, None, AN_HOST_DFP1, TARGET_SPEED_GEN4, nullptr,
         "Continuing test with Gen 4 Link Speed.", TEST_STATUS_PASS},
        {"slower analyzer", TestSpeed::MaxSupported, 2, Gen3, AN_HOST_DFP1, TARGET_SPEED_GEN3, nullptr, kShort,
         TEST_STATUS_ABORT},
        {"slower analyzer, exerciser", TestSpeed::MaxSupported, 2, Gen3, EX_HOST_DFP1, TARGET_SPEED_GEN3, nullptr,
         "Continuing test with Gen 3 Link Speed.", TEST_STATUS_PASS},
        {"Gen 4 exerciser", TestSpeed::MaxSupported, 2, Gen4, EX_HOST_DFP1, TARGET_SPEED_GEN3, nullptr,
         kNoGen4Exerciser, TEST_STATUS_PASS},
        {"Gen 4 analyzer required", TestSpeed::MaxSupportedGen4Analyzer, 2, Gen3, AN_HOST_DFP1, TARGET_SPEED_GEN3,
         nullptr, "This test requires a Gen 4 capable analyzer. Test must be run with the correct equipment.",
         TEST_STATUS_ABORT},
        {"Gen 2 product", TestSpeed::MaxSupported, 0, Gen3, AN_HOST_DFP1, TARGET_SPEED_GEN2, nullptr,
         "Continuing test with Gen 2 Link Speed.", TEST_STATUS_PASS},
        {"Gen 4 only, Gen 3 product", TestSpeed::Gen4Only, 1, None, AN_HOST_DFP1, TARGET_SPEED_GEN2,
         "Exiting Test: Test is only run at Gen 4 speed, but adapter only supports up to Gen 3 speed.", nullptr, 0},
        {"Gen 4 only, slower analyzer", TestSpeed::Gen4Only, 2, Gen3, AN_HOST_DFP1, TARGET_SPEED_GEN2,
         "Test must run at Gen 4 speed, but analyzer only supports Gen 3 links.", nullptr, 0},
        {"Gen 4 only, exerciser", TestSpeed::Gen4Only, 2, None, EX_HOST_DFP1, TARGET_SPEED_GEN2, kNoGen4Exerciser,
         nullptr, 0},
        {"Gen 4 only", TestSpeed::Gen4Only, 2, Gen4, AN_HOST_DFP1, TARGET_SPEED_GEN4, nullptr,
         "Continuing test with Gen 4 Link Speed.", TEST_STATUS_PASS},
        {"Gen 3 at most", TestSpeed::Gen3Max, 2, Gen3, AN_HOST_DFP1, TARGET_SPEED_GEN3, nullptr,
         "Continuing test with Gen 3 Link Speed.", TEST_STATUS_PASS},
        {"Gen 3 at most, Gen 2 product", TestSpeed::Gen3Max, 0, None, AN_HOST_DFP1, TARGET_SPEED_GEN2, nullptr,
         "Continuing test with Gen 2 Link Speed.", TEST_STATUS_PASS},
        {"no policy", static_cast<TestSpeed>(5), 2, None, AN_HOST_DFP1, TARGET_SPEED_GEN2,
         "Invalid Test Speed while trying to get max speed (0x5).", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench(c.analyzer == Gen4 ? kGen4Unit : kGen3Unit);
        Tests tests(c.type, nullptr, 0);
        tests.m_usb4MaxSpeed = c.product;
        const AnalyzerUsageType usage = c.analyzer == None ? USAGE_DIRECT_CONNECT : USAGE_ANALYZER;
        TargetLinkSpeed result = TARGET_SPEED_MAX_GEN;
        EXPECT_EQ(ThrownText([&] { result = tests.getMaxLinkSpeedForTest(c.policy, usage); }),
                  c.thrown != nullptr ? c.thrown : "");
        if (c.thrown != nullptr)
            continue;
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(StatusOf(c.logged), c.status);
        if (c.status == TEST_STATUS_PASS) {
            EXPECT_FALSE(Logged(kShort));
        }
    }
}

TEST_F(TestsOnBench, TheExercisersGeneration)
{
    Bench(kGen4Unit);
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    tests.m_usb4MaxSpeed = 1;
    EXPECT_EQ(tests.getConfigSpeed(TARGET_SPEED_GEN2), CONFIG_SPEED_GEN2);
    EXPECT_EQ(tests.getConfigSpeed(TARGET_SPEED_GEN3), CONFIG_SPEED_GEN3);
    EXPECT_EQ(tests.getConfigSpeed(TARGET_SPEED_GEN4), CONFIG_SPEED_GEN4);
    EXPECT_EQ(tests.getConfigSpeed(TARGET_SPEED_MAX_GEN), CONFIG_SPEED_GEN3) << "the product's Gen 3";
}

TEST_F(TestsOnBench, TheLinkModeBetweenTwoRoles)
{
    Bench();
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    tests.m_setup.enumerateTopology(ActiveAdapters::Expected, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                                    USB4_VERSION_SAME_AS_ROUTER, KEEP_TIME_SYNC);
    TargetLinkMode mode{TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC};
    bool supported = false;
    EXPECT_EQ(tests.setTargetLinkMode(ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, mode, RSFEC_ON, supported,
                                      VALIDATE_LINK_MODE, ActiveAdapters::Expected, USB4_VERSION_SAME_AS_ROUTER,
                                      nullptr),
              TEST_STATUS_PASS);
    EXPECT_TRUE(supported);

    // The bench's link trains at Gen 3 at most.
    TargetLinkMode gen4{TARGET_SPEED_GEN4, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_3TX};
    EXPECT_EQ(tests.setTargetLinkMode(ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, gen4, RSFEC_ON, supported,
                                      VALIDATE_LINK_MODE, ActiveAdapters::Expected, USB4_VERSION_SAME_AS_ROUTER,
                                      nullptr),
              TEST_STATUS_ABORT);
    EXPECT_FALSE(supported);
    EXPECT_EQ(StatusOf("Gen 4 3 Tx is not supported on the link between 0 0 0 0 0 0 0 and 0 0 0 0 0 0 1."),
              TEST_STATUS_ABORT);

    EXPECT_EQ(tests.setTargetLinkMode(ROLE_HOST_UUT, ROLE_HUB_UUT, mode, RSFEC_ON, supported, VALIDATE_LINK_MODE,
                                      ActiveAdapters::Expected, USB4_VERSION_SAME_AS_ROUTER, nullptr),
              TEST_STATUS_FAIL);
    EXPECT_TRUE(supported);
    EXPECT_EQ(StatusOf("Error setting link mode:  Hub Router not found\n"), TEST_STATUS_ABORT);
}

TEST_F(TestsOnBench, PreparingAHostSetup)
{
    Bench();
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    EXPECT_TRUE(tests.initSetup({TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC},
                                ActiveAdapters::Expected, EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                                WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER,
                                DISABLE_TIME_SYNC));
    EXPECT_EQ(Route(tests.m_setup.getRouter(ROLE_DEVICE_COMPLIANT)), "0 0 0 0 0 0 1");
    for (const std::string& line : Lines())
        EXPECT_EQ(line.find("not supported"), std::string::npos) << line;
}

TEST_F(TestsOnBench, PreparingExerciserSetupsStopsWhereTheTestSays)
{
    struct Case
    {
        const char* name;
        EnumDeviceRouter device;
        EnumHostRouter host;
        const char* logged;
        const char* exerciserRoute;
    };
    const Case cases[] = {
        {"host left alone", EnumDeviceRouter::Yes, EnumHostRouter::No,
         "Not enumerating host router per CTS requirement.", "0 0 0 0 0 0 0"},
        {"exerciser left alone", EnumDeviceRouter::No, EnumHostRouter::Yes, "Not enumerating exerciser router",
         "0 0 0 0 0 0 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench();
        Tests tests(EX_HOST_DFP1, nullptr, 0);
        EXPECT_TRUE(tests.initSetup({TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC},
                                    ActiveAdapters::Expected, c.device, c.host, WAIT_FOR_ROUTER_READY,
                                    ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC));
        EXPECT_EQ(StatusOf(c.logged), TEST_STATUS_PASS);
        EXPECT_EQ(Route(tests.m_setup.getRouter(ROLE_EXERCISER_DOWNSTREAM)), c.exerciserRoute);
    }
}

TEST_F(TestsOnBench, SetupTypesWithoutPreparation)
{
    const TargetLinkMode mode{TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC};
    for (const SETUP_TYPE type : {EX_HUB_UFP2, EX_DEV_UFP1}) {
        Tests tests(type, nullptr, 0);
        EXPECT_TRUE(tests.initSetup(mode, ActiveAdapters::Expected, EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                                    WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER,
                                    DISABLE_TIME_SYNC));
    }
    Tests unhandled(SETUP_FROM_HARDWARE, nullptr, 0);
    EXPECT_EQ(ThrownText([&] {
                  unhandled.initSetup(mode, ActiveAdapters::Expected, EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                                      WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER,
                                      DISABLE_TIME_SYNC);
              }),
              "Internal error:  not handling setup type 66\n");
}

class RecordingOnBench : public TestsOnBench
{
protected:
    RecordingOnBench()
    {
        AnalyzerSetup setup = AnalyzerComputer();
        setup.files[kLecroy + "pass.vse"] = "script";
        setup.files[kLecroy + "twenty.vse"] = "script";
        setup.files[kLecroy + "many.vse"] = "script";
        setup.scriptVerdicts = {{"pass.vse", {true, 0, ""}},
                                {"twenty.vse", {false, 20, "Lane 1 %s%n was not in CL0."}},
                                {"many.vse", {false, 21, "Too many."}}};
        Bench(kGen3Unit, setup);
    }

    // Records with the bench's recording options.
    void Record(Tests& tests)
    {
        ASSERT_TRUE(tests.initAnalyzer(USAGE_ANALYZER));
        ASSERT_TRUE(tests.startAnalyzer(kRecording));
    }
    int Variable(Tests& tests, const char* name)
    {
        int value = -1;
        tests.m_testAnalyzer.getScriptVariable(name, value, ANALYZER_PRIMARY);
        return value;
    }
};

TEST_F(RecordingOnBench, WithoutAnAnalyzerNothingIsRecordedOrRun)
{
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    EXPECT_FALSE(tests.initAnalyzer(USAGE_DIRECT_CONNECT));
    EXPECT_FALSE(tests.startAnalyzer(kRecording));
    EXPECT_EQ(tests.applyRecordingOptions(kRecording), 0u);
    tests.runVSEScript(kLecroy + "pass.vse", nullptr, RunOnLanes::EachLane, {}, RSFEC_ON);
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(tests.stopAnalyzerAndInitTrace("trace"));
    EXPECT_EQ(StatusOf("Analyzer is not connected.  No trace has been created.\n"), TEST_STATUS_FAIL);
    TargetLinkMode mode{};
    EXPECT_EQ(tests.stopAnalyzerAndRunScript(mode, RSFEC_ON, "pass.vse", "trace", RunOnLanes::BothLanes, nullptr),
              TEST_STATUS_PASS);
    EXPECT_EQ(StatusOf("Analyzer is not connected.  Cannot run verification script.\n"), TEST_STATUS_FAIL);
}

TEST_F(RecordingOnBench, EachLaneRunsWithTheLinkModesVariables)
{
    struct Case
    {
        TargetLinkMode mode;
        int generation;
        int width;
    };
    const Case cases[] = {
        {{TARGET_SPEED_GEN4, TARGET_WIDTH_X1, TARGET_ASYMMETRIC_SYMMETRIC}, 4, 2},
        {{TARGET_SPEED_GEN4, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_3RX}, 4, 4},
        {{TARGET_SPEED_GEN3, TARGET_WIDTH_X1, TARGET_ASYMMETRIC_SYMMETRIC}, 2, 1},
        {{TARGET_SPEED_GEN2, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC}, 1, 2},
    };
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    tests.m_numRetimers = 2;
    Record(tests);
    ASSERT_TRUE(tests.stopAnalyzerAndInitTrace("trace"));
    EXPECT_TRUE(Logged("\nCapture completed.\n"));
    for (const Case& c : cases) {
        m_State.Clear();
        VSEParamClass params;
        params.Add("hopID", 8);
        tests.runVSEScript(Tests::ANALYZER_FILES_PATH + "pass.vse", &params, RunOnLanes::EachLane, c.mode, RSFEC_OFF);
        EXPECT_EQ(Count("\nAnalyzer trace check complete\n"), 2u);
        EXPECT_TRUE(Logged("\nRunning validation script for Lane 0...\n"));
        EXPECT_TRUE(Logged("\nRunning validation script for Lane 1...\n"));
        EXPECT_EQ(Variable(tests, "LINK_GEN"), c.generation);
        EXPECT_EQ(Variable(tests, "LINK_WIDTH"), c.width);
        EXPECT_EQ(Variable(tests, "laneParam"), 1);
        EXPECT_EQ(Variable(tests, "NumberOfRetimers"), 2);
        EXPECT_EQ(Variable(tests, "RS_FEC_ENCODING"), 0);
        EXPECT_EQ(Variable(tests, "testDirParam"), 2);
        EXPECT_EQ(Variable(tests, "hopID"), 8);
    }
    m_State.Clear();
    tests.runVSEScript(Tests::ANALYZER_FILES_PATH + "pass.vse", nullptr, RunOnLanes::BothLanes, cases[0].mode,
                       RSFEC_ON);
    EXPECT_TRUE(Logged("\nRunning validation script ...\n"));
    EXPECT_FALSE(Logged("for Lane"));
}

TEST_F(RecordingOnBench, AFailedScriptsSummaryIsLoggedAsText)
{
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    Record(tests);
    TargetLinkMode mode{TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC};
    EXPECT_EQ(tests.stopAnalyzerAndRunScript(mode, RSFEC_ON, "twenty.vse", "trace", RunOnLanes::BothLanes, nullptr),
              TEST_STATUS_PASS);
    EXPECT_EQ(StatusOf("Analyzer trace check failed. \nScript output: "), TEST_STATUS_FAIL);
    // The peer's text arrives as it is, a message of its own: its conversions are not formatted.
    bool summary = false;
    for (const benchtest::CapturedEntry& entry : m_State.Entries())
        summary = summary || (entry.text.rfind("Lane 1 %s%n was not in CL0.", 0) == 0 && entry.status == TEST_STATUS_FAIL);
    EXPECT_TRUE(summary);

    m_State.Clear();
    tests.runVSEScript(Tests::ANALYZER_FILES_PATH + "many.vse", nullptr, RunOnLanes::Lane1, mode, RSFEC_ON);
    EXPECT_EQ(StatusOf("Too many errors to list (21).  See markers in trace for additional info.\n "),
              TEST_STATUS_FAIL);
    EXPECT_FALSE(Logged("Too many."));
}

TEST_F(RecordingOnBench, AScriptThatCannotBeLoadedEndsTheRun)
{
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    Record(tests);
    TargetLinkMode mode{TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC};
    tests.stopAnalyzerAndRunScript(mode, RSFEC_ON, "missing.vse", "trace", RunOnLanes::EachLane, nullptr);
    EXPECT_EQ(StatusOf("VSE Script Run error:  Can't initialize script engine\n"), TEST_STATUS_ABORT);
    EXPECT_FALSE(Logged("Running validation script"));

    m_State.Clear();
    Record(tests);
    EXPECT_EQ(tests.stopAnalyzerAndRunScript(mode, RSFEC_ON, "", "trace", RunOnLanes::EachLane, nullptr),
              TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("\nCapture completed.\n"));
    EXPECT_EQ(StatusOf("Analyzer script currently not available for this test.  \n"), TEST_STATUS_FAIL);
}

TEST_F(RecordingOnBench, FewPacketsAreWarnedAbout)
{
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    Record(tests);
    ASSERT_TRUE(tests.stopAnalyzerAndInitTrace("trace"));
    tests.checkPacketCount();
    EXPECT_EQ(StatusOf("Packet count is low ("), TEST_STATUS_WARNING);
}

TEST_F(RecordingOnBench, TheAnalyzerGuardStopsAndReleasesTheAnalyzer)
{
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    Record(tests);
    {
        // A direct connection: nothing to stop.
        CTestCleanerAnalyzer guard{&tests.m_testAnalyzer, false, false, "TD 4.001"};
    }
    EXPECT_TRUE(tests.m_testAnalyzer.m_primaryRecording);
    {
        CTestCleanerAnalyzer guard{&tests.m_testAnalyzer, true, false, "TD 4.001"};
    }
    EXPECT_FALSE(tests.m_testAnalyzer.m_primaryRecording);
    EXPECT_FALSE(tests.analyzerUsable()) << "released";
    EXPECT_FALSE(Logged("Error while stopping analyzer"));
    EXPECT_FALSE(ZelUserAbort::IsPaused());
}

// Between a test's exerciser runs the guard stops the exerciser and saves the trace under the run's
// name, releasing the script engine only: the analyzer stays, and the guard still acts at the end.
TEST_F(RecordingOnBench, BetweenIterationsTheGuardSavesTheTraceAndKeepsTheAnalyzer)
{
    Tests tests(AN_HOST_DFP1, nullptr, 0);
    Record(tests);
    {
        CTestCleanerAnalyzer guard{&tests.m_testAnalyzer, true, true, "TD 8.016"};
        guard.cleanupBetweenTestIterations("TD 8.016_enabled");
        EXPECT_FALSE(tests.m_testAnalyzer.m_primaryRecording);
        EXPECT_GT(Count("TD 8.016_enabled"), 0u) << "saved under the run's name";
        EXPECT_TRUE(tests.analyzerUsable()) << "not released";
        EXPECT_TRUE(guard.m_stopAnalyzer && guard.m_stopExerciser) << "its flags kept";
        EXPECT_FALSE(ZelUserAbort::IsPaused());
        ASSERT_TRUE(tests.startAnalyzer(kRecording)) << "the next run records";
    }
    EXPECT_FALSE(tests.m_testAnalyzer.m_primaryRecording) << "the guard acts at the end all the same";
    EXPECT_FALSE(tests.analyzerUsable());
    EXPECT_FALSE(Logged("Error while stopping analyzer"));
}

class ExerciserOnBench : public TestsOnBench
{
protected:
    ExerciserOnBench()
    {
        AnalyzerSetup setup = AnalyzerComputer();
        setup.files[kLecroy + "Exerciser/Host/TD.4.010.rec"] = "19=0\n";
        setup.files[kLecroy + "Exerciser/Host/TD.4.010\\TD.4.010 host.usb4g"] = "Wait 100\nPause 2\nWait 100\n";
        Bench(kGen3Unit, setup);
    }
    ExerciserFiles m_files{"", "TD 4.010 DFP", "TD.4.010\\TD.4.010 host.usb4g", "TD.4.010.rec", 0};
};

TEST_F(ExerciserOnBench, ADfpExerciserRunWithoutItsSetup)
{
    Tests tests(EX_HOST_DFP1, nullptr, 0);
    TargetLinkMode mode{TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC};
    ExerciserEnumParams params;
    params.m_initSetupWhen = 2;
    params.m_laneSetting = 2;
    params.m_linkFlag = false;
    ASSERT_TRUE(tests.runExerciserDFPStart(mode, m_files, params));
    EXPECT_TRUE(Logged("Waiting 6500 ms for Exerciser port to become active..."));
    EXPECT_FALSE(Logged("Continuing")) << "no set-up preparation";
    const Router& host = tests.m_setup.getRouter(ROLE_HOST_UUT);
    EXPECT_EQ(host.m_laneBonding, 2);
    EXPECT_EQ(host.m_rsfecMode, RSFEC_OFF);

    tests.runExerciserPauseTagDFP(1, 5000);
    EXPECT_EQ(StatusOf("Internal error - incorrect tag 2 (expected 1)\n"), TEST_STATUS_FAIL);
    tests.runExerciserResumeDFP();

    m_State.Clear();
    EXPECT_EQ(tests.runExerciserFinishAndValidationScriptDFP(m_files, AbortExerciser::No, nullptr, RunOnLanes::BothLanes),
              1u);
    EXPECT_TRUE(Logged("\nCapture completed."));
    EXPECT_FALSE(Logged("Analyzer script currently not available")) << "the script is not looked at";    // The analyzer connection is the process's: it goes with the bench, not with the next test.
    tests.m_testAnalyzer.releaseAnalyzer();
}

TEST_F(ExerciserOnBench, AnExerciserThatDoesNotStart)
{
    Tests tests(EX_HOST_DFP1, nullptr, 0);
    TargetLinkMode mode{TARGET_SPEED_GEN3, TARGET_WIDTH_X2, TARGET_ASYMMETRIC_SYMMETRIC};
    ExerciserFiles missing{"", "run", "missing.usb4g", "TD.4.010.rec", 0};
    ExerciserEnumParams params;
    params.m_initSetupWhen = 2;
    EXPECT_FALSE(tests.runExerciserDFPStart(mode, missing, params));
    EXPECT_EQ(StatusOf("Error: Exerciser failed to start.\n"), TEST_STATUS_FAIL);    tests.m_testAnalyzer.releaseAnalyzer();
}

} // namespace
