// The real main window on the offscreen platform: suite list, tree, runs, prompts, abort,
// modes and report buttons.
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QLockFile>
#include <QPushButton>
#include <QRadioButton>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QStandardItemModel>
#include <QTest>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "conformkit/state/DUTInfo.h"
#include "promptkit/PopupBase.h"
#include "benchview/TestSuiteItemModel.h"
#include "conformkit/log/TestSuiteLog.h"
#include "planreader/TestSuiteNode.h"
#include "planreader/TestSuiteState.h"
#include "groundwork/UserAbort.h"
#include "benchview/TestSuiteTreeView.h"
#include "DiskStandIns.h"
#include "ScopedEnvironment.h"
#include "WindowFixture.h"
#include "WorkingDirectory.h"
#include "benchview/ZelApp.h"

using namespace bvtest;

namespace {

QString PlainText(QString const& richText)
{
    return QTextDocumentFragment::fromHtml(richText).toPlainText();
}

std::string const kPassingBody =
    "<x:Group name=\"Power\"><x:Function name=\"Demo_CheckRailVoltage\" type=\"PassFailTest\" label=\"Rail\">"
    "<x:Parameter name=\"millivolts\" type=\"LONG\" passed=\"byVal\" value=\"3300\"/></x:Function></x:Group>";

std::string const kPromptBody =
    kPassingBody +
    "<x:InfoPopup text=\"Attach the probe.\" button=\"Done\" label=\"Probe reminder\"/>"
    "<x:Function name=\"Demo_CheckLaneBonding\" type=\"PassFailTest\" label=\"Lanes\"/>";

class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        RemoveTheTestsSettings();
        ZelApp::SetUrlOpener([this](QUrl const& url) {
            opened.push_back(url);
            return true;
        });
    }

    void TearDown() override
    {
        window.reset();
        state.reset();
        ZelApp::SetUrlOpener([](QUrl const&) { return false; });
        // The real program's tests after this one read the same settings.
        RemoveTheTestsSettings();
    }

    static void RemoveTheTestsSettings()
    {
        for (char const* key : {"ShowInvalidTestSuites", "ShowUnrelatedTestSuites", "CertificationMode",
                                "AllowValidateTestSuiteOnly", "TestScriptLabel", "LogOutputFolder"})
            RemoveSetting(QString::fromLatin1(key));
    }

    void Open(std::uint32_t showInvalid = 0, std::uint32_t showUnrelated = 1,
              std::unique_ptr<ZelLoggerGUI> logger = nullptr)
    {
        state = std::make_unique<GuiAppState>(std::move(logger));
        window = std::make_unique<ZelApp>(showInvalid, showUnrelated);
        window->show();
    }

    QStringList ListedNames()
    {
        QStringList names;
        QAbstractItemModel* model = List()->model();
        for (int row = 0; row < model->rowCount(List()->rootIndex()); ++row)
            names << model->index(row, 0, List()->rootIndex()).data().toString();
        return names;
    }

    void Select(int row)
    {
        QModelIndex const index = List()->model()->index(row, 0, List()->rootIndex());
        List()->setCurrentIndex(index);
        List()->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect);
    }

    QListView* List() { return Child<QListView>(*window, "testSuitesListView"); }

    // Every report below the folder reports go to.
    static std::set<std::filesystem::path> Reports()
    {
        std::set<std::filesystem::path> reports;
        std::error_code ignored;
        for (auto const& entry :
             std::filesystem::recursive_directory_iterator(CTestSuiteLog::GetStemDirectory().to_path(), ignored))
            if (entry.path().extension() == ".html")
                reports.insert(entry.path());
        return reports;
    }
    QPushButton* RunButton() { return Child<QPushButton>(*window, "runButton"); }

    bool RunEnded()
    {
        return WaitUntil([this] { return RunButton()->text() == QStringLiteral("Run") && window->NotRunning(); },
                         std::chrono::seconds(60));
    }

    // Runs the selected suite, accepting every prompt, until the window is idle again.
    void RunAcceptingPrompts(ModalAnswerer* answerer = nullptr)
    {
        std::unique_ptr<ModalAnswerer> own;
        if (answerer == nullptr)
            own = std::make_unique<ModalAnswerer>(AcceptModal);
        RunButton()->click();
        EXPECT_EQ(RunButton()->text(), QStringLiteral("Abort"));
        ASSERT_TRUE(RunEnded());
    }

    SuiteFolder folder;
    std::unique_ptr<GuiAppState> state;
    std::unique_ptr<ZelApp> window;
    std::vector<QUrl> opened;
};

// --- The suite list ---

TEST_F(WindowTest, ListsSuiteFilesOfTheWorkingFolderInCaseInsensitiveOrder)
{
    folder.Add("gamma.daduvuvi", DemoSuite("gamma", kPassingBody));
    folder.Add("alpha.DadUvuvi", DemoSuite("alpha", kPassingBody));
    folder.Add("Beta.daduvuvi", DemoSuite("Beta", kPassingBody));
    folder.Add("old.daduvuvi.bak", DemoSuite("old", kPassingBody));
    folder.Add(".daduvuvi", DemoSuite("hidden", kPassingBody));
    std::filesystem::create_directory(folder.Path() / "sub");
    folder.Add("sub/deep.daduvuvi", DemoSuite("deep", kPassingBody));
    // The chapter suites' folder is listed too, one level only.
    std::filesystem::create_directories(folder.Path() / "suites" / "testdata");
    folder.Add("suites/Chapter.daduvuvi", DemoSuite("chapter", kPassingBody));
    folder.Add("suites/testdata/Variant.daduvuvi", DemoSuite("variant", kPassingBody));
    Open();
    EXPECT_EQ(ListedNames(), (QStringList{"alpha", "Beta", "Chapter", "gamma"}));
    EXPECT_TRUE(List()->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*window, "exitButton")->isEnabled());
}

