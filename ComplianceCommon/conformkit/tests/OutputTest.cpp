#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "AppStateHarness.h"
#include "conformkit/log/LogFormats.h"
#include "conformkit/log/LoggerConsole.h"
#include "conformkit/log/OutputBuffer.h"
#include "SandboxHome.h"
#include "ScratchFiles.h"
#include "SuiteLogRun.h"

using namespace conformtest;
namespace fs = std::filesystem;

namespace {

CFormatInfo Bold()
{
    CFormatInfo format;
    format.m_FontWeight = 700;
    return format;
}

TEST(OutputBuffer, AddsNothingForAnEmptyTextWithoutFormat)
{
    COutputBuffer buffer;
    buffer.AddItem(static_cast<char const*>(nullptr), nullptr, PaletteUnchanged);
    buffer.AddItem("", nullptr, PaletteUnchanged);
    EXPECT_EQ(buffer.GetText(), nullptr);
    CFormatInfo bold = Bold();
    buffer.AddItem(static_cast<char const*>(nullptr), &bold, PaletteUnchanged);
    COutputBuffer::DataTable* list = buffer.GetText();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(*list->front().m_pText, "");
    EXPECT_EQ(list->front().m_Format.m_FontWeight, 700);
    EXPECT_EQ(buffer.GetText(), nullptr);
    COutputBuffer::DeleteDataTable(list);
    EXPECT_EQ(list, nullptr);
    COutputBuffer::DeleteDataTable(list);
}

TEST(OutputBuffer, TextLinesDoNotGrowTheFormatStack)
{
    COutputBuffer buffer;
    buffer.Clear();
    CFormatInfo bold = Bold();
    for (int i = 0; i < 1000; ++i)
        buffer.AddItem("line\n", &bold, PaletteUnchanged);
    EXPECT_EQ(buffer.FormatDepth(), 0u);
    buffer.AddFormat(bold);
    EXPECT_EQ(buffer.FormatDepth(), 1u);
    buffer.Clear();
}

TEST(OutputBuffer, RemoveFormatPopsAndLeavesTheCurrentFormat)
{
    COutputBuffer buffer;
    buffer.Clear();
    buffer.AddFormat(Bold());
    CFormatInfo italic;
    italic.m_Italic = true;
    buffer.AddFormat(italic);
    COutputBuffer::DataTable* pushed = buffer.GetText();
    COutputBuffer::DeleteDataTable(pushed);
    buffer.RemoveFormat(5);
    COutputBuffer::DataTable* list = buffer.GetText();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].m_Format.m_FontWeight, 700);
    EXPECT_EQ((*list)[1].m_Format, CFormatInfo());
    COutputBuffer::DeleteDataTable(list);
    CFormatInfo current = Bold();
    buffer.GetCurrentFormat(current, 0);
    EXPECT_EQ(current, CFormatInfo());
    EXPECT_EQ(buffer.GetText(), nullptr);
}

TEST(OutputBuffer, ContinuationJoinsTheLastText)
{
    COutputBuffer buffer;
    buffer.DoAddFormattedText(CFormattedText(new std::string("first"), CFormatInfo(), PaletteUnchanged, SetTypeDefault),
                              false);
    buffer.AddItem("abc\n", nullptr, PaletteUnchanged);
    buffer.DoAddFormattedText(CFormattedText(new std::string("def"), Bold(), PaletteUnchanged, SetTypeDefault), false);
    COutputBuffer::DataTable* list = buffer.GetText();
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ(*(*list)[0].m_pText, "first");
    EXPECT_EQ(*(*list)[1].m_pText, "abcdef");
    COutputBuffer::DeleteDataTable(list);
}

TEST(LoggerStyles, FormatsBecomeCssDeclarations)
{
    auto withFg = [](ZelColor color) {
        CFormatInfo format;
        format.m_Color = color;
        format.m_HasColor = true;
        return format;
    };
    CFormatInfo transparentBack;
    transparentBack.m_HasBackColor = true;
    transparentBack.m_BackColor = ZelColor{1, 2, 3, 0};
    CFormatInfo boldTransparentBack = transparentBack;
    boldTransparentBack.m_FontWeight = 700;
    struct {
        CFormatInfo format;
        char const* css;
    } const rows[] = {
        {ZelLogger::m_sBadFormat, "font-weight: bold;color:rgb(255, 00, 00)"},
        {ZelLogger::m_sDefaultInfoFormat, ""},
        {ZelLogger::m_sSurpriseFormat, "font-weight: bold;color:rgb(255, 00, 00);background-color:rgba(255, 255, 00, 1.00)"},
        {ZelLogger::m_sTestBannerFormat, "font-weight: bold;font-style:italic;color:rgb(00, 127, 191)"},
        {withFg({10, 20, 30, 128}), "color:rgba(10, 20, 30, 0.50)"},
        {withFg({10, 20, 30, 0}), "color:rgba(10, 20, 30, 0.00)"},
        {transparentBack, ""},
        {boldTransparentBack, "font-weight: bold;"},
    };
    for (auto const& row : rows) {
        std::string css;
        ZelLogger::GenerateStyleString(css, &row.format);
        EXPECT_EQ(css, row.css);
    }
}

