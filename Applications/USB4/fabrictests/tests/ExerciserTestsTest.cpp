// The exerciser tests of chapters 4 and 5 in the test process, on the chapter bench's fabric with
// the exerciser playing the device router ("exerciser": [1]) and an analyzer computer holding the
// tests' programs (each waits, reading the generation file and the test's include file), their
// recordings and scripts (no verdict stated: they pass). What the suites through benchcmd do not
// reach: refused set-ups, abort requests and failures between parts, re-timer iterations, the
// UFP notice of TD 4.035, the version gates of TD 5.101 and TD 5.104, a port without shared
// buffering and the script's variables of TD 5.009, a lane 1 without hot plug events in TD 5.002.
//
//   [Host]  version 2, USB3 downstream adapter 6
//     1 |  Gen 3 x2
//   [Device]  version 2: the exerciser on DFP set-ups, the product on UFP set-ups
#include "TestsBench.h"

#include "fabrictests/core/AnalyzerFrame.h"
#include "fabrictests/core/ExerciserFrame.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/transport/TransportLayerTests.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"

#include "benchsim/EventLog.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/hostif/HostInterface.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "groundwork/TestStatus.h"
#include "tracelink/vendor/AnalyzerSettings.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace analyzerbench;

namespace {

using ExportedTest = bool (*)(CVendorInfoFile*, std::uint64_t, std::uint64_t, std::uint64_t);

constexpr std::uint64_t kComponent = 1;
constexpr std::uint64_t kExerciserUsage = 1;

// A program below the exerciser folder of its side, and the include file it reads besides the
// generation file (below the application's exerciser folder of that side), if any.
struct ProgramFile
{
    const char* side;
    const char* program;
    const char* include;
    const char* body = "Wait 100\n";
};

// The lane error tests' host programs: an injection on the include file's lane after each pause tag.
constexpr const char* kOrderedSetErrors =
    "Wait 10\nPause 1\nIf Repetition_Lane = USB4_LANE_1\nLink OrderedSetError Lane 1\nElse\n"
    "Link OrderedSetError Lane 0\nEndIf\nWait 10\nPause 2\nIf Repetition_Lane = USB4_LANE_1\n"
    "Link OrderedSetError Lane 1\nElse\nLink OrderedSetError Lane 0\nEndIf\nWait 10\n";
constexpr const char* kLaneTimeouts =
    "Wait 10\nPause 1\nIf Repetition_Lane = USB4_LANE_1\nLink LaneTimeout Lane 1\nElse\nLink LaneTimeout Lane 0\n"
    "EndIf\nWait 10\nPause 2\nIf Repetition_Lane = USB4_LANE_1\nLink LaneTimeout Lane 1\nElse\n"
    "Link LaneTimeout Lane 0\nEndIf\nWait 10\n";
constexpr const char* kScrErrors =
    "Wait 10\nPause 1\nLink ScrError Lane 0\nWait 10\nPause 2\nLink ScrError Lane 0\nWait 10\n";

// TD 5.002: the read after each of the first two pause tags is answered with a damaged header.
constexpr const char* kHecErrors =
    "Wait 10\nPause 1\nLink HecError Single\nWait 10\nPause 2\nLink HecError Multi\nWait 10\nPause 3\nWait 10\n";

// TD 5.001 and TD 5.101: the exerciser, as the connection manager of the router below it, reads it
// with HEC errors (HEC Error Enable as the include file says) and with reserved header bits set.
constexpr const char* kUfpHecErrors =
    "Wait 10\nLink CmEnumerate\nIf HEC_ERROR_ENABLE = USB4_TRUE\nLink CmWrite Adapter 1 Dword 5 Value 0x20000000\n"
    "Else\nLink CmWrite Adapter 1 Dword 5 Value 0\nEndIf\nLink CmRead Router Dword 0 HecError Single\n"
    "Link CmRead Router Dword 0 HecError Multi\nWait 10\nLink CmAcknowledge\nWait 10\n";
constexpr const char* kReservedHeaderBits =
    "Wait 10\nLink CmEnumerate\nLink CmRead Router Dword 0 ReservedBits\nLink CmRead Adapter 1 Dword 0 ReservedBits\n"
    "Wait 10\n";

// TD 5.003 and TD 5.004: correctable ECC errors after the first pause tag, ten uncorrectable ones after the second.
constexpr const char* kGrantEccErrors = "Wait 10\nPause 1\nLink GrantEccError Single Count 10\nWait 10\nPause 2\n"
                                        "Link GrantEccError Multi Count 10\nWait 10\nPause 3\nWait 10\n";
constexpr const char* kSyncEccErrors = "Wait 10\nPause 1\nLink SyncEccError Single Count 10\nWait 10\nPause 2\n"
                                       "Link SyncEccError Multi Count 10\nWait 10\nPause 3\nWait 10\n";

// The same towards an upstream facing port, the exerciser reading the port's count around them.
constexpr const char* kUfpGrantEccErrors =
    "Wait 10\nLink CmEnumerate\nLink CmRead Adapter 1 Dword 8\nLink CmGrantEccError Single Count 10\n"
    "Link CmRead Adapter 1 Dword 8\nLink CmGrantEccError Multi Count 10\nLink CmRead Adapter 1 Dword 8\nWait 10\n";
constexpr const char* kUfpSyncEccErrors =
    "Wait 10\nLink CmEnumerate\nLink CmRead Adapter 1 Dword 8\nLink CmSyncEccError Single Count 10\n"
    "Link CmRead Adapter 1 Dword 8\nLink CmSyncEccError Multi Count 10\nLink CmRead Adapter 1 Dword 8\nWait 10\n";

// TD 5.102: the 66 packets in their 11 cases, but the second case loses its last packet.
constexpr const char* kGapPacketsProgram =
    "Wait 10\nPause 1\nLink Send HopID 8 Lengths 4 4 4 4 4 4\nLink Send HopID 8 Lengths 8 8 8 8 8\n"
    "Link Send HopID 8 Lengths 12 12 12 12 12 12\nLink Send HopID 8 Lengths 16 16 16 16 16 16\n"
    "Link Send HopID 8 Lengths 28 28 28 28 28 28\nLink Send HopID 8 Lengths 32 32 32 32 32 32\n"
    "Link Send HopID 8 Lengths 4 8 4 8 4 8\nLink Send HopID 8 Lengths 4 12 4 12 4 12\n"
    "Link Send HopID 8 Lengths 4 16 4 16 4 16\nLink Send HopID 8 Lengths 4 28 4 28 4 28\n"
    "Link Send HopID 8 Lengths 4 32 4 32 4 32\nWait 10\nPause 2\nWait 10\n";

constexpr ProgramFile kPrograms[] = {
    {"Device", "TD.4.28\\TD.4.28 AT dev.usb4g", "TD.4.28\\TD.4.28.ginc"},
    {"Device", "TD.4.28\\TD.4.28 RT dev.usb4g", "TD.4.28\\TD.4.28.ginc"},
    {"Device", "TD.4.29\\TD.4.29 AT dev.usb4g", nullptr},
    {"Device", "TD.4.29\\TD.4.29 RT dev.usb4g", "TD.4.29\\TD.4.29.ginc"},
    {"Device", "TD.4.30\\TD.4.30 AT dev.usb4g", nullptr},
    {"Device", "TD.4.30\\TD.4.30 RT dev.usb4g", "TD.4.30\\TD.4.30.ginc"},
    {"Host", "TD.4.31\\TD.4.31 P2 host.usb4g", nullptr},
    {"Device", "TD.4.31\\TD.4.31 P1 dev.usb4g", nullptr},
    {"Device", "TD.4.31\\TD.4.31 P2 dev.usb4g", nullptr},
    {"Device", "TD.4.35\\TD.4.35 P2 dev.usb4g", nullptr},
    {"Device", "TD.4.35\\TD.4.35 P3 dev.usb4g", nullptr},
    {"Device", "TD.5.001\\TD.5.001 dev.usb4g", "TD.5.001\\TD.5.001.ginc", kUfpHecErrors},
    {"Device", "TD.5.101\\TD.5.101 dev.usb4g", nullptr, kReservedHeaderBits},
    {"Host", "TD.4.40\\TD.4.40 host.usb4g", "TD.4.40\\TD.4.40.ginc", kOrderedSetErrors},
    {"Device", "TD.4.40\\TD.4.40 dev.usb4g", "TD.4.40\\TD.4.40.ginc"},
    {"Host", "TD.4.41\\TD.4.41 host.usb4g", "TD.4.41\\TD.4.41.ginc", kScrErrors},
    {"Host", "TD.4.42\\TD.4.42 host.usb4g", "TD.4.42\\TD.4.42.ginc", kLaneTimeouts},
    {"Host", "TD.5.002\\TD.5.002 host.usb4g", nullptr, kHecErrors},
    {"Host", "TD.5.102\\TD.5.102 host.usb4g", nullptr, kGapPacketsProgram},
    {"Device", "TD.5.102\\TD.5.102 dev.usb4g", nullptr},
    {"Host", "TD.5.003\\TD.5.003 host.usb4g", nullptr, kGrantEccErrors},
    {"Device", "TD.5.003\\TD.5.003 dev.usb4g", nullptr, kUfpGrantEccErrors},
    {"Host", "TD.5.004\\TD.5.004 host.usb4g", nullptr, kSyncEccErrors},
    {"Device", "TD.5.004\\TD.5.004 dev.usb4g", nullptr, kUfpSyncEccErrors},
    // TD 5.009 and TD 5.104: held at pause tag 1 while the test sends into the product; TD 5.009 then
    // sends four packets beyond the port's credits.
    {"Host", "TD.5.009\\TD.5.009 host.usb4g", nullptr, "Wait 10\nPause 1\nLink CreditError HopID 8 Count 4\nWait 10\n"},
    {"Device", "TD.5.009\\TD.5.009 dev.usb4g", "TD.5.009\\TD.5.009.ginc"},
    {"Host", "TD.5.104\\TD.5.104 host.usb4g", nullptr, "Wait 10\nPause 1\nWait 10\n"},
    {"Device", "TD.5.104\\TD.5.104 dev.usb4g", nullptr},
    // An ordered set error beside the correctable RS-FEC errors: its bit is not the one judged.
    {"Host", "TD.4.39\\TD.4.39 host.usb4g", nullptr, "Link OrderedSetError Lane 0\nLink RsFecErrors Lane 0\nWait 100\n"},
};

constexpr const char* kRecordings[] = {"TD.4.28.rec", "TD.4.29.rec",  "TD.4.30.rec",  "TD.4.31.rec", "TD.4.35.rec",
                                       "TD.4.39.rec", "TD.4.40.rec", "TD.4.41.rec", "TD.4.42.rec", "TD.5.001.rec", "TD.5.101.rec",
                                       "TD.5.002.rec", "TD.5.003.rec", "TD.5.004.rec", "TD.5.102.rec",
                                       "TD.5.009.rec", "TD.5.104.rec"};
constexpr const char* kScripts[] = {"TD.4.028.AT.vse", "TD.4.028.RT.vse", "TD.4.029.vse",   "TD.4.030 AT.vse",
                                    "TD.4.030 RT.vse", "TD.4.031_P1.vse", "TD.4.031_P2.vse", "TD.4.035_P2.vse",
                                    "TD.4.035_P3.vse", "TD.5.001.vse",   "TD.5.101.vse",
                                    "TD.4.040_DFP.vse", "TD.4.040_UFP.vse", "TD.4.041_DFP.vse",
                                    "TD.4.042_DFP.vse", "TD.4.039_DFP.vse", "TD.5.002.vse",
                                    "TD.5.003_DFP.vse", "TD.5.003_UFP.vse", "TD.5.004_DFP.vse", "TD.5.004_UFP.vse",
                                    "TD.5.102_DFP.vse", "TD.5.102_UFP.vse", "TD.5.009.vse", "TD.5.104.vse"};

// From a program's folder up to "Norvane Test Suite", then into the application's exerciser folder.
constexpr const char* kUpToTheApplication = "..\\..\\..\\..\\..\\FabricTestsTests_T\\Lecroy\\Exerciser\\";

class ExerciserTestsOnBench : public TestsOnBench
{
protected:
    ExerciserTestsOnBench()
    {
        // TD 4.032 raises the CL0 transition time for the process: each test starts from this one.
        m_TransitionToCl0 = ConnectionManager::TRANSITION_TO_CL0;
        AnalyzerSetup setup = AnalyzerComputer();
        setup.exerciser = {1};
        for (const ProgramFile& file : kPrograms) {
            std::string text = std::string("Include ") + kUpToTheApplication + "TestConfiguration.ginc\n";
            if (file.include != nullptr)
                text += std::string("Include ") + kUpToTheApplication + file.side + "\\" + file.include + "\n";
            setup.files[kLecroy + "Exerciser/" + file.side + "/" + file.program] = text + file.body;
        }
        for (const char* side : {"Host/", "Device/"})
            for (const char* recording : kRecordings)
                setup.files[kLecroy + "Exerciser/" + side + recording] = "19=0\n";
        // The scripts the bench does not model pass as stated: these tests judge the steps around them.
        for (const char* script : kScripts) {
            setup.files[kLecroy + script] = "script";
            setup.scriptVerdicts.emplace(script, StatedVerdict(true, 0, "stated"));
        }
        for (const char* include :
             {"Device/TD.4.28\\TD.4.28.ginc", "Device/TD.4.29\\TD.4.29.ginc", "Device/TD.4.30\\TD.4.30.ginc",
              "Device/TD.5.001\\TD.5.001.ginc", "Host/TD.4.40\\TD.4.40.ginc", "Device/TD.4.40\\TD.4.40.ginc",
              "Host/TD.4.41\\TD.4.41.ginc", "Device/TD.4.41\\TD.4.41.ginc",
              "Host/TD.4.42\\TD.4.42.ginc", "Device/TD.5.009\\TD.5.009.ginc"})
            setup.files[kExerciser + include] = "";
        // The generation file as the tests write it, before they do.
        setup.files[kExerciser + "TestConfiguration.ginc"] = std::string(176, ' ');
        // The UFP product reports OSE and TE.
        setup.scriptVerdicts["TD.4.040_UFP.vse"] =
            StatedVerdict(true, 0, "stated", "", {{"LANE_ADP_CS_2_data0_support", "393216"}});
        m_Setup = setup;
        Build(fabric::regs::LANE_ADP_CS_2_OSE | fabric::regs::LANE_ADP_CS_2_TE);
    }
    // The chapter bench's routers: version 2, the host with a USB3 downstream adapter and the
    // logical layer errors its lane adapters report.
    void Build(std::uint32_t hostLaneErrors)
    {
        fabric::RouterSpec host;
        host.version = 2;
        host.laneErrors = hostLaneErrors;
        Build(host);
    }
    void Build(const fabric::RouterSpec& host, std::initializer_list<const char*> faults = {})
    {
        fabric::RouterSpec device;
        device.version = 2;
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).withUsb3(6).device(0, 1, device);
        for (const char* fault : faults)
            builder.fault(fault);
        Bench(kGen3Unit, m_Setup, std::move(builder));
    }
    // The chapter bench's host router with the OSE and TE reporting the constructor gives it.
    static fabric::RouterSpec ChapterHost()
    {
        fabric::RouterSpec host;
        host.version = 2;
        host.laneErrors = fabric::regs::LANE_ADP_CS_2_OSE | fabric::regs::LANE_ADP_CS_2_TE;
        return host;
    }
    ~ExerciserTestsOnBench() override
    {
        ConnectionManager::TRANSITION_TO_CL0 = m_TransitionToCl0;
        CUIUpdate::GetUIUpdate()->AbortFunction(false);
    }