TEST_F(WindowTest, SuiteFileExtensionIsComparedWithoutCase)
{
    struct Case {
        char const* path;
        bool suite;
    };
    for (Case const& row : {Case{"a/Suite.daduvuvi", true}, Case{"Suite.DadUvuvi", true}, Case{"Suite.daduvuvi.bak", false},
                            Case{"Suite", false}, Case{".daduvuvi", false}, Case{"x.daduvuv", false}})
        EXPECT_EQ(ZelApp::IsTestSuiteFile(QString::fromLatin1(row.path)), row.suite) << row.path;
}

TEST_F(WindowTest, AdmissionFollowsTheProductAndTheShowSettings)
{
    SetSetting("TestScriptLabel", "Bench");
    folder.Add("mine.daduvuvi", DemoSuite("mine", kPassingBody, " products=\"Bench\""));
    folder.Add("other.daduvuvi", DemoSuite("other", kPassingBody, " products=\"Other\""));
    folder.Add("broken.daduvuvi", "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\"><x:Nonsense/>");
    struct Case {
        std::uint32_t showInvalid;
        std::uint32_t showUnrelated;
        QStringList listed;
    };
    for (Case const& row : {Case{0, 0, {"mine"}}, Case{0, 1, {"mine", "other"}}, Case{1, 1, {"broken", "mine", "other"}}}) {
        Open(row.showInvalid, row.showUnrelated);
        EXPECT_EQ(ListedNames(), row.listed) << row.showInvalid << row.showUnrelated;
        window.reset();
        state.reset();
    }
}

TEST_F(WindowTest, UnrelatedAndBrokenSuitesAreGreyWithTheirReasonAsTooltip)
{
    SetSetting("TestScriptLabel", "Bench");
    folder.Add("other.daduvuvi", DemoSuite("other", kPassingBody, " products=\"Other\""));
    folder.Add("broken.daduvuvi", "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\"><x:Nonsense/>");
    Open(1, 1);
    QAbstractItemModel* model = List()->model();
    QModelIndex const broken = model->index(0, 0, List()->rootIndex());
    QModelIndex const other = model->index(1, 0, List()->rootIndex());
    EXPECT_EQ(broken.data(Qt::ToolTipRole).toString(), QStringLiteral("Couldn't load test suite 'broken'"));
    EXPECT_TRUE(other.data(Qt::ToolTipRole)
                    .toString()
                    .endsWith(QStringLiteral("\n\nThis test suite cannot be run under the current filter setting.")));
    for (QModelIndex const& index : {broken, other})
        EXPECT_EQ(index.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(Qt::gray));
}

TEST_F(WindowTest, EmptyFolderShowsPlaceholdersAndOnlyExit)
{
    Open();
    EXPECT_EQ(ListedNames(), QStringList{"No Test Suites Found"});
    EXPECT_FALSE(List()->isEnabled());
    auto* tree = Child<QTreeView>(*window, "testSuiteTreeView");
    EXPECT_EQ(tree->model()->index(0, 0).data().toString(), QStringLiteral("No Test Suite selected."));
    EXPECT_FALSE(tree->isEnabled());
    EXPECT_EQ(OutputText(*window), QStringLiteral("No test suite selected."));
    EXPECT_EQ(List()->model()->index(0, 0, List()->rootIndex()).data(Qt::ToolTipRole).toString(),
              QStringLiteral("Loading..."));
    EXPECT_TRUE(Child<QPushButton>(*window, "exitButton")->isEnabled());
    EXPECT_FALSE(RunButton()->isEnabled());
    EXPECT_FALSE(Child<QGroupBox>(*window, "testModeGroupBox")->isEnabled());
}

TEST_F(WindowTest, ReloadLeavesNothingPointingAtDestroyedSuites)
{
    folder.Add("one.daduvuvi", DemoSuite("one", kPassingBody));
    Open();
    Select(0);
    ASSERT_NE(window->CurrentTestSuite(), nullptr);
    ASSERT_NE(window->TreeModel(), nullptr);
    folder.Add("two.daduvuvi", DemoSuite("two", kPassingBody));
    QTest::mouseClick(Child<QPushButton>(*window, "refreshTestSuitesButton"), Qt::LeftButton);
    // The first suite of the new list is shown, on a tree built from the new state.
    EXPECT_EQ(ListedNames(), (QStringList{"one", "two"}));
    ASSERT_NE(window->CurrentTestSuite(), nullptr);
    ASSERT_NE(window->TreeModel(), nullptr);
    EXPECT_EQ(window->CurrentTestSuite()->TestSuiteNode(), window->TreeModel()->RootNode());
    EXPECT_EQ(window->CurrentTestSuite()->TestName(), QStringLiteral("one"));
    EXPECT_EQ(window->CallTree(), nullptr);
}

// --- The tree ---

TEST_F(WindowTest, SelectingASuiteBuildsItsTreeAndBothModelsPassTheModelTester)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPromptBody));
    Open();
    Select(0);
    TestSuiteItemModel* model = window->TreeModel();
    ASSERT_NE(model, nullptr);
    QAbstractItemModelTester treeTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester listTester(List()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QModelIndex const root = model->index(0, 0);
    EXPECT_EQ(root.data().toString(), QStringLiteral("Demo"));
    EXPECT_EQ(model->parent(model->index(0, 0, root)), root);
    QStringList children;
    for (int row = 0; row < model->rowCount(root); ++row)
        children << model->index(row, 0, root).data().toString();
    EXPECT_TRUE(children.contains(QStringLiteral("Power"))) << children.join(',').toStdString();
    EXPECT_TRUE(RunButton()->isEnabled());
    EXPECT_TRUE(Child<QTreeView>(*window, "testSuiteTreeView")->isEnabled());
}