TEST(ConsoleLogger, AppendsToAnEarlierFileAndEmptiesItAtEveryStop)
{
    fs::path file = benchtest::SandboxHome() / "ConsoleOut.txt";
    std::ofstream(file) << "earlier process\n";
    AppStateHarness harness;
    CCommandLineMgr mgr;
    ZelLoggerConsole logger(mgr, file.c_str());
    ASSERT_TRUE(logger.HasFile());
    logger.LogToText(TEST_STATUS_FAIL, "after\n");
    EXPECT_EQ(logger.Clear(), TEST_STATUS_PASS);
    EXPECT_EQ(ReadWholeFile(file), "");

    ZelLoggerConsole noFile(mgr, nullptr);
    EXPECT_EQ(noFile.Clear(), ZelLoggerConsole::kNoFile);
}

// A test's text that already reached the file is gone at its stop; what follows is kept.
TEST(ConsoleLogger, AStopEmptiesTextAlreadyWrittenAndKeepsWhatFollows)
{
    fs::path file = benchtest::SandboxHome() / "ConsoleLong.txt";
    fs::remove(file);
    AppStateHarness harness;
    CCommandLineMgr mgr;
    {
        ZelLoggerConsole logger(mgr, file.c_str());
        std::string const line(100, 'x');
        for (int i = 0; i < 200; ++i)
            logger.LogToText(TEST_STATUS_PASS, line);
        EXPECT_GE(fs::file_size(file), 4096u);
        EXPECT_EQ(logger.Clear(), TEST_STATUS_PASS);
        EXPECT_EQ(fs::file_size(file), 0u);
        logger.LogToText(TEST_STATUS_PASS, "next test");
    }
    EXPECT_EQ(ReadWholeFile(file), "next test\n");
}

// The file opened empty at a stop is a new one under the same name; where it cannot be made, the
// stop says so.
TEST(ConsoleLogger, AStopWithoutItsFolderReportsTheReopenFailure)
{
    fs::path folder = benchtest::SandboxHome() / "console-gone";
    fs::create_directories(folder);
    fs::path file = folder / "ConsoleOut.txt";
    AppStateHarness harness;
    CCommandLineMgr mgr;
    ZelLoggerConsole logger(mgr, file.c_str());
    logger.LogToText(TEST_STATUS_PASS, "first\n");
    EXPECT_EQ(logger.Clear(), TEST_STATUS_PASS);
    logger.LogToText(TEST_STATUS_PASS, "second\n");
    EXPECT_EQ(logger.Clear(), TEST_STATUS_PASS);
    logger.LogToText(TEST_STATUS_PASS, "third\n");
    EXPECT_EQ(logger.Clear(), TEST_STATUS_PASS);
    EXPECT_EQ(ReadWholeFile(file), "");
    fs::remove_all(folder);
    EXPECT_EQ(logger.Clear(), ZelLoggerConsole::kReopenFailed);
    EXPECT_FALSE(logger.HasFile());
}

// Start-up makes the work-files folder after the logger: in a fresh home the file appears with
// the first line after that, and the first stop empties it like any other.
TEST(ConsoleLogger, OpensTheFileOnceItsFolderExists)
{
    fs::path folder = benchtest::SandboxHome() / "console-later";
    fs::remove_all(folder);
    fs::path file = folder / "ConsoleOut.txt";
    AppStateHarness harness;
    CCommandLineMgr mgr;
    {
        ZelLoggerConsole logger(mgr, file.c_str());
        EXPECT_FALSE(logger.HasFile());
        logger.LogToText(TEST_STATUS_PASS, "before the folder");
        fs::create_directories(folder);
        logger.LogToText(TEST_STATUS_PASS, "first test");
        EXPECT_EQ(logger.Clear(), TEST_STATUS_PASS);
        logger.LogToText(TEST_STATUS_PASS, "summary");
    }
    EXPECT_EQ(ReadWholeFile(file), "summary\n");
}

TEST(ConsoleLogger, WritesPrefixedLinesIntoTheFile)
{
    fs::path file = benchtest::SandboxHome() / "ConsoleLines.txt";
    fs::remove(file);
    AppStateHarness harness;
    {
        CCommandLineMgr mgr;
        ZelLoggerConsole logger(mgr, file.c_str());
        {
            CIndentScope indent;
            logger.LogToText(TEST_STATUS_WARNING, "careful\n");
        }
        logger.LogToText(TEST_STATUS_FAIL | TEST_STATUS_WARNING, "mixed\n");
        logger.LogToText(TEST_STATUS_ABORT, "");
        logger.LogToText(LOG_TYPE_NO_LOG_FILE | TEST_STATUS_FAIL, "kept out\n");
    }
    EXPECT_EQ(ReadWholeFile(file), "  WARNING careful\n\nmixed\n\n\n");
}

} // namespace