    // The names the traces of the exerciser runs were saved under, in order.
    std::vector<std::string> SavedTraces() const
    {
        const std::string marker = "Saving trace as \"";
        std::vector<std::string> names;
        for (const std::string& line : Lines())
            if (const std::size_t at = line.find(marker); at != std::string::npos) {
                const std::string name = line.substr(at + marker.size());
                names.push_back(name.substr(0, name.rfind('_', name.find('"'))));
            }
        return names;
    }
    // What the programs read from the include file since the mark, in order.
    std::vector<std::string> IncludeReads(std::uint64_t from, const std::string& file) const
    {
        std::vector<std::string> reads;
        for (const BenchEvent& event : TheBench().events().events(from))
            if (const std::size_t at = event.text.find(file + ":"); at != std::string::npos)
                reads.push_back(event.text.substr(at + file.size() + 2));
        return reads;
    }
    // One test as the suite engine calls it: a fresh status and log.
    bool Run(ExportedTest test, CVendorInfoFile* vif, SETUP_TYPE setup)
    {
        m_State.Clear();
        CAppState::Log()->InitTestSuite();
        return test(vif, kComponent, setup, kExerciserUsage);
    }
    std::size_t Runs() const { return Count("Starting exerciser ..."); }
    // A hub's VIF with one component at Gen 2, of USB4 version 2.0 or 1.0.
    CVendorInfoFile* HubVif(bool version2)
    {
        using namespace vifsample;
        return Vif(Product({VifRouter({VifField("USB4_Spec_Version", version2 ? 1 : 0)})}) +
                   Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", 1),
                              VifField("USB4_Num_Retimers", 0), VifField("USB4_TBT3_Compatibility_Supported", 0)}));
    }

    std::uint64_t m_TransitionToCl0 = 0;
    AnalyzerSetup m_Setup;
};

