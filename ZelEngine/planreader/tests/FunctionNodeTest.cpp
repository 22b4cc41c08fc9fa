/*
 * Runs x:Function elements against the harness's fixture functions and checks the words they
 * receive, the log text, the run states and the counters. Each test composes a suite from small
 * XML helpers, builds it, calls Execute() on the root and then inspects what the harness recorded.
 * Written by-reference results are read back through the static variable list of CNode. The tree
 * positions follow the suite's layout: child 0 of the root is the init group and child 1 the group
 * under test.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineHarness.h"
#include "planreader/FunctionNode.h"
#include "planreader/Variable.h"

namespace
{

using plantest::EngineHarness;

// The name is "p" for each parameter, so nothing here tells them apart but their position. The
// value may be a literal or the name of a variable.
std::string Parameter(const char* type, const char* passed, const char* value)
{
    return std::string("<x:Parameter name=\"p\" type=\"") + type + "\" passed=\"" + passed + "\" value=\"" + value +
           "\"/>";
}

// The extra text is placed inside the start tag as it is, so it has to be complete attributes such
// as type="PassFailTest".
std::string Function(const char* name, const std::string& parameters = "", const char* extra = "")
{
    return std::string("<x:Function name=\"") + name + "\" " + extra + ">" + parameters + "</x:Function>";
}

std::string Group(const std::string& children)
{
    return "<x:Group>" + children + "</x:Group>";
}

TEST(ParameterWords, TwentyWordsInOrderZeroExtended)
{
    EngineHarness engine;
    std::string parameters;
    // Both arrays need exactly 20 entries, as the loop below indexes them in parallel. "w" is not
    // a number but the variable declared for the suite, and arrives as its value 0x123456789.
    const char* values[] = {"4294967295", "65535", "true", "0x1F", "w", "7", "8", "9", "10", "11",
                            "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"};
    const char* types[] = {"LONG", "SHORT", "BOOL", "BYTE", "LONGLONG", "LONG", "LONG", "LONG", "LONG", "LONG",
                           "LONG", "LONG", "LONG", "LONG", "LONG", "LONG", "LONG", "LONG", "LONG", "NOTYPE"};
    for (int i = 0; i < 20; ++i)
        parameters += Parameter(types[i], "byVal", values[i]);
    auto root = engine.Build(plantest::Suite(Group(Function("Fixture_Record20", parameters)),
                                             "<x:Local type=\"LONGLONG\" name=\"w\" value=\"0x123456789\"/>"));
    EXPECT_TRUE(root->Execute(false));
    // Narrow types arrive zero-extended: the LONG 4294967295 is 0xFFFFFFFF and not a sign-extended
    // 0xFFFFFFFFFFFFFFFF. The last parameter has the type NOTYPE, and its word is 0 although its
    // text is "21".
    const std::uint64_t expected[] = {0xFFFFFFFF, 0xFFFF, 1, 0x1F, 0x123456789, 7, 8, 9, 10, 11,
                                      12, 13, 14, 15, 16, 17, 18, 19, 20, 0};
    // Stops the test on a wrong count, so that the loop does not ask for words that were not
    // recorded.
    ASSERT_EQ(engine.RecordedCount(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(engine.Recorded(i), expected[i]) << "word " << i;
}

// One parameter above the limit of 20. The function must not be called with a shortened list:
// nothing is recorded, the run fails, and the log gives both the actual and the greatest count.
TEST(ParameterWords, TwentyOneAreRefusedWithoutACall)
{
    EngineHarness engine;
    std::string parameters;
    for (int i = 0; i < 21; ++i)
        parameters += Parameter("LONG", "byVal", "1");
    auto root = engine.Build(plantest::Suite(Group(Function("Fixture_Record20", parameters))));
    EXPECT_FALSE(root->Execute(false));
    EXPECT_EQ(engine.RecordedCount(), 0u);
    const std::string log = engine.Log();
    EXPECT_NE(log.find("Function Fixture_Record20 takes too many parameters.  Update CFunctionNode::DoCall() and "
                       "CFunctionNode::DoExecute() to allow more parameters. (Actual: 21, max: 20"),
              std::string::npos);
    EXPECT_NE(log.find("Test suite function 'Fixture_Record20' has aborted unexpectedly."), std::string::npos);
}

TEST(ParameterWords, ByReferenceRoundTrip)
{
    // The first function writes its second argument through its first, and the second function
    // then records w by value. Their order matters: the recorded 0x1234567890 proves that the new
    // value of w is already visible to the next call in the group.
    EngineHarness engine;
    // A misspelt "passed" passes by reference too.
    const std::string body = Group(Function("Fixture_WriteRef", Parameter("LONGLONG", "byReference", "w") +
                                                                    Parameter("LONGLONG", "byVal", "0x1234567890")) +
                                   Function("Fixture_Record", Parameter("LONGLONG", "byVal", "w")));
    auto root = engine.Build(plantest::Suite(body, "<x:Local type=\"LONGLONG\" name=\"w\" value=\"0\"/>"));
    EXPECT_TRUE(root->Execute(false));
    ASSERT_EQ(engine.RecordedCount(), 1u);
    EXPECT_EQ(engine.Recorded(0), 0x1234567890u);
    EXPECT_EQ(CNode::VariableList().GetVariable("w").Value(), 0x1234567890u);
    auto* writer = dynamic_cast<CFunctionNode*>(root->GetChild(1)->GetChild(0));
    ASSERT_NE(writer, nullptr);
    // Separates the two nodes by how they pass parameters: the writer has one by reference, while
    // the recorder has only a by-value one.
    EXPECT_TRUE(writer->HasRefParam());
    EXPECT_FALSE(dynamic_cast<CFunctionNode*>(root->GetChild(1)->GetChild(1))->HasRefParam());
}

// The lines are parts of the log that must all be found, in no particular order.
struct SFailureCase {
    const char* function;
    const char* type;
    std::vector<const char*> lines;
};

// Covers a function that cannot be found, two kinds of exception and an ordinary failing result.
// The Fixture_ThrowZel row has an empty type, which shows that an exception fails the node even
// when it is not a PassFailTest.
const SFailureCase kFailures[] = {
    {"Fixture_Missing", "PassFailTest", {"Couldn't find function: Fixture_Missing."}},
    {"Fixture_ThrowStd", "PassFailTest",
     {"Unexpected failure: fixture standard failure",
      "Test suite function 'Fixture_ThrowStd' has aborted unexpectedly.", "Fixture_ThrowStd return status: 0xC0000000."}},
    {"Fixture_ThrowZel", "", 
     {"Unexpected Tarnwick failure: fixture framework failure",
      "Test suite function 'Fixture_ThrowZel' has aborted unexpectedly."}},
    {"Fixture_Fail", "PassFailTest", {"Fixture failure on purpose.", "Fixture_Fail return status: 0x80000000."}},
};

TEST(FunctionNodeFailures, TextsAndResults)
{
    for (const SFailureCase& c : kFailures) {
        SCOPED_TRACE(c.function);
        // A new harness for each case keeps the log and the results of one failure out of the
        // next.
        EngineHarness engine;
        const std::string extra = std::string("type=\"") + c.type + "\"";
        // Fixture_Pass comes second on purpose: with Execute(false) the group carries on after a
        // failure, so its state must be succeeded while the root still reports failure.
        auto root = engine.Build(plantest::Suite(Group(Function(c.function, "", extra.c_str()) +
                                                       Function("Fixture_Pass", "", "type=\"PassFailTest\""))));
        // A later passing test does not lift the earlier failure.
        EXPECT_FALSE(root->Execute(false));
        const std::string log = engine.Log();
        for (const char* line : c.lines)
            EXPECT_NE(log.find(line), std::string::npos) << line;
        EXPECT_EQ(root->GetChild(1)->GetChild(0)->RunState(), RunStateFailed);
        EXPECT_EQ(root->GetChild(1)->GetChild(1)->RunState(), RunStateSucceeded);
    }
}

TEST(FunctionNodeCounts, TestsAndResultsClimbTheSelectableAncestors)
{
    EngineHarness engine;
    auto root = engine.Build(plantest::Suite(Group(Function("Fixture_Pass", "", "type=\"PassFailTest\"") +
                                                   Function("Fixture_Fail", "", "type=\"PassFailTest\"") +
                                                   Function("Fixture_Warn", "", "type=\"PassFailTest\"") +
                                                   Function("Fixture_Noop"))));
    EXPECT_FALSE(root->Execute(false));
    const ResultSummary& group = root->GetChild(1)->Results();
    // Four functions ran, but Fixture_Noop has no test type and leaves TestsRun at 3. A warning
    // counts as a pass as well: TestsPassed is 2 for Fixture_Pass and Fixture_Warn, and
    // TestsWithWarnings is 1 for the latter.
    EXPECT_EQ(group.Get(ResultSummary::Runs), 4u);
    EXPECT_EQ(group.Get(ResultSummary::TestsRun), 3u);
    EXPECT_EQ(group.Get(ResultSummary::TestsPassed), 2u);
    EXPECT_EQ(group.Get(ResultSummary::TestsFailed), 1u);
    EXPECT_EQ(group.Get(ResultSummary::TestsWithWarnings), 1u);
    EXPECT_EQ(group.Get(ResultSummary::FailedRuns), 1u);
    EXPECT_EQ(root->Results().Get(ResultSummary::TestsRun), 3u);
    // The init group's function is below a group that is not selectable: counted on itself only.
    EXPECT_EQ(root->GetChild(0)->GetChild(0)->Results().Get(ResultSummary::Runs), 1u);
    // The group's four runs and no more. If the init group's function climbed to the root too,
    // this would be 5.
    EXPECT_EQ(root->Results().Get(ResultSummary::Runs), 4u);
}

TEST(FunctionNodeListing, ValidateOnlyListsInsteadOfCalling)
{
    // With ExecutionTypeValidate the tree is walked and logged, but no function is called, so both
    // the recorded words and the call count stay 0.
    EngineHarness engine(TestSuiteModeNormal, ExecutionTypeValidate);
    std::string parameters;
    // Ten parameters are the fewest that show the alignment of the numbers: " 1" is padded to the
    // width of "10" in the expected text.
    for (int i = 0; i < 10; ++i)
        parameters += Parameter("LONG", "byVal", "1");
    auto root = engine.Build(plantest::Suite(Group(Function("Fixture_Record20", parameters, "label=\"Twenty\"") +
                                                   Function("Fixture_Pass"))));
    EXPECT_TRUE(root->Execute(false));
    EXPECT_EQ(engine.RecordedCount(), 0u);
    EXPECT_EQ(engine.Calls(), 0u);
    const std::string log = engine.Log();
    EXPECT_NE(log.find("Calling function: Fixture_Record20"), std::string::npos);
    EXPECT_NE(log.find(" (Twenty)"), std::string::npos);
    EXPECT_NE(log.find("    Parameter  1 - Name: p"), std::string::npos);
    EXPECT_NE(log.find("    Parameter 10 - Name: p"), std::string::npos);
    EXPECT_NE(log.find("    - no parameters"), std::string::npos);
}

} // namespace