// The log pane's start-up lines go when another suite is selected; the status bar names the
// simulated bench whatever is selected, and names none on real hardware.
TEST_F(WindowTest, TheStatusBarNamesTheSimulatedBenchWhateverIsSelected)
{
    folder.Add("first.daduvuvi", DemoSuite("First", kPassingBody));
    folder.Add("second.daduvuvi", DemoSuite("Second", kPassingBody));
    QString const bench = QStringLiteral("/lab/benches/hostinterface-v2.json");
    for (bool const simulated : {true, false}) {
        SCOPED_TRACE(simulated ? "simulated bench" : "real hardware");
        window.reset();
        state.reset();
        state = std::make_unique<GuiAppState>();
        // Selected after start-up, which would make the bench: the window only reads which file it is.
        if (simulated)
            qputenv("ZEL_BENCH", bench.toUtf8());
        window = std::make_unique<ZelApp>(0, 1);
        qunsetenv("ZEL_BENCH");
        window->show();
        for (int const row : {0, 1, 0}) {
            Select(row);
            auto* label = window->findChild<QLabel*>(QStringLiteral("simulatedBenchLabel"));
            ASSERT_EQ(label != nullptr, simulated);
            if (simulated) {
                EXPECT_TRUE(label->isVisible());
                EXPECT_EQ(label->text(), QStringLiteral("Simulated bench: ") + bench);
            }
        }
    }
}

TEST_F(WindowTest, UnparsedSuiteHasOneRowNothingBelowAndRefusesTicks)
{
    folder.Add("broken.daduvuvi", "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\"><x:Nonsense/>");
    Open(1, 1);
    Select(0);
    TestSuiteItemModel* model = window->TreeModel();
    ASSERT_NE(model, nullptr);
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("<Invalid Test Suite>"));
    EXPECT_FALSE(model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_FALSE(RunButton()->isEnabled());
    EXPECT_EQ(Child<QTextEdit>(*window, "testOutputRichTextEdit")->palette().color(QPalette::Base),
              QColor(255, 255, 0));
}

// A suite nested 5,000 groups deep passes the schema, and building its tree would overflow the
// stack: it is refused when the suite is loaded, so making it current shows why and builds no
// tree below its root; without "ShowInvalidTestSuites" it is not listed at all.
TEST_F(WindowTest, DeeplyNestedSuiteIsRefusedWhenLoaded)
{
    std::string open;
    std::string close;
    for (int level = 0; level < 5000; ++level) {
        open += "<x:Group>";
        close += "</x:Group>";
    }
    folder.Add("deep.daduvuvi", DemoSuite("deep", open + "<x:Function name=\"Demo_Init\"/>" + close));
    Open();
    EXPECT_EQ(ListedNames(), QStringList{"No Test Suites Found"});
    window.reset();
    state.reset();

    Open(1, 1);
    ASSERT_EQ(ListedNames(), QStringList{"deep"});
    Select(0);
    TestSuiteItemModel* model = window->TreeModel();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->rowCount(model->index(0, 0)), 0);
    QString const output = OutputText(*window);
    EXPECT_TRUE(output.contains(QStringLiteral("Invalid test suite!"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("nested 5002 levels deep; at most 1000 are accepted.")))
        << output.toStdString();
    EXPECT_FALSE(RunButton()->isEnabled());
}