TEST_F(ExerciserTestsOnBench, ASetupATestRefusesIsTheBadSetupFailure)
{
    const struct {
        const char* name;
        ExportedTest test;
        SETUP_TYPE setup;
    } rows[] = {
        {"TD 4.027", &TD_4_27_InvalidCLSETest, EX_HUB_UFP2},
        {"TD 4.028", &TD_4_28_MultipleDLETest, EX_HUB_UFP2},
        {"TD 4.029", &TD_4_29_TransactionErrorTest, EX_HUB_UFP2},
        {"TD 4.030", &TD_4_30_SBRegisterReadErrorTest, EX_HUB_UFP2},
        {"TD 4.031", &TD_4_31_Phase4ExitTest, EX_HUB_UFP2},
        {"TD 4.032", &TD_4_32_TrainingDelayTest, EX_HUB_UFP2},
        {"TD 4.033", &TD_4_33_TrainingFailTest, EX_HUB_UFP2},
        {"TD 4.034", &TD_4_34_BondingDelayTest, EX_HUB_UFP2},
        {"TD 4.035", &TD_4_35_BondingFailTest, EX_HUB_UFP2},
        {"TD 4.036", &TD_4_36_TS1TS2BitsIgnoredTest, EX_HUB_UFP2},
        {"TD 4.052", &TD_4_52_ReservedValuesInTransactionTest, EX_HUB_UFP2},
        {"TD 4.040", &TD_4_40_UnknownOrderedSetLinkTest, EX_HUB_UFP2},
        {"TD 5.001", &TD_5_001_UFPHECErrorTest, EX_HOST_DFP1},
        {"TD 5.001", &TD_5_001_UFPHECErrorTest, EX_HUB_DFP1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " on set-up " + std::to_string(row.setup));
        EXPECT_FALSE(Run(row.test, nullptr, row.setup));
        const std::string failure = "Internal error - bad setup type(" + std::to_string(row.setup) + ")";
        EXPECT_EQ(StatusOf(failure), TEST_STATUS_FAIL) << Failures();
        EXPECT_EQ(Runs(), 0u);
        EXPECT_FALSE(Logged("Test Finished."));
    }
    EXPECT_TRUE(SavedTraces().empty()) << "nothing was recorded to save";
}

