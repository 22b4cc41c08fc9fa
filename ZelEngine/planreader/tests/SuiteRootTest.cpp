#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "EngineHarness.h"
#include "planreader/GroupNode.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

namespace
{

using plantest::EngineHarness;

const std::string kSuiteRootPass = "<x:Function name=\"Fixture_Pass\" type=\"PassFailTest\"/>";
const std::string kFail = "<x:Function name=\"Fixture_Fail\" type=\"PassFailTest\"/>";
const std::string kRecord7 =
    "<x:Function name=\"Fixture_Record\"><x:Parameter type=\"LONG\" passed=\"byVal\" value=\"7\"/></x:Function>";

std::string Root(const std::string& attributes, const std::string& children)
{
    return "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" " + attributes + ">" + children +
           "</x:TestSuite>";
}

struct SRootCase {
    const char* name;
    std::string suite;
    bool stopOnFail;
    bool result;
    std::uint64_t recorded;
    std::vector<const char*> lines;
};

const std::string kInit = "<x:InitGroup>" + kRecord7 + "</x:InitGroup>";
const std::string kExit = "<x:ExitGroup>" + kRecord7 + "</x:ExitGroup>";

const SRootCase kRoots[] = {
    {"library that does not exist",
     Root("library=\"nosuchlibrary\"",
          "<x:LibraryLoadError>Install the bench driver.</x:LibraryLoadError>" + kInit + kExit),
     false, false, 0,
     {"Unable to open test suite Library: libnosuchlibrary.so", "Error message: ",
      "--------------------------\nInstall the bench driver."}},
    {"older attribute names", Root("dll=\"nosuchlibrary\"", "<x:DllLoadError>Old advice.</x:DllLoadError>" + kInit + kExit),
     false, false, 0, {"libnosuchlibrary.so", "Old advice."}},
    {"library named by a path", Root("library=\"../elsewhere/planfixture\"", kInit + kExit), false, false, 0,
     {"Unable to open test suite Library: lib../elsewhere/planfixture.so",
      "a test library must be named by a bare name, without a folder"}},
    {"init group fails", Root("library=\"planfixture\"", "<x:InitGroup>" + kFail + kRecord7 + "</x:InitGroup><x:Group>" +
                                                              kRecord7 + "</x:Group>" + kExit),
     false, false, 1, {"Test Suite Initialization failed.", "Test Suite Execution failed, and stop on failure was enabled."}},
    {"an earlier group's failure is not lifted by a later success",
     Root("library=\"planfixture\"", kInit + "<x:Group>" + kFail + "</x:Group><x:Group>" + kSuiteRootPass + "</x:Group>" + kExit),
     false, false, 2, {}},
    {"stop on failure skips later groups",
     Root("library=\"planfixture\"", kInit + "<x:Group>" + kFail + "</x:Group><x:Group>" + kRecord7 + "</x:Group>" + kExit),
     true, false, 2, {"Test Suite Execution failed, and stop on failure was enabled."}},
    {"empty init group", Root("library=\"planfixture\"", "<x:InitGroup/><x:Group>" + kRecord7 + "</x:Group>" + kExit),
     false, false, 1,
     {"Test suite initialization failed unexpectedly:\n -- ", "x:InitGroup must have at least one child element.",
      "Attempting to call cleanup functions."}},
    {"empty later group", Root("library=\"planfixture\"", kInit + "<x:Group/>" + kExit), false, false, 2,
     {"Test suite failed unexpectedly:\n -- "}},
    {"empty exit group", Root("library=\"planfixture\"", kInit + "<x:ExitGroup/>"), false, false, 1,
     {"Test suite cleanup failed unexpectedly:\n -- "}},
    {"helper left registered", Root("library=\"planfixture\"",
                                    kInit + "<x:Group><x:Function name=\"Fixture_LeaveHelper\"/></x:Group>" + kExit),
     false, true, 2,
     {"Internal error: Global helper class not cleaned up by test suite.  Attempting cleanup now..."}},
};

TEST(SuiteRoot, RunResultsAndTheirReports)
{
    for (const SRootCase& c : kRoots) {
        SCOPED_TRACE(c.name);
        EngineHarness engine;
        auto root = engine.Build(c.suite);
        EXPECT_EQ(root->Execute(c.stopOnFail), c.result);
        EXPECT_EQ(engine.RecordedCount(), c.recorded);
        const std::string log = engine.Log();
        for (const char* line : c.lines)
            EXPECT_NE(log.find(line), std::string::npos) << line;
        EXPECT_FALSE(CAppState::HelperCreated());
        EXPECT_FALSE(CAppState::TestSuiteExecuting());
    }
}

TEST(SuiteRoot, SuitesWithoutInitOrExitGroupAreRefusedClearly)
{
    const std::pair<std::string, const char*> cases[] = {
        {Root("library=\"planfixture\" name=\"NoInit\"", "<x:Group>" + kSuiteRootPass + "</x:Group>" + kExit),
         "Test script error: test suite 'NoInit' has no x:InitGroup element."},
        {Root("library=\"planfixture\" name=\"NoExit\"", kInit), "Test script error: test suite 'NoExit' has no x:ExitGroup element."},
    };
    for (const auto& [suite, message] : cases) {
        SCOPED_TRACE(message);
        EngineHarness engine;
        auto root = engine.Build(suite);
        try {
            root->Execute(false);
            ADD_FAILURE() << "the suite ran";
        } catch (const CTestSuiteException& e) {
            EXPECT_STREQ(e.what(), message);
        }
        EXPECT_EQ(root->RunState(), RunStateFailed);
        EXPECT_FALSE(CAppState::TestSuiteExecuting());
    }
}

TEST(SuiteRoot, RootWithoutDocumentIsRefusedClearly)
{
    EngineHarness engine;
    CTestSuiteNode root{pugi::xml_node()};
    EXPECT_FALSE(root.IsValid());
    EXPECT_EQ(root.Name(), QString());
    EXPECT_EQ(root.TypeName(), CSafeString("<Invalid Node>"));
    try {
        root.Execute(false);
        ADD_FAILURE() << "a root without document ran";
    } catch (const CTestSuiteException& e) {
        EXPECT_STREQ(e.what(), "The test suite has no document to run.");
    }
}

TEST(SuiteRoot, NameModeAndInitialSelection)
{
    EngineHarness engine;
    auto root = engine.Build(Root("library=\"planfixture\"", "<x:Variables><x:Define type=\"BYTE\" name=\"mode\" value=\"1\" "
                                                              "Zelconfig=\"DEBUG_MODE\"/></x:Variables>" +
                                                                  kInit + "<x:Group>" + kSuiteRootPass + "</x:Group>" + kExit));
    EXPECT_EQ(root->Name(), QString("x:TestSuite"));
    EXPECT_TRUE(root->HasOwnMode());
    EXPECT_EQ(root->OwnMode(), TestSuiteModeDebug);
    EXPECT_TRUE(root->Selected());
    EXPECT_TRUE(root->GetChild(1)->GetChild(0)->Selected());
    EXPECT_FALSE(root->GetChild(0)->GetChild(0)->Selected());
    std::vector<std::pair<int, bool>> emitted;
    QObject::connect(root.get(), &CTestSuiteNode::UpdateTestSuiteMode, root.get(),
                     [&emitted](ETestSuiteMode mode, bool doAnyway) { emitted.emplace_back(mode, doAnyway); });
    root->EmitNodeSettings();
    ASSERT_EQ(emitted.size(), 1u);
    EXPECT_EQ(emitted[0], std::make_pair(1, false));
}

class NodeProtocol : public ::testing::Test
{
protected:
    std::unique_ptr<CTestSuiteNode> Build(const std::string& group)
    {
        return engine.Build(plantest::Suite(group));
    }
    EngineHarness engine;
};

TEST_F(NodeProtocol, FalseConditionCountsAsPassedWithoutRunning)
{
    auto root = Build("<x:Group><x:Condition><x:Comparison operator=\"eq\"><x:Value value=\"1\"/><x:Value value=\"2\"/>"
                      "</x:Comparison></x:Condition>" + kFail + "</x:Group>");
    std::vector<ERunState> states;
    QObject::connect(root.get(), &CTestSuiteNode::UpdateTestSuiteState, root.get(),
                     [&states](ERunState state) { states.push_back(state); });
    EXPECT_TRUE(root->Execute(false));
    EXPECT_EQ(root->GetChild(1)->RunState(), RunStateNotRun);
    EXPECT_EQ(root->GetChild(1)->ConditionNode()->TypeName(), CSafeString("x:Condition"));
    EXPECT_EQ(root->RunState(), RunStateSucceeded);
    // The root's own start and end frame every other node's states.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states.front(), RunStateExecuting);
    EXPECT_EQ(states.back(), RunStateSucceeded);
}

// Nobody follows the root here: a node's states still reach whoever listens to the node itself.
TEST_F(NodeProtocol, ANodesOwnListenerHearsItsStatesWhenNobodyFollowsTheSuite)
{
    auto root = Build("<x:Group>" + kFail + "</x:Group>");
    CNode* group = root->GetChild(1);
    std::vector<ERunState> states;
    QObject::connect(group, &CNode::UpdateNodeRunState, group, [&states](ERunState state) { states.push_back(state); });
    root->Execute(false);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states.front(), RunStateExecuting);
    EXPECT_EQ(states.back(), group->RunState());
}

