#include "groundwork/FileCopy.h"

#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"

#include <gtest/gtest.h>

#include "SandboxHome.h"
#include "SmallTmpfs.h"
#include "TempTree.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

using namespace groundworktest;

// Every case runs in a fresh tree, from its root as working directory:
//   src.txt "new"       old.txt "old"        link.txt (hard link to src.txt)
//   out/src.txt "stale" pipe (FIFO)          blocked/src.txt/ (a folder)
class FileCopy : public ::testing::Test
{
protected:
    void FreshTree()
    {
        m_Tree.reset();
        m_Tree = std::make_unique<TempTree>("zel-copy");
        const fs::path root = m_Tree->Root();
        fs::create_directories(root / "out");
        fs::create_directories(root / "blocked" / "src.txt");
        WriteFile(root / "src.txt", "new");
        WriteFile(root / "old.txt", "old");
        WriteFile(root / "out" / "src.txt", "stale");
        fs::create_hard_link(root / "src.txt", root / "link.txt");
        ASSERT_EQ(mkfifo((root / "pipe").c_str(), 0600), 0);
    }

    std::unique_ptr<TempTree> m_Tree;
};

struct CopyCase {
    const char* name;
    const char* source;
    const char* destination;
    std::optional<std::string> result;  // the returned path; nothing when the copy fails
    std::string failure;                // the exception text of fail type Throw (a prefix for file-system errors)
    const char* checkedFile = nullptr;  // a file whose content the copy leaves as `content`
    const char* content = nullptr;
};

const CopyCase kCopyCases[] = {
    {"onto itself", "src.txt", "src.txt", "src.txt", "", "src.txt", "new"},
    {"onto itself by another text", "src.txt", "./src.txt", "./src.txt", "", "src.txt", "new"},
    {"onto a hard link of itself", "src.txt", "link.txt", "link.txt", "", "src.txt", "new"},
    {"replaces an existing file", "src.txt", "old.txt", "old.txt", "", "old.txt", "new"},
    {"into a folder", "src.txt", "out", "out/src.txt", "", "out/src.txt", "new"},
    {"into a folder given with a slash", "src.txt", "out/", "out/src.txt", "", "out/src.txt", "new"},
    {"creates a file in an existing folder", "src.txt", "out/new.txt", "out/new.txt", "", "out/new.txt", "new"},
    {"missing parent folder", "src.txt", "missing/new.txt", std::nullopt,
     "Unable to copy file '' to 'Cannot copy to destination: missing/new.txt does not exist.'."},
    {"bare name without a folder part", "src.txt", "fresh.txt", std::nullopt,
     "Unable to copy file '' to 'Cannot copy to destination: fresh.txt does not exist.'."},
    {"missing source", "nosuch.txt", "old.txt", std::nullopt,
     "Unable to copy file 'Cannot copy from source: nosuch.txt does not exist.' to ''.", "old.txt", "old"},
    {"both sides fail", "nosuch.txt", "missing/x.txt", std::nullopt,
     "Unable to copy file 'Cannot copy from source: nosuch.txt does not exist.' to "
     "'Cannot copy to destination: missing/x.txt does not exist.'."},
    {"source is a folder", "out", "old.txt", std::nullopt,
     "Unable to copy file 'Cannot copy from source: out is a directory.' to ''."},
    {"source is a FIFO", "pipe", "old.txt", std::nullopt,
     "Unable to copy file 'Cannot copy from source: pipe is not a standard file type.' to ''."},
    {"destination is a FIFO", "src.txt", "pipe", std::nullopt,
     "Unable to copy file '' to 'Cannot copy to destination: pipe is not a regular file.'."},
    {"the copy itself fails", "src.txt", "blocked", std::nullopt,
     "Unable to copy file 'src.txt' to .blocked':\n   status = "},
};

TEST_F(FileCopy, ResultsAndFailTypes)
{
    for (const auto failType : {ECopyFailType::Throw, ECopyFailType::ReturnEmpty, static_cast<ECopyFailType>(7)}) {
        for (const auto& row : kCopyCases) {
            SCOPED_TRACE(std::string(row.name) + ", fail type " + std::to_string(static_cast<int>(failType)));
            FreshTree();
            std::optional<CSafeString> result;
            std::string failure;
            try {
                result = ZelCopyFile(row.source, row.destination, failType);
            } catch (const ZelRunTimeException& e) {
                failure = e.what();
                EXPECT_EQ(e.m_Status, TEST_STATUS_ABORT);
            }
            ASSERT_EQ(result.has_value(), row.result.has_value());
            if (result) {
                EXPECT_EQ(std::string(result->get()), *row.result);
            }
            if (failType == ECopyFailType::Throw && !row.result) {
                EXPECT_EQ(failure.substr(0, row.failure.size()), row.failure);
            } else {
                EXPECT_EQ(failure, "");
            }
            if (row.checkedFile) {
                EXPECT_EQ(ReadFile(row.checkedFile), row.content);
            }
        }
    }
}

