// The exerciser's include files as the analyzer computer holds them after
// each edit: templates padded with blanks, written from byte 0 over what was
// there, nothing cut off.
#include "AnalyzerBench.h"

#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/procedures/TestAnalyzer.h"

#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <cstdlib>

namespace {

using namespace analyzerbench;

const std::string kTestConfiguration = kExerciser + "TestConfiguration.ginc";
const std::string kDeviceTd4016 = kExerciser + "Device/TD.4.016\\TD.4.016.ginc";

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

// The file's bytes: the text written, then what was there beyond it.
std::string Over(const std::string& written, const std::string& before)
{
    return written + (before.size() > written.size() ? before.substr(written.size()) : std::string());
}

class ConfigureExerciserOnBench : public AnalyzerTest
{
protected:
    ConfigureExerciserOnBench() { Install(AnalyzerComputer()); }
    ~ConfigureExerciserOnBench() override { m_Analyzer.releaseAnalyzer(); }

    TestAnalyzer m_Analyzer{ANALYZER_LECROY};
};

TEST_F(ConfigureExerciserOnBench, GenerationAndRsFec)
{
    const std::string before = RemoteFile(kTestConfiguration);
    ConfigureExerciser exerciser(TEST_DIR_DEVICE, m_Analyzer);
    exerciser.SetGen(CONFIG_SPEED_GEN4, true);
    const std::string gen3 = "CONST GEN_3_SUPPORT = USB4_TRUE \n\nCONST GEN_2_RSFEC = USB4_TRUE \nCONST GEN_3_RSFEC = "
                             "USB4_TRUE \n\nCONST GEN_4_SUPPORT = USB4_FALSE\n" +
                             Blanks(78);
    ASSERT_EQ(gen3.size(), 208u);
    EXPECT_EQ(RemoteFile(kTestConfiguration), Over(gen3, before));
    EXPECT_TRUE(Logged("Gen 4 Link Speed is currently not supported in exerciser tests."));

    exerciser.SetGen(CONFIG_SPEED_GEN2, false);
    const std::string gen2 = "CONST GEN_3_SUPPORT = USB4_FALSE\n\nCONST GEN_2_RSFEC = USB4_FALSE\nCONST GEN_3_RSFEC = "
                             "USB4_FALSE\n\nCONST GEN_4_SUPPORT = USB4_FALSE\n" +
                             Blanks(78);
    EXPECT_EQ(RemoteFile(kTestConfiguration), Over(gen2, before));
}

TEST_F(ConfigureExerciserOnBench, TemplatesCarryNoLogIndent)
{
    const std::string before = RemoteFile(kTestConfiguration);
    CIndentScope indented(2);
    ConfigureExerciser(TEST_DIR_HOST, m_Analyzer).SetGen(CONFIG_SPEED_GEN3, false);
    EXPECT_EQ(RemoteFile(kTestConfiguration).substr(0, 22), "CONST GEN_3_SUPPORT = ");
    EXPECT_EQ(RemoteFile(kTestConfiguration).size(), before.size());
}

TEST_F(ConfigureExerciserOnBench, AShorterStateCoversTheLongerOne)
{
    const std::string before = RemoteFile(kDeviceTd4016);
    ConfigureExerciser exerciser(TEST_DIR_DEVICE, m_Analyzer);
    exerciser.SetIteration(TD_4_016, LLSM_TRAINING);
    const std::string training = "CLx = USB4_LLSM_STATE_TRAINING\n" + Blanks(94);
    ASSERT_EQ(training.size(), 125u);
    EXPECT_EQ(RemoteFile(kDeviceTd4016), Over(training, before));

    exerciser.SetIteration(TD_4_016, LLSM_CL0);
    const std::string cl0 = "CLx = USB4_LLSM_STATE_CL0\n" + Blanks(94);
    ASSERT_EQ(cl0.size(), 120u);
    EXPECT_EQ(RemoteFile(kDeviceTd4016), Over(cl0, Over(training, before)));
    EXPECT_EQ(RemoteFile(kDeviceTd4016).substr(0, 125), "CLx = USB4_LLSM_STATE_CL0\n" + Blanks(99));
}

// An operation, the file it writes (below the exerciser folder) and the bytes written.
struct Edit {
    const char* name;
    void (*apply)(ConfigureExerciser&);
    const char* file;
    std::string written;
};

const Edit kEdits[] = {
    {"RetimerVariantWritesItsPartnersFile",
     [](ConfigureExerciser& e) { e.SetIteration(TD_4_011, EXIT_TIME_30_SECONDS, CLX_REQUEST_NEVER); },
     "Host/TD.4.010\\TD.4.010.ginc", "Repetition_Action = 2\nRepetition_ExitTime_Index = 1\n" + Blanks(376)},
    {"ShortExitTimeIsIndexZero", [](ConfigureExerciser& e) { e.SetIteration(TD_4_014, EXIT_TIME_SHORT); },
     "Host/TD.4.014\\TD.4.014.ginc", "Repetition_ExitTime_Index = 0\n" + Blanks(87)},
    {"ExitTimeIndex", [](ConfigureExerciser& e) { e.SetIteration(TD_4_014, EXIT_TIME_30_SECONDS); },
     "Host/TD.4.014\\TD.4.014.ginc", "Repetition_ExitTime_Index = 1\n" + Blanks(87)},
    {"TargetAdapter", [](ConfigureExerciser& e) { e.SetIteration(TD_4_4, TARGET_AT, 0u); },
     "Host/TD.4.4\\TD.4.4.ginc", "#Target  = [AT = 1 | RT = 2]\nTarget   = 1\nRT_Index = 0" + Blanks(20)},
    {"TargetRetimer", [](ConfigureExerciser& e) { e.SetIteration(TD_4_4, TARGET_RT, 7u); },
     "Host/TD.4.4\\TD.4.4.ginc", "#Target  = [AT = 1 | RT = 2]\nTarget   = 2\nRT_Index = 7" + Blanks(20)},
    {"DleCount", [](ConfigureExerciser& e) { e.SetIteration(TD_4_28, 3u, 1u); }, "Host/TD.4.28\\TD.4.28.ginc",
     "DLE_Count = 3\nRT_Index = 1\n" + Blanks(14)},
    {"RetimerIndex", [](ConfigureExerciser& e) { e.SetIteration(TD_4_30, 2u); }, "Host/TD.4.30\\TD.4.30.ginc",
     "RT_Index = 2\n" + Blanks(15)},
    {"LinkStateAndLane", [](ConfigureExerciser& e) { e.SetIteration(TD_4_40, LLSM_CL1, 1); },
     "Host/TD.4.40\\TD.4.40.ginc",
     "Repetition_Link_State = USB4_LLSM_STATE_CL1 \n# Repetition_Link_State = USB4_LLSM_STATE_TRAINING\n\n"
     "Repetition_Lane = USB4_LANE_1\n# Repetition_Lane = USB4_LANE_1\n" +
         Blanks(17)},
    {"LaneOnly", [](ConfigureExerciser& e) { e.SetIterationLaneOnly(TD_4_43, 0); }, "Host/TD.4.43\\TD.4.43.ginc",
     "Repetition_Lane = USB4_LANE_0\n# Repetition_Lane = USB4_LANE_1\n" + Blanks(17)},
    {"HecOn", [](ConfigureExerciser& e) { e.SetIteration(TD_5_001, HEC_TRUE); }, "Host/TD.5.001\\TD.5.001.ginc",
     "HEC_ERROR_ENABLE = USB4_TRUE            \n"},
    {"HecOff", [](ConfigureExerciser& e) { e.SetIteration(TD_5_001, HEC_FALSE); }, "Host/TD.5.001\\TD.5.001.ginc",
     "HEC_ERROR_ENABLE = USB4_FALSE           \n"},
    {"FlowControl",
     [](ConfigureExerciser& e) { e.SetIterationFlowControl(TD_5_009, IFC_TRUE, EFC_FALSE, ISE_TRUE, ESE_FALSE); },
     "Host/TD.5.009\\TD.5.009.ginc",
     "Const IFC = USB4_TRUE \nConst EFC = USB4_FALSE\nConst ISE = USB4_TRUE \nConst ESE = USB4_FALSE\n" + Blanks(33)},
    {"HotPlug",
     [](ConfigureExerciser& e) { e.SetIteration(TD_6_004, WITH_HOT_PLUG_FALSE, WITH_NOTIFICATION_TRUE); },
     "Host/TD.6.004\\TD.6.004.ginc", "WITH_HOT_PLUG = USB4_FALSE\nWITH_NOTIFICATION = USB4_TRUE            \n"},
};

class EditOnBench : public ConfigureExerciserOnBench, public ::testing::WithParamInterface<Edit> {};

TEST_P(EditOnBench, WritesTheTemplateFromByteZero)
{
    ConfigureExerciser exerciser(TEST_DIR_HOST, m_Analyzer);
    GetParam().apply(exerciser);
    EXPECT_EQ(RemoteFile(kExerciser + GetParam().file), GetParam().written);
}

INSTANTIATE_TEST_SUITE_P(Exerciser, EditOnBench, ::testing::ValuesIn(kEdits),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigureExerciserOnBench, TheExerciserFollowsTheStateWritten)
{
    const std::string program = kExerciser + "Device/TD.4.016\\TD.4.016 dev.usb4g";
    AnalyzerSetup setup = AnalyzerComputer();
    // As installed: a valid include file, longer than any state written over it.
    setup.files[kDeviceTd4016] = "CLx = USB4_LLSM_STATE_CL0\n" + Blanks(104);
    setup.files[program] = "Include \"TD.4.016.ginc\"\nInclude ..\\..\\TestConfiguration.ginc\n"
                           "If CLx = USB4_LLSM_STATE_TRAINING\n  Pause 2\nElse\n  Pause 1\nEndIf\nWait 10\n";
    setup.files[kTestConfiguration] = "# written by SetGen\n";
    Install(setup);
    ConfigureExerciser exerciser(TEST_DIR_DEVICE, m_Analyzer);
    exerciser.SetGen(CONFIG_SPEED_GEN3, true);
    for (const auto& [state, tag] : {std::pair{LLSM_TRAINING, 2}, std::pair{LLSM_CL0, 1}}) {
        SCOPED_TRACE(tag);
        exerciser.SetIteration(TD_4_016, state);
        ASSERT_TRUE(m_Analyzer.startExerciser(program, ANALYZER_PRIMARY));
        int spent = 0, reached = 0, done = 0;
        m_Analyzer.waitForExerciserPauseTag(1000, spent, reached, done, ANALYZER_PRIMARY);
        EXPECT_NE(done, 0);
        EXPECT_EQ(reached, tag);
        m_Analyzer.stopExerciser(ANALYZER_PRIMARY);
    }
}

TEST_F(ConfigureExerciserOnBench, AnEditWritesItsLengthAtItsPosition)
{
    const CSafeString path(kTestConfiguration.c_str());
    FieldValue edit(4, "abcdef");
    edit.m_length = 3;
    EXPECT_FALSE(m_Analyzer.modifyFile(path, edit)) << "no analyzer connected yet";
    ASSERT_TRUE(m_Analyzer.initializeAnalyzer(ANALYZER_EXERCISER, REPORT_ANALYZER_FAILURE));
    EXPECT_TRUE(m_Analyzer.modifyFile(path, edit));
    EXPECT_EQ(RemoteFile(kTestConfiguration), std::string(4, 'x') + "abc" + std::string(293, 'x'));
}

TEST_F(ConfigureExerciserOnBench, AnIterationOfAnotherTestWritesNothing)
{
    ConfigureExerciser exerciser(TEST_DIR_HOST, m_Analyzer);
    EXPECT_EQ(ThrownText([&] { exerciser.SetIterationLaneOnly(TD_4_40, 0); }),
              "Internal error:  unknown test iteration type 12");
    EXPECT_EQ(RemoteFile(kExerciser + "Host/TD.4.40\\TD.4.40.ginc"), "");
    EXPECT_EQ(ThrownText([] { GetStringForLLSM(static_cast<LLSMParam>(5)); }), "Internal error:  GetStringForLLSM");
}

TEST_F(ConfigureExerciserOnBench, AFolderNameFromTheEnvironmentMustBePlain)
{
    for (const char* bad : {"/../../Windows", "..", "a\\b", "C:", "."}) {
        setenv("MP_EXPLICIT", bad, 1);
        try {
            ConfigureExerciser(TEST_DIR_HOST, m_Analyzer).SetGen(CONFIG_SPEED_GEN3, true);
            ADD_FAILURE() << bad << " was taken";
        } catch (const ZelRunTimeException& error) {
            const std::string thrown = error.what();
            EXPECT_NE(thrown.find(std::string("\"") + bad + "\" is not a plain folder name"), std::string::npos)
                << thrown;
            EXPECT_NE(thrown.find("Attempt to modify exerciser file failed."), std::string::npos) << thrown;
            EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
        }
    }
    // The settings name's last character and MP_EXPLICIT's first would meet as "..".
    setenv("MP_EXPLICIT", ".x", 1);
    EXPECT_EQ(ThrownText([&] { ConfigureExerciser(TEST_DIR_HOST, m_Analyzer).SetGen(CONFIG_SPEED_GEN3, true); })
                  .find("plain folder name"),
              std::string::npos)
        << "one dot is part of a plain name";
    setenv("MP_EXPLICIT", "_T", 1);
    EXPECT_FALSE(RemoteFileExists("C:/Windows/TestConfiguration.ginc"));
}

TEST_F(ConfigureExerciserOnBench, WithoutAnAnalyzerTheWriteFails)
{
    Install(AnalyzerSetup{});
    const std::string thrown =
        ThrownText([&] { ConfigureExerciser(TEST_DIR_HOST, m_Analyzer).SetGen(CONFIG_SPEED_GEN3, true); });
    EXPECT_NE(thrown.find("Attempt to modify exerciser file failed.\n  file: \"C:/ProgramData/Norvane Test "
                          "Suite/FabricTestsTests_T/Lecroy/Exerciser/TestConfiguration.ginc\"\n  message: "),
              std::string::npos)
        << thrown;
}

} // namespace
