#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QPalette>
#include <gtest/gtest.h>

#include "AppStateHarness.h"
#include "conformkit/startup/CoreApplication.h"
#include "conformkit/log/LoggerGUI.h"
#include "conformkit/startup/ProcessEnvironment.h"
#include "groundwork/Clock.h"
#include "groundwork/QtSignaler.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UIUpdateImpl.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

using namespace conformtest;

namespace {

// Runs a flush on a thread other than the outputter's, the way the run thread does.
bool FlushThrowsOnRunThread(bool force)
{
    bool thrown = false;
    std::thread run([&] {
        try {
            FlushOutput(force);
        } catch (ZelUserAbort const&) {
            thrown = true;
        }
    });
    run.join();
    return thrown;
}

class UserAbortFlags : public ::testing::Test
{
protected:
    void SetUp() override { ZelUserAbort::EnableUserAbort(true); }
    void TearDown() override
    {
        ZelUserAbort::EnableUserAbort(false);
        ZelUserAbort::UserAbortReset();
    }
    AppStateHarness harness;
};

TEST_F(UserAbortFlags, MainThreadFlushWritesAndNeverThrows)
{
    CAppState::Log()->Info("on screen now");
    ZelUserAbort::RequestUserAbort();
    EXPECT_NO_THROW(FlushOutput(true));
    EXPECT_NE(harness.outputter.Lines().back().find("on screen now"), std::string::npos);
}

TEST_F(UserAbortFlags, RunThreadFlushThrowsOncePerRequest)
{
    EXPECT_FALSE(FlushThrowsOnRunThread(false));
    ZelUserAbort::RequestUserAbort();
    EXPECT_TRUE(FlushThrowsOnRunThread(false));
    EXPECT_FALSE(FlushThrowsOnRunThread(false));
}

TEST_F(UserAbortFlags, PausedStretchHoldsTheThrowBack)
{
    ZelUserAbort::RequestUserAbort();
    ZelUserAbort::UserAbortPause();
    EXPECT_FALSE(FlushThrowsOnRunThread(true));
    ZelUserAbort::UserAbortResume();
    EXPECT_TRUE(FlushThrowsOnRunThread(true));
}

TEST_F(UserAbortFlags, ResetRefreshReportsASentAbortOnce)
{
    ZelUserAbort::RequestUserAbort();
    EXPECT_TRUE(FlushThrowsOnRunThread(false));
    UserAbortResetRefresh(true);
    UserAbortResetRefresh(true);
    std::string shown = harness.outputter.AllText();
    EXPECT_EQ(shown.find("User Abort received."), shown.rfind("User Abort received."));
    EXPECT_NE(shown.find("User Abort received."), std::string::npos);
    EXPECT_FALSE(ZelUserAbort::UserAbortRequested());
}

TEST(UIUpdateObject, AbortFunctionFlagAndNames)
{
    CUIUpdate* update = CUIUpdate::GetUIUpdate();
    EXPECT_EQ(update, CUIUpdate::GetUIUpdate());
    EXPECT_FALSE(update->AbortFunction());
    update->AbortFunction(true);
    EXPECT_TRUE(CUIUpdateImpl::GetUIUpdateImpl()->AbortFunction());
    update->AbortFunction(false);
    update->SetTestSuiteName(L"suite");
    EXPECT_EQ(update->GetTestSuiteName(), L"suite");
}

TEST(UIUpdateObject, FlushWithoutStateThrows)
{
    CAppState::CleanupAppState();
    EXPECT_THROW(FlushOutput(false), ZelRunTimeException);
}

// The window's part in the graphical logger's tests: an application, the view the outputter writes
// into and the signals that carry a refresh and its answer.
class GraphicalLogger : public ::testing::Test
{
protected:
    GraphicalLogger()
    {
        CAppState::InstallSignaler(std::make_unique<CQtSignaler>());
        harness.outputter.Object(&view);
    }
    ~GraphicalLogger() override
    {
        harness.outputter.Object(nullptr);
        CUIUpdate::FreeUIUpdate();
    }
    // Each refresh asked for is written, seen, and answered when forced.
    template <class Seen> void AnswerRefreshes(Seen seen)
    {
        auto write = [this, seen](bool forced) {
            harness.outputter.WriteBufferedText(false);
            seen(forced);
            if (forced)
                emit CAppState::QtSignaler()->RefreshDone();
        };
        QObject::connect(CUIUpdateImpl::GetUIUpdateImpl(), &CUIUpdateImpl::RefreshOutput, &view, write);
        QObject::connect(CAppState::QtSignaler(), &CQtSignaler::RefreshDone, CUIUpdateImpl::GetUIUpdateImpl(),
                         &CUIUpdateImpl::RefreshDone);
    }
    // Calls send on a run thread and lets the window answer until it returns and done() holds;
    // false when done() still fails a while after send returned.
    template <class Send, class Done> bool OnRunThread(Send send, Done done)
    {
        std::atomic<bool> finished{false};
        std::thread run([&] {
            send();
            finished = true;
        });
        // Far longer than the window's answer takes under any load; send itself ends within its
        // refresh time-outs.
        auto const deadline = Clock::RealTime().now() + std::chrono::seconds(60);
        while ((!finished || !done()) && Clock::RealTime().now() < deadline)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        run.join();
        return done();
    }