TEST_F(FileCopy, CheckMessagesCarryTheIndentation)
{
    FreshTree();
    CFormattedString::m_sIndentLevel = 2;
    std::string failure;
    try {
        ZelCopyFile("src.txt", "missing/new.txt", ECopyFailType::Throw);
    } catch (const ZelRunTimeException& e) {
        failure = e.what();
    }
    CFormattedString::m_sIndentLevel = 0;
    EXPECT_EQ(failure, "Unable to copy file '' to '    Cannot copy to destination: missing/new.txt does not exist.'.");
}

// What a folder holds, one "name: size" line a file.
std::string Contents(const fs::path& folder)
{
    std::string listing;
    for (const auto& entry : fs::directory_iterator(folder))
        listing += entry.path().filename().string() + ": " + std::to_string(entry.file_size()) + "\n";
    return listing;
}

// A disk that refuses the copy half-way (too full for it) keeps nothing of it: neither a copy
// that broke off where there was none, nor a file it was to replace cut short. Where no small
// file system can be mounted, a file-size limit stands in for the full disk.
TEST(FileCopyToAFullDisk, LeavesNothingOfTheCopyAndTheFileItWasToReplaceAsItWas)
{
    const fs::path home = benchtest::SandboxHome() / "copy-to-a-full-disk";
    fs::create_directories(home);
    const fs::path source = home / "vif.xml";
    WriteFile(source, std::string(64 * 1024, 'v'));
    const benchtest::SmallTmpfs disk(16 * 1024);
    const fs::path folder = disk.Mounted() ? disk.Folder() : home / "limited";
    fs::create_directories(folder);
    WriteFile(folder / "old.xml", "old");
    const struct {
        const char* name;
        fs::path destination;
    } rows[] = {{"into its folder", folder}, {"onto a file", folder / "old.xml"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto copy = [&] {
            return std::string(ZelCopyFile(source.string(), row.destination.string(), ECopyFailType::ReturnEmpty)
                                   ? "copied"
                                   : "refused");
        };
        EXPECT_EQ(disk.Mounted() ? copy() : benchtest::InChildWithFileSizeLimit(8 * 1024, copy), "refused");
        EXPECT_EQ(Contents(folder), "old.xml: 3\n");
        EXPECT_EQ(ReadFile(folder / "old.xml"), "old");
    }
    fs::remove_all(home);
}

// The umask while it lives.
class Umask
{
public:
    explicit Umask(mode_t mask) : m_Before(::umask(mask)) {}
    ~Umask() { ::umask(m_Before); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_Before;
};

// A copy is a file the run makes: its permissions are the source's as far as the umask allows,
// whatever the file it replaces had.
TEST_F(FileCopy, TheCopysPermissionsAreTheSourcesAsTheUmaskAllows)
{
    const struct {
        const char* name;
        mode_t umask;
        fs::perms source;
        const char* destination;
        fs::perms copy;
    } rows[] = {
        {"a private umask", 077, fs::perms(0644), "out", fs::perms(0600)},
        {"a private umask, onto a file", 077, fs::perms(0644), "old.txt", fs::perms(0600)},
        {"the usual umask", 022, fs::perms(0644), "out", fs::perms(0644)},
        {"a private source", 022, fs::perms(0600), "out", fs::perms(0600)},
        {"a file open to all replaced", 022, fs::perms(0640), "old.txt", fs::perms(0640)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FreshTree();
        fs::permissions("src.txt", row.source);
        fs::permissions("old.txt", fs::perms(0666));
        const Umask mask(row.umask);
        const std::optional<CSafeString> copy = ZelCopyFile("src.txt", row.destination, ECopyFailType::Throw);
        ASSERT_TRUE(copy);
        EXPECT_EQ(fs::status(copy->to_path()).permissions(), row.copy);
        EXPECT_EQ(ReadFile(copy->to_path()), "new");
    }
}

} // namespace
