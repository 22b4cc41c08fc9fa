// Exerciser programs that follow their include files: the files as the test
// library writes them (padded with blanks, "CONST" or "Const" before a name,
// comment lines, a last line without a line feed), the paths they are read
// from and the program lines that a setting switches.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "NestedText.h"
#include "benchsim/analyzer/ExerciserProgram.h"

namespace {

using K = ProgramStep::Kind;

TEST(ExerciserIncludeTest, SettingsAsTheTemplatesWriteThem)
{
    struct Row {
        std::string text;
        ExerciserSettings settings;
    };
    const Row rows[] = {
        {"CONST GEN_3_SUPPORT = USB4_TRUE \n\nCONST GEN_2_RSFEC = USB4_FALSE\nCONST GEN_3_RSFEC = USB4_FALSE\n\n"
         "CONST GEN_4_SUPPORT = USB4_FALSE\n" + std::string(78, ' '),
         {{"GEN_3_SUPPORT", "USB4_TRUE"},
          {"GEN_2_RSFEC", "USB4_FALSE"},
          {"GEN_3_RSFEC", "USB4_FALSE"},
          {"GEN_4_SUPPORT", "USB4_FALSE"}}},
        {"#Target  = [AT = 1 | RT = 2]\nTarget   = 2\nRT_Index = 7" + std::string(20, ' '),
         {{"Target", "2"}, {"RT_Index", "7"}}},
        {"Const IFC = USB4_TRUE \nConst EFC = USB4_FALSE\n", {{"IFC", "USB4_TRUE"}, {"EFC", "USB4_FALSE"}}},
        {"Repetition_Link_State = USB4_LLSM_STATE_CL1 \n# Repetition_Link_State = USB4_LLSM_STATE_TRAINING\n\n"
         "Repetition_Lane = USB4_LANE_0\r\n",
         {{"Repetition_Link_State", "USB4_LLSM_STATE_CL1"}, {"Repetition_Lane", "USB4_LANE_0"}}},
        {"CLx = USB4_LLSM_STATE_CL0\n" + std::string(94, ' ') + "\nCLx = USB4_LLSM_STATE_CL2", {{"CLx", "USB4_LLSM_STATE_CL2"}}},
        {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseIncludeFile(row.text, "C:\\x.ginc"), row.settings);
    }
}

TEST(ExerciserIncludeTest, AnythingElseIsRefusedWithItsFileAndLine)
{
    const auto thrown = [](const std::string& text) {
        try {
            ParseIncludeFile(text, "C:\\E\\TD.4.4.ginc");
        } catch (const std::runtime_error& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_NE(thrown("# fine\nTarget 2\n").find("C:\\E\\TD.4.4.ginc line 2: not a setting: Target 2"),
              std::string::npos);
    EXPECT_NE(thrown("xxxx").find("line 1"), std::string::npos) << "what an edit left of an older, longer text";
    EXPECT_NE(thrown(" = 5").find("not a setting"), std::string::npos);
    EXPECT_NE(thrown("A B = 5").find("not a setting"), std::string::npos);
}

TEST(ExerciserIncludeTest, PathsAreTakenFromTheProgramsFolder)
{
    const std::string program = "C:\\P/Exerciser/Device/TD.4.016\\TD.4.016 dev.usb4g";
    EXPECT_EQ(IncludedPath(program, "TD.4.016.ginc"), "C:\\P\\Exerciser\\Device\\TD.4.016\\TD.4.016.ginc");
    EXPECT_EQ(IncludedPath(program, "..\\..\\TestConfiguration.ginc"), "C:\\P\\Exerciser\\TestConfiguration.ginc");
    EXPECT_EQ(IncludedPath(program, "./sub/a.ginc"), "C:\\P\\Exerciser\\Device\\TD.4.016\\sub\\a.ginc");
    EXPECT_THROW(IncludedPath("C:\\a.usb4g", "..\\b.ginc"), std::runtime_error);
}

TEST(ExerciserIncludeTest, TheProgramFollowsTheSettings)
{
    const ExerciserSettings clx{{"CLx", "USB4_LLSM_STATE_CL0s"}, {"Delay", "30"}};
    std::string asked;
    const IncludeReader include = [&](std::string_view name) {
        asked = std::string(name);
        return clx;
    };
    const std::string program = "Include \"TD.4.016.ginc\"\n"
                                "Wait Delay\n"
                                "If CLx = USB4_LLSM_STATE_CL0s\n"
                                "  Pause 2\n"
                                "  If CLx = USB4_LLSM_STATE_CL1\n"
                                "    Pause 9\n"
                                "  EndIf\n"
                                "Else\n"
                                "  Pause 1\n"
                                "EndIf\n"
                                "If Missing = 1\nWait 5\nElse\nWait 6\nEndIf";
    const auto steps = ParseExerciserProgram(program, include);
    EXPECT_EQ(asked, "TD.4.016.ginc");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[0].kind, K::Wait);
    EXPECT_EQ(steps[0].value, 30);
    EXPECT_EQ(steps[1].kind, K::Pause);
    EXPECT_EQ(steps[1].value, 2);
    EXPECT_EQ(steps[2].value, 6) << "a setting no file gave holds no value";
}

// A link action's argument that names a setting stands for its value; the line is kept as written.
TEST(ExerciserIncludeTest, LinkActionsTakeSettingsForTheirArguments)
{
    const IncludeReader include = [](std::string_view) {
        return ExerciserSettings{{"DLE_Count", "10"}, {"RT_Index", "0"}, {"Repetition_Lane", "USB4_LANE_1"}};
    };
    const auto steps = ParseExerciserProgram("Include x.ginc\nLink SidebandDle RT Index RT_Index Count DLE_Count\n",
                                             include);
    ASSERT_EQ(steps.size(), 1u);
    ASSERT_TRUE(steps[0].action);
    EXPECT_EQ(steps[0].action->arguments, (std::vector<std::int64_t>{1, 0, 10}));
    EXPECT_EQ(steps[0].action->text, "Link SidebandDle RT Index RT_Index Count DLE_Count");
    // A setting whose value the action does not take is refused as that value would be.
    EXPECT_THROW(ParseExerciserProgram("Include x.ginc\nLink InvalidClse Lane Repetition_Lane\n", include),
                 std::runtime_error);
}

// A program comes from the analyzer computer: Ifs nested past the limit are refused at the line of
// the first past it, and at the limit the program is followed as any other. However deep, nothing
// crashes.
TEST(ExerciserIncludeTest, IfsNestedPastTheLimitAreRefusedNamingTheLine)
{
    const IncludeReader include = [](std::string_view) { return ExerciserSettings{{"On", "1"}}; };
    for (const std::size_t levels : {kMaxIfNesting, kMaxIfNesting + 1, benchtest::kVeryDeep}) {
        SCOPED_TRACE(levels);
        std::string program = "Include on.ginc\n";
        for (std::size_t level = 0; level < levels; ++level)
            program += "If On = 1\n";
        program += "Wait 7\n";
        for (std::size_t level = 0; level < levels; ++level)
            program += "EndIf\n";
        if (levels <= kMaxIfNesting) {
            const auto steps = ParseExerciserProgram(program, include);
            ASSERT_EQ(steps.size(), 1u);
            EXPECT_EQ(steps[0].value, 7);
            continue;
        }
        try {
            (void)ParseExerciserProgram(program, include);
            ADD_FAILURE() << "the program was read";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "exerciser program line 66: Ifs nest deeper than 64 levels");
        }
    }
}

TEST(ExerciserIncludeTest, BadStructureIsRefused)
{
    const IncludeReader none = [](std::string_view) { return ExerciserSettings{}; };
    for (const char* bad : {"If x\nEndIf", "If x = 1\nWait 1", "EndIf", "Else", "Wait Delay"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseExerciserProgram(bad, none), std::runtime_error);
    }
    EXPECT_THROW(ParseExerciserProgram("Include a.ginc"), std::runtime_error) << "no reader";
}

} // namespace
