#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "conformkit/log/FileOwnership.h"
#include "ScratchFiles.h"

namespace fs = std::filesystem;

namespace {

fs::path Scratch(char const* name) { return conformtest::ScratchPath("ownership", name); }

TEST(FilePermissions, AddsTheMissingReadWriteBits)
{
    struct {
        fs::perms before;
        fs::perms after;
    } const rows[] = {
        {fs::perms(0600), fs::perms(0664)},
        {fs::perms(0755), fs::perms(0775)},
        {fs::perms(0666), fs::perms(0666)},
        {fs::perms(0777), fs::perms(0777)},
    };
    for (auto const& row : rows) {
        fs::path file = Scratch("mode.txt");
        std::ofstream(file) << "x";
        fs::permissions(file, row.before);
        EXPECT_TRUE(FixFilePermissions(file));
        EXPECT_EQ(fs::status(file).permissions(), row.after);
    }
    EXPECT_TRUE(FixFilePermissions(Scratch("missing.txt")));
}

TEST(FilePermissions, LinksAreLeftAlone)
{
    fs::path target = Scratch("target.txt");
    std::ofstream(target) << "x";
    fs::permissions(target, fs::perms(0600));
    fs::path link = Scratch("link.txt");
    fs::create_symlink(target, link);
    EXPECT_TRUE(FixFilePermissions(link));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms(0600));
}

TEST(FileOwner, OwnFilesNeedNoChange)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "runs as the superuser";
    fs::path file = Scratch("mine.txt");
    std::ofstream(file) << "x";
    EXPECT_TRUE(FixFileOwner(file));
    EXPECT_FALSE(FixFileOwner(Scratch("absent.txt")));
}

// Under sudo: files go to SUDO_UID:SUDO_GID, and a planted link's target stays the system's.
TEST(FileOwner, UnderSudoHandsOverFilesButNotLinkTargets)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs the superuser";
    setenv("SUDO_UID", "1234x", 1);
    setenv("SUDO_GID", "2345", 1);
    fs::path file = Scratch("report.html");
    std::ofstream(file) << "x";
    fs::path target = Scratch("system-file");
    std::ofstream(target) << "secret";
    fs::path link = Scratch("planted");
    fs::create_symlink(target, link);

    EXPECT_TRUE(FixFileOwner(file));
    EXPECT_TRUE(FixFileOwner(link));
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 1234u);
    EXPECT_EQ(info.st_gid, 2345u);
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_gid, 0u);
    unsetenv("SUDO_UID");
    unsetenv("SUDO_GID");
}

} // namespace