TEST_F(NodeProtocol, UserAbortLeavesTheNodeExecutingAndRunsTheExitGroup)
{
    auto root = Build("<x:Group><x:Function name=\"Fixture_RequestAbort\"/>" + kRecord7 + "</x:Group>");
    bool result = true;
    std::thread run([&] { result = root->Execute(false); });
    run.join();
    EXPECT_FALSE(result);
    EXPECT_TRUE(ZelUserAbort::UserAbortSent());
    EXPECT_EQ(engine.RecordedCount(), 0u);
    EXPECT_EQ(root->GetChild(1)->RunState(), RunStateExecuting);
    EXPECT_EQ(root->GetChild(2)->RunState(), RunStateSucceeded);
    EXPECT_NE(engine.Log().find(" - Aborted by user x:TestSuite."), std::string::npos);
}

TEST_F(NodeProtocol, UnselectedLeafDoesNotHideALaterSelectedSibling)
{
    auto root = Build("<x:Group><x:InfoPopup>" + kSuiteRootPass + kRecord7 + "</x:InfoPopup></x:Group>");
    CNode* prompt = root->GetChild(1)->GetChild(0);
    prompt->SetSelected(false, SelectOptionNoDescendants);
    prompt->GetChild(0)->SetSelected(false, SelectOptionNoAncestors);
    prompt->GetChild(1)->SetSelected(true, SelectOptionNoAncestors);
    EXPECT_TRUE(prompt->SomethingToExecute());
    prompt->GetChild(1)->SetSelected(false, SelectOptionNoAncestors);
    EXPECT_FALSE(prompt->SomethingToExecute());
}

