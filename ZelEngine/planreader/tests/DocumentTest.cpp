#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/CustomConfiguration.h"
#include "planreader/DOMDocTestSuite.h"
#include "EngineHarness.h"
#include "SandboxHome.h"
#include "planreader/TestSuiteNode.h"
#include "planreader/TestSuiteState.h"
#include "groundwork/ZelException.h"

namespace
{

using plantest::EngineHarness;

QString DataFile(const char* name)
{
    return QString(PLANREADER_TEST_DATA) + "/" + name;
}

TEST(SuiteDocument, ReadsWhatTheSystemNeedsBeforeTheTree)
{
    EngineHarness engine;
    CDOMDocTestSuite document(DataFile("AllElements.daduvuvi"));
    ASSERT_TRUE(document.ParseDoc());
    EXPECT_EQ(document.Library(), QString("planfixture"));
    EXPECT_EQ(document.SuiteName(), QString("All Elements"));
    EXPECT_EQ(document.LibraryLoadErrorMsg(), QString("Install the fixture library beside the application."));
    EXPECT_EQ(document.ToolTip(), QString("Exercises every element of a suite."));
    EXPECT_TRUE(document.m_HasTestFunction);
    EXPECT_EQ(document.Variables().Count(), 6u);
    EXPECT_EQ(document.DocumentName(), QString("AllElements"));
}

TEST(SuiteDocument, SchemaErrorsAreListedByTheSuiteState)
{
    EngineHarness engine;
    TestSuiteState state(DataFile("SchemaErrors.daduvuvi"), eTestSuiteIncluded);
    state.Initialize();
    EXPECT_TRUE(state.m_Initialized);
    EXPECT_FALSE(state.m_Valid);
    ASSERT_NE(state.Document(), nullptr);
    EXPECT_GE(state.Document()->ErrorCount(), 1u);
    state.OutputDocumentStatus();
    const std::string log = engine.Log();
    EXPECT_NE(log.find("Invalid test suite!"), std::string::npos);
    EXPECT_NE(log.find("--------\nError:\nOn line "), std::string::npos);
}

TEST(SuiteDocument, MissingFileIsReportedNotThrown)
{
    EngineHarness engine;
    TestSuiteState state(DataFile("NoSuchSuite.daduvuvi"), eTestSuiteIncluded);
    state.Initialize();
    EXPECT_TRUE(state.m_Initialized);
    EXPECT_FALSE(state.m_Valid);
    EXPECT_FALSE(state.HasTestFunction());
    EXPECT_THROW(state.RunTestSuite(false), ZelRunTimeException);
}

TEST(SuiteState, NamesAndAccessBits)
{
    const struct {
        const char* path;
        ETestSuiteAccessType access;
        const char* name;
        bool listed;
        bool runnable;
    } cases[] = {
        {"/data/suites/abc.daduvuvi", eTestSuiteIncluded, "abc", true, true},
        {"abc.2.daduvuvi", eTestSuiteOutsideFilter, "abc.2", true, false},
        {"plain", eTestSuiteHiddenByFilter, "plain", true, false},
        {"gone.daduvuvi", eTestSuiteExcluded, "gone", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TestSuiteState state(c.path, c.access);
        EXPECT_EQ(state.TestName(), QString(c.name));
        EXPECT_EQ(state.m_Listed, c.listed);
        EXPECT_EQ(state.m_Runnable, c.runnable);
    }
}

TEST(SuiteDocument, WholeSuiteFromItsFileRuns)
{
    EngineHarness engine;
    TestSuiteState state(DataFile("AllElements.daduvuvi"), eTestSuiteIncluded);
    state.Initialize();
    ASSERT_TRUE(state.m_Valid);
    CTestSuiteNode root(state.Document()->GetRootElement());
    state.TestSuiteNode(&root);
    engine.prompts.integer = 7;
    EXPECT_TRUE(state.RunTestSuite(false));
    ASSERT_EQ(engine.RecordedCount(), 4u);
    for (std::uint64_t i = 0; i < 4; ++i)
        EXPECT_EQ(engine.Recorded(i), i);
    const CVariableList& variables = CNode::VariableList();
    EXPECT_EQ(variables.GetVariable("Out").Value(), 0x1234u);
    EXPECT_EQ(variables.GetVariable("Answer").Value(), 1u);
    EXPECT_EQ(variables.GetVariable("Count").Value(), 7u);
    EXPECT_EQ(variables.GetVariable("$i").Value(), 8u);
    EXPECT_EQ(engine.prompts.shown.size(), 3u);
    EXPECT_EQ(root.Results().Get(ResultSummary::TestsRun), 7u);
}

class ShouldLoadTest : public ::testing::Test
{
protected:
    std::string Write(const std::string& root)
    {
        const std::string path = (benchtest::SandboxHome() / "candidate.daduvuvi").string();
        std::ofstream(path) << root;
        return path;
    }
    void Label(const char* label)
    {
        CAppState::AppSettings()->UpdateAppSetting("TestScriptLabel", label, ScopeUserApplication);
    }

    EngineHarness engine;
};

TEST_F(ShouldLoadTest, ProductLabelAlwaysLoadAndFilters)
{
    ZelCustomConfiguration configuration(false, "");
    configuration.TestSuiteFilters().AddFilter("Basic only", {"basic"}, false);
    configuration.TestSuiteFilters().AddFilter("Hiding", {"extended"}, true);
    configuration.TestSuiteFilters().AddFilter("Everything", {}, false);
    const struct {
        const char* name;
        const char* label;
        const char* attributes;
        const ZelCustomConfiguration* configuration;
        int filter;
        ETestSuiteAccessType expected;
    } cases[] = {
        {"no label", "", "", nullptr, -1, eTestSuiteIncluded},
        {"label in products, empty parts dropped", "b", "products=\"A;;B\"", nullptr, -1, eTestSuiteIncluded},
        {"no trimming", "B", "products=\"A; B\"", nullptr, -1, eTestSuiteExcluded},
        {"no products", "A", "", nullptr, -1, eTestSuiteExcluded},
        {"always load", "A", "alwaysload=\"yes\"", nullptr, -1, eTestSuiteIncluded},
        {"always load false", "A", "alwaysload=\"false\" products=\"B\"", nullptr, -1, eTestSuiteExcluded},
        {"no filter selected", "A", "products=\"A\"", &configuration, -1, eTestSuiteIncluded},
        {"category matched", "A", "products=\"A\" configurations=\"Basic;x\"", &configuration, 0, eTestSuiteIncluded},
        {"outside the filter", "A", "products=\"A\" configurations=\"x\"", &configuration, 0,
         eTestSuiteOutsideFilter},
        {"hidden by the filter", "A", "products=\"A\" configurations=\"x\"", &configuration, 1,
         eTestSuiteHiddenByFilter},
        {"unrestricted filter", "A", "products=\"A\"", &configuration, 2, eTestSuiteIncluded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Label(c.label);
        CAppState::CustomConfiguration(const_cast<ZelCustomConfiguration*>(c.configuration));
        CAppState::CurrentFilter(c.filter);
        const std::string path = Write(std::string("<x:TestSuite ") + c.attributes + "/>");
        EXPECT_EQ(CDOMDocTestSuite::ShouldLoad(QString::fromStdString(path)), c.expected);
    }
    CAppState::CustomConfiguration(nullptr);
    EXPECT_EQ(CDOMDocTestSuite::ShouldLoad(DataFile("NoSuchSuite.daduvuvi")), eTestSuiteExcluded);
}

} // namespace
