// The output view: formats, palettes, the operator's place, and answers to forced refreshes.
#include <chrono>
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include "conformkit/input/UIUpdateImpl.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/QtSignaler.h"
#include "benchview/TextOutputterGui.h"
#include "WindowFixture.h"
#include "benchview/ZelApp.h"

using namespace bvtest;

namespace {

class OutputterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureApplication();
        state = std::make_unique<GuiAppState>();
        window = std::make_unique<ZelApp>(0, 1);
        view = Child<QTextEdit>(*window, "testOutputRichTextEdit");
        // Start from an empty view with nothing left buffered by the start-up.
        Outputter().WriteOutput(false);
        Outputter().ClearOutput(PaletteNormal);
    }

    void TearDown() override
    {
        window.reset();
        state.reset();
    }

    TextOutputterGui& Outputter() { return state->Outputter(); }

    void Add(std::string const& text, CFormatInfo const& format, EPaletteType palette = PaletteUnchanged)
    {
        Outputter().OutputBuffer()->AddItem(std::string(text), &format, palette);
    }

    SuiteFolder folder;
    std::unique_ptr<GuiAppState> state;
    std::unique_ptr<ZelApp> window;
    QTextEdit* view = nullptr;
};

TEST(TextOutputterGuiWeights, FormatWeightsBecomeFontWeights)
{
    struct Case {
        unsigned format;
        int font;
    };
    for (Case const& row : {Case{100, 100}, Case{400, 400}, Case{501, 600}, Case{600, 400}, Case{700, 700},
                            Case{900, 900}, Case{0, 400}})
        EXPECT_EQ(TextOutputterGui::FontWeight(row.format), row.font) << row.format;
}

TEST_F(OutputterTest, ForcedRefreshWithNothingBufferedIsAnsweredAtOnce)
{
    QSignalSpy done(CAppState::QtSignaler(), &CQtSignaler::RefreshDone);
    Outputter().WriteOutput(true);
    EXPECT_EQ(done.count(), 1);
    Outputter().WriteOutput(false);
    EXPECT_EQ(done.count(), 1);
}

TEST_F(OutputterTest, NothingIsWrittenOrAnsweredWithoutAView)
{
    TextOutputterGui detached;
    QSignalSpy done(CAppState::QtSignaler(), &CQtSignaler::RefreshDone);
    detached.WriteOutput(true);
    EXPECT_EQ(done.count(), 0);
}

TEST_F(OutputterTest, TextsKeepTheirWeightAndColourOnlyWhenTheColourIsSet)
{
    CFormatInfo bold;
    bold.m_FontWeight = 501;
    CFormatInfo colourUnset;
    colourUnset.m_Color = ZelColor{255, 0, 0, 255};
    CFormatInfo colourSet = colourUnset;
    colourSet.m_HasColor = true;
    Add("semi", bold);
    Add("plain", colourUnset);
    Add("red", colourSet);
    Outputter().WriteOutput(false);
    ASSERT_EQ(view->toPlainText(), QStringLiteral("semiplainred"));
    auto formatAt = [this](int position) {
        QTextCursor cursor(view->document());
        cursor.setPosition(position);
        return cursor.charFormat();
    };
    EXPECT_EQ(formatAt(2).fontWeight(), 600);
    EXPECT_EQ(formatAt(7).foreground().style(), Qt::NoBrush);
    EXPECT_EQ(formatAt(11).foreground().color(), QColor(255, 0, 0));
}

TEST_F(OutputterTest, AlertPaletteTurnsTheViewYellowUntilCleared)
{
    CFormatInfo plain;
    Add("alert", plain, PaletteAlternative);
    Outputter().WriteOutput(false);
    EXPECT_EQ(view->palette().color(QPalette::Base), QColor(255, 255, 0));
    Outputter().ClearOutput(PaletteNormal);
    EXPECT_EQ(view->palette().color(QPalette::Base), QColor(240, 240, 240));
    EXPECT_TRUE(view->toPlainText().isEmpty());
}

TEST_F(OutputterTest, TheOperatorsPlaceStaysWhenTheCursorIsNotAtTheEnd)
{
    CFormatInfo plain;
    Add("first line\n", plain);
    Outputter().WriteOutput(false);
    QTextCursor cursor = view->textCursor();
    cursor.setPosition(3);
    view->setTextCursor(cursor);
    Add("second line\n", plain);
    Outputter().WriteOutput(false);
    EXPECT_EQ(view->textCursor().position(), 3);
    EXPECT_TRUE(view->toPlainText().endsWith(QStringLiteral("second line\n")));
    view->moveCursor(QTextCursor::End);
    Add("third\n", plain);
    Outputter().WriteOutput(false);
    EXPECT_TRUE(view->textCursor().atEnd());
}

// What the run thread asks for without waiting is written at most once a frame: within a frame of
// the last write it stays buffered until the frame ends or a forced refresh comes, which writes it
// at once. The main window's own writes are never held.
TEST_F(OutputterTest, UnforcedRefreshesWithinAFrameAreWrittenTogether)
{
    CFormatInfo plain;
    auto refresh = [](bool forced) { emit CUIUpdateImpl::GetUIUpdateImpl()->RefreshOutput(forced); };
    // The set-up's write opened a frame that lasts.
    Outputter().FrameInterval(std::chrono::hours(1));
    Add("first\n", plain);
    refresh(false);
    EXPECT_TRUE(view->toPlainText().isEmpty()) << "a refresh within the frame waits for its end";
    QSignalSpy done(CAppState::QtSignaler(), &CQtSignaler::RefreshDone);
    refresh(true);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("first\n"));
    EXPECT_EQ(done.count(), 1);
    Add("second\n", plain);
    refresh(false);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("first\n"));
    Outputter().WriteOutput(false);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("first\nsecond\n")) << "the window's own write is not held";
}

TEST_F(OutputterTest, TextHeldWithinAFrameIsWrittenAtItsEnd)
{
    CFormatInfo plain;
    auto refresh = [] { emit CUIUpdateImpl::GetUIUpdateImpl()->RefreshOutput(false); };
    Outputter().FrameInterval(std::chrono::milliseconds(30));
    Add("first\n", plain);
    refresh();
    Add("second\n", plain);
    refresh();
    QElapsedTimer waited;
    waited.start();
    while (view->toPlainText() != QStringLiteral("first\nsecond\n") && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("first\nsecond\n"));
}

} // namespace
