/*
 * Checks the exact bytes a CCmdLineStatusArea returns for its dialogs, and what it does to the
 * terminal it is given. Each test opens a pseudo-terminal, a pipe or another descriptor, usually
 * calls InitAnsiTerminal, then compares the returned command lists with golden ones; the lists are
 * not sent to the terminal. The area keeps state between calls: opening a dialog records its
 * region, the input row commands and the cleanup depend on that record, and the cleanup clears it.
 * Terminal settings are read back through the pseudo-terminal, also after the area is destroyed.
 */
#include "termassist/CmdLineStatusArea.h"
#include "BackgroundJob.h"
#include "PseudoTerminal.h"
#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Failures show command texts with "^[" for the escape character.
void PrintTo(const CSafeString& text, std::ostream* out)
{
    // The overload stands outside the unnamed namespace because gtest finds PrintTo through the
    // namespace of the argument's type.
    for (const char c : text.whole()) {
        *out << (c == '\x1b' ? std::string("^[") : std::string(1, c));
    }
}

namespace {

using termassist::test::PseudoTerminal;
using Commands = CCmdLineStatusArea::CommandList;

// Golden bytes are written with "^[" for the escape character.
std::string Bytes(std::string_view readable)
{
    // "^[" becomes one escape byte and the extra step of i skips its '['. So "^[[1A" turns from
    // five characters into four bytes, and a '^' without a '[' after it is copied as it is.
    std::string bytes;
    for (std::size_t i = 0; i < readable.size(); ++i) {
        if (readable.compare(i, 2, "^[") == 0) {
            bytes.push_back('\x1b');
            ++i;
        } else {
            bytes.push_back(readable[i]);
        }
    }
    return bytes;
}

// Each element is one command of the list, so a test also fixes where one command ends and the
// next begins, not only the joined bytes.
Commands Golden(std::initializer_list<std::string_view> readable)
{
    Commands commands;
    for (std::string_view command : readable) {
        commands.push_back(Bytes(command));
    }
    return commands;
}

// A status area on a real pseudo-terminal of 40 columns and 10 rows.
class AnsiStatusArea : public testing::Test
{
protected:
    // The order of these members matters: TERM and the terminal must exist before the area, and
    // they are destroyed after it, so the area's destructor can still put the settings back
    // through an open descriptor.
    ScopedEnvironment m_Term{"TERM", "xterm"};
    PseudoTerminal m_Terminal{40, 10};
    CCmdLineStatusArea m_Area{m_Terminal.TerminalFd()};

