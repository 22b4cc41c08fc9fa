#include "groundwork/FileCopy.h"

#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"

#include <gtest/gtest.h>

#include "TempTree.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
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

} // namespace
