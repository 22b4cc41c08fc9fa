#include "groundwork/SystemCommand.h"

#include "groundwork/DoThrow.h"

#include <gtest/gtest.h>

#include "TempTree.h"

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

using namespace groundworktest;

// A fresh folder tree: `start` is the working directory during the test,
// `folder` a folder to run in, `file` a regular file.
class SystemCommand : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fs::create_directories(m_Start);
        fs::create_directories(m_Folder);
        WriteFile(m_File, "x");
        fs::current_path(m_Start);
    }

    TempTree m_Tree{"oss-system"};
    fs::path m_Root = m_Tree.Root();
    fs::path m_Start = m_Root / "start";
    fs::path m_Folder = m_Root / "folder";
    fs::path m_File = m_Root / "file.txt";
};

TEST_F(SystemCommand, RunsFromTheFolderAndRestoresTheWorkingDirectory)
{
    enum class Dir { Folder, RegularFile, Missing, Empty };
    const struct {
        const char* name;
        const char* program;
        const char* arguments;
        Dir dir;
        bool expected;
        bool ranInFolder;
    } cases[] = {
        {"runs in the given folder", "pwd", "> where.txt", Dir::Folder, true, true},
        {"a regular file is no folder", "pwd", "> where.txt", Dir::RegularFile, true, false},
        {"a missing folder is no error", "pwd", "> where.txt", Dir::Missing, true, false},
        {"an empty folder text", "pwd", "> where.txt", Dir::Empty, true, false},
        {"program alone, no trailing space", "pwd>where.txt", "", Dir::Folder, true, true},
        {"non-zero exit status", "pwd > where.txt; exit", "3", Dir::Folder, false, true},
        {"ended by a signal", "pwd > where.txt; kill -9 $$", "", Dir::Folder, false, true},
        {"empty command line", "", "", Dir::Folder, true, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        fs::remove(m_Folder / "where.txt");
        fs::remove(m_Start / "where.txt");
        const std::string dirText = row.dir == Dir::Folder        ? m_Folder.string()
                                    : row.dir == Dir::RegularFile ? m_File.string()
                                    : row.dir == Dir::Missing     ? (m_Root / "missing").string()
                                                                  : std::string();
        EXPECT_EQ(oss_system(row.program, row.arguments, basic_sv_wrapper<char>(dirText)), row.expected);
        EXPECT_EQ(fs::current_path(), m_Start);
        if (row.ranInFolder) {
            EXPECT_EQ(ReadFile(m_Folder / "where.txt"), m_Folder.string() + "\n");
        } else if (*row.program) {
            EXPECT_EQ(ReadFile(m_Start / "where.txt"), m_Start.string() + "\n");
        }
    }
}

TEST_F(SystemCommand, FolderErrorPropagatesAndKeepsTheWorkingDirectory)
{
    const std::string tooLong(5000, 'a');
    EXPECT_THROW(oss_system("true", "", basic_sv_wrapper<char>(tooLong)), fs::filesystem_error);
    EXPECT_EQ(fs::current_path(), m_Start);
}

TEST_F(SystemCommand, QuotedTextReachesTheProgramLiterally)
{
    const std::string texts[] = {
        "plain", "", "it's", "$(touch pwned)", "`touch pwned`", "a b\tc\nd", "'\"\\;|&<>*?~", "--option",
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        const CSafeString quoted = ShellQuote(basic_sv_wrapper<char>(text));
        const std::string arguments = std::string("'%s' ") + quoted.get() + " > out.txt";
        ASSERT_TRUE(oss_system("printf", basic_sv_wrapper<char>(arguments), basic_sv_wrapper<char>(m_Folder.string())));
        EXPECT_EQ(ReadFile(m_Folder / "out.txt"), text);
        EXPECT_FALSE(fs::exists(m_Folder / "pwned"));
    }
}

TEST_F(SystemCommand, QuotingRejectsANulByte)
{
    const std::string withNul("a\0b", 3);
    EXPECT_THROW(ShellQuote(basic_sv_wrapper<char>(withNul)), ZelRunTimeException);
}

} // namespace
