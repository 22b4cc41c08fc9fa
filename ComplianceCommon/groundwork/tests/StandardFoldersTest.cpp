#include "groundwork/EnvSwitch.h"
#include "groundwork/StandardFolders.h"

#include "SandboxHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

std::string Text(const CSafeString& value)
{
    return std::string(value.get(), value.size());
}

TEST(StandardFolders, AppendToPathJoinsByThePathRule)
{
    const struct {
        const char* folder;
        const char* name;
        const char* expected;
    } cases[] = {
        {"a", "b", "a/b"},   {"a/", "b", "a/b"},     {"", "b", "b"},          {"a", "/b", "/b"},
        {"a", "", "a/"},     {"a/./", "../b", "a/./../b"}, {"a//", "b//c", "a//b//c"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(std::string(row.folder) + " + " + row.name);
        EXPECT_EQ(Text(AppendToPath(row.folder, row.name)), row.expected);
        EXPECT_EQ(Text(AppendToPath(fs::path(row.folder), row.name)), row.expected);
    }
}

TEST(StandardFolders, LongAndShortPathsAreTheTextUnchanged)
{
    for (const char* text : {"", "relative/dir", "/abs/./x/../y", "with space/é"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Text(MakeLongPath(text)), text);
        EXPECT_EQ(Text(MakeShortPath(text)), text);
    }
    EXPECT_EQ(Text(MakeLongPath(basic_sv_wrapper<wchar_t>(L"w/\u00e9"))), "w/\xC3\xA9");
    EXPECT_EQ(Text(MakeShortPath(basic_sv_wrapper<wchar_t>(L"w/\u00e9"))), "w/\xC3\xA9");
}

// The documents folder counts only when it exists; without it the system
// folders are relative names.
TEST(StandardFolders, SystemFoldersFollowTheDocumentsFolder)
{
    const fs::path documents = benchtest::SandboxHome() / "Documents";
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "documents folder present" : "no documents folder");
        fs::remove_all(documents);
        if (present)
            fs::create_directories(documents);
        const std::string prefix = present ? documents.string() + "/" : std::string();
        EXPECT_EQ(Text(GetNorvaneDocsPathName()), prefix + "Norvane Test Suite");
        EXPECT_EQ(Text(GetWorkFilesFolderPathName()), prefix + "Norvane Test Suite/Work Files");
        EXPECT_EQ(Text(GetNorvaneJsonFolderPathName()), prefix + "Norvane Test Suite/Downloaded Norvane Vendor File");
        EXPECT_FALSE(fs::exists(documents / "Norvane Test Suite"));
    }
    fs::remove_all(documents);
}

TEST(StandardFolders, EnvironmentSwitches)
{
    const char* name = "GROUNDWORK_TEST_SWITCH";
    const struct {
        const char* value; // null: not set
        bool expected;
    } cases[] = {
        {nullptr, false}, {"", false},    {"0", false},   {"0x0", false},  {"no", false},    {"abc", false},
        {"0b", false},    {"0x", false},  {"0b0", false}, {"08", false},   {" ", false},     {"1", true},
        {"0x1", true},    {"0X10", true}, {"0b1", true},  {"0B10", true},  {" 2", true},     {"5abc", true},
        {"7days", true},  {"010", true},  {"-1", true},   {"+3", true},    {"\t\n0x2", true},
        {"99999999999999999999999", true},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        if (row.value)
            setenv(name, row.value, 1);
        else
            unsetenv(name);
        EXPECT_EQ(CheckEnvVar(name), row.expected);
    }
    unsetenv(name);
    EXPECT_FALSE(CheckEnvVar(""));
    EXPECT_FALSE(CheckEnvVar(basic_sv_wrapper<char>()));
}

} // namespace
