#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conformkit/startup/LibWrapper.h"
#include "WorkingDirectory.h"

namespace
{
const std::filesystem::path kLibWrapperFixtures{CK_FIXTURE_DIR};

std::string Str(const CSafeString& text)
{
    return std::string(text.get(), text.size());
}

struct NameCase
{
    const char* label;
    const char* bare;
    bool library;
    const char* expectedName;
};

class LibraryNames : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(LibraryNames, WrapLibrariesAndKeepExecutables)
{
    const NameCase& c = GetParam();
    const CSafeString made = c.library ? MakeLibraryName(c.bare) : MakeExeName(c.bare);
    EXPECT_EQ(Str(made), c.expectedName);
}

INSTANTIATE_TEST_SUITE_P(Loader, LibraryNames,
                         ::testing::Values(NameCase{"bare", "fabrictests", true, "libfabrictests.so"},
                                           NameCase{"alreadyWrapped", "libx.so", true, "liblibx.so.so"},
                                           NameCase{"withFolder", "/opt/x", true, "lib/opt/x.so"},
                                           NameCase{"executable", "benchcmd", false, "benchcmd"}),
                         [](const auto& info) { return std::string(info.param.label); });

struct FullPathCase
{
    const char* label;
    const char* workingSubfolder; // made under a scratch folder, then entered
    const char* input;
    const char* expectedUnderScratch; // null: expected is `input` itself
};

class FullPaths : public ::testing::TestWithParam<FullPathCase>
{
};

TEST_P(FullPaths, ResolveAgainstTheWorkingDirectory)
{
    const FullPathCase& c = GetParam();
    ScratchFolder scratch;
    std::filesystem::create_directories(scratch.Path() / c.workingSubfolder);
    ScopedWorkingDirectory cwd(scratch.Path() / c.workingSubfolder);

    const std::string expected =
        c.expectedUnderScratch ? (scratch.Path() / c.expectedUnderScratch).string() : std::string(c.input);
    EXPECT_EQ(Str(MakeFullPath(c.input)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Loader, FullPaths,
    ::testing::Values(FullPathCase{"bareFile", "srv/t", "libfabrictests.so", "srv/t/libfabrictests.so"},
                      FullPathCase{"parent", "home/u/bin", "../libx.so", "home/u/libx.so"},
                      FullPathCase{"absoluteUnchanged", "a", "/opt/tests/./libx.so", nullptr},
                      FullPathCase{"prefixedFolder", "a", "lib/opt/x.so", "a/lib/opt/x.so"},
                      FullPathCase{"dotsAndDoubles", "a", ".//b/../c/", "a/c"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(LoaderPaths, EmptyPathGivesEmpty)
{
    EXPECT_TRUE(MakeFullPath("").empty());
    EXPECT_TRUE(MakeFullPath(basic_sv_wrapper<char>()).empty());
}

TEST(LoaderPaths, RemovedWorkingDirectoryGivesEmpty)
{
    ScratchFolder scratch;
    const auto gone = scratch.Path() / "gone";
    std::filesystem::create_directories(gone);
    ScopedWorkingDirectory cwd(gone);
    std::filesystem::remove(gone);
    EXPECT_TRUE(MakeFullPath("libx.so").empty());
    EXPECT_TRUE(MakeFullPathQString(CSafeString("libx.so")).isEmpty());
}

struct JoinCase
{
    const char* label;
    std::vector<const char*> parts;
    std::filesystem::path::format format;
    const char* expected;
};

class PathJoins : public ::testing::TestWithParam<JoinCase>
{
};

TEST_P(PathJoins, FollowTheAppendRule)
{
    const JoinCase& c = GetParam();
    std::vector<basic_sv_wrapper<char>> parts;
    for (const char* part : c.parts)
        parts.emplace_back(part);
    EXPECT_EQ(Str(MakePath(parts, c.format)), c.expected);
}

constexpr auto kGeneric = std::filesystem::path::generic_format;
constexpr auto kNative = std::filesystem::path::native_format;

INSTANTIATE_TEST_SUITE_P(Loader, PathJoins,
                         ::testing::Values(JoinCase{"three", {"x", "y", "z"}, kGeneric, "x/y/z"},
                                           JoinCase{"rootReplaces", {"x", "/y"}, kGeneric, "/y"},
                                           JoinCase{"genericCollapses", {"x//", "y"}, kGeneric, "x/y"},
                                           JoinCase{"nativeKeeps", {"x//", "y"}, kNative, "x//y"},
                                           JoinCase{"emptyPartTrails", {"x", ""}, kGeneric, "x/"},
                                           JoinCase{"onlyRoot", {"//"}, kGeneric, "/"},
                                           JoinCase{"nothing", {}, kGeneric, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

class LoaderFixture : public ::testing::Test
{
protected:
    ScopedWorkingDirectory m_Cwd{kLibWrapperFixtures};
};

TEST_F(LoaderFixture, LoadsByBareNameAndResolvesPlainNames)
{
    CLibWrapper wrapper(CSafeString("ckfixture_loader"), true);
    EXPECT_EQ(Str(wrapper.GetPath()), (std::filesystem::canonical(kLibWrapperFixtures) / "libckfixture_loader.so").string());
    EXPECT_FALSE(wrapper.IsLoaded());
    ASSERT_TRUE(wrapper.OpenLibrary());
    EXPECT_TRUE(wrapper.OpenLibrary());
    auto answer = reinterpret_cast<int (*)()>(wrapper.GetFunction("FixtureAnswer"));
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    // Unloaded again, as the test found it: a loaded library stays loaded for the whole process.
    EXPECT_TRUE(wrapper.CloseLibrary());
}

TEST_F(LoaderFixture, UnknownOrEmptySymbolResolvesToNull)
{
    CLibWrapper wrapper(CSafeString("ckfixture_version"), true);
    ASSERT_TRUE(wrapper.OpenLibrary());
    EXPECT_EQ(wrapper.GetFunction("NoSuchFunction"), nullptr);
    EXPECT_FALSE(Str(wrapper.GetDiagnostic()).empty());
    EXPECT_EQ(wrapper.GetFunction(""), nullptr);
}

TEST_F(LoaderFixture, MissingLibraryFailsWithADiagnostic)
{
    CLibWrapper wrapper(CSafeString("ckfixture_absent"), true);
    EXPECT_FALSE(wrapper.OpenLibrary());
    EXPECT_FALSE(wrapper.IsLoaded());
    EXPECT_NE(Str(wrapper.GetDiagnostic()).find("libckfixture_absent.so"), std::string::npos);
}

TEST_F(LoaderFixture, FunctionStaysCallableAfterItsWrapperIsGone)
{
    int (*answer)() = nullptr;
    {
        CLibWrapper wrapper(CSafeString("ckfixture_version"), true);
        answer = reinterpret_cast<int (*)()>(wrapper.GetFunction("FixtureAnswer"));
    }
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
}

struct RenameCase
{
    const char* label;
    const char* newName;
    bool staysLoaded;
    bool pathEmpty;
};

class LoaderRename : public LoaderFixture, public ::testing::WithParamInterface<RenameCase>
{
};

TEST_P(LoaderRename, KeepsOrUnloads)
{
    const RenameCase& c = GetParam();
    // A second wrapper would pin the file; only this one holds it.
    CLibWrapper wrapper(CSafeString("ckfixture_version"), true);
    ASSERT_TRUE(wrapper.OpenLibrary());
    wrapper.SetName(c.newName, true);
    EXPECT_EQ(wrapper.IsLoaded(), c.staysLoaded);
    EXPECT_EQ(wrapper.GetPath().empty(), c.pathEmpty);
}

INSTANTIATE_TEST_SUITE_P(Loader, LoaderRename,
                         ::testing::Values(RenameCase{"sameName", "ckfixture_version", true, false},
                                           RenameCase{"otherName", "ckfixture_absent", false, false},
                                           RenameCase{"emptyName", "", false, true}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(LoaderFixture, CloseUnloadsAnOnlyHandle)
{
    CLibWrapper wrapper(CSafeString("ckfixture_version"), true);
    ASSERT_TRUE(wrapper.OpenLibrary());
    EXPECT_TRUE(wrapper.CloseLibrary());
    EXPECT_FALSE(wrapper.IsLoaded());
}

TEST_F(LoaderFixture, ExecutableNameIsUsedUnchanged)
{
    CLibWrapper wrapper(CSafeString("libckfixture_version.so"), false);
    EXPECT_TRUE(wrapper.OpenLibrary());
}
} // namespace