    int argc = 1;
    char name[5] = "unit";
    char* argv[2] = {name, nullptr};
    QCoreApplication application{argc, argv};
    AppStateHarness harness;
    QObject view;
};

// The graphical logger asks the window to refresh and waits for its answer on the run thread.
TEST_F(GraphicalLogger, ForcedUpdateWaitsForTheWindowsRefresh)
{
    int refreshes = 0;
    AnswerRefreshes([&](bool) { ++refreshes; });
    ZelLoggerGUI logger;
    EXPECT_TRUE(OnRunThread([&] { logger.SendUpdate(true, harness.outputter); }, [] { return true; }));
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(CAppState::QtSignaler()->RefreshCompleted());

    harness.outputter.Object(nullptr);
    logger.SendUpdate(true, harness.outputter);
    EXPECT_EQ(refreshes, 1);
}

// Real time as a machine's steady clock reads it some time after its epoch, the machine's boot; it
// moves only when told.
class SinceBootClock : public ClockSource
{
public:
    explicit SinceBootClock(duration sinceBoot) : m_Now(sinceBoot) {}
    time_point now() override { return m_Now; }
    void sleep_for(duration length) override { m_Now += length; }
    duration real_wait(duration left) override { return left; }

private:
    time_point m_Now;
};

// Within a frame of the last wait, a forced refresh is asked for without waiting; after it, the
// next forced one waits again. The first one waits however soon after the machine's boot it comes.
TEST_F(GraphicalLogger, AForcedUpdateWaitsForTheWindowAtMostOnceAFrame)
{
    using std::chrono::hours;
    using std::chrono::milliseconds;
    using std::chrono::minutes;
    struct {
        char const* name;
        SteadyClockSource::duration sinceBoot;
        milliseconds frame;
        SteadyClockSource::duration between;
        bool secondWaits;
    } const rows[] = {
        {"minutes after boot, within the frame", minutes(5), hours(1), minutes(59), false},
        {"hours after boot, within the frame", hours(3), hours(1), minutes(59), false},
        {"minutes after boot, after the frame", minutes(5), hours(1), hours(1), true},
        {"hours after boot, after the frame", hours(3), hours(1), hours(1), true},
        {"a frame of none", minutes(5), milliseconds(0), milliseconds(0), true},
    };
    std::vector<bool> asked;
    AnswerRefreshes([&](bool forced) { asked.push_back(forced); });
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        asked.clear();
        SinceBootClock realTime(row.sinceBoot);
        ZelLoggerGUI logger(realTime);
        logger.FrameInterval(row.frame);
        bool const answered = OnRunThread(
            [&] {
                logger.SendUpdate(true, harness.outputter);
                realTime.sleep_for(row.between);
                logger.SendUpdate(true, harness.outputter);
            },
            [&] { return asked.size() >= 2; });
        ASSERT_TRUE(answered) << "the window was asked for fewer than two refreshes";
        EXPECT_EQ(asked, (std::vector<bool>{true, row.secondWaits}));
    }
}

// An unforced refresh the window has not yet begun to write is asked for once: that write takes
// everything buffered by then.
TEST_F(GraphicalLogger, AnUnforcedUpdateIsAskedForOnceUntilTheWindowTakesTheText)
{
    int asked = 0;
    QObject::connect(CUIUpdateImpl::GetUIUpdateImpl(), &CUIUpdateImpl::RefreshOutput, &view, [&] { ++asked; });
    ZelLoggerGUI logger;
    logger.SendUpdate(false, harness.outputter);
    logger.SendUpdate(false, harness.outputter);
    EXPECT_EQ(asked, 1);
    harness.outputter.WriteBufferedText(false);
    logger.SendUpdate(false, harness.outputter);
    EXPECT_EQ(asked, 2);
}

TEST(Wrappers, EnvironmentPaletteAndTimer)
{
    setenv("ZEL_SHOW_EXTENDED_SUMMARY", "yes", 1);
    CProcessEnvironment environment;
    EXPECT_EQ(environment.Value("ZEL_SHOW_EXTENDED_SUMMARY"), CSafeString("yes"));
    unsetenv("ZEL_SHOW_EXTENDED_SUMMARY");
    EXPECT_EQ(environment.Value("ZEL_NEVER_SET_ANYWHERE"), CSafeString(""));

    CCmdLineApplicationImpl impl;
    CCmdLineApplication commandLine(impl);
    commandLine.ConnectUISignals(nullptr);

    int argc = 1;
    char name[] = "unit";
    char* argv[] = {name, nullptr};
    QCoreApplicationWithTimer application(argc, argv);
    CGuiApplicationImpl guiImpl(application);
    CGuiApplication gui(guiImpl);
    EXPECT_EQ(gui.GetDefaultPaletteForWidget(nullptr), QPalette());
    application.StartTimer(1000);
    EXPECT_NE(application.TimerId(), 0);
    application.KillTimer();
    EXPECT_EQ(application.TimerId(), 0);
    application.ClearTimer();
    application.KillTimer();
    EXPECT_EQ(application.TimerId(), 0);
}

} // namespace
