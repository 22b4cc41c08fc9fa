// The system's reason for refusing a file in a folder: a full disk, a folder the account may not
// write, one that is missing; none for a folder that takes the file, which keeps nothing of it.
#include "groundwork/WriteRefusal.h"

#include "SandboxHome.h"
#include "SmallTmpfs.h"
#include "WithoutPermissionOverride.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(WriteRefusal, NamesTheSystemsReason)
{
    const fs::path home = benchtest::SandboxHome() / "write-refusal";
    fs::create_directories(home / "writable");
    fs::create_directories(home / "read-only");
    fs::permissions(home / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    const struct {
        fs::path folder;
        const char* refusal;
    } rows[] = {
        {home / "writable", ""},
        {home / "missing", "No such file or directory"},
        {home / "read-only", "Permission denied"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.folder.string());
        const benchtest::WithoutPermissionOverride unprivileged;
        EXPECT_EQ(FolderWriteRefusal(row.folder), row.refusal);
    }
    EXPECT_TRUE(fs::is_empty(home / "writable")) << "the probe is removed";
}

// A full disk takes an empty file and refuses its first bytes; where no small file system can be
// mounted, a file-size limit stands in for it.
TEST(WriteRefusal, NamesAFullDisk)
{
    const benchtest::SmallTmpfs disk(16 * 1024);
    if (disk.Mounted()) {
        disk.Fill();
        EXPECT_EQ(FolderWriteRefusal(disk.Folder()), "No space left on device");
        return;
    }
    const fs::path folder = benchtest::SandboxHome() / "limited";
    fs::create_directories(folder);
    EXPECT_EQ(benchtest::InChildWithFileSizeLimit(0, [&] { return FolderWriteRefusal(folder); }), "File too large");
    EXPECT_TRUE(fs::is_empty(folder));
}

// A folder made with its parents names the first one the system refuses, not the one asked for.
TEST(WriteRefusal, AFolderThatCannotBeMadeIsNamedByTheFirstPartRefused)
{
    const fs::path home = benchtest::SandboxHome() / "folder-refusal";
    fs::create_directories(home / "read-only");
    fs::permissions(home / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    std::ofstream(home / "a-file") << "in the way";
    const struct {
        const char* name;
        fs::path folder;
        fs::path refused; // empty: made
        const char* reason;
    } rows[] = {
        {"made with its parents", home / "new" / "below", {}, ""},
        {"there already", home / "read-only", {}, ""},
        {"below a folder that cannot be written", home / "read-only" / "new" / "below", home / "read-only" / "new",
         "Permission denied"},
        {"below a file", home / "a-file" / "below", home / "a-file" / "below", "Not a directory"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const benchtest::WithoutPermissionOverride unprivileged;
        const std::optional<FolderRefusal> refusal = MakeFolder(row.folder);
        ASSERT_EQ(refusal.has_value(), !row.refused.empty());
        if (refusal) {
            EXPECT_EQ(refusal->What(), "the folder " + row.refused.string() + " could not be made");
            EXPECT_EQ(refusal->reason.message(), row.reason);
        } else {
            EXPECT_TRUE(fs::is_directory(row.folder));
        }
    }
    fs::permissions(home / "read-only", fs::perms::owner_all);
    fs::remove_all(home);
}

} // namespace