TEST_F(WindowTest, DebugModeLetsTheOperatorTickTests)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPromptBody));
    Open();
    Select(0);
    TestSuiteItemModel* model = window->TreeModel();
    QModelIndex const root = model->index(0, 0);
    QModelIndex const group = model->index(0, 0, root);
    EXPECT_FALSE(model->flags(group).testFlag(Qt::ItemIsEnabled));
    Child<QRadioButton>(*window, "debugRadioButton")->click();
    EXPECT_EQ(CAppState::TestSuiteMode(), TestSuiteModeDebug);
    EXPECT_EQ(root.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_TRUE(model->flags(group).testFlag(Qt::ItemIsEnabled));
    EXPECT_TRUE(model->flags(group).testFlag(Qt::ItemIsUserCheckable));
    ASSERT_TRUE(model->setData(group, Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(group.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(model->index(0, 0, group).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    Child<QRadioButton>(*window, "complianceRadioButton")->click();
    EXPECT_EQ(root.data(Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(WindowTest, RightClickOpensOneResultsDialogAndCloseFirstClosesIt)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPromptBody));
    Open();
    Select(0);
    auto* tree = Child<TestSuiteTreeView>(*window, "testSuiteTreeView");
    TestSuiteItemModel* model = window->TreeModel();
    QModelIndex const root = model->index(0, 0);
    QModelIndex const group = model->index(0, 0, root);
    tree->ShowRuntimeInfo(tree->visualRect(group).center());
    ASSERT_NE(tree->RuntimeInfo(), nullptr);
    EXPECT_EQ(tree->RuntimeInfo()->windowTitle(), QStringLiteral("Group Results"));
    tree->ShowRuntimeInfo(tree->visualRect(root).center());
    ASSERT_NE(tree->RuntimeInfo(), nullptr);
    EXPECT_EQ(tree->RuntimeInfo()->windowTitle(), QStringLiteral("TestSuite Results"));
    // Beside the rows nothing changes.
    tree->ShowRuntimeInfo(QPoint(tree->viewport()->width() - 2, tree->viewport()->height() - 2));
    EXPECT_NE(tree->RuntimeInfo(), nullptr);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(tree->RuntimeInfo(), nullptr);
    EXPECT_TRUE(window->close());
}

TEST_F(WindowTest, IntegerPromptRangeSentenceFollowsTheBounds)
{
    state = std::make_unique<GuiAppState>();
    struct Case {
        char const* name;
        char const* additional;
        ENumericBase base;
        std::uintptr_t max;
        std::uintptr_t min;
        char const* expected;
    };
    constexpr std::uintptr_t none = ~std::uintptr_t{0};
    for (Case const& row : {
             Case{"no bounds", "Port", ENumericBase::Decimal, none, 0, "Port"},
             Case{"both bounds", "Port", ENumericBase::Decimal, 10, 1,
                  "Port <span style=\" color: #0000FF\">(valid range: 1 - 10)</span>"},
             Case{"hexadecimal maximum", "", ENumericBase::Hexadecimal, 255, 0,
                  "<span style=\" color: #0000FF\">(maximum: 0xFF)</span>"},
             Case{"minimum only", "", ENumericBase::Decimal, none, 3,
                  "<span style=\" color: #0000FF\">(minimum: 3)</span>"},
         })
        EXPECT_EQ(IntegerPromptText(row.additional, row.base, row.max, row.min).std_string(), row.expected)
            << row.name;
}

// --- Runs ---

TEST_F(WindowTest, RunStreamsTheLogHostsThePromptAndColoursTheTree)
{
    folder.AddDemoSuite();
    Open();
    Select(0);
    bool hostedPrompt = false;
    bool runLockedWhilePrompting = false;
    ModalAnswerer answerer([&](QWidget* modal) {
        // A prompt raised on the run thread shows as a dialog of the window.
        hostedPrompt = hostedPrompt || dynamic_cast<ZelPopupBase*>(modal) != nullptr;
        runLockedWhilePrompting = runLockedWhilePrompting || !RunButton()->isEnabled();
        AcceptModal(modal);
    });
    RunButton()->click();
    EXPECT_EQ(RunButton()->text(), QStringLiteral("Abort"));
    EXPECT_FALSE(window->NotRunning());
    ASSERT_TRUE(RunEnded());
    EXPECT_TRUE(hostedPrompt);
    EXPECT_TRUE(runLockedWhilePrompting);
    EXPECT_TRUE(RunButton()->isEnabled());
    QString const output = OutputText(*window);
    EXPECT_TRUE(output.contains(QStringLiteral("Test Suite Start time"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Call Tree run completed, returning"))) << output.toStdString();

    TestSuiteItemModel* model = window->TreeModel();
    QModelIndex const root = model->index(0, 0);
    QColor const suiteColor = root.data(Qt::BackgroundRole).value<QBrush>().color();
    EXPECT_EQ(suiteColor, QColor(127, 191, 207));
    std::vector<QColor> testColors;
    std::function<void(QModelIndex const&)> walk = [&](QModelIndex const& parent) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            QModelIndex const child = model->index(row, 0, parent);
            auto* node = TestSuiteItemModel::NodeOf(child);
            if (node->AttributeValue("type").std_string() == "PassFailTest")
                testColors.push_back(child.data(Qt::BackgroundRole).value<QBrush>().color());
            walk(child);
        }
    };
    walk(root);
    EXPECT_NE(std::find(testColors.begin(), testColors.end(), QColor(0, 191, 0)), testColors.end());
    EXPECT_NE(std::find(testColors.begin(), testColors.end(), QColor(191, 0, 0)), testColors.end());

    // The report exists and both buttons point where the reports are.
    ASSERT_TRUE(window->ReportAvailable());
    auto* launch = Child<QPushButton>(*window, "launchReportButton");
    ASSERT_TRUE(launch->isEnabled());
    launch->click();
    Child<QPushButton>(*window, "openReportDirButton")->click();
    ASSERT_EQ(opened.size(), 2u);
    std::filesystem::path const report = opened[0].toLocalFile().toStdString();
    EXPECT_TRUE(std::filesystem::exists(report)) << report;
    std::filesystem::path const reports = opened[1].toLocalFile().toStdString();
    EXPECT_TRUE(std::filesystem::exists(reports)) << reports;
    EXPECT_EQ(report.string().rfind(reports.string(), 0), 0u) << report << " not in " << reports;
}

TEST_F(WindowTest, PromptAbortButtonStopsTheRunAtItsNextFlush)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPromptBody));
    Open();
    Select(0);
    bool aborted = false;
    ModalAnswerer answerer([&](QWidget* modal) {
        for (auto* button : modal->findChildren<QPushButton*>())
            if (!aborted && button->text() == QStringLiteral("Abort Test Suite") && button->isVisible()) {
                aborted = true;
                button->click();
                return;
            }
        AcceptModal(modal);
    });
    RunButton()->click();
    ASSERT_TRUE(RunEnded());
    EXPECT_TRUE(aborted);
    QString const output = OutputText(*window);
    EXPECT_TRUE(output.contains(QStringLiteral("TEST SUITE ABORTED BY USER."))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Call Tree run completed, returning 4"))) << output.toStdString();
    EXPECT_EQ(ZelApp::CurrentPopup(), nullptr);
    EXPECT_TRUE(RunButton()->isEnabled());
}

// Abort while a test runs: the finished tests keep their verdicts (the failed one stays failed),
// the running one is aborted, not failed, the one after it is not in the report, and the
// report's result says aborted.
TEST_F(WindowTest, AbortWhileATestRunsAbortsThatTest)
{
    folder.AddLibrary(CMD_FIXTURE);
    folder.Add("interrupted.daduvuvi",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"cmdfixture\" "
               "name=\"Interrupted\">\n<x:InitGroup name=\"Start\"><x:Function name=\"Fixture_Pass\" "
               "label=\"Start\"/></x:InitGroup>\n"
               "<x:Function name=\"Fixture_Pass\" type=\"PassFailTest\" label=\"Passing\"/>\n"
               "<x:Function name=\"Fixture_Fail\" type=\"PassFailTest\" label=\"Failing\"/>\n"
               "<x:Function name=\"Fixture_WaitForAbort\" type=\"PassFailTest\" label=\"Waiting\"/>\n"
               "<x:Function name=\"Fixture_Pass\" type=\"PassFailTest\" label=\"Never\"/>\n"
               "<x:ExitGroup name=\"End\"><x:Function name=\"Fixture_Pass\" label=\"End\"/></x:ExitGroup>\n"
               "</x:TestSuite>\n");
    Open();
    Select(0);
    ModalAnswerer answerer(AcceptModal);
    RunButton()->click();
    ASSERT_TRUE(WaitUntil([this] { return OutputText(*window).contains(QStringLiteral("Waiting for the abort.")); },
                          std::chrono::seconds(60)));
    RunButton()->click();
    ASSERT_TRUE(RunEnded());
    ASSERT_NE(CAppState::TestSuiteLog(), nullptr);
    std::string const report = FileText(CAppState::TestSuiteLog()->GetAbsoluteFileName().to_path());
    EXPECT_NE(report.find("Passing</A><DIV class='test-pass'>Passed</DIV>"), std::string::npos) << report;
    EXPECT_NE(report.find("Failing</A><DIV class='test-fail'>Failed</DIV>"), std::string::npos) << report;
    EXPECT_NE(report.find("Waiting</A><DIV class='test-fail'>Aborted</DIV>"), std::string::npos) << report;
    EXPECT_EQ(report.find("Never"), std::string::npos) << report;
    EXPECT_NE(report.find("'>aborted</A><BR>"), std::string::npos) << report;
}

// A disk that stops answering while a test logs much (pipes nobody reads at the block files): the
// window goes on answering, its Abort reaches the run, the file is named in its log and the run
// ends saying its record could not be written. The stall time lies beyond the Abort; a quarter of
// it, what the Abort waits for the disk, is 3 s.
TEST_F(WindowTest, AbortReachesARunTheDiskHoldsUp)
{
    ScopedEnvironment const stallTime("ZEL_DISK_STALL_SECONDS", "12");
    folder.AddLibrary(CMD_FIXTURE);
    folder.Add("hangs.daduvuvi",
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<x:TestSuite xmlns:x=\"http://www.norvane.com/DadUvuvIuiteSchema.xsd\" library=\"cmdfixture\" "
               "name=\"Hangs\">\n<x:InitGroup name=\"Start\"><x:Function name=\"Fixture_Pass\" "
               "label=\"Start\"/></x:InitGroup>\n"
               "<x:Function name=\"Fixture_HangBlockFiles\" type=\"PassFailTest\" label=\"Hanging\"/>\n"
               "<x:Function name=\"Fixture_FloodBlockFileOnceStopped\" type=\"PassFailTest\" label=\"Flooding\"/>\n"
               "<x:ExitGroup name=\"End\"><x:Function name=\"Fixture_Pass\" label=\"End\"/></x:ExitGroup>\n"
               "</x:TestSuite>\n");
    Open();
    Select(0);
    // Should the window wait for the disk after all, the disk answers in the end.
    benchtest::PipeRescue const rescue(CTestSuiteLog::GetStemDirectory().to_path());
    ModalAnswerer answerer(AcceptModal);
    RunButton()->click();
    ASSERT_TRUE(WaitUntil([this] { return OutputText(*window).contains(QStringLiteral("Waiting for the stop.")); },
                          std::chrono::seconds(60)));
    RunButton()->click();
    ASSERT_TRUE(RunEnded());
    EXPECT_FALSE(rescue.Used());
    QString const output = OutputText(*window);
    qsizetype const aborted = output.indexOf(QStringLiteral("TEST SUITE ABORTED BY USER."));
    qsizetype const named = output.indexOf(QStringLiteral("The test computer has not finished writing "), aborted);
    qsizetype const said =
        output.indexOf(QStringLiteral("The test computer could not write this run's record: "), named);
    EXPECT_NE(aborted, -1) << output.toStdString();
    EXPECT_NE(named, -1) << output.toStdString();
    EXPECT_NE(said, -1) << output.toStdString();
    EXPECT_NE(output.indexOf(QStringLiteral(": the disk does not answer"), said), -1) << output.toStdString();
    EXPECT_NE(output.indexOf(QStringLiteral("The report of this run was not written"), said), -1)
        << output.toStdString();
    EXPECT_FALSE(window->ReportAvailable());
}

// The report is written when the suite ends: it is on disk while the verdict shows.
TEST_F(WindowTest, TheReportIsWrittenBeforeTheVerdictShows)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPassingBody));
    Open();
    Select(0);
    std::vector<bool> reportedAtVerdict;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto* popup = dynamic_cast<ZelPopupBase*>(modal);
        if (popup != nullptr && CAppState::TestSuiteLog() != nullptr)
            reportedAtVerdict.push_back(std::filesystem::exists(CAppState::TestSuiteLog()->GetAbsoluteFileName().to_path()));
        AcceptModal(modal);
    });
    RunAcceptingPrompts(&answerer);
    ASSERT_FALSE(reportedAtVerdict.empty());
    EXPECT_TRUE(reportedAtVerdict.back());
}

