/*
 * Checks the popup elements, x:Set and a function that asks a question, with the harness's prompt
 * object standing in for the user. A test sets the outcome and answer in advance, runs the suite,
 * and then reads the stored variable, the log and the prompts that were shown. Outcomes fall into
 * two groups: time-out and rejection leave the variable alone and still pass, whereas closing in
 * software fails the node.
 */
#include <gtest/gtest.h>

#include <string>

#include "EngineHarness.h"
#include "planreader/Variable.h"
#include "groundwork/ZelException.h"

namespace
{

using plantest::EngineHarness;

// Pairs a prepared answer with the variable's full 64-bit value afterwards and a line that the log
// must contain.
struct SBoolCase {
    const char* name;
    const char* type;
    const char* initial;
    EUserInputState outcome;
    bool yes;
    std::uint64_t stored;
    const char* line;
};

// An answer replaces just as many bits as the variable's type has. "Yes" into a LONGLONG
// overwrites all of 256 and leaves 1; "no" into a SHORT clears the low 16 bits of 0x10001 and
// leaves 0x10000. The last two rows prepare a "yes" that must not be stored, because the popup was
// not accepted.
const SBoolCase kBoolCases[] = {
    {"yes into a LONGLONG that held 256", "LONGLONG", "256", EUserInputState::ClosedUserAccepted, true, 1,
     "User selected Sure"},
    {"no into a SHORT", "SHORT", "0x10001", EUserInputState::ClosedUserAccepted, false, 0x10000,
     "Setting variable answer = FALSE."},
    {"time-out stores nothing", "BOOL", "0", EUserInputState::TimedOut, true, 0,
     "Boolean selection popup dialog timed out."},
    {"rejection stores nothing", "LONG", "5", EUserInputState::ClosedUserRejected, true, 5, "Request boolean choice"},
};

TEST(BoolPopup, AnswersStoredInTheVariablesWidth)
{
    for (const SBoolCase& c : kBoolCases) {
        SCOPED_TRACE(c.name);
        EngineHarness engine;
        engine.prompts.outcome = c.outcome;
        engine.prompts.yes = c.yes;
        // The timeout attribute names the variable "wait", so the prompt must receive its value of
        // 5000.
        auto root = engine.Build(plantest::Suite(
            "<x:Group><x:BooleanPopup variable=\"answer\" text=\"Light on?\" yes_button=\"Sure\" timeout=\"wait\"/>"
            "</x:Group>",
            std::string("<x:Local type=\"") + c.type + "\" name=\"answer\" value=\"" + c.initial +
                "\"/><x:Local type=\"LONG\" name=\"wait\" value=\"5000\"/>"));
        // True for each row: a time-out or a rejection does not fail the node.
        EXPECT_TRUE(root->Execute(false));
        EXPECT_EQ(CNode::VariableList().GetVariable("answer").Value(), c.stored);
        ASSERT_EQ(engine.prompts.timeouts.size(), 1u);
        EXPECT_EQ(engine.prompts.timeouts[0], 5000u);
        EXPECT_NE(engine.Log().find(c.line), std::string::npos) << c.line;
    }
}

TEST(BoolPopup, MissingVariableFailsBeforeTheQuestion)
{
    EngineHarness engine;
    auto root = engine.Build(plantest::Suite("<x:Group><x:BooleanPopup variable=\"absent\" text=\"?\"/></x:Group>"));
    EXPECT_FALSE(root->Execute(false));
    // The variable is looked up before the popup opens, so the user is not asked for an answer
    // that could not be stored.
    EXPECT_TRUE(engine.prompts.shown.empty());
    EXPECT_NE(engine.Log().find("Variable does not exist:  absent"), std::string::npos);
}

TEST(BoolPopup, ClosedInSoftwareFailsTheNode)
{
    EngineHarness engine;
    engine.prompts.outcome = EUserInputState::ClosedInSoftware;
    auto root = engine.Build(plantest::Suite("<x:Group><x:BooleanPopup variable=\"a\" text=\"?\"/></x:Group>",
                                             "<x:Local type=\"BOOL\" name=\"a\" value=\"1\"/>"));
    EXPECT_FALSE(root->Execute(false));
    EXPECT_EQ(root->GetChild(1)->GetChild(0)->RunState(), RunStateFailed);
    // Without a timeout attribute the prompt receives 0xFFFFFFFF.
    EXPECT_EQ(engine.prompts.timeouts.at(0), 0xFFFFFFFFu);
}

TEST(SetPopup, AcceptedValueStoredAndLogged)
{
    // Bounds are logged in the base chosen by the hex attribute, so 0x10 and 0xFF appear as 10 and
    // FF. A negative minimum is logged as 0, and a missing maximum as "unbounded".
    const struct {
        const char* attributes;
        const char* type;
        std::uint64_t answer;
        std::uint64_t stored;
        const char* line;
    } cases[] = {
        {"", "LONG", 12, 12, "Setting v to 12 (0xC)"},
        {"hex=\"yes\" min=\"0x10\" max=\"0xFF\"", "LONG", 0x20, 0x20, "min: 10, max: FF"},
        {"min=\"-5\"", "LONG", 3, 3, "min: 0, max: unbounded"},
        {"", "BOOL", 256, 257, "Setting v to 257 (0x101)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EngineHarness engine;
        engine.prompts.integer = c.answer;
        auto root = engine.Build(plantest::Suite(
            std::string("<x:Group><x:SetPopup variable=\"v\" text=\"How many?\" ") + c.attributes + "/></x:Group>",
            std::string("<x:Local type=\"") + c.type + "\" name=\"v\" value=\"0\"/>"));
        EXPECT_TRUE(root->Execute(false));
        EXPECT_EQ(CNode::VariableList().GetVariable("v").Value(), c.stored);
        EXPECT_NE(engine.Log().find(c.line), std::string::npos);
    }
}

TEST(SetPopup, RejectionKeepsTheValue)
{
    EngineHarness engine;
    engine.prompts.outcome = EUserInputState::ClosedUserRejected;
    // An answer of 99 is waiting, so the 4 found afterwards shows that a rejected popup's value is
    // ignored. The node passes all the same.
    engine.prompts.integer = 99;
    auto root = engine.Build(plantest::Suite("<x:Group><x:SetPopup variable=\"v\"/></x:Group>",
                                             "<x:Local type=\"LONG\" name=\"v\" value=\"4\"/>"));
    EXPECT_TRUE(root->Execute(false));
    EXPECT_EQ(CNode::VariableList().GetVariable("v").Value(), 4u);
}

TEST(InfoPopup, TimeOutIsLoggedAndPasses)
{
    EngineHarness engine;
    engine.prompts.outcome = EUserInputState::TimedOut;
    auto root = engine.Build(
        plantest::Suite("<x:Group><x:InfoPopup text=\"Plug it in.\" timeout=\"5000\" label=\"Tell\"/></x:Group>"));
    EXPECT_TRUE(root->Execute(false));
    ASSERT_EQ(engine.prompts.shown.size(), 1u);
    EXPECT_EQ(engine.prompts.shown[0], "Plug it in.");
    EXPECT_EQ(engine.prompts.timeouts[0], 5000u);
    EXPECT_NE(engine.Log().find("Info popup dialog timed out."), std::string::npos);
    // The popup is counted as a run of its group even though it timed out.
    EXPECT_EQ(root->GetChild(1)->Results().Get(ResultSummary::Runs), 1u);
}

TEST(SetNode, AssignsTheFirstChildsValueOrFails)
{
    EngineHarness engine;
    // The three assignments run in order. The first gives 300 * 1, the second overwrites c, which
    // was declared with x:Define, and the third divides by zero. That last failure makes the whole
    // run fail but does not undo the earlier two.
    auto root = engine.Build(plantest::Suite(
        "<x:Group><x:Set variable=\"v\" label=\"Grow\"><x:Expression operator=\"mul\"><x:Value value=\"300\"/>"
        "<x:Value value=\"1\"/></x:Expression></x:Set>"
        "<x:Set variable=\"c\"><x:Value value=\"5\"/></x:Set>"
        "<x:Set variable=\"v\"><x:Expression operator=\"div\"><x:Value value=\"1\"/><x:Value value=\"0\"/></x:Expression>"
        "</x:Set></x:Group>",
        "<x:Local type=\"BYTE\" name=\"v\" value=\"0\"/><x:Define type=\"LONG\" name=\"c\" value=\"1\"/>"));
    EXPECT_FALSE(root->Execute(false));
    // The value is 300 although v is a BYTE: x:Set does not cut it down to 8 bits, which would
    // leave 44. It also shows that the failed division wrote nothing to v.
    EXPECT_EQ(CNode::VariableList().GetVariable("v").Value(), 300u);
    EXPECT_EQ(CNode::VariableList().GetVariable("c").Value(), 5u);
    const std::string log = engine.Log();
    EXPECT_NE(log.find("Setting v to 300 (0x12C)"), std::string::npos);
    EXPECT_NE(log.find("x:Set calculation failed."), std::string::npos);
}

TEST(FunctionPrompt, TheLibraryAsksThroughThePromptObject)
{
    // The question comes from inside the called function, not from a popup element, yet it reaches
    // the same prompt object. The answer decides the test: "yes" passes and counts one passed
    // test, "no" fails the run and counts none.
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        EngineHarness engine;
        engine.prompts.yes = yes;
        auto root = engine.Build(
            plantest::Suite("<x:Group><x:Function name=\"Fixture_AskYesNo\" type=\"PassFailTest\"/></x:Group>"));
        EXPECT_EQ(root->Execute(false), yes);
        ASSERT_EQ(engine.prompts.shown.size(), 1u);
        EXPECT_EQ(engine.prompts.shown[0], "Does the fixture pass?");
        EXPECT_EQ(root->GetChild(1)->Results().Get(ResultSummary::TestsPassed), yes ? 1u : 0u);
    }
}

} // namespace