    // A fatal failure in SetUp keeps gtest from running the test body, so no golden list is
    // compared on an area that has no ANSI terminal.
    void SetUp() override { ASSERT_TRUE(m_Area.InitAnsiTerminal()); }
};

// --- terminal size ---------------------------------------------------------

TEST(TerminalSize, ReadFromThePseudoTerminal)
{
    struct Case
    {
        int columns;
        int rows;
        // Columns come first, then rows. A zero in either one makes both numbers -1, as 80 by 0
        // shows.
        std::pair<int, int> expected;
    } const cases[] = {
        {80, 24, {80, 24}},
        {132, 50, {132, 50}},
        {1, 1, {1, 1}},
        {0, 0, {-1, -1}}, // a terminal that reports no size
        {80, 0, {-1, -1}},
    };
    for (const Case& c : cases) {
        PseudoTerminal terminal(c.columns, c.rows);
        const CCmdLineStatusArea area(terminal.TerminalFd());
        EXPECT_EQ(area.GetTerminalSize(), c.expected) << c.columns << "x" << c.rows;
    }
}

// The resize comes after the area is constructed, so a size remembered from construction would
// give 80 by 24 and fail.
TEST(TerminalSize, FollowsAResize)
{
    PseudoTerminal terminal(80, 24);
    const CCmdLineStatusArea area(terminal.TerminalFd());
    terminal.Resize(100, 30);
    EXPECT_EQ(area.GetTerminalSize(), std::make_pair(100, 30));
}

TEST(TerminalSize, NoTerminalGivesMinusOnes)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const int devNull = open("/dev/null", O_WRONLY);
    ASSERT_GE(devNull, 0);
    // Three ways of not being a terminal: a pipe, a device that is no terminal, and a descriptor
    // that is not open at all.
    for (int fd : {pipeFds[1], devNull, -1}) {
        CCmdLineStatusArea area(fd);
        EXPECT_EQ(area.GetTerminalSize(), std::make_pair(-1, -1)) << fd;
        EXPECT_FALSE(area.InitAnsiTerminal()) << fd;
    }
    close(devNull);
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// The default object speaks to standard output; checked in a child process
// whose standard output is the pseudo-terminal or a pipe.
std::pair<int, int> SizeSeenWithStandardOutputOn(int fd)
{
    // The child's standard output is replaced, so it reports through a pipe of its own. {0, 0}
    // stands for a failed run and differs from both a real size and the {-1, -1} of no terminal.
    int report[2];
    if (pipe(report) != 0) {
        return {0, 0};
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd, STDOUT_FILENO);
        const auto size = CCmdLineStatusArea().GetTerminalSize();
        const int numbers[2] = {size.first, size.second};
        const bool written = write(report[1], numbers, sizeof numbers) == sizeof numbers;
        // _exit skips the exit handlers and the flushing of stdio buffers copied by fork, which
        // could print the test program's pending output a second time.
        _exit(written ? 0 : 1);
    }
    // The parent must close its write end before reading; otherwise a child that ended without a
    // report would leave read waiting forever instead of giving end of file.
    close(report[1]);
    int numbers[2] = {0, 0};
    const bool read_ok = read(report[0], numbers, sizeof numbers) == sizeof numbers;
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return read_ok ? std::make_pair(numbers[0], numbers[1]) : std::make_pair(0, 0);
}

TEST(TerminalSize, DefaultObjectUsesStandardOutput)
{
    PseudoTerminal terminal(72, 20);
    EXPECT_EQ(SizeSeenWithStandardOutputOn(terminal.TerminalFd()), std::make_pair(72, 20));

    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    EXPECT_EQ(SizeSeenWithStandardOutputOn(pipeFds[1]), std::make_pair(-1, -1));
    close(pipeFds[0]);
    close(pipeFds[1]);
}

// --- terminal set-up and restore --------------------------------------------

TEST(TerminalSetUp, TurnsOnNewLineProcessingAndPutsItBack)
{
    ScopedEnvironment term("TERM", "xterm");
    PseudoTerminal terminal(80, 24);
    // Both flags are cleared first so that the set-up has something to change and the destructor
    // something to restore.
    const tcflag_t original = terminal.OutputFlags() & ~(OPOST | ONLCR);
    terminal.SetOutputFlags(original);
    {
        CCmdLineStatusArea area(terminal.TerminalFd());
        EXPECT_TRUE(area.InitAnsiTerminal());
        EXPECT_EQ(terminal.OutputFlags() & (OPOST | ONLCR), tcflag_t{OPOST | ONLCR});
        // A second set-up must not take the changed settings for the original ones.
        EXPECT_TRUE(area.InitAnsiTerminal());
    }
    // The area is gone at the end of the inner block, and the whole flag word is compared, so a
    // restore that touched other output flags would fail too.
    EXPECT_EQ(terminal.OutputFlags(), original);
}

// With both flags already on, the set-up has nothing to change and the destructor nothing to
// restore. Writing back a saved copy regardless would clear the OCRNL that is set in between.
TEST(TerminalSetUp, LeavesAReadyTerminalAsItWas)
{
    ScopedEnvironment term("TERM", "xterm");
    PseudoTerminal terminal(80, 24);
    terminal.SetOutputFlags(terminal.OutputFlags() | OPOST | ONLCR);
    const tcflag_t before = terminal.OutputFlags();
    {
        CCmdLineStatusArea area(terminal.TerminalFd());
        EXPECT_TRUE(area.InitAnsiTerminal());
        // Settings changed by someone else meanwhile are not ours to undo.
        terminal.SetOutputFlags(before | OCRNL);
    }
    EXPECT_EQ(terminal.OutputFlags(), before | OCRNL);
}