// TD 4.004 takes no analyzer usage; its programs are not on this bench's analyzer computer.
TEST_F(ExerciserTestsOnBench, TheCommandTimeoutTestRefusesOtherSetUpsAndEndsWhenTheExerciserDoesNotStart)
{
    const ExportedTest commandTimeout = [](CVendorInfoFile* vif, std::uint64_t component, std::uint64_t setup,
                                           std::uint64_t) { return TD_4_4_CommandTimeoutTest(vif, component, setup); };
    EXPECT_FALSE(Run(commandTimeout, nullptr, EX_HUB_UFP2));
    EXPECT_EQ(StatusOf("Internal error - bad setup type(8)"), TEST_STATUS_FAIL) << Failures();
    EXPECT_EQ(Runs(), 0u);

    EXPECT_FALSE(Run(commandTimeout, nullptr, EX_HOST_DFP1));
    EXPECT_EQ(StatusOf("Error: Exerciser failed to start.\n"), TEST_STATUS_FAIL) << Failures();
    EXPECT_FALSE(Logged("Initiate AT command.")) << "no check without the exerciser";
    EXPECT_FALSE(Logged("RT iteration retimer 7:")) << "the RT iteration does not run either";
    EXPECT_TRUE(Logged("Test Finished."));
}

TEST_F(ExerciserTestsOnBench, AnAbortRequestBetweenPartsEndsTheTestAsAFailure)
{
    const struct {
        const char* name;
        ExportedTest test;
        SETUP_TYPE setup;
        const char* message;
        std::size_t runs;
    } rows[] = {
        {"TD 4.031", &TD_4_31_Phase4ExitTest, EX_DEV_UFP1, "Test aborted by user", 1},
        {"TD 4.029", &TD_4_29_TransactionErrorTest, EX_DEV_UFP1, "Aborting test.", 1},
        {"TD 4.028", &TD_4_28_MultipleDLETest, EX_DEV_UFP1, "User aborted test", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CUIUpdate::GetUIUpdate()->AbortFunction(true);
        EXPECT_FALSE(Run(row.test, nullptr, row.setup));
        CUIUpdate::GetUIUpdate()->AbortFunction(false);
        EXPECT_EQ(StatusOf(row.message), TEST_STATUS_FAIL);
        EXPECT_EQ(Runs(), row.runs) << "the next part does not run";
        EXPECT_FALSE(Logged("Test Finished."));
    }
}

// TD 4.031's first program is missing: its DFP start fails, and the second part runs.
TEST_F(ExerciserTestsOnBench, ADfpStartThatFailsSkipsOnlyItsPart)
{
    EXPECT_FALSE(Run(&TD_4_31_Phase4ExitTest, nullptr, EX_HOST_DFP1));
    EXPECT_EQ(StatusOf("Error: Exerciser failed to start.\n"), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Part 2 - Broadcast RT Transaction First:"));
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 4.031 DFP Part2"}));
    EXPECT_EQ(Count("Analyzer trace check complete"), 1u);
    EXPECT_TRUE(Logged("Test Finished."));
}

TEST_F(ExerciserTestsOnBench, ATraceThatCannotBeSavedBetweenPartsLetsTheNextPartRun)
{
    ExerciserTestInfo info{"Frame", "Frame", &MakeTestsFixture, {EX_DEV_UFP1}};
    ExerciserFiles files{"TD.4.031_P2.vse", "Frame run", "TD.4.31\\TD.4.31 P2 dev.usb4g", "TD.4.31.rec", 0};
    RunExerciserTest(info, nullptr, kComponent, EX_DEV_UFP1, [&](ExerciserTest& test) {
        ASSERT_TRUE(test.fixture.startAnalyzer(Tests::EXERCISER_DEVICE_PATH + files.m_recordingFile));
        // A name that leaves the analyzer computer's trace folder.
        test.endRun("..\\..\\..\\..\\..\\..\\..\\..\\outside");
        test.run({files, test.mode(SetupAdapter::TARGET_WIDTH_X2), {}, RunOnLanes::BothLanes});
    });
    EXPECT_TRUE(Logged("path leaves the analyzer's file store")) << "the failure is logged";
    EXPECT_EQ(Runs(), 1u);
    EXPECT_EQ(SavedTraces().back(), "Frame run");
    EXPECT_TRUE(Logged("Test Finished."));
}

// Re-timer indexes run from 0 up to and including the VIF's count (TD 4.029 and TD 4.030 share
// their iterations), on the UFP set-up, whose runs are the quicker.
TEST_F(ExerciserTestsOnBench, ReTimerIterationsRunInOrderWithTheirNamesAndIncludeLines)
{
    using namespace vifsample;
    const auto vif = [this](unsigned retimers) {
        return Vif(Product({vifsample::VifRouter({VifField("USB4_Spec_Version", 1)})}) +
                   Component({VifField("USB4_Router_Index", 0), VifField("USB4_Max_Speed", 1),
                              VifField("USB4_Num_Retimers", retimers), VifField("USB4_TBT3_Compatibility_Supported", 0)}));
    };
    const auto names = [](const char* prefix, std::initializer_list<const char*> suffixes) {
        std::vector<std::string> all;
        for (const char* suffix : suffixes)
            all.push_back(std::string(prefix) + suffix);
        return all;
    };
    const struct {
        const char* name;
        ExportedTest test;
        unsigned retimers;
        std::vector<std::string> traces;
        const char* include;
        std::vector<std::string> reads;
    } rows[] = {
        {"TD 4.028 with two re-timers", &TD_4_28_MultipleDLETest, 2,
         names("TD 4.028 UFP ", {"AT 2 DLE", "AT 10 DLE", "RT 2 DLE", "RT 10 DLE", "RT 2 DLE", "RT 10 DLE", "RT 2 DLE",
                                 "RT 10 DLE"}),
         "TD.4.28.ginc",
         {"DLE_Count = 2; RT_Index = 0;", "DLE_Count = 10; RT_Index = 0;", "DLE_Count = 2; RT_Index = 0;",
          "DLE_Count = 10; RT_Index = 0;", "DLE_Count = 2; RT_Index = 1;", "DLE_Count = 10; RT_Index = 1;",
          "DLE_Count = 2; RT_Index = 2;", "DLE_Count = 10; RT_Index = 2;"}},
        {"TD 4.029 without re-timers", &TD_4_29_TransactionErrorTest, 0, names("TD 4.029 UFP ", {"AT", "RT 0"}),
         "TD.4.29.ginc", {"RT_Index = 0;"}},
        {"TD 4.030 with two re-timers", &TD_4_30_SBRegisterReadErrorTest, 2,
         names("TD 4.030 UFP ", {"AT", "RT 0", "RT 1", "RT 2"}), "TD.4.30.ginc",
         {"RT_Index = 0;", "RT_Index = 1;", "RT_Index = 2;"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint64_t from = TheBench().events().mark();
        EXPECT_TRUE(Run(row.test, vif(row.retimers), EX_DEV_UFP1)) << Failures();
        EXPECT_EQ(SavedTraces(), row.traces);
        EXPECT_EQ(IncludeReads(from, row.include), row.reads);
    }
}

TEST_F(ExerciserTestsOnBench, BondingFailOnTheUfpSetupLogsItsNoticeAndRunsTwoParts)
{
    EXPECT_TRUE(Run(&TD_4_35_BondingFailTest, nullptr, EX_DEV_UFP1)) << Failures();
    EXPECT_EQ(StatusOf("Skipping TD 4.035 UFP test due to CTS issue. TD 4.035 Part 1 as written in the CTS will never "
                       "initate lane bonding when testing UFPs."),
              TEST_STATUS_PASS);
    EXPECT_TRUE(Logged("Part 1 - No TS OS:\n"));
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 4.035 UFP Part2", "TD 4.035 UFP Part3"}));
}

TEST_F(ExerciserTestsOnBench, ReservedHeaderBitsRunOnlyOnAVersion2Hub)
{
    const auto vif = [this](bool version2) { return HubVif(version2); };
    const std::string skipped =
        "UUT is a Version 1.0 Router. Test is only run if Router supports Version 2.0 of the USB4 Specification.";
    const std::string generationFile = kExerciser + "TestConfiguration.ginc";
    const std::string untouched = RemoteFile(generationFile);

    const ExportedTest test = &TD_5_101_ReservedBitsinTransportPacketHeaderTest;
    EXPECT_TRUE(Run(test, vif(false), EX_DEV_UFP1)) << Failures();
    EXPECT_EQ(StatusOf(skipped), TEST_STATUS_PASS);
    EXPECT_EQ(RemoteFile(generationFile), untouched) << "no exerciser file is touched";
    EXPECT_FALSE(Logged("Test Finished."));
    EXPECT_EQ(Runs(), 0u);

    EXPECT_FALSE(Run(test, vif(true), EX_DEV_UFP1));
    EXPECT_EQ(StatusOf("Internal error - bad setup type(14)"), TEST_STATUS_FAIL);
    EXPECT_NE(RemoteFile(generationFile), untouched) << "the generation file is written first";

    EXPECT_TRUE(Run(test, vif(true), EX_HUB_UFP2)) << Failures();
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 5.101"}));
}

// Both HEC runs take place with their run names, and the include file ends with HEC errors off.
TEST_F(ExerciserTestsOnBench, TheHecErrorRunsOfAnUpstreamFacingPort)
{
    const std::uint64_t from = TheBench().events().mark();
    EXPECT_TRUE(Run(&TD_5_001_UFPHECErrorTest, nullptr, EX_HUB_UFP2)) << Failures();
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 5.001 UFP HEC enabled", "TD 5.001 UFP HEC disabled"}));
    EXPECT_EQ(IncludeReads(from, "TD.5.001.ginc"),
              (std::vector<std::string>{"HEC_ERROR_ENABLE = USB4_TRUE;", "HEC_ERROR_ENABLE = USB4_FALSE;"}));
    EXPECT_EQ(RemoteFile(kExerciser + "Device/TD.5.001\\TD.5.001.ginc").substr(0, 29), "HEC_ERROR_ENABLE = USB4_FALSE");
}

// The scripts judge what the router below the exerciser answered: each fault fails its run.
TEST_F(ExerciserTestsOnBench, TheUpstreamFacingPortsHeaderFaultsFailTheirScripts)
{
    const struct {
        const char* fault;
        ExportedTest test;
        const char* line;
        std::size_t runsFailed;
    } rows[] = {
        {"router.hec.single_bit_not_corrected", &TD_5_001_UFPHECErrorTest,
         "The router did not answer the request whose header had a single-bit HEC error: it did not correct the error.", 2},
        {"router.hec.notification_ignores_enable", &TD_5_001_UFPHECErrorTest,
         "The router sent ERR_HEC for the request with the multi-bit HEC error, HEC Error Enable clear.", 1},
        {"router.transport.reserved_bits_rejected", &TD_5_101_ReservedBitsinTransportPacketHeaderTest,
         "The router did not answer 2 of the 2 requests whose transport header had reserved bits set.", 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.fault);
        Build(ChapterHost(), {row.fault});
        EXPECT_FALSE(Run(row.test, HubVif(true), EX_HUB_UFP2));
        // The script's summary is logged as its output and in the failure.
        EXPECT_EQ(Count(row.line), 2 * row.runsFailed) << Failures();
    }
}

// The analyzer frame of chapter 5's recording tests: what the steps throw ends the test as the
// exception's kind says, and the guard still cleans up.
TEST_F(ExerciserTestsOnBench, TheAnalyzerFrameReportsWhatItsStepsThrow)
{
    const struct {
        const char* name;
        std::function<void()> step;
        bool passes;
        const char* line;
    } rows[] = {
        {"nothing thrown", [] {}, true, nullptr},
        {"a status", [] { throw TEST_STATUS{TEST_STATUS_FAIL}; }, false, "Test aborted due to error."},
        {"a warning of the framework", [] { throw ZelRunTimeException("Only a warning.", TEST_STATUS_WARNING); },
         true, "Only a warning."},
        {"any other exception", [] { throw std::runtime_error("Broken."); }, false, "Broken."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_State.Clear();
        CAppState::Log()->InitTestSuite();
        bool guarded = false;
        EXPECT_EQ(RunAnalyzerTest({"TD 5.0xx Frame Test", "TD 5.0xx", true, false},
                                  [&](TestAnalyzer&, CTestCleanerAnalyzer& guard) {
                                      guarded = guard.m_stopAnalyzer && guard.m_testName == CSafeString("TD 5.0xx");
                                      row.step();
                                  }),
                  row.passes);
        EXPECT_TRUE(guarded);
        if (row.line != nullptr) {
            EXPECT_TRUE(Logged(row.line));
        }
        EXPECT_FALSE(Logged("Test Finished.")) << "the analyzer frame has no such line";
    }
}

} // namespace

// TD 4.040 runs lane 0 then lane 1, each in CL0 then Training, with its names; on lane 1 the
// registers are still the lane 0 adapter's, as the lanes are bonded; the other lane adapters of
// the host's downstream ports are compared.
TEST_F(ExerciserTestsOnBench, UnknownOrderedSetsRunFourIterationsOnTheLane0Adapter)
{
    EXPECT_TRUE(Run(&TD_4_40_UnknownOrderedSetLinkTest, nullptr, EX_HOST_DFP1)) << Failures();
    // Without a VIF the product is taken for Gen 2.
    EXPECT_EQ(SavedTraces(),
              (std::vector<std::string>{"TD 4.040 DFP Gen2 Lane 0 CL0", "TD 4.040 DFP Gen2 Lane 0 Training",
                                        "TD 4.040 DFP Gen2 Lane 1 CL0", "TD 4.040 DFP Gen2 Lane 1 Training"}));
    EXPECT_EQ(Count("Iteration:  LLSM CL0  Lane 1 Gen 2\n"), 1u);
    EXPECT_EQ(Count("Setting all Logical Layer Errors for Adapter 1.  "), 4u) << "lane 1 iterations too";
    EXPECT_EQ(Count("Verified that field Logical Layer Errors OSE is set to 1 on lane 0"), 8u);
    EXPECT_EQ(Count("Verified ERR_LINK notification packet received."), 4u);
    for (const char* adapter : {"2", "3", "4"})
        EXPECT_EQ(Count(std::string("Verified that adapter ") + adapter +
                        " Logical Layer Errors Enable OSE matches adapter 1"),
                  4u)
            << adapter;
    EXPECT_EQ(Count("Sleep 1"), 2u) << "after Part 1 of the Training iterations alone";

    EXPECT_TRUE(Run(&TD_4_40_UnknownOrderedSetLinkTest, nullptr, EX_DEV_UFP1)) << Failures();
    EXPECT_EQ(Count("Verified that PUT supports OSE Logical Layer Error reporting"), 4u)
        << "from the script's variable";
    EXPECT_EQ(SavedTraces().front(), "TD 4.040 UFP Gen2 Lane 0 CL0");
}

// A router that does not report OSE: 482 once per iteration, its other adapters alike at 0, no
// ERR_LINK and the bit never set.
TEST_F(ExerciserTestsOnBench, UnknownOrderedSetsOnARouterWithoutOseSupport)
{
    Build(fabric::regs::LANE_ADP_CS_2_TE);
    EXPECT_FALSE(Run(&TD_4_40_UnknownOrderedSetLinkTest, nullptr, EX_HOST_DFP1));
    const std::string unsupported = "LANE_ADP_CS_2 Logical Layer Errors Enable OSE is 0 after attempt to enable";
    EXPECT_EQ(StatusOf(unsupported), TEST_STATUS_ERROR);
    EXPECT_EQ(Count(unsupported), 4u);
    EXPECT_EQ(Count("Verified that adapter 3 Logical Layer Errors Enable OSE matches adapter 1"), 4u);
    EXPECT_EQ(Count("ERR_LINK notification was not sent."), 4u);
    EXPECT_EQ(Count("Field Logical Layer Errors OSE on lane 0 is 0.  Expected 1."), 4u);
}

// TD 4.041: two iterations (each trace saved by its DFP finish under the iteration's name); with
// the OSE bit never set, Part 1 fails 493 and Part 2 491 (the error lines tell them apart); its
// own wording of a refused set-up.
TEST_F(ExerciserTestsOnBench, UncorrectableScrErrorsRunTwoIterationsAndFailBothFieldChecks)
{
    EXPECT_TRUE(Run(&TD_4_41_UncorrectableSCRLinkErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 4.041 DFP Gen2 Lane 0", "TD 4.041 DFP Gen2 Lane 1"}));
    EXPECT_EQ(Count("Verified that no ERR_LINK notification packets were received.  "), 2u);

    Build(fabric::regs::LANE_ADP_CS_2_TE);
    EXPECT_FALSE(Run(&TD_4_41_UncorrectableSCRLinkErrorTest, nullptr, EX_HOST_DFP1));
    EXPECT_EQ(Count("Field Logical Layer Errors OSE on lane 0 is 0.  Expected 1."), 2u);
    EXPECT_EQ(Count("Field Logical Layer Errors OSE is 0 on lane 0.  Expected 1."), 2u);

    EXPECT_FALSE(Run(&TD_4_41_UncorrectableSCRLinkErrorTest, nullptr, EX_HUB_UFP2));
    EXPECT_EQ(StatusOf("Internal error - bad setup type (8)"), TEST_STATUS_FAIL) << Failures();
}

// TD 4.042 works on each lane's own adapter (the lanes are not bonded); a router without Timeout
// Error reporting is told on each lane, both tried, with nothing asserted.
TEST_F(ExerciserTestsOnBench, TimeoutErrorsAreCheckedOnEachLanesAdapterWhereSupported)
{
    EXPECT_TRUE(Run(&TD_4_42_TimeoutLinkErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    for (const char* lane : {"0", "1"}) {
        EXPECT_TRUE(Logged(std::string("Lane ") + lane + " TE support = 1\n")) << lane;
        EXPECT_EQ(Count(std::string("Verified that field Logical Layer Errors TE is set to 1 on lane ") + lane), 2u)
            << lane;
    }
    EXPECT_EQ(Count("Verified ERR_LINK notification packet received."), 2u);

    Build(fabric::regs::LANE_ADP_CS_2_OSE);
    EXPECT_TRUE(Run(&TD_4_42_TimeoutLinkErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(Count("Logical Layer Errors Enable TE is not supported.  Ending test.\n"), 2u) << "both lanes tried";
    EXPECT_FALSE(Logged("Part 1\n"));
}

// The ordered set error tests write the generation file with RS-FEC off at both speeds; the
// other lane error tests with it on.
TEST_F(ExerciserTestsOnBench, TheOrderedSetErrorTestsWriteTheGenerationFileWithRsFecOff)
{
    const struct {
        const char* name;
        ExportedTest test;
        const char* rsfec;
    } rows[] = {
        {"TD 4.040", &TD_4_40_UnknownOrderedSetLinkTest, "USB4_FALSE"},
        {"TD 4.041", &TD_4_41_UncorrectableSCRLinkErrorTest, "USB4_FALSE"},
        {"TD 4.039", &TD_4_39_RSFECCorrectableErrorTest, "USB4_TRUE "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(Run(row.test, nullptr, EX_HOST_DFP1)) << Failures();
        const std::string generation = RemoteFile(kExerciser + "TestConfiguration.ginc");
        EXPECT_NE(generation.find(std::string("CONST GEN_2_RSFEC = ") + row.rsfec + "\n"), std::string::npos)
            << generation;
        EXPECT_NE(generation.find(std::string("CONST GEN_3_RSFEC = ") + row.rsfec + "\n"), std::string::npos)
            << generation;
    }
}

// TD 4.039 judges RDE alone: another error bit set in the same dword is no failure.
TEST_F(ExerciserTestsOnBench, RsFecCorrectableErrorsJudgeOnlyTheDecoderErrorBit)
{
    EXPECT_TRUE(Run(&TD_4_39_RSFECCorrectableErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    const std::vector<std::string> lines = Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("response data = 0x00000002") != std::string::npos;
    })) << "OSE was set beside";
    EXPECT_EQ(Count("Verified that Logical Layer Errors RDE field is 0.\n"), 1u);
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 4.039 DFP "}));
}

// TD 5.002 on the host's port: both iterations pass their checks (the lane 1 unplug the bonding
// sent is the HAL's record); a set-up it does not take is the bad set-up failure.
TEST_F(ExerciserTestsOnBench, DfpHecErrorsRunEnabledThenDisabled)
{
    EXPECT_TRUE(Run(&TD_5_002_DFPHECErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 5.002 DFP enabled DFP", "TD 5.002 DFP disabled DFP"}));
    EXPECT_EQ(Count("PUT sent read response.  PUT corrected HEC error."), 2u);
    EXPECT_EQ(Count("No Read Response found after one second"), 2u);
    EXPECT_EQ(Count("Verified ERR_HEC notification received."), 1u);
    EXPECT_EQ(Count("No notification received.  \n"), 3u) << "part 1 twice, part 2 disabled";
    // The count goes on from the first iteration: part 1 of the second expects what part 2 left.
    EXPECT_EQ(Count("Field HEC Errors verified to be 0"), 1u);
    EXPECT_EQ(Count("Field HEC Errors verified to be 1"), 2u);
    EXPECT_EQ(Count("Field HEC Errors verified to be 2"), 1u);
    EXPECT_FALSE(Logged("Verbose application output is turned on."));
    EXPECT_EQ(Count("\nLane 1 Hot Plug Packet with UPG = 1 received.\n"), 1u) << "enabled iteration only";

    EXPECT_FALSE(Run(&TD_5_002_DFPHECErrorTest, nullptr, EX_DEV_UFP1));
    EXPECT_EQ(StatusOf("Internal error - bad setup type(14)"), TEST_STATUS_FAIL) << Failures();
}

// TD 5.003 and TD 5.004 on the host's port: the count unchanged after the correctable errors, ten
// more after the uncorrectable ones (TD 5.003 only logs it, and warns that part 2 is the script's);
// the hub's upstream facing port runs the exerciser alone; the device set-up is refused.
TEST_F(ExerciserTestsOnBench, CreditEccErrorsCountOnlyTheUncorrectableOnes)
{
    EXPECT_TRUE(Run(&TD_5_003_CreditGrantECCErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 5.003 DFP"}));
    EXPECT_EQ(Count("Field ECC Errors verified to be 0"), 1u);
    EXPECT_EQ(Count("Field ECC Errors = 10"), 1u);
    EXPECT_EQ(Count("Warning:  Part 2 is incomplete.  Not doing all verifications."), 1u);
    EXPECT_FALSE(Logged("was not received back"));
    EXPECT_TRUE(Logged("Tearing down path."));

    EXPECT_TRUE(Run(&TD_5_004_CreditSyncECCErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(Count("Field ECC Errors verified to be 10"), 1u);
    EXPECT_EQ(Count("Sleeping for 1 second"), 2u);

    for (const ExportedTest test : {&TD_5_003_CreditGrantECCErrorTest, &TD_5_004_CreditSyncECCErrorTest}) {
        EXPECT_TRUE(Run(test, nullptr, EX_HUB_UFP2)) << Failures();
        EXPECT_FALSE(Logged("Reading ADP_CS_8"));
        EXPECT_FALSE(Run(test, nullptr, EX_DEV_UFP1));
        EXPECT_EQ(StatusOf("Internal error - bad setup type(14)"), TEST_STATUS_FAIL) << Failures();
    }
}

// TD 5.102 on the host: one Gen 2 iteration without a VIF; a packet lost at the end of case 2
// shifts every later length (case 3's first packet is taken for case 2's sixth), the first of
// the mixed cases then expecting 8 bytes where 4 come; the count is short by one and the exerciser
// still answers.
TEST_F(ExerciserTestsOnBench, MinimumGapPacketsAreJudgedByTheirPlaceInTheSequence)
{
    EXPECT_FALSE(Run(&TD_5_102_MinimumHeadersGapTest, nullptr, EX_HOST_DFP1));
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 5.102 DFP_G2x2RSFEC"}));
    EXPECT_EQ(Count("Test Iteration:  G2x2RSFEC\n"), 1u);
    EXPECT_EQ(Count("Verified that all 4 bytes of Packet 6 of Case 1 was received correctly."), 1u);
    EXPECT_EQ(StatusOf("Received a Packet of 12 bytes. Expected 8 bytes for Packet 6 in Case 2"), TEST_STATUS_FAIL);
    EXPECT_EQ(StatusOf("Received a Packet of 8 bytes. Expected 4 bytes for Packet 1 in Case 7"), TEST_STATUS_FAIL)
        << "the mixed case's second packet is taken for its first";
    EXPECT_EQ(StatusOf("Received 65 Packets, while Exerciser sent a total of 66 Packets."), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("Verified that Read completed successfully."));

    EXPECT_TRUE(Run(&TD_5_102_MinimumHeadersGapTest, nullptr, EX_HUB_UFP2)) << Failures();
    EXPECT_FALSE(Run(&TD_5_102_MinimumHeadersGapTest, nullptr, EX_DEV_UFP1));
    EXPECT_TRUE(Logged("Test Iteration:  G2x2RSFEC\n")) << "the refusal comes after the first header";
    EXPECT_EQ(StatusOf("Internal error - bad setup type(14)"), TEST_STATUS_FAIL) << Failures();
}

// TD 5.002 where the host's lane 1 adapter sends neither its plug nor its unplug: the HAL holds
// no hot plug record for lane 1, and the unplug check passes, as the test lets it.
TEST_F(ExerciserTestsOnBench, DfpHecErrorsPassTheUnplugCheckWithoutALane1Record)
{
    Build(ChapterHost(), {"router.lane.lane1_no_plug_event", "router.lane.lane1_no_unplug_event"});
    EXPECT_TRUE(Run(&TD_5_002_DFPHECErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_FALSE(HALGetHotPluggedStatus(CSafeString("0 0 0 0 0 0 0"), 2).present);
    EXPECT_EQ(Count("\nLane 1 Hot Plug Packet with UPG = 1 received.\n"), 1u);
    EXPECT_FALSE(Logged("Lane 1 Hot Plug Packet with UPG = 1 not received"));
}

// TD 5.009 below the host's port: the dedicated then the shared iteration, three packets each
// round the loopback path while the exerciser is paused, each run's trace under its own name.
// Without Shared Buffering Capable the shared run is started but left to the guard: no path, no
// packets, no script. A set-up it does not take is refused after the first header.
TEST_F(ExerciserTestsOnBench, CreditErrorsRunDedicatedThenSharedWhereThePortHasSharedBuffers)
{
    EXPECT_TRUE(Run(&TD_5_009_CreditErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 5.009 DFP Dedicated", "TD 5.009 DFP Shared"}));
    EXPECT_EQ(Count("Flow control iteration:  "), 2u);
    EXPECT_EQ(Count("Packet 3..."), 2u);
    EXPECT_EQ(Count("Sleeping for 1 second"), 4u) << "none after the third packet";
    EXPECT_TRUE(Logged("Using Shared Flow Control"));
    EXPECT_EQ(Count("Running validation script"), 2u);

    fabric::RouterSpec host = ChapterHost();
    host.sharedBuffering = false;
    Build(host);
    EXPECT_TRUE(Run(&TD_5_009_CreditErrorTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(StatusOf("Skipping Shared Flow Control Iteration. The Shared Buffering Capable bit is 0b."),
              TEST_STATUS_PASS);
    EXPECT_EQ(Runs(), 2u) << "the shared run is started";
    EXPECT_EQ(Count("Packet 3..."), 1u);
    EXPECT_FALSE(Logged("Using Shared Flow Control"));
    EXPECT_EQ(Count("Running validation script"), 1u);
    EXPECT_TRUE(Logged("Test Finished."));

    EXPECT_FALSE(Run(&TD_5_009_CreditErrorTest, nullptr, EX_DEV_UFP1));
    EXPECT_TRUE(Logged("Flow control iteration:  Dedicated\n"));
    EXPECT_EQ(StatusOf("Internal error - bad setup type(14)"), TEST_STATUS_FAIL) << Failures();
}

// The script judges the path's credit records: a port that takes in the packets sent beyond its
// credits grants their buffers back, and each iteration fails with the script's line.
TEST_F(ExerciserTestsOnBench, CreditErrorsTakenInFailTheScript)
{
    Build(ChapterHost(), {"router.credits.overrun_taken_in"});
    EXPECT_FALSE(Run(&TD_5_009_CreditErrorTest, nullptr, EX_HOST_DFP1));
    for (const char* buffers : {"path", "shared"})
        EXPECT_TRUE(Logged(std::string("credit grants of HopID 8 (") + buffers +
                           " buffers, sent downstream) gave back 12 buffers for the 8 packets they covered: the port "
                           "took in packets its link partner sent beyond its credits."))
            << buffers << Failures();
}

// TD 5.009 on the hub's upstream facing port: what the dedicated run's script reports of the port
// decides the shared run; the include file names each run's flow control.
TEST_F(ExerciserTestsOnBench, CreditErrorsOnAnUpstreamFacingPortFollowTheScriptsVariables)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<std::string, std::string>> variables;
        std::size_t runs;
        bool warning;
        bool passes = true;
    } rows[] = {
        {"shared buffers read and present", {{"readSBCOnPUT", "1"}, {"sharedBufferingCapable", "1"}}, 2, false},
        {"shared buffers read and absent", {{"readSBCOnPUT", "1"}, {"sharedBufferingCapable", "0"}}, 1, false},
        {"the bit not read", {{"readSBCOnPUT", "0"}, {"sharedBufferingCapable", "0"}}, 2, true},
        // The analyzer's interface fails each read it cannot make.
        {"no variables at all", {}, 2, true, false},
    };
    for (const auto& row : rows) {
        m_Setup.scriptVerdicts["TD.5.009.vse"] = StatedVerdict(true, 0, "stated", "", {row.variables.begin(), row.variables.end()});
        Build(ChapterHost());
        const std::uint64_t mark = TheBench().events().mark();
        EXPECT_EQ(Run(&TD_5_009_CreditErrorTest, nullptr, EX_HUB_UFP2), row.passes) << row.name << Failures();
        EXPECT_EQ(Runs(), row.runs) << row.name;
        EXPECT_EQ(Logged("Skipping Shared Flow Control Iteration. The Shared Buffering Capable bit is 0b."), row.runs == 1)
            << row.name;
        EXPECT_EQ(StatusOf("Unable to determine if PUT supported Shared Buffers."),
                  row.warning ? std::optional<TEST_STATUS>(TEST_STATUS_WARNING) : std::nullopt)
            << row.name;
        const std::vector<std::string> reads = IncludeReads(mark, "TD.5.009.ginc");
        ASSERT_EQ(reads.size(), row.runs) << row.name;
        EXPECT_NE(reads.front().find("ISE = USB4_FALSE;"), std::string::npos) << row.name << ": " << reads.front();
        EXPECT_NE(reads.back().find(row.runs == 2 ? "ISE = USB4_TRUE;" : "IFC = USB4_TRUE;"), std::string::npos)
            << row.name << ": " << reads.back();
    }
}

// TD 5.104 below the host's port: one iteration, the ten packets back whole. A version 1.0
// router under test ends the test on its first DFP run, after the exerciser started, without its
// finish; on the hub's upstream facing port the VIF's version decides before any run.
TEST_F(ExerciserTestsOnBench, CreditGrantDelayRunsOnlyOnVersion2Routers)
{
    EXPECT_TRUE(Run(&TD_5_104_CreditGranttoPacketDelayTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(SavedTraces(), (std::vector<std::string>{"TD 5.104 DFP_G2x2RSFEC"})) << "no VIF: Gen 2";
    EXPECT_EQ(Count("was received correctly."), 10u);
    EXPECT_TRUE(Logged("2276 Bytes were received correctly"));
    EXPECT_TRUE(Logged("Verified that a total of 10 packets were received."));

    fabric::RouterSpec host = ChapterHost();
    host.version = 1;
    Build(host);
    EXPECT_TRUE(Run(&TD_5_104_CreditGranttoPacketDelayTest, nullptr, EX_HOST_DFP1)) << Failures();
    EXPECT_EQ(StatusOf("UUT is a Version 1.0 Router. Test is only run if Router supports Version 2.0 of the USB4 "
                       "Specification."),
              TEST_STATUS_PASS);
    EXPECT_EQ(Runs(), 1u);
    EXPECT_FALSE(Logged("Sending Host Interface Packet"));
    EXPECT_FALSE(Logged("Running validation script"));
    EXPECT_FALSE(Logged("Test Finished."));

    const auto vif = [this](bool version2) { return HubVif(version2); };
    EXPECT_TRUE(Run(&TD_5_104_CreditGranttoPacketDelayTest, vif(false), EX_HUB_UFP2)) << Failures();
    EXPECT_EQ(Count("UUT is a Version 1.0 Router."), 1u);
    EXPECT_EQ(Runs(), 0u);
    EXPECT_FALSE(Logged("Test Finished."));
    EXPECT_TRUE(Run(&TD_5_104_CreditGranttoPacketDelayTest, vif(true), EX_HUB_UFP2)) << Failures();
    EXPECT_EQ(Runs(), 1u);
    EXPECT_FALSE(Run(&TD_5_104_CreditGranttoPacketDelayTest, vif(true), EX_DEV_UFP1));
    EXPECT_TRUE(Logged("Test Iteration:  "));
    EXPECT_EQ(StatusOf("Internal error - bad setup type(14)"), TEST_STATUS_FAIL) << Failures();
}
