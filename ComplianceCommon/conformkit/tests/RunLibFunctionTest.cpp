#include <gtest/gtest.h>

#include <string>

#include "conformkit/state/AppSettings.h"
#include "conformkit/startup/AppStartup.h"
#include "AppStateForTests.h"
#include "conformkit/state/CustomConfiguration.h"
#include "conformkit/startup/LibWrapper.h"
#include "PromptRecorder.h"
#include "conformkit/input/UserInputCmdLine.h"
#include "WorkingDirectory.h"
#include "groundwork/ZelException.h"

namespace
{
const std::filesystem::path kRunLibFunctionFixtures{CK_FIXTURE_DIR};

struct LibFunctionCase
{
    const char* label;
    const char* library;  // null: setting absent
    const char* function; // null: setting absent
    std::uint32_t result;
    const char* thrownStart; // null: nothing thrown
    bool loaded;
    const char* logged;   // null: nothing to look for
    const char* prompted; // null: no prompt
};

class LibFunctionFixture : public ::testing::Test
{
protected:
    LibFunctionFixture() : m_App(std::make_unique<CUserInputCmdLine>(TestCommandLineMgr(), nullptr))
    {
        for (const char* key : {"InitFunctionLib", "InitFunctionName"})
            Settings().RemoveSetting(key, ScopeUserApplication);
    }

    static CAppSettings& Settings() { return *CAppState::AppSettings(); }

    void Set(const char* key, const char* value)
    {
        if (value)
            Settings().UpdateAppSetting(key, value, ScopeUserApplication);
    }

    std::uint32_t Run() { return RunLibFunction(m_Library, Settings(), "InitFunctionLib", "InitFunctionName"); }

    ScopedWorkingDirectory m_Cwd{kRunLibFunctionFixtures};
    AppStateForTests m_App;
    InfoPromptRecorder m_Prompts;
    CLibWrapper m_Library{CSafeString(), true};
};

class RunLibFunctionTest : public LibFunctionFixture, public ::testing::WithParamInterface<LibFunctionCase>
{
};

TEST_P(RunLibFunctionTest, CallsWhatTheSettingsName)
{
    const LibFunctionCase& c = GetParam();
    Set("InitFunctionLib", c.library);
    Set("InitFunctionName", c.function);

    std::string thrown;
    std::uint32_t result = 0xDEAD;
    try {
        result = Run();
    } catch (const ZelException& error) {
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
        thrown = error.what();
    }
    if (c.thrownStart) {
        EXPECT_EQ(thrown.rfind(c.thrownStart, 0), 0u) << thrown;
    } else {
        EXPECT_EQ(result, c.result) << thrown;
    }
    EXPECT_EQ(m_Library.IsLoaded(), c.loaded);
    if (c.logged) {
        EXPECT_TRUE(m_App.Logged(c.logged)) << m_App.AllText();
    }
    if (c.prompted) {
        ASSERT_EQ(m_Prompts.m_Texts.size(), 1u);
        EXPECT_EQ(m_Prompts.m_Texts[0], c.prompted);
    } else {
        EXPECT_TRUE(m_Prompts.m_Texts.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Startup, RunLibFunctionTest,
    ::testing::Values(
        LibFunctionCase{"noLibrarySetting", nullptr, "InitReturnSeven", 0, nullptr, false, nullptr, nullptr},
        LibFunctionCase{"emptyLibrarySetting", "", "InitReturnSeven", 0, nullptr, false, nullptr, nullptr},
        LibFunctionCase{"noFunctionSetting", "ckfixture_init", nullptr, 0, nullptr, true, nullptr, nullptr},
        LibFunctionCase{"emptyFunctionSetting", "ckfixture_init", "", 0, "Couldn't resolve function in library: ",
                        true, nullptr, nullptr},
        LibFunctionCase{"unknownFunction", "ckfixture_init", "NoSuchInit", 0, "Couldn't resolve function in library: ",
                        true, nullptr, nullptr},
        LibFunctionCase{"missingLibrary", "ckfixture_absent", "InitReturnSeven", 0,
                        "Couldn't load library for function: name=ckfixture_absent (", false, nullptr, nullptr},
        LibFunctionCase{"resultPassedBack", "ckfixture_init", "InitReturnSeven", 7, nullptr, true, nullptr, nullptr},
        LibFunctionCase{"messageLoggedAndShown", "ckfixture_init", "InitFillMessage", 0, nullptr, true,
                        "Function failed: no bench attached", "no bench attached"},
        LibFunctionCase{"exitException", "ckfixture_init", "InitThrowExit", 1, nullptr, true, nullptr,
                        "INTERNAL ERROR: library=ckfixture_init, function=InitThrowExit."}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(LibFunctionFixture, MissingLibraryNamesItsFile)
{
    Set("InitFunctionLib", "ckfixture_absent");
    try {
        Run();
        FAIL() << "nothing thrown";
    } catch (const ZelException& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find((std::filesystem::canonical(kRunLibFunctionFixtures) / "libckfixture_absent.so").string()),
                  std::string::npos)
            << text;
    }
}

TEST_F(LibFunctionFixture, ConfigurationFollowsWhatTheFunctionLeaves)
{
    Set("InitFunctionLib", "ckfixture_init");
    Set("InitFunctionName", "InitReplaceConfiguration");
    EXPECT_EQ(Run(), 0u);
    ZelCustomConfiguration* configuration = CAppState::CustomConfiguration();
    ASSERT_NE(configuration, nullptr);
    EXPECT_GE(configuration->TestSuiteFilters().Filters().size(), 2u);

    Set("InitFunctionName", "InitClearConfiguration");
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(CAppState::CustomConfiguration(), nullptr);
}

TEST_F(LibFunctionFixture, ExitExceptionLeavesTheConfigurationAlone)
{
    ZelCustomConfiguration kept(true, "");
    CAppState::CustomConfiguration(&kept);
    Set("InitFunctionLib", "ckfixture_init");
    Set("InitFunctionName", "InitThrowExit");
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(CAppState::CustomConfiguration(), &kept);
    CAppState::CustomConfiguration(nullptr);
}

} // namespace