// --- dialog commands on an ANSI terminal (40 x 10) --------------------------

using OpenDialog = Commands (CCmdLineStatusArea::*)(const sv_wrapper&);

// One dialog and the commands expected for it. The member pointer lets one table cover both ways
// of opening a dialog, and the name becomes part of the test name, so it must be unique and made
// of letters and digits.
struct DialogCase
{
    const char* name;
    OpenDialog open;
    // May be null: it then reaches the area as a view of no string and must draw one blank row,
    // just as "" does.
    const char* text;
    Commands commands;
};

// Without this overload gtest would describe a failing parameter by its raw bytes.
void PrintTo(const DialogCase& c, std::ostream* out)
{
    *out << c.name;
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second testing::Test
// base beside the one of AnsiStatusArea.
class DialogCmds : public AnsiStatusArea, public testing::WithParamInterface<DialogCase>
{
};

TEST_P(DialogCmds, DrawTheRegionAtTheBottom)
{
    EXPECT_EQ((m_Area.*GetParam().open)(GetParam().text), GetParam().commands);
}

constexpr OpenDialog kShow = &CCmdLineStatusArea::ConstructDialogCreateCmds;
constexpr OpenDialog kAsk = &CCmdLineStatusArea::ConstructTextInputDialogCmds;

// For n region rows on ten, the first command goes down n rows, which scrolls the log up where
// needed, and back up n, saves the cursor and limits scrolling to rows 1 to 10 - n. Two rows give
// "^[[2A" and "^[[1;8r", with drawing on rows 9 and 10. The save must precede the scroll region,
// since setting that moves the cursor home; the last command returns to the log. Asking adds an
// input row in its own colours at the bottom. Of twelve rows, 12 - 9 = 3 are written to the log
// first.
const DialogCase kDialogCases[] = {
    {"ShowOneRow", kShow, "Continue? y(Yes) / n(No): ",
     Golden({"^[D^[[1A^[7^[[1;9r",
             "^[[10;1H^[[0;1;37;44m^[[2KContinue? y(Yes) / n(No): ",
             "^[8"})},
    {"ShowTwoLines", kShow, "Insert the device.\nPress any key to continue...",
     Golden({"^[D^[D^[[2A^[7^[[1;8r",
             "^[[9;1H^[[0;1;37;44m^[[2KInsert the device.",
             "^[[10;1H^[[0;1;37;44m^[[2KPress any key to continue...",
             "^[8"})},
    {"ShowWrappedAtFortyColumns", kShow, "0123456789012345678901234567890123456789abc",
     Golden({"^[D^[D^[[2A^[7^[[1;8r",
             "^[[9;1H^[[0;1;37;44m^[[2K0123456789012345678901234567890123456789",
             "^[[10;1H^[[0;1;37;44m^[[2Kabc",
             "^[8"})},
    {"ShowEmptyText", kShow, "",
     Golden({"^[D^[[1A^[7^[[1;9r", "^[[10;1H^[[0;1;37;44m^[[2K", "^[8"})},
    {"ShowViewOfNoString", kShow, nullptr,
     Golden({"^[D^[[1A^[7^[[1;9r", "^[[10;1H^[[0;1;37;44m^[[2K", "^[8"})},
    {"ShowControlsMasked", kShow, "a\x1b[2Jb",
     Golden({"^[D^[[1A^[7^[[1;9r", "^[[10;1H^[[0;1;37;44m^[[2Ka?[2Jb", "^[8"})},
    // Nine rows fit above the one log row; the first three go to the log.
    {"ShowTallTextSpillsIntoTheLog", kShow, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12",
     Golden({"1\n2\n3\n",
             "^[D^[D^[D^[D^[D^[D^[D^[D^[D^[[9A^[7^[[1;1r",
             "^[[2;1H^[[0;1;37;44m^[[2K4", "^[[3;1H^[[0;1;37;44m^[[2K5",
             "^[[4;1H^[[0;1;37;44m^[[2K6", "^[[5;1H^[[0;1;37;44m^[[2K7",
             "^[[6;1H^[[0;1;37;44m^[[2K8", "^[[7;1H^[[0;1;37;44m^[[2K9",
             "^[[8;1H^[[0;1;37;44m^[[2K10", "^[[9;1H^[[0;1;37;44m^[[2K11",
             "^[[10;1H^[[0;1;37;44m^[[2K12",
             "^[8"})},
    {"AskBody", kAsk, "How many loops?  [min: 1, max: 10]\n",
     Golden({"^[D^[D^[[2A^[7^[[1;8r",
             "^[[9;1H^[[0;1;37;44m^[[2KHow many loops?  [min: 1, max: 10]",
             "^[[10;1H^[[0;30;47m^[[2K",
             "^[8"})},
    {"AskList", kAsk, "Pick one\n1 - first\n2 - second\n",
     Golden({"^[D^[D^[D^[D^[[4A^[7^[[1;6r",
             "^[[7;1H^[[0;1;37;44m^[[2KPick one",
             "^[[8;1H^[[0;1;37;44m^[[2K1 - first",
             "^[[9;1H^[[0;1;37;44m^[[2K2 - second",
             "^[[10;1H^[[0;30;47m^[[2K",
             "^[8"})},
};

INSTANTIATE_TEST_SUITE_P(Texts, DialogCmds, testing::ValuesIn(kDialogCases),
                         [](const testing::TestParamInfo<DialogCase>& info) { return info.param.name; });

TEST_F(AnsiStatusArea, LineReadingCycle)
{
    // One text row and the input row make a region of rows 9 and 10, so reading happens on row 10
    // and the cleanup starts at row 9.
    m_Area.ConstructTextInputDialogCmds("Value?\n");
    const Commands toInputRow = Golden({"^[[10;1H^[[0;30;47m^[[2K"});
    // The input row is blanked before the cursor returns to the log. No new save is made in the
    // cycle, so each "^[8" goes back to the position saved when the region was created.
    const Commands backToLog = Golden({"^[[10;1H^[[0;30;47m^[[2K", "^[8"});
    // A refused answer reads again: the same commands each time.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(m_Area.ConstructDialogRegionColorCmds(), toInputRow);
        EXPECT_EQ(m_Area.UpdateTextInputDialogCmds(), backToLog);
    }
    // Attributes are reset before the erase so the rows are not filled with the dialog colours.
    // The cursor is restored last because resetting the scroll region moves it home.
    EXPECT_EQ(m_Area.ConstructDialogCleanupCmds(), Golden({"^[7", "^[[9;1H^[[m^[[J", "^[[r", "^[8"}));
}

