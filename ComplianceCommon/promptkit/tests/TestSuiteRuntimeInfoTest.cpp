#include "PromptTestSupport.h"
#include "promptkit/TestSuiteRuntimeInfo.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <array>
#include <thread>

using namespace prompttest;

namespace {

using Counters = std::array<std::uint32_t, ResultSummary::CounterCount>;

ResultSummary Summary(Counters const& counters)
{
    ResultSummary summary;
    summary.counters = counters;
    return summary;
}

QString Text(QDialog& dialog, char const* name)
{
    return dialog.findChild<QLabel*>(name)->text();
}

bool IsRed(QString const& text)
{
    return text.startsWith("<div style=\"color: #FF0000\">") && text.endsWith("</div>");
}

QString Plain(QString text)
{
    return text.remove("<div style=\"color: #FF0000\">").remove("</div>");
}

struct ResultsCase
{
    const char* name;
    Counters counters; // runs, failed runs, tests run, passed, warnings, aborted, with failure
    const char* failed;
    bool failedRed;
    const char* aborted;
    bool abortedRed;
};

void PrintTo(ResultsCase const& c, std::ostream* os)
{
    *os << c.name;
}

class RuntimeResults : public ::testing::TestWithParam<ResultsCase>
{
};

TEST_P(RuntimeResults, ShowTheCountersWithFailuresInRed)
{
    const ResultsCase& c = GetParam();
    ResultSummary summary = Summary(c.counters);
    TestSuiteRuntimeInfo dialog(View("Node"), View("Group 1"), summary, true, nullptr);

    EXPECT_EQ(Plain(Text(dialog, "failed")), c.failed);
    EXPECT_EQ(IsRed(Text(dialog, "failed")), c.failedRed);
    EXPECT_EQ(IsRed(Text(dialog, "failedLabel")), c.failedRed);
    EXPECT_EQ(Plain(Text(dialog, "aborted")), c.aborted);
    EXPECT_EQ(IsRed(Text(dialog, "aborted")), c.abortedRed);
    EXPECT_EQ(IsRed(Text(dialog, "abortedLabel")), c.abortedRed);
    EXPECT_EQ(Text(dialog, "passed"), QString::number(c.counters[ResultSummary::TestsPassed]));
    EXPECT_EQ(Text(dialog, "warnings"), QString::number(c.counters[ResultSummary::TestsWithWarnings]));
    EXPECT_EQ(Text(dialog, "testsRun"), QString::number(c.counters[ResultSummary::TestsRun]));
    EXPECT_EQ(Text(dialog, "nodeLabel"), "Group 1");
}

INSTANTIATE_TEST_SUITE_P(
    Counters, RuntimeResults,
    ::testing::Values(ResultsCase{"NoRuns", {0, 0, 0, 0, 0, 0, 0}, "0", false, "0", false},
                      ResultsCase{"Passed", {1, 0, 1, 1, 0, 0, 0}, "0", false, "0", false},
                      ResultsCase{"FailedWithoutAbort", {1, 1, 1, 0, 0, 0, 1}, "1", true, "0", false},
                      ResultsCase{"FailedAndAborted", {1, 1, 1, 0, 0, 1, 1}, "0", true, "1", true},
                      // An abort without any failure must not wrap the failed count.
                      ResultsCase{"AbortedWithoutFailure", {1, 1, 1, 0, 0, 1, 0}, "0", false, "1", true},
                      ResultsCase{"OneFailedOneAborted", {2, 2, 2, 0, 0, 1, 1}, "1", true, "1", true},
                      ResultsCase{"MixedRun", {5, 3, 5, 2, 1, 1, 3}, "2", true, "1", true}),
    [](auto const& info) { return std::string(info.param.name); });

TEST(TestSuiteRuntimeInfo, TestCountFlagChoosesTitleAndRows)
{
    ResultSummary summary;
    for (bool tests : {true, false})
    {
        TestSuiteRuntimeInfo dialog(View("Suite"), View("All"), summary, tests, nullptr);
        EXPECT_EQ(dialog.windowTitle(), tests ? "Suite Results" : "Suite");
        for (char const* name : {"testsRun", "passed", "warnings", "failed", "aborted", "testsRunLabel", "passedLabel",
                                 "warningsLabel", "failedLabel", "abortedLabel"})
            EXPECT_EQ(dialog.findChild<QLabel*>(name)->isVisibleTo(&dialog), tests) << name;
        for (char const* name : {"timesExecuted", "timesFailed", "timesExecutedLabel", "timesFailedLabel"})
            EXPECT_EQ(dialog.findChild<QLabel*>(name)->isVisibleTo(&dialog), !tests) << name;
    }
}

TEST(TestSuiteRuntimeInfo, OpensOverTheWindowThatHoldsItsParent)
{
    QWidget mainWindow;
    mainWindow.setGeometry(120, 90, 500, 400);
    QWidget tree(&mainWindow);
    tree.setGeometry(30, 40, 200, 200);
    ResultSummary summary;

    TestSuiteRuntimeInfo overWindow(View("Node"), View("Test 1"), summary, true, &tree);
    EXPECT_EQ(overWindow.pos(), mainWindow.mapToGlobal(QPoint(0, 0)));
    TestSuiteRuntimeInfo overParent(View("Node"), View("Test 1"), summary, true, &mainWindow);
    EXPECT_EQ(overParent.pos(), mainWindow.mapToGlobal(QPoint(0, 0)));
}

TEST(TestSuiteRuntimeInfo, RefreshesFromTheRunThreadWithoutGrowingCaptions)
{
    CQtSignaler signaler;
    UIHelperBase::QtSignaler(signaler);
    ResultSummary summary;
    TestSuiteRuntimeInfo dialog(View("Test"), View("Lane check"), summary, false, nullptr);
    ShowDialog(dialog);
    EXPECT_EQ(Text(dialog, "timesFailed"), "0");

    constexpr int kRuns = 5;
    std::thread runThread([&] {
        for (int i = 0; i < kRuns; ++i)
        {
            summary.Increment(ResultSummary::Runs);
            summary.Increment(ResultSummary::FailedRuns);
            emit signaler.UpdateResults();
        }
    });
    runThread.join();

    EXPECT_TRUE(WaitFor([&] { return Plain(Text(dialog, "timesExecuted")) == QString::number(kRuns); }));
    EXPECT_EQ(Plain(Text(dialog, "timesFailed")), QString::number(kRuns));
    EXPECT_EQ(Text(dialog, "timesFailedLabel"), "<div style=\"color: #FF0000\">Times Failed:</div>");
    dialog.accept();
    UIHelperBase::m_UISignaler = nullptr;
}

} // namespace
