// Every console prompt kind, answered on a real pseudo-terminal by typing
// after the prompt text has appeared.
#include "SandboxApps.h"
#include "TerminalSession.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using benchcmdtest::TerminalSession;

struct Step {
    const char* waitFor; // null: type at once, before any prompt exists
    const char* type;
};

struct PromptCase {
    const char* name;
    const char* kind;
    std::vector<Step> steps;
    const char* result;
    std::vector<const char*> shown;
    bool inputAtEnd = false; // standard input from /dev/null
};

void PrintTo(const PromptCase& c, std::ostream* out)
{
    *out << c.name;
}

constexpr const char* kIntegerLine = "Enter value.  Press ENTER to continue> ";
constexpr const char* kRetry = "   Please enter a valid value: ";
constexpr const char* kSelectionLine = "Enter one or more space-separated values and press ENTER> ";

const PromptCase kCases[] = {
    {"DecimalRangeRefusedThenAccepted", "integer-decimal",
     {{kIntegerLine, "12\r"}, {"Value must in the range [1, 10]:   Please enter a valid value: ", "7\r"}},
     "value=7 state=Closed User Accepted", {"How many?  [min: 1, max: 10]", "User entered: 7"}},
    {"DecimalSignRefused", "integer-decimal",
     {{kIntegerLine, "-1\r"}, {"Entered \"-1\" (not a number):   Please enter a valid value: ", "\r"}},
     "value=42 state=Closed User Rejected", {"User did not enter a value."}},
    {"DecimalEmptyLineRejects", "integer-decimal", {{kIntegerLine, "\r"}}, "value=42 state=Closed User Rejected",
     {"User did not enter a value."}},
    {"DecimalEndOfInputRejects", "integer-decimal", {}, "value=42 state=Closed User Rejected", {}, true},
    {"HexPrefixAccepted", "integer-hex", {{kIntegerLine, "0x1F\r"}}, "value=31 state=Closed User Accepted",
     {"How many?  [hexadecimal]", "User entered: 1Fh (31 decimal)"}},
    {"HexSuffixRefused", "integer-hex",
     {{kIntegerLine, "1fh\r"}, {"Entered \"1fh\" (not a number):   Please enter a valid value: ", " 1f \r"}},
     "value=31 state=Closed User Accepted", {}},
    {"HexRange", "integer-hex-range",
     {{kIntegerLine, "21\r"}, {"Value must in the range [10h, 20h]:   Please enter a valid value: ", "1A\r"}},
     "value=26 state=Closed User Accepted", {"[min: 10h, max: 20h, base: hexadecimal]"}},
    {"SelectItem", "select",
     {{kIntegerLine, "4\r"}, {"Value must in the range [1, 3]:   Please enter a valid value: ", "2\r"}},
     "index=1 state=Closed User Accepted", {"1 - red", "3 - blue"}},
    {"SelectMultiple", "multiple",
     {{kSelectionLine, "1,2\r"},
      {"non-numeric character ','   Please enter a valid value: ", "5\r"},
      {"out of range: 5   Please enter a valid value: ", "3 1 3\r"}},
     "indices=0,2, state=Closed User Accepted", {"Pick colours  [min: 1, max: 3]"}},
    {"SelectMultipleNothing", "multiple", {{kSelectionLine, "\r"}}, "indices= state=Closed User Accepted", {}},
    {"YesNoOtherKeysIgnored", "yesno", {{"Ready? Y(Yes) / N(No): ", "qn"}}, "answer=no state=Closed User Accepted",
     {}},
    {"YesNoUpperCase", "yesno", {{"Ready? Y(Yes) / N(No): ", "Y"}}, "answer=yes state=Closed User Accepted", {}},
    {"YesNoPendingKeyDropped", "yesno", {{nullptr, "y"}, {"Ready? Y(Yes) / N(No): ", "n"}},
     "answer=no state=Closed User Accepted", {}},
    {"YesNoBlankTexts", "yesno-blank", {{"Ready? y() / n(): ", "y"}}, "answer=yes state=Closed User Accepted", {}},
    {"YesNoTimesOut", "yesno-timeout", {}, "answer=no state=Timed Out", {}},
    {"YesNoEndOfInputCloses", "yesno", {}, "answer=no state=Closed In Software", {}, true},
    {"InfoAnyKey", "info", {{"Press any key to continue...", "x"}}, "shown state=Closed User Accepted",
     {"Plug the cable in."}},
    {"InfoTimesOut", "info-timeout", {}, "shown state=Timed Out", {}},
    {"InfoEndOfInputTimesOut", "info-timeout", {}, "shown state=Timed Out", {}, true},
    {"InfoWithoutButtonOnlyShown", "info-no-button", {}, "shown state=Active", {"Plug the cable in."}},
    {"ModelessTimerEndsPrompt", "info-modeless", {}, "modeless state=Timed Out", {"Waiting for the link."}},
};

class ConsolePromptTest : public testing::TestWithParam<PromptCase> {
protected:
    static void SetUpTestSuite() { benchcmdtest::RegisterApp("benchprobe"); }
};

TEST_P(ConsolePromptTest, AnswersOnTheTerminal)
{
    const PromptCase& c = GetParam();
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd_prompt_probe", {c.kind}, folder,
                            c.inputAtEnd ? std::optional<std::string>("/dev/null") : std::nullopt);
    for (const Step& step : c.steps) {
        if (step.waitFor != nullptr) {
            ASSERT_TRUE(session.WaitFor(step.waitFor)) << step.waitFor << "\n--- output:\n" << session.Output();
        }
        session.Type(step.type);
    }
    ASSERT_TRUE(session.WaitFor(std::string("RESULT ") + c.result)) << session.Output();
    EXPECT_EQ(session.Finish(), 0) << session.Output();
    for (const char* text : c.shown)
        EXPECT_NE(session.Output().find(text), std::string::npos) << text << "\n--- output:\n" << session.Output();
}

INSTANTIATE_TEST_SUITE_P(Prompts, ConsolePromptTest, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ConsolePromptCloseTest, SecondClosePrintsNoCleanup)
{
    benchcmdtest::RegisterApp("benchprobe");
    const std::string folder = benchcmdtest::ProgramFolder();
    TerminalSession session(folder + "/benchcmd_prompt_probe", {"close-twice"}, folder);
    ASSERT_TRUE(session.WaitFor("RESULT closed")) << session.Output();
    EXPECT_EQ(session.Finish(), 0);
    // The region's removal: back to its top row, attributes reset, screen below erased.
    EXPECT_EQ(session.Count("\x1b[m\x1b[J"), 1U) << session.Output();
}

} // namespace