TEST_F(AnsiStatusArea, CleanupRemovesTheRegionOnce)
{
    m_Area.ConstructDialogCreateCmds("Question");
    EXPECT_EQ(m_Area.ConstructDialogCleanupCmds(), Golden({"^[7", "^[[10;1H^[[m^[[J", "^[[r", "^[8"}));
    // The first cleanup forgets the region, so a repeated call gives no commands and cannot erase
    // log rows written since.
    EXPECT_EQ(m_Area.ConstructDialogCleanupCmds(), Commands{});
}

// There are two states without an input row: no region at all, and a region opened only to show
// text. Both must give empty lists, or the bottom row of the log or of the dialog would be erased.
TEST_F(AnsiStatusArea, InputRowCommandsNeedAnInputRegion)
{
    EXPECT_EQ(m_Area.ConstructDialogRegionColorCmds(), Commands{});
    EXPECT_EQ(m_Area.UpdateTextInputDialogCmds(), Commands{});
    m_Area.ConstructDialogCreateCmds("No input row here");
    EXPECT_EQ(m_Area.ConstructDialogRegionColorCmds(), Commands{});
    EXPECT_EQ(m_Area.UpdateTextInputDialogCmds(), Commands{});
}

// The removal is part of the list the second call returns, so the caller needs no cleanup in
// between. It starts at row 9, the top of the old two-row region, although the new region is only
// row 10.
TEST_F(AnsiStatusArea, NewRegionRemovesTheOpenOneFirst)
{
    m_Area.ConstructTextInputDialogCmds("First\n");
    EXPECT_EQ(m_Area.ConstructDialogCreateCmds("Second"),
              Golden({"^[7", "^[[9;1H^[[m^[[J", "^[[r", "^[8",
                      "^[D^[[1A^[7^[[1;9r", "^[[10;1H^[[0;1;37;44m^[[2KSecond", "^[8"}));
}