// The code the program ends with once the window answers a signal of `at`: the signal's (128 + it)
// where the window's handler says the signal decides it, as the program's end then gives it, else
// the window's own.
int ExitCodeOnSignal(ZelApp& window, ZelApp::SSignalMoment const& at)
{
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(std::chrono::seconds(60));
    QTimer::singleShot(0, &window, [&window, at] { window.StopForSignal(at); });
    int const own = QCoreApplication::exec();
    return own != -1 && ZelApp::SignalDecidesExit(at) ? 128 + at.signal : own;
}

// A signal is answered by what the window was doing when it came, read on the signal's own
// thread: a run at one of its suite's prompts is aborted, one at its verdict has written its
// report and is not, a window without a run has nothing to abort. The run may end before the
// window gets to the signal: what the signal met still decides how the program ends.
TEST_F(WindowTest, ASignalIsAnsweredByWhatTheRunWasDoingWhenItCame)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPromptBody));
    Open();
    Select(0);
    ZelApp::SSignalMoment const idle = window->SignalMoment(SIGTERM);
    std::vector<ZelApp::SSignalMoment> atPrompts;
    ModalAnswerer answerer([&](QWidget* modal) {
        atPrompts.push_back(window->SignalMoment(SIGTERM));
        AcceptModal(modal);
    });
    RunAcceptingPrompts(&answerer);
    ASSERT_GE(atPrompts.size(), 2u) << "the probe reminder, then the verdict";
    ZelApp::SSignalMoment const atProbe = atPrompts.front();
    ZelApp::SSignalMoment const atVerdict = atPrompts.back();
    EXPECT_FALSE(idle.running);
    EXPECT_TRUE(atProbe.running && atProbe.abortable);
    EXPECT_TRUE(atVerdict.running);
    EXPECT_FALSE(atVerdict.abortable);
    EXPECT_EQ(ExitCodeOnSignal(*window, atVerdict), 0) << "as closing the window would";
    EXPECT_EQ(ExitCodeOnSignal(*window, atProbe), 128 + SIGTERM);
    EXPECT_EQ(ExitCodeOnSignal(*window, idle), 128 + SIGTERM);
    // What the signal met is what it did: the run it met at the prompt was aborted there.
    ASSERT_NE(CAppState::TestSuiteLog(), nullptr);
    std::string const report = FileText(CAppState::TestSuiteLog()->GetAbsoluteFileName().to_path());
    EXPECT_NE(report.find("<STRONG>RESULT</STRONG>: aborted<BR>"), std::string::npos) << report;
}

