#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AppStateForTests.h"
#include "conformkit/startup/Versions.h"
#include "WorkingDirectory.h"

namespace
{
const std::filesystem::path kFixtures{CK_FIXTURE_DIR};

class VersionReports : public ::testing::Test
{
protected:
    AppStateForTests m_App;
};

struct FileVersionCase
{
    const char* label;
    const char* name;
    const char* line;
};

class FileVersionLines : public VersionReports, public ::testing::WithParamInterface<FileVersionCase>
{
};

TEST_P(FileVersionLines, ShowTheExportsOrZero)
{
    ScopedWorkingDirectory cwd(kFixtures);
    Common_DisplayFileCmakeVersion(GetParam().name, true);
    EXPECT_TRUE(m_App.Logged(GetParam().line)) << m_App.AllText();
}

INSTANTIATE_TEST_SUITE_P(Versions, FileVersionLines,
                         ::testing::Values(FileVersionCase{"onlyMajorExported", "ckfixture_version",
                                                           "ckfixture_version ver 3.0.0.0"},
                                           FileVersionCase{"absentFile", "ckfixture_absent",
                                                           "ckfixture_absent ver 0.0.0.0"},
                                           FileVersionCase{"emptyName", "", "unknown ver 0.0.0.0"},
                                           FileVersionCase{"alreadyLoaded", "groundwork", "groundwork ver 5.0.2.0"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(VersionReports, EngineBannerReadsOnlyLoadedCopies)
{
    // Files planted in the working directory under the engine's names must not run.
    ScratchFolder scratch;
    for (const char* planted : {"libplanreader.so", "libtermassist.so"})
        std::filesystem::copy_file(kFixtures / "libckfixture_version.so", scratch.Path() / planted);
    ScopedWorkingDirectory cwd(scratch.Path());
    CAppState::SetExecutableVersion(1, 2, 3, 4);

    Common_DisplayEngineFileVersions();

    for (const char* line : {"benchview ver 1.2.3.4", "groundwork ver 5.0.2.0", "termassist ver 0.0.0.0",
                             "conformkit ver 5.0.2.0", "planreader ver 0.0.0.0"})
        EXPECT_TRUE(m_App.Logged(line)) << line << "\n" << m_App.AllText();
    EXPECT_FALSE(LoadedLibraryVersion("planreader").has_value());
}

TEST_F(VersionReports, LoadedLookupFindsLinkedLibraries)
{
    const std::optional<CFileVersion> version = LoadedLibraryVersion("conformkit");
    ASSERT_TRUE(version.has_value());
    EXPECT_EQ(*version, (CFileVersion{5, 0, 2, 0}));
    EXPECT_FALSE(LoadedLibraryVersion("").has_value());
}

TEST_F(VersionReports, ApplicationVersionComesFromALoadableFile)
{
    ScopedWorkingDirectory cwd(kFixtures);
    CAppState::SetApplicationVersion(9, 9, 9, 9);
    Common_InitializeApplicationVersions("ckfixture_absent", true);
    EXPECT_EQ(CAppState::ApplicationVersionMajor(), 9u);
    Common_InitializeApplicationVersions("ckfixture_version", true);
    EXPECT_EQ(CAppState::ApplicationVersionMajor(), 3u);
    EXPECT_EQ(CAppState::ApplicationVersionTweak(), 0u);
}

struct VersionTextCase
{
    const char* label;
    const char* name;
    const char* line;
};

class VersionTextLines : public VersionReports, public ::testing::WithParamInterface<VersionTextCase>
{
};

TEST_P(VersionTextLines, WarnWithoutAName)
{
    Common_DisplayFileVersion(GetParam().name);
    EXPECT_TRUE(m_App.Logged(GetParam().line)) << m_App.AllText();
}

INSTANTIATE_TEST_SUITE_P(Versions, VersionTextLines,
                         ::testing::Values(VersionTextCase{"emptyName", "",
                                                           "Could not get version information for <unknown>."},
                                           VersionTextCase{"named", "libx", "libx ver libx version number: VERSION"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(VersionText, EmptyNameGivesEmptyText)
{
    EXPECT_TRUE(GetFileVersionString("").empty());
    EXPECT_EQ(GetFileVersionString("x").std_string(), "x version number: VERSION");
}
} // namespace