// The area was set up at ten rows, yet the region lands on row 5 of 5, so the size is read again
// at creation. After growing to eight rows the cleanup still starts at row 5, the row kept from
// the drawing.
TEST_F(AnsiStatusArea, RegionFollowsTheSizeAtCreation)
{
    m_Terminal.Resize(20, 5);
    EXPECT_EQ(m_Area.ConstructDialogCreateCmds("Short"),
              Golden({"^[D^[[1A^[7^[[1;4r", "^[[5;1H^[[0;1;37;44m^[[2KShort", "^[8"}));
    m_Terminal.Resize(30, 8);
    // The region is removed where it was drawn.
    EXPECT_EQ(m_Area.ConstructDialogCleanupCmds(), Golden({"^[7", "^[[5;1H^[[m^[[J", "^[[r", "^[8"}));
}

// --- terminals of other kinds and sizes ----------------------------------------

struct TerminalCase
{
    const char* name;
    const char* term;
    int columns;
    int rows;
    // False leaves out InitAnsiTerminal, which must give plain text even where TERM would allow a
    // region.
    bool setUp;
    OpenDialog open;
    const char* text;
    Commands commands;
    // Empty wherever the dialog is plain text, since no region was opened that could be removed.
    Commands cleanup;
};

void PrintTo(const TerminalCase& c, std::ostream* out)
{
    *out << c.name;
}

class TerminalKinds : public testing::TestWithParam<TerminalCase>
{
};

TEST_P(TerminalKinds, ChooseTheDialogForm)
{
    const TerminalCase& c = GetParam();
    ScopedEnvironment term("TERM", c.term);
    PseudoTerminal terminal(c.columns, c.rows);
    CCmdLineStatusArea area(terminal.TerminalFd());
    // The result of the set-up is not checked here; the form of the dialog that follows shows
    // which way the area decided.
    if (c.setUp) {
        area.InitAnsiTerminal();
    }
    EXPECT_EQ((area.*c.open)(c.text), c.commands);
    EXPECT_EQ(area.ConstructDialogCleanupCmds(), c.cleanup);
}

