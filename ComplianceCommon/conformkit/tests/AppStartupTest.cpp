#include <gtest/gtest.h>

#include <xercesc/util/PlatformUtils.hpp>

#include <QCoreApplication>
#include <QSettings>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conformkit/state/AppSettings.h"
#include "conformkit/startup/AppStartup.h"
#include "AppStateForTests.h"
#include "AppStateHarness.h"
#include "WorkingDirectory.h"
#include "conformkit/startup/CommandLine.h"
#include "conformkit/startup/CoreApplication.h"
#include "conformkit/log/LoggerConsole.h"
#include "groundwork/QtSignaler.h"
#include "groundwork/StandardFolders.h"
#include "conformkit/input/UserInputCmdLine.h"
#include "conformkit/startup/SimulatedBench.h"
#include "groundwork/TimeScale.h"

namespace
{
// What a front end owns across start-up: its application wrapper and outputter.
class StartupFixture : public ::testing::Test
{
protected:
    StartupFixture()
    {
        EnsureQtApplication();
        conformtest::RegisterInstalledApp();
    }
    ~StartupFixture() override { CAppState::CleanupAppState(); }

    void Start(std::vector<std::string> args, const std::vector<CommandLineOptionDesc>& options = {})
    {
        std::vector<const char*> argv;
        for (const std::string& arg : args)
            argv.push_back(arg.c_str());
        InitializeRudOzovoduvorApplication(m_Application, new ZelLoggerConsole(m_Manager, nullptr),
                                           new CUserInputCmdLine(m_Manager, nullptr), &m_Outputter, 1, 2, 3, 4,
                                           AppUITypeCommandLine, static_cast<int>(argv.size()), argv.data(), options);
    }

    static std::string Runtime(const char* key)
    {
        CSafeString value;
        if (!CAppState::AppSettings()->GetAppSetting(key, value, ScopeRuntime))
            return "<absent>";
        return value.std_string();
    }