// The graphical logger, handing each line to `onLine` on the thread that writes it, before it is
// written.
class WatchingLogger : public ZelLoggerGUI
{
public:
    explicit WatchingLogger(std::function<void(std::string_view)> onLine) : m_OnLine(std::move(onLine)) {}
    void InternalWrite(LOG_TYPE type, sv const& text, CFormatInfo const* format) override
    {
        m_OnLine(std::string_view(text.data(), text.size()));
        ZelLoggerGUI::InternalWrite(type, text, format);
    }

private:
    std::function<void(std::string_view)> m_OnLine;
};

// Once the suite's clean-up has begun (it releases the execution lock first) nothing is left to
// abort: a signal and the Abort button there are refused and the run keeps its result; the signal
// ends the program as closing the window would.
TEST_F(WindowTest, AnAbortOnceTheSuiteHasEndedChangesNothing)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPassingBody));
    std::optional<ZelApp::SSignalMoment> atCleanUp;
    Open(0, 1, std::make_unique<WatchingLogger>([this, &atCleanUp](std::string_view line) {
        if (line.find("Releasing execution lock...") == std::string_view::npos || atCleanUp)
            return;
        // On the run thread, held here until the window has taken the Abort button.
        atCleanUp = window->SignalMoment(SIGTERM);
        QMetaObject::invokeMethod(window.get(), [this] { RunButton()->click(); }, Qt::BlockingQueuedConnection);
    }));
    Select(0);
    RunAcceptingPrompts();
    ASSERT_TRUE(atCleanUp);
    EXPECT_TRUE(atCleanUp->running);
    EXPECT_FALSE(atCleanUp->abortable);
    QString const output = OutputText(*window);
    EXPECT_FALSE(output.contains(QStringLiteral("TEST SUITE ABORTED BY USER."))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("Abort button clicked (but user abort already in process).")))
        << output.toStdString();
    ASSERT_NE(CAppState::TestSuiteLog(), nullptr);
    std::string const report = FileText(CAppState::TestSuiteLog()->GetAbsoluteFileName().to_path());
    EXPECT_NE(report.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << report;
    EXPECT_EQ(ExitCodeOnSignal(*window, *atCleanUp), 0) << "as closing the window would";
}

// A signal once abort is disabled (the suite's end disables it before its last flush) is refused
// and leaves the Abort button's request as it was: that one is still sent, and the run reads
// aborted, not "Passed" under "TEST SUITE ABORTED BY USER.".
TEST_F(WindowTest, ARefusedSignalLeavesTheAbortButtonsRequest)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPassingBody));
    std::optional<ZelApp::SSignalMoment> refused;
    bool stillRequested = false;
    Open(0, 1, std::make_unique<WatchingLogger>([this, &refused, &stillRequested](std::string_view line) {
        if (line.find("Demo bench released.") == std::string_view::npos || refused)
            return;
        // On the run thread, held here until the window has taken the Abort button.
        QMetaObject::invokeMethod(window.get(), [this] { RunButton()->click(); }, Qt::BlockingQueuedConnection);
        ZelUserAbort::EnableUserAbort(false);
        refused = window->SignalMoment(SIGTERM);
        stillRequested = ZelUserAbort::UserAbortRequested();
    }));
    Select(0);
    RunAcceptingPrompts();
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->running);
    EXPECT_FALSE(refused->requested);
    EXPECT_FALSE(refused->abortable);
    EXPECT_TRUE(stillRequested);
    QString const output = OutputText(*window);
    EXPECT_TRUE(output.contains(QStringLiteral("TEST SUITE ABORTED BY USER."))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("The user has aborted the test suite."))) << output.toStdString();
    ASSERT_NE(CAppState::TestSuiteLog(), nullptr);
    std::string const report = FileText(CAppState::TestSuiteLog()->GetAbsoluteFileName().to_path());
    EXPECT_EQ(report.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << report;
}

// A signal read while no run goes on, which the window gets to only once the Run button's click
// has begun a run: that run is stopped, and the program ends once it has, not under it.
TEST_F(WindowTest, ASignalThatCameAsARunBeganStopsThatRun)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPromptBody));
    Open();
    Select(0);
    ZelApp::SSignalMoment const beforeTheRun = window->SignalMoment(SIGTERM);
    std::set<std::filesystem::path> const earlier = Reports();
    ModalAnswerer answerer(AcceptModal);
    RunButton()->click();
    ASSERT_FALSE(window->NotRunning());
    EXPECT_EQ(ExitCodeOnSignal(*window, beforeTheRun), 128 + SIGTERM);
    EXPECT_TRUE(window->NotRunning()) << "the program ended under a run";
    ASSERT_TRUE(RunEnded());
    QString const output = OutputText(*window);
    EXPECT_TRUE(output.contains(QStringLiteral("TEST SUITE ABORTED BY USER."))) << output.toStdString();
    for (std::filesystem::path const& report : Reports()) {
        if (earlier.count(report) == 0) {
            EXPECT_EQ(FileText(report).find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << report;
        }
    }
}