// One row always stays with the log, so a terminal of one row has none left for a region and gets
// plain text. With two rows the region is a single row, which the input row takes, and the
// question goes to the log. A size of 0 by 0 falls back to 24 rows, hence scrolling on rows 1 to
// 23 and drawing on row 24.
const TerminalCase kTerminalCases[] = {
    {"DumbTerminalGetsPlainText", "dumb", 80, 24, true, kShow, "Go on?", Golden({"Go on?\n"}), {}},
    {"PlainTextBeforeSetUp", "xterm", 80, 24, false, kShow, "Hello", Golden({"Hello\n"}), {}},
    {"UnknownSizeLaysOutForEightyByTwentyFour", "xterm", 0, 0, true, kShow, "Ready",
     Golden({"^[D^[[1A^[7^[[1;23r", "^[[24;1H^[[0;1;37;44m^[[2KReady", "^[8"}),
     Golden({"^[7", "^[[24;1H^[[m^[[J", "^[[r", "^[8"})},
    {"OneRowTerminalGetsPlainText", "xterm", 80, 1, true, kAsk, "Value?\n", Golden({"Value?\n"}), {}},
    {"TwoRowTerminalKeepsOnlyTheInputRow", "xterm", 80, 2, true, kAsk, "Value?\n",
     Golden({"Value?\n", "^[D^[[1A^[7^[[1;1r", "^[[2;1H^[[0;30;47m^[[2K", "^[8"}),
     Golden({"^[7", "^[[2;1H^[[m^[[J", "^[[r", "^[8"})},
};

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKinds, testing::ValuesIn(kTerminalCases),
                         [](const testing::TestParamInfo<TerminalCase>& info) { return info.param.name; });

// --- a program in its terminal's background --------------------------------

// The terminal's settings and screen are the foreground program's then: the set-up changes no
// setting (nor is the program stopped for trying), and a dialog is plain text, not a region drawn
// over that screen.
TEST(BackgroundStatusArea, ChangesNoSettingAndDrawsNoRegion)
{
    ScopedEnvironment term("TERM", "xterm");
    const benchtest::SBackgroundCall called = benchtest::CallInTheBackground(
        [](int controller) {
            termios modes{};
            tcgetattr(controller, &modes);
            // Clearing ONLCR gives the set-up a setting it would otherwise turn on; with the flag
            // already set, unchanged flags afterwards would prove nothing.
            modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
            tcsetattr(controller, TCSANOW, &modes);
            return false;
        },
        [] {
            CCmdLineStatusArea area(STDOUT_FILENO);
            // The prefix carries the result of the set-up out in the one string that is returned.
            // It is expected to be "ANSI: " although the dialog is plain, so the set-up succeeds
            // and the choice of plain text is made when the dialog is opened.
            std::string shown = area.InitAnsiTerminal() ? "ANSI: " : "plain: ";
            for (const CSafeString& command : area.ConstructDialogCreateCmds("Ready")) {
                shown += command.whole();
            }
            return shown;
        });
    ASSERT_TRUE(called.done);
    // Changing terminal settings from the background raises SIGTTOU, which by default stops the
    // process.
    EXPECT_FALSE(called.stopped);
    EXPECT_EQ(called.after.c_oflag, called.before.c_oflag);
    EXPECT_EQ(called.outcome, "ANSI: Ready\n");
}

// --- plain text when there is no ANSI terminal -------------------------------

TEST(PlainStatusArea, DialogTextOnLinesOfItsOwn)
{
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    CCmdLineStatusArea area(pipeFds[1]);
    EXPECT_FALSE(area.InitAnsiTerminal());
    // Plain text ends in exactly one line feed: the one here is kept and not doubled, and the
    // prompt without one below gets it added.
    EXPECT_EQ(area.ConstructTextInputDialogCmds("Value?\n"), Golden({"Value?\n"}));
    EXPECT_EQ(area.ConstructDialogRegionColorCmds(), Commands{});
    EXPECT_EQ(area.UpdateTextInputDialogCmds(), Commands{});
    EXPECT_EQ(area.ConstructDialogCreateCmds("Continue? y(Yes) / n(No): "),
              Golden({"Continue? y(Yes) / n(No): \n"}));
    // The bell is masked as '?', the carriage return is dropped and the line feed stays.
    EXPECT_EQ(area.ConstructDialogCreateCmds("bell\x07\r\n"), Golden({"bell?\n"}));
    EXPECT_EQ(area.ConstructDialogCleanupCmds(), Commands{});
    close(pipeFds[0]);
    close(pipeFds[1]);
}

} // namespace
