#include "conformkit/vif/VifSelection.h"

#include "AppStateForTests.h"
#include "AppStateHarness.h"
#include "SuiteLogRun.h"
#include "conformkit/input/UserInputCmdLine.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "groundwork/QtSignaler.h"
#include "XmlTestSupport.h"
#include "groundwork/ZelException.h"

#include <optional>
#include <string>

using namespace xmltest;

namespace {

// The console prompt object, with the operator's file choice answered by the test:
// the real selection copies the file beside the report and records the copy there.
class ScriptedChooser : public CUserInputCmdLine
{
public:
    ScriptedChooser() : CUserInputCmdLine(TestCommandLineMgr(), nullptr) {}
    CSafeString RichText(CFormatInfo const&, basic_sv_wrapper<char> const& text, bool) override { return text; }
    CSafeString RichText(basic_sv_wrapper<char> const& text, bool) override { return text; }
    CSafeString BulletList(std::vector<CSafeString> const&, CFormatInfo const&) override { return {}; }
    void CloseDialogImpl(bool) override {}

    void AnswerFilePicks()
    {
        if (!CAppState::HasQtSignaler())
            CAppState::InstallSignaler(std::make_unique<CQtSignaler>());
        QObject::connect(CAppState::QtSignaler(), &CQtSignaler::PickSingleFile, &m_Receiver,
                         [this](sv_wrapper const&, sv_wrapper const&, sv_wrapper const&, sv_wrapper const&) {
                             ++m_Asked;
                             return m_Choice.empty() ? std::optional<CSafeString>()
                                                     : std::optional<CSafeString>(CSafeString(m_Choice));
                         });
    }

    std::string m_Choice;
    int m_Asked = 0;

private:
    QObject m_Receiver;
};

class VifSelection : public XmlTest
{
protected:
    VifSelection()
    {
        auto chooser = std::make_unique<ScriptedChooser>();
        m_Chooser = chooser.get();
        CAppState::UserInput(chooser.release());
        m_Chooser->AnswerFilePicks();
        CAppState::ZelLogVerbosityLevel(Verbose);
    }

    std::string Log() { return m_Harness.outputter.AllText(); }

    WorkingDirectory m_InSchemas{BENCH_SCHEMA_DIR};
    conformtest::AppStateHarness m_Harness;
    ScriptedChooser* m_Chooser = nullptr;
};

TEST_F(VifSelection, NoSuiteReportFailsBeforeAsking)
{
    const std::string message = ThrownText<ZelRunTimeException>(&InitializeVifInTestSuite);
    EXPECT_NE(message.find("InitializeVifInTestSuite:\nInternal error: NULL test suite log."), std::string::npos)
        << message;
    EXPECT_EQ(m_Chooser->m_Asked, 0);
}

TEST_F(VifSelection, CancelledChoiceLeavesTheStateAlone)
{
    conformtest::SuiteRun run;
    EXPECT_EQ(ThrownText<ZelRunTimeException>(&InitializeVifInTestSuite), "No VIF selected for this test suite.");
    EXPECT_EQ(m_Chooser->m_Asked, 1);
    EXPECT_EQ(CAppState::TestSuiteVIF(), nullptr);
}

TEST_F(VifSelection, ValidVifIsStoredAndCleanedUpOnce)
{
    conformtest::SuiteRun run;
    m_Chooser->m_Choice = DataFile("ConformingVif.xml");
    ASSERT_TRUE(InitializeVifInTestSuite());

    const std::string copy = run.log->VifFileName().get();
    ASSERT_NE(CAppState::TestSuiteVIF(), nullptr);
    EXPECT_EQ(CAppState::TestSuiteVIF()->FilePath().get(), copy);
    EXPECT_EQ(CAppState::TestSuiteVIF()->ComponentCount(), 3u);
    std::string log = Log();
    EXPECT_NE(log.find("Selected VIF: " + copy + "."), std::string::npos) << log;
    EXPECT_NE(log.find("Initializing VIF..."), std::string::npos) << log;
    EXPECT_NE(log.find("Test Suite VIF filename: " + copy + ". (expected '" + copy + "')"), std::string::npos) << log;

    // A second choice replaces the first.
    ASSERT_TRUE(InitializeVifInTestSuite());
    EXPECT_NE(CAppState::TestSuiteVIF(), nullptr);

    EXPECT_TRUE(CleanupVifInTestSuite());
    EXPECT_EQ(CAppState::TestSuiteVIF(), nullptr);
    EXPECT_NE(Log().find("Deleting Test Suite VIF: " + copy), std::string::npos);
    EXPECT_TRUE(CleanupVifInTestSuite());
    EXPECT_NE(Log().find("Test Suite VIF not set."), std::string::npos);
}

TEST_F(VifSelection, InvalidVifIsReportedNotStored)
{
    conformtest::SuiteRun run;
    m_Chooser->m_Choice = DataFile("SchemaInvalidVif.xml");
    EXPECT_FALSE(InitializeVifInTestSuite());
    EXPECT_EQ(CAppState::TestSuiteVIF(), nullptr);
    const std::string log = Log();
    EXPECT_NE(log.find("Unexpected error creating " + std::string(run.log->VifFileName().get()) +
                       ":\n    Invalid VIF file '"),
              std::string::npos)
        << log;
}

} // namespace