    CCmdLineApplicationImpl m_Impl;
    CCmdLineApplication m_Application{m_Impl};
    conformtest::CapturingOutputter m_Outputter;
    CCommandLineMgr m_Manager;
};

struct ArgvCase
{
    const char* label;
    std::vector<std::string> args;
    bool starts;
    const char* runtimeKey; // a run-time setting checked when starting; null for none
    const char* runtimeValue;
};

class StartupArguments : public StartupFixture, public ::testing::WithParamInterface<ArgvCase>
{
};

TEST_P(StartupArguments, ParseOrReportTheMissingApplication)
{
    const ArgvCase& c = GetParam();
    const std::vector<CommandLineOptionDesc> extra{{QStringList{"vif", "v"}, "The VIF.", "vif", ""},
                                                   {QStringList{"repeat"}, "Runs.", "repeat", "1"}};
    if (!c.starts) {
        EXPECT_ANY_THROW(Start(c.args, extra));
        EXPECT_FALSE(CAppState::AppStateSet());
        EXPECT_TRUE(CAppState::HasQtSignaler());
        return;
    }
    ASSERT_NO_THROW(Start(c.args, extra));
    ASSERT_TRUE(CAppState::AppStateSet());
    EXPECT_EQ(CAppState::UIType(), AppUITypeCommandLine);
    EXPECT_EQ(CAppState::AppFamily(), ApplicationFamilyNorvane);
    EXPECT_EQ(CAppState::ExecutableVersionTweak(), 4u);
    EXPECT_EQ(QCoreApplication::applicationName().toStdString(), conformtest::kAppName);
    EXPECT_EQ(QCoreApplication::organizationName().toStdString(), "Norvane");
    if (c.runtimeKey) {
        EXPECT_EQ(Runtime(c.runtimeKey), c.runtimeValue);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupArguments,
    ::testing::Values(ArgvCase{"nothing", {}, false, nullptr, nullptr},
                      ArgvCase{"programOnly", {"benchcmd"}, false, nullptr, nullptr},
                      ArgvCase{"upperCaseOption", {"benchcmd", "-APP", conformtest::kAppName}, false, nullptr,
                               nullptr},
                      ArgvCase{"singleDashWord", {"benchcmd", "-app", conformtest::kAppName}, true, nullptr,
                               nullptr},
                      ArgvCase{"doubleDash", {"benchcmd", "--app", conformtest::kAppName}, true, nullptr,
                               nullptr},
                      ArgvCase{"extraOption", {"benchcmd", "-app", conformtest::kAppName, "-vif", "/srv/a.xml"},
                               true, "vif", "/srv/a.xml"},
                      ArgvCase{"extraAlias", {"benchcmd", "-app", conformtest::kAppName, "-v", "/srv/b.xml"}, true,
                               nullptr, nullptr},
                      ArgvCase{"undeclaredOption", {"benchcmd", "-bogus", "-app", conformtest::kAppName}, true,
                               "vif", "<absent>"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(StartupFixture, CreatesTheCommonFolders)
{
    const std::filesystem::path vendorFolder(GetNorvaneJsonFolderPathName().std_string());
    const std::filesystem::path workFolder(GetWorkFilesFolderPathName().std_string());
    std::filesystem::remove_all(vendorFolder);
    std::filesystem::create_directories(workFolder);
    Start({"benchcmd", "-app", conformtest::kAppName});
    EXPECT_TRUE(std::filesystem::is_directory(vendorFolder));
    EXPECT_TRUE(std::filesystem::is_directory(workFolder));
}

TEST_F(StartupFixture, BlockedFolderIsReportedAndLeavesNoState)
{
    const std::filesystem::path vendorFolder(GetNorvaneJsonFolderPathName().std_string());
    std::filesystem::remove_all(vendorFolder);
    std::filesystem::create_directories(vendorFolder.parent_path());
    { std::ofstream(vendorFolder) << "a file where a folder belongs"; }
    EXPECT_ANY_THROW(Start({"benchcmd", "-app", conformtest::kAppName}));
    EXPECT_FALSE(CAppState::AppStateSet());
    std::filesystem::remove(vendorFolder);
}

TEST_F(StartupFixture, XmlPlatformIsInitialisedOnceAndTerminatedAtCleanup)
{
    Start({"benchcmd", "-app", conformtest::kAppName});
    EXPECT_TRUE(CAppState::m_XmlInitialized);
    Start({"benchcmd", "-app", conformtest::kAppName}); // a second start keeps the state it finds
    EXPECT_TRUE(CAppState::m_XmlInitialized);
    CAppState::CleanupAppState();
    EXPECT_FALSE(CAppState::m_XmlInitialized);
    // One terminate undid the only initialisation.
    EXPECT_EQ(xercesc::XMLPlatformUtils::fgMemoryManager, nullptr);
    CAppState::CleanupAppState();
    EXPECT_FALSE(CAppState::HasQtSignaler());
}

TEST_F(StartupFixture, SecondStartKeepsTheFirstState)
{
    Start({"benchcmd", "-app", conformtest::kAppName});
    CUserInput* first = CAppState::UserInput();
    Start({"benchcmd", "-app", conformtest::kAppName});
    EXPECT_EQ(CAppState::UserInput(), first);
}

TEST_F(StartupFixture, VerbositySettingsAreRead)
{
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane",
                           QString(conformtest::kAppName) + "_T");
        settings.setValue("ZelLogVerbosity", "5");
        settings.setValue("IndexVerbose", "true");
        settings.sync();
    }
    Start({"benchcmd", "-app", conformtest::kAppName});
    EXPECT_EQ(CAppState::ZelLogVerbosityLevel(), Detailed);
    EXPECT_TRUE(CAppState::IndexVerbose());
    EXPECT_NE(m_Outputter.AllText().find("Enabling consumer/producer output for RX ring."), std::string::npos);
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", QString(conformtest::kAppName) + "_T");
    settings.remove("ZelLogVerbosity");
    settings.remove("IndexVerbose");
}

// The clock's scale and the simulated bench, both set up at start-up.
class BenchStartup : public StartupFixture
{
protected:
    ~BenchStartup() override
    {
        unsetenv("ZEL_TIME_SCALE");
        unsetenv("ZEL_BENCH");
        InstallTimeScale(1);
    }
    std::string StartError()
    {
        try {
            Start({"benchcmd", "-app", conformtest::kAppName});
        } catch (const std::exception& error) {
            return error.what();
        }
        return {};
    }
};

TEST_F(BenchStartup, ZelTimeScaleSpeedsUpTheProcessClock)
{
    setenv("ZEL_TIME_SCALE", "250", 1);
    EXPECT_EQ(StartError(), "");
    EXPECT_EQ(InstalledTimeScale(), 250u);
}

TEST_F(BenchStartup, ABadTimeScaleStopsStartUpNamingTheValue)
{
    setenv("ZEL_TIME_SCALE", "fast", 1);
    EXPECT_EQ(StartError(), "ZEL_TIME_SCALE must be a whole number from 1 to 1000000, not \"fast\"");
    EXPECT_EQ(InstalledTimeScale(), 1u);
}

TEST_F(BenchStartup, WithoutABenchNothingOfItIsLoaded)
{
    EXPECT_EQ(StartError(), "");
    EXPECT_FALSE(SimulatedBench::Selected());
    EXPECT_EQ(SimulatedBench::Entry("BenchSimActive"), nullptr);
}

TEST_F(BenchStartup, ABenchFileThatCannotBeMadeStopsStartUpNamingWhy)
{
    const std::string here = std::filesystem::current_path().string();
    const struct {
        const char* name;
        const char* value;
        std::string error;
    } rows[] = {
        {"missing", "/nonexistent/bench.json", "Simulated bench: /nonexistent/bench.json: does not exist"},
        {"relative", "no-such-folder/bench.json",
         "Simulated bench: no-such-folder/bench.json: does not exist (a relative path, taken from the folder " + here + ")"},
        {"empty", "",
         "Simulated bench: ZEL_BENCH is set but empty: no bench file was given (unset ZEL_BENCH to run on real hardware)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        setenv("ZEL_BENCH", row.value, 1);
        EXPECT_EQ(StartError(), row.error);
    }
}

TEST_F(BenchStartup, TheSelectedBenchIsMadeAtStartUp)
{
    const ScratchFolder folder;
    const std::filesystem::path file = folder.Path() / "startup-bench.json";
    std::ofstream(file) << R"({"host": {"hostInterfaces": [{"pci": "0000:00:0d.2"}]}})";
    setenv("ZEL_BENCH", file.c_str(), 1);
    EXPECT_EQ(StartError(), "");
    EXPECT_TRUE(SimulatedBench::Selected());
    const auto active = reinterpret_cast<int (*)()>(SimulatedBench::Entry("BenchSimActive"));
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active(), 1);
}

TEST_F(BenchStartup, TheEnvironmentWinsOverTheSetting)
{
    EXPECT_EQ(StartError(), "");
    EXPECT_EQ(SimulatedBench::SelectedFile(), "");
    CAppState::AppSettings()->UpdateAppSetting("SimulatedBench", "/from/the/setting.json", ScopeRuntime);
    EXPECT_EQ(SimulatedBench::SelectedFile(), "/from/the/setting.json");
    setenv("ZEL_BENCH", "/from/the/environment.json", 1);
    EXPECT_EQ(SimulatedBench::SelectedFile(), "/from/the/environment.json");
}
} // namespace
