#include "benchcmd/TextOutputterConsole.h"
#include "conformkit/input/UIUpdateImpl.h"

#include "StdoutCapture.h"

#include "conformkit/state/AppState.h"
#include "conformkit/log/Logger.h"
#include "groundwork/QtSignaler.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Installed before the members below are built.
struct SignalerInstalled {
    SignalerInstalled() { CAppState::InstallSignaler(std::make_unique<CQtSignaler>()); }
    ~SignalerInstalled() { CAppState::InstallSignaler(nullptr); }
};

class TextOutputterConsoleTest : public testing::Test {
protected:
    SignalerInstalled signaler;

    TextOutputterConsole outputter;
    QSignalSpy refreshDone{CAppState::m_Signaler, &CQtSignaler::RefreshDone};
};

TEST_F(TextOutputterConsoleTest, EmptyRefreshStillReportsDone)
{
    benchcmdtest::StdoutCapture capture;
    outputter.WriteBufferedText(true);
    EXPECT_EQ(refreshDone.count(), 1);
    EXPECT_EQ(capture.Text(), "");
}

TEST_F(TextOutputterConsoleTest, WritesPiecesInOrderWithNothingBetween)
{
    benchcmdtest::StdoutCapture capture;
    outputter.OutputBuffer()->AddItem("first \x1b[1m", &ZelLogger::m_sDefaultInfoFormat, PaletteUnchanged);
    outputter.OutputBuffer()->AddItem("second\n", &ZelLogger::m_sBadFormat, PaletteUnchanged);
    outputter.WriteBufferedText(false);
    EXPECT_EQ(capture.Text(), "first \x1b[1msecond\n");
    EXPECT_EQ(refreshDone.count(), 0);
}

TEST_F(TextOutputterConsoleTest, RefreshSignalWritesPendingText)
{
    benchcmdtest::StdoutCapture capture;
    outputter.OutputBuffer()->AddItem("queued", &ZelLogger::m_sDefaultInfoFormat, PaletteUnchanged);
    emit CUIUpdateImpl::GetUIUpdateImpl()->RefreshOutput(true);
    EXPECT_EQ(capture.Text(), "queued");
    EXPECT_EQ(refreshDone.count(), 1);
}

} // namespace