// A signal read while no run goes on, which the window gets to only once the Run button's run has
// reached its suite's clean-up: nothing is left to abort, the run keeps its result, and the
// program ends as closing the window would.
TEST_F(WindowTest, ASignalThatCameBeforeARunWhoseSuiteHasEndedChangesNothing)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPassingBody));
    std::optional<ZelApp::SSignalMoment> beforeTheRun;
    bool taken = false;
    Open(0, 1, std::make_unique<WatchingLogger>([this, &beforeTheRun, &taken](std::string_view line) {
        if (line.find("Releasing execution lock...") == std::string_view::npos || taken || !beforeTheRun)
            return;
        // On the run thread, held here until the window has got to the signal.
        QMetaObject::invokeMethod(window.get(), [this, at = *beforeTheRun] { window->StopForSignal(at); },
                                  Qt::BlockingQueuedConnection);
        taken = true;
    }));
    Select(0);
    beforeTheRun = window->SignalMoment(SIGTERM);
    ASSERT_FALSE(beforeTheRun->running);
    ModalAnswerer answerer(AcceptModal);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(std::chrono::seconds(60));
    RunButton()->click();
    EXPECT_EQ(QCoreApplication::exec(), 0) << "as closing the window would";
    ASSERT_TRUE(taken);
    ASSERT_NE(CAppState::TestSuiteLog(), nullptr);
    std::string const report = FileText(CAppState::TestSuiteLog()->GetAbsoluteFileName().to_path());
    EXPECT_NE(report.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << report;
}

// The window may take a signal's stop before the signal thread says the signal (it does once the
// stop's handler is done): a prompt the run opens from the stop on is not shown to wait for an
// answer nobody gives, here the verdict of a run stopped in its clean-up.
TEST_F(WindowTest, NoPromptWaitsOnceTheWindowHasTakenAStop)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPassingBody));
    bool stopTaken = false;
    Open(0, 1, std::make_unique<WatchingLogger>([this, &stopTaken](std::string_view line) {
        if (line.find("Releasing execution lock...") == std::string_view::npos || stopTaken)
            return;
        // On the run thread, held here until the window has taken the stop.
        ZelApp::SSignalMoment const at = window->SignalMoment(SIGTERM);
        QMetaObject::invokeMethod(window.get(), [this, at] { window->StopForSignal(at); },
                                  Qt::BlockingQueuedConnection);
        stopTaken = true;
    }));
    Select(0);
    int shownAfterTheStop = 0;
    ModalAnswerer answerer([&](QWidget* modal) {
        shownAfterTheStop += stopTaken ? 1 : 0;
        AcceptModal(modal);
    });
    // The program ends once the run has, as closing the window would: its suite had ended.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    guard.start(std::chrono::seconds(60));
    RunButton()->click();
    EXPECT_EQ(QCoreApplication::exec(), 0);
    ASSERT_TRUE(stopTaken);
    EXPECT_EQ(shownAfterTheStop, 0) << "the verdict waited for an answer";
    ASSERT_NE(CAppState::TestSuiteLog(), nullptr);
    std::string const report = FileText(CAppState::TestSuiteLog()->GetAbsoluteFileName().to_path());
    EXPECT_NE(report.find("<STRONG>RESULT</STRONG>: passed<BR>"), std::string::npos) << report;
}

// A test description too long for a file name: the report's name gives way and the report is
// written.
TEST_F(WindowTest, ALongTestDescriptionStillGivesAReport)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPassingBody));
    Open();
    Select(0);
    Child<QLineEdit>(*window, "testDescLineEdit")->setText(QString(300, QLatin1Char('D')));
    RunAcceptingPrompts();
    ASSERT_NE(CAppState::TestSuiteLog(), nullptr);
    std::filesystem::path const report = CAppState::TestSuiteLog()->GetAbsoluteFileName().to_path();
    EXPECT_TRUE(std::filesystem::exists(report)) << OutputText(*window).toStdString();
    EXPECT_LE(report.filename().string().size(), 255u);
    EXPECT_FALSE(OutputText(*window).contains(QStringLiteral("Couldn't create log file")));
}

// A report the disk refuses: the window's log says why and, after the verdict, that no report
// was written; nothing stands under the report's name and the window offers none to open.
TEST_F(WindowTest, AReportTheDiskRefusesIsNeitherLeftNorOffered)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPromptBody));
    Open();
    Select(0);
    // The disk fills up under the report: its head alone outgrows the room left.
    constexpr rlim_t kRoomOnTheDisk = 1024 * 1024;
    std::optional<benchtest::FileSizeLimit> full;
    std::filesystem::path report;
    ModalAnswerer answerer([&](QWidget* modal) {
        // The prompt comes while the run goes on, before its report is written.
        if (report.empty() && CAppState::TestSuiteLog() != nullptr) {
            report = CAppState::TestSuiteLog()->GetAbsoluteFileName().to_path();
            CAppState::TestSuiteLog()->AddMeta("Filler", std::string(2 * kRoomOnTheDisk, 'f'));
            full.emplace(kRoomOnTheDisk);
        }
        AcceptModal(modal);
    });
    RunButton()->click();
    ASSERT_TRUE(RunEnded());
    full.reset();
    ASSERT_FALSE(report.empty());
    QString const output = OutputText(*window);
    qsizetype const why = output.indexOf(QStringLiteral(".part: File too large"));
    qsizetype const verdict = output.indexOf(QStringLiteral("Test suite Failed!"), why);
    EXPECT_NE(why, -1) << output.toStdString();
    EXPECT_NE(verdict, -1) << output.toStdString();
    EXPECT_NE(output.indexOf(QStringLiteral("The report of this run was not written"), verdict), -1) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("The log file for this test run has been saved")));
    EXPECT_FALSE(std::filesystem::exists(report));
    EXPECT_FALSE(window->ReportAvailable());
    EXPECT_FALSE(Child<QPushButton>(*window, "launchReportButton")->isEnabled());
}

