/*
 * Checks which values a looping x:Group gives its iterator, and when the loop ends or is refused.
 * The iterator is a suite variable named "$i", and a fixture function inside the loop records it
 * on each pass, so the recorded sequence shows the passes that were made. A table covers the
 * bounds, directions, intervals, computed steps and terminators; separate tests cover the
 * iterator's final value, the refusals, stop on failure and debug mode.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineHarness.h"

namespace
{

using plantest::EngineHarness;

// One loop and the values it must record. The children are placed ahead of the recording function
// in the group, and an empty list of values means that the body must not run.
struct SLoopCase {
    const char* name;
    const char* attributes;
    const char* children;
    const char* iteratorType;
    std::vector<std::uint64_t> values;
};

const char* kRecordIterator =
    "<x:Function name=\"Fixture_Record\"><x:Parameter type=\"LONG\" passed=\"byVal\" value=\"$i\"/></x:Function>";

// Both ends are included, and a first above last gives an empty list. The last value must be below
// the 64-bit maximum, since v could not pass it to end the loop.
std::vector<std::uint64_t> Range(std::uint64_t first, std::uint64_t last)
{
    std::vector<std::uint64_t> values;
    for (std::uint64_t v = first; v <= last; ++v)
        values.push_back(v);
    return values;
}

// Bounds are strict unless NonStrict is given: 1 to 3 makes passes for 1 and 2. Counting down to 0
// inclusively must end after 0 and not wrap round, and a BYTE iterator ends after 255 because 256
// does not fit, although the bound is 300. In the x:NextIteration row the value doubles until 32
// fails the bound of 20. A terminator is tested before the pass, so 4 is not recorded. Without
// bound or terminator there is one pass, which still sees the initial 9.
const SLoopCase kLoops[] = {
    {"strict bound", "from=\"1\" to=\"3\"", "", "LONG", {1, 2}},
    {"inclusive bound", "from=\"1\" to=\"3\" breakConditionType=\"NonStrict\"", "", "LONG", {1, 2, 3}},
    {"bound alone", "to=\"3\"", "", "LONG", {0, 1, 2}},
    {"interval", "from=\"0\" to=\"5\" interval=\"2\"", "", "LONG", {0, 2, 4}},
    {"downwards inclusive to 0", "from=\"5\" to=\"0\" iterType=\"Decr\" breakConditionType=\"NonStrict\"", "", "LONG",
     {5, 4, 3, 2, 1, 0}},
    {"downwards strict", "from=\"5\" to=\"0\" iterType=\"Decr\"", "", "LONG", {5, 4, 3, 2, 1}},
    {"byte iterator stops before it overflows", "to=\"300\" breakConditionType=\"NonStrict\"", "", "BYTE",
     Range(0, 255)},
    {"reversed range", "from=\"5\" to=\"2\"", "", "LONG", {}},
    {"empty strict range", "from=\"2\" to=\"2\"", "", "LONG", {}},
    {"one-value inclusive range", "from=\"2\" to=\"2\" breakConditionType=\"NonStrict\"", "", "LONG", {2}},
    {"bound from a variable", "from=\"1\" to=\"limit\"", "", "LONG", {1, 2, 3}},
    {"no bound runs once, iterator not yet written", "from=\"4\"", "", "LONG", {9}},
    {"next iteration", "from=\"1\" to=\"20\"",
     "<x:NextIteration><x:Expression operator=\"mul\"><x:Value value=\"$i\"/><x:Value value=\"2\"/></x:Expression>"
     "</x:NextIteration>",
     "LONG", {1, 2, 4, 8, 16}},
    {"terminator true at the start", "from=\"1\" to=\"5\"",
     "<x:LoopTerminate><x:Comparison operator=\"eq\"><x:Value value=\"1\"/><x:Value value=\"1\"/></x:Comparison>"
     "</x:LoopTerminate>",
     "LONG", {}},
    {"terminator on the iterator", "from=\"1\"",
     "<x:LoopTerminate><x:Comparison operator=\"gte\"><x:Value value=\"$i\"/><x:Value value=\"4\"/></x:Comparison>"
     "</x:LoopTerminate>",
     "LONG", {1, 2, 3}},
};

TEST(LoopTable, IteratorValuesOfEachPass)
{
    for (const SLoopCase& c : kLoops) {
        SCOPED_TRACE(c.name);
        // A new harness per row makes the recorded values start from nothing.
        EngineHarness engine;
        // The iterator is named "$i" so that expressions can read it too.
        const std::string body = std::string("<x:Group name=\"loop\" iterator=\"$i\" ") + c.attributes + ">" +
                                 c.children + kRecordIterator + "</x:Group>";
        // The iterator starts at 9, which is no row's first loop value, so a pass that runs before
        // the iterator is written can be recognised. The variable "limit" is declared for each row
        // but matters just to the one that names it as its bound.
        const std::string variables = std::string("<x:Local type=\"") + c.iteratorType +
                                      "\" name=\"$i\" value=\"9\"/><x:Define type=\"LONG\" name=\"limit\" value=\"4\"/>";
        auto root = engine.Build(plantest::Suite(body, variables));
        // A loop that makes no pass at all still counts as a success.
        EXPECT_TRUE(root->Execute(false));
        std::vector<std::uint64_t> seen;
        for (std::uint64_t i = 0; i < engine.RecordedCount(); ++i)
            seen.push_back(engine.Recorded(i));
        EXPECT_EQ(seen, c.values);
    }
}

TEST(LoopTable, IteratorHoldsTheFirstValueOutsideTheBound)
{
    EngineHarness engine;
    auto root = engine.Build(plantest::Suite(std::string("<x:Group iterator=\"$i\" from=\"1\" to=\"3\">") +
                                                 kRecordIterator + "</x:Group>",
                                             "<x:Local type=\"LONG\" name=\"$i\" value=\"0\"/>"));
    EXPECT_TRUE(root->Execute(false));
    // The loop writes the next value before testing it: after the passes for 1 and 2 the iterator
    // holds 3, the value that failed the strict bound.
    EXPECT_EQ(CNode::VariableList().GetVariable("$i").Value(), 3u);
}

// With a step of 0 the iterator would stay below 3 for ever. The loop is therefore refused before
// its first pass, and nothing is recorded.
TEST(LoopTable, ZeroIntervalIsRefused)
{
    EngineHarness engine;
    auto root = engine.Build(plantest::Suite(std::string("<x:Group name=\"spin\" iterator=\"$i\" to=\"3\" interval=\"0\">") +
                                                 kRecordIterator + "</x:Group>",
                                             "<x:Local type=\"LONG\" name=\"$i\" value=\"0\"/>"));
    EXPECT_FALSE(root->Execute(false));
    EXPECT_EQ(engine.RecordedCount(), 0u);
    EXPECT_NE(engine.Log().find("x:Group 'spin' has an interval of 0, so it would never end."), std::string::npos);
}

// The suite declares no variable called "nothing". The loop must fail and name it in the log,
// since it has nowhere to store its values.
TEST(LoopTable, MissingIteratorVariableFailsTheLoop)
{
    EngineHarness engine;
    auto root = engine.Build(
        plantest::Suite(std::string("<x:Group iterator=\"nothing\" to=\"3\">") + kRecordIterator + "</x:Group>"));
    EXPECT_FALSE(root->Execute(false));
    EXPECT_NE(engine.Log().find("No such iterator: nothing"), std::string::npos);
}

TEST(LoopTable, StopOnFailureEndsTheLoop)
{
    EngineHarness engine;
    auto root = engine.Build(plantest::Suite(
        std::string("<x:Group iterator=\"$i\" to=\"3\"><x:Function name=\"Fixture_Fail\" type=\"PassFailTest\"/>") +
            kRecordIterator + "</x:Group>",
        "<x:Local type=\"LONG\" name=\"$i\" value=\"0\"/>"));
    // Passing true stops at the first failure, even within a pass: Fixture_Fail precedes the
    // recording function, so not even the first value is recorded.
    EXPECT_FALSE(root->Execute(true));
    EXPECT_EQ(engine.RecordedCount(), 0u);
    EXPECT_NE(engine.Log().find("Test Suite Execution failed, and stop on failure was enabled."), std::string::npos);
}

TEST(LoopTable, DebugModeMakesOnePass)
{
    EngineHarness engine(TestSuiteModeDebug);
    auto root = engine.Build(plantest::Suite(std::string("<x:Group iterator=\"$i\" from=\"1\" to=\"10\">") +
                                                 kRecordIterator + "</x:Group>",
                                             "<x:Local type=\"LONG\" name=\"$i\" value=\"0\"/>"));
    // The group is selected explicitly before the debug-mode run. In normal mode this loop would
    // make nine passes, for 1 to 9; here it makes one, with the iterator already set to 1.
    root->GetChild(1)->SetSelected(true, SelectOptionDefault);
    EXPECT_TRUE(root->Execute(false));
    ASSERT_EQ(engine.RecordedCount(), 1u);
    EXPECT_EQ(engine.Recorded(0), 1u);
}

} // namespace