TEST_F(NodeProtocol, SelectionReachesDescendantsAndAncestors)
{
    auto root = Build("<x:Group>" + kSuiteRootPass + kFail + "</x:Group><x:Group>" + kSuiteRootPass + "</x:Group>");
    root->SetSelected(false, SelectOptionDefault);
    EXPECT_EQ(root->CheckedDescendentsCount(), 0u);
    EXPECT_EQ(root->SelectableDescendentsCount(), 5u);
    root->GetChild(1)->SetSelected(true, SelectOptionDefault);
    EXPECT_TRUE(root->GetChild(1)->GetChild(1)->Selected());
    EXPECT_FALSE(root->Selected());
    root->GetChild(2)->GetChild(0)->SetSelected(true, SelectOptionDefault);
    EXPECT_TRUE(root->GetChild(2)->Selected());
    EXPECT_TRUE(root->Selected());
    EXPECT_EQ(root->GetChild(-1), nullptr);
    EXPECT_EQ(root->GetChild(static_cast<std::int32_t>(root->ChildCount())), nullptr);
}

TEST(DebugMode, TestsRunOnlyWhenSelectedOtherFunctionsAlways)
{
    EngineHarness engine(TestSuiteModeDebug);
    // Selected test, unselected test, unselected procedure, unselected test writing by reference.
    auto root = engine.Build(plantest::Suite(
        "<x:Group>"
        "<x:Function name=\"Fixture_Record\" type=\"PassFailTest\"><x:Parameter type=\"LONG\" passed=\"byVal\" value=\"1\"/></x:Function>"
        "<x:Function name=\"Fixture_Record\" type=\"PassFailTest\"><x:Parameter type=\"LONG\" passed=\"byVal\" value=\"2\"/></x:Function>"
        "<x:Function name=\"Fixture_Record\"><x:Parameter type=\"LONG\" passed=\"byVal\" value=\"3\"/></x:Function>"
        "<x:Function name=\"Fixture_WriteRef\" type=\"PassFailTest\"><x:Parameter type=\"LONGLONG\" passed=\"byRef\" value=\"w\"/>"
        "<x:Parameter type=\"LONGLONG\" passed=\"byVal\" value=\"4\"/></x:Function>"
        "</x:Group>",
        "<x:Local type=\"LONGLONG\" name=\"w\" value=\"0\"/>"));
    EXPECT_FALSE(root->Selected());
    root->GetChild(1)->GetChild(0)->SetSelected(true, SelectOptionDefault);
    EXPECT_TRUE(root->Execute(false));
    ASSERT_EQ(engine.RecordedCount(), 2u);
    EXPECT_EQ(engine.Recorded(0), 1u);
    EXPECT_EQ(engine.Recorded(1), 3u);
    // The unselected test with a by-reference parameter runs too.
    EXPECT_EQ(CNode::VariableList().GetVariable("w").Value(), 4u);
}

} // namespace