TEST_F(WindowTest, CloseIsRefusedWhileARunGoesOn)
{
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPromptBody));
    Open();
    Select(0);
    std::vector<bool> closed;
    ModalAnswerer answerer([&](QWidget* modal) {
        closed.push_back(window->close());
        AcceptModal(modal);
    });
    RunButton()->click();
    ASSERT_TRUE(RunEnded());
    ASSERT_FALSE(closed.empty());
    EXPECT_FALSE(closed.front());
    EXPECT_TRUE(window->close());
}

TEST_F(WindowTest, ARunLeavesTheGlobalPoolFreeForWhatItWaitsOn)
{
    // One pool thread, as on a small machine; the window's own painting needs it too.
    QThreadPool* pool = QThreadPool::globalInstance();
    int const threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPromptBody));
    Open();
    Select(0);
    // While the run waits on a prompt, a task given to the pool must still get its
    // thread (Qt itself may hold it for a moment, so wait a bounded while).
    std::vector<bool> poolServedDuringPrompts;
    ModalAnswerer answerer([&](QWidget* modal) {
        auto served = std::make_shared<std::atomic<bool>>(false);
        pool->start([served] { *served = true; });
        Deadline const limit(std::chrono::seconds(10));
        while (!*served && !limit.expired())
            QTest::qWait(5);
        poolServedDuringPrompts.push_back(*served);
        AcceptModal(modal);
    });
    RunButton()->click();
    bool const ended = RunEnded();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    EXPECT_TRUE(ended);
    ASSERT_FALSE(poolServedDuringPrompts.empty());
    for (bool served : poolServedDuringPrompts)
        EXPECT_TRUE(served);
}

TEST_F(WindowTest, ValidateOnlyModeIsOfferedBySettingAndSetsTheExecutionType)
{
    SetSetting("AllowValidateTestSuiteOnly", true);
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPassingBody));
    Open();
    auto* validate = Child<QCheckBox>(*window, "validateOnlyCheckBox");
    EXPECT_FALSE(validate->isHidden());
    Select(0);
    ASSERT_TRUE(validate->isEnabled());
    validate->click();
    EXPECT_EQ(CAppState::ExecutionType(), ExecutionTypeValidate);
    RunAcceptingPrompts();
    EXPECT_TRUE(OutputText(*window).contains(QStringLiteral("Call Tree run completed")));
    validate->click();
    EXPECT_EQ(CAppState::ExecutionType(), ExecutionTypeNormal);
}

TEST_F(WindowTest, CertificationModeAsksForMissingDeviceInformation)
{
    SetSetting("CertificationMode", true);
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPassingBody));
    Open();
    auto* group = Child<QGroupBox>(*window, "deviceInfoGroupBox");
    EXPECT_FALSE(group->isHidden());
    auto* label = Child<QLabel>(*window, "deviceInfoLabel");
    EXPECT_EQ(PlainText(label->text()), QStringLiteral("<enter device info>"));
    Select(0);
    QStringList shown;
    {
        ModalAnswerer answerer([&](QWidget* modal) {
            for (auto* text : modal->findChildren<QLabel*>())
                shown << text->text();
            AcceptModal(modal);
        });
        RunButton()->click();
        ASSERT_TRUE(RunEnded());
    }
    EXPECT_TRUE(shown.join('\n').contains(QStringLiteral("No Device Under Test"))) << shown.join('\n').toStdString();
    QString const output = OutputText(*window);
    EXPECT_TRUE(output.contains(QStringLiteral("Invalid Certification Mode settings.  Test suite not run.")))
        << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("Test Suite Start time")));
    EXPECT_FALSE(window->ReportAvailable());
    EXPECT_FALSE(Child<QPushButton>(*window, "launchReportButton")->isEnabled());

    // The operator enters the information through the certification dialog.
    ModalAnswerer entry([](QWidget* dialog) {
        auto edits = dialog->findChildren<QLineEdit*>();
        ASSERT_GE(edits.size(), 3);
        edits[0]->setText(QStringLiteral("7"));
        edits[2]->setText(QStringLiteral("12"));
        static_cast<QDialog*>(dialog)->accept();
    });
    Child<QPushButton>(*window, "deviceInfoButton")->click();
    EXPECT_EQ(PlainText(label->text()), QStringLiteral("TID: 7 (Room: 12)"));
    // The saved information goes with the test: the next finds none.
    CDUTInfo(true).Clear();
}

// Another process holds the execution lock: the run does not execute and leaves no report to launch.
TEST_F(WindowTest, ARunTheExecutionLockRefusesWritesNoReport)
{
    ScratchFolder const scratch;
    std::filesystem::path const held = scratch.Path() / "benchview-held.lock";
    QLockFile lock(QString::fromStdString(held.string()));
    ASSERT_TRUE(lock.tryLock(0));
    SetSetting("runtime/LockFileName", QString::fromStdString(held.string()));
    folder.Add("demo.daduvuvi", DemoSuite("Demo", kPassingBody));
    Open();
    Select(0);
    // Reports of runs before this one in the same process stay where they are.
    std::set<std::filesystem::path> const before = Reports();
    RunAcceptingPrompts();
    RemoveSetting("runtime/LockFileName");
    QString const output = OutputText(*window);
    EXPECT_TRUE(output.contains(QStringLiteral("Another application is running Zel Compliance tests.")))
        << output.toStdString();
    EXPECT_FALSE(window->ReportAvailable());
    EXPECT_FALSE(Child<QPushButton>(*window, "launchReportButton")->isEnabled());
    EXPECT_EQ(Reports(), before);
}

TEST_F(WindowTest, ReportDirectoryIsTheFolderReportsGoTo)
{
    SetSetting("LogOutputFolder", "Elsewhere");
    Open();
    Child<QPushButton>(*window, "openReportDirButton")->click();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].toLocalFile().endsWith(QStringLiteral("/Elsewhere"))) << opened[0].toString().toStdString();
    EXPECT_TRUE(opened[0].toLocalFile().contains(QStringLiteral("Zel Reports")));
}

} // namespace
