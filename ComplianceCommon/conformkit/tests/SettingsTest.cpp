#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include <QSettings>
#include <gtest/gtest.h>

#include "conformkit/state/AppSettings.h"
#include "AppStateHarness.h"
#include "conformkit/state/DebugConfig.h"
#include "SandboxHome.h"
#include "ScratchFiles.h"
#include "groundwork/ZelException.h"

using namespace conformtest;
namespace fs = std::filesystem;

namespace {

fs::path UserConfig() { return benchtest::SandboxHome() / ".config" / "Norvane"; }
fs::path SystemConfig() { return benchtest::SandboxHome() / "etc-xdg" / "Norvane"; }

std::string FileText(fs::path const& path) { return ReadWholeFile(path); }

CAppSettings& Store() { return *CAppState::AppSettings(); }

std::string Construct(QStringList const& args)
{
    RegisterInstalledApp();
    CCmdLineApplicationImpl impl;
    CCmdLineApplication application(impl);
    CCommandLineParserImpl parserImpl;
    ParseCommandLine(parserImpl, args);
    try {
        CAppSettings settings(application, CCommandLineParser(parserImpl));
        return std::string("ok:") + settings.AppName().get() + "|" + settings.AppFullName().get();
    } catch (ZelRunTimeException const& error) {
        return error.what();
    }
}

TEST(SettingsConstruction, ChecksTheApplicationAgainstInstalled)
{
    struct {
        QStringList args;
        char const* result;
    } const rows[] = {
        {{"unit"}, "Command line error: -app not specified.\nCommand line:\n  -app:     \n  -title:   "},
        {{"unit", "-app", ""}, "Command line error: -app not specified.\nCommand line:\n  -app:     \n  -title:   "},
        {{"unit", "-app", "Nobody"}, "Command line error '-app' application not found: Nobody."},
        {{"unit", "-app", "UnitApp"}, "ok:unitapp|Multi-Platform Tarnwick"},
        {{"unit", "-app", "UnitApp", "-title", "Bench 3"}, "ok:unitapp|Multi-Platform Tarnwick - (Bench 3)"},
    };
    for (auto const& row : rows)
        EXPECT_EQ(Construct(row.args), row.result) << row.args.join(' ').toStdString();
}

TEST(SettingsConstruction, ZeroIsNeverAnApplication)
{
    RegisterInstalledApp("0");
    EXPECT_EQ(Construct({"unit", "-app", "0"}), "Command line error '-app' application not found: 0.");
}

TEST(SettingsScopes, EachScopeWritesItsOwnFile)
{
    struct {
        EScope scope;
        fs::path file;
    } const rows[] = {
        {ScopeUserApplication, UserConfig() / "UnitApp_T.conf"},
        {ScopeSystemApplication, SystemConfig() / "UnitApp_T.conf"},
        {ScopeUserOrganization, UserConfig().parent_path() / "Norvane.conf"},
        {ScopeSystemOrganization, SystemConfig().parent_path() / "Norvane.conf"},
    };
    AppStateHarness harness;
    for (auto const& row : rows) {
        std::string key = "ScopeKey" + std::to_string(row.scope);
        ASSERT_TRUE(Store().UpdateAppSetting(key, "v" + std::to_string(row.scope), row.scope));
        EXPECT_NE(FileText(row.file).find(key + "=v" + std::to_string(row.scope)), std::string::npos) << row.file;
        CSafeString value;
        EXPECT_TRUE(Store().GetAppSetting(key, value, ScopeUserApplication));
        EXPECT_EQ(value, CSafeString("v" + std::to_string(row.scope)));
    }
}

TEST(SettingsScopes, RuntimeValuesShadowStoredOnesIgnoringCase)
{
    AppStateHarness harness({"-vif", "/cmd/line.xml"}, {"vif"});
    Store().UpdateAppSetting("vif", "/stored.xml", ScopeUserApplication);
    CSafeString value;
    for (EScope scope : {ScopeUserApplication, ScopeSystemApplication, ScopeRuntime, static_cast<EScope>(6)}) {
        EXPECT_TRUE(Store().GetAppSetting("VIF", value, scope));
        EXPECT_EQ(value, CSafeString("/cmd/line.xml"));
    }
    EXPECT_TRUE(Store().RemoveSetting("vif", ScopeUserApplication));
    EXPECT_TRUE(Store().GetAppSetting("vif", value, ScopeUserApplication));
    EXPECT_EQ(value, CSafeString("/stored.xml"));
    EXPECT_FALSE(Store().GetAppSetting("vif", value, ScopeRuntime));
}

TEST(SettingsScopes, AbsoluteKeysNameAFileAndAValue)
{
    AppStateHarness harness;
    fs::path file = benchtest::SandboxHome() / "abs" / "x.ini";
    std::string key = (file / "Section" / "Name").string();
    ASSERT_TRUE(Store().UpdateAppSetting(key, "42", ScopeAbsolute));
    EXPECT_TRUE(fs::exists(file / "Section"));
    CSafeString value;
    EXPECT_TRUE(Store().GetAppSetting(key, value, ScopeAbsolute));
    EXPECT_EQ(value, CSafeString("42"));
    EXPECT_TRUE(Store().RemoveSetting(key, ScopeAbsolute));
    EXPECT_FALSE(Store().GetAppSetting(key, value, ScopeAbsolute));
}

TEST(SettingsScopes, WritesReportTheObjectActuallyWritten)
{
    AppStateHarness harness;
    // A file where the system folder should be: the system write fails, also for the superuser.
    fs::remove_all(SystemConfig());
    std::ofstream(SystemConfig()) << "not a folder";
    bool written = Store().UpdateAppSetting("Blocked", "x", ScopeSystemApplication);
    fs::remove(SystemConfig());
    EXPECT_FALSE(written);
    EXPECT_TRUE(Store().UpdateAppSetting("Open", "x", ScopeUserApplication));
}

TEST(SettingsScopes, BadScopesAndEmptyKeys)
{
    AppStateHarness harness;
    try {
        Store().UpdateAppSetting("k", "v", static_cast<EScope>(6));
        FAIL() << "no throw";
    } catch (ZelRunTimeException const& error) {
        EXPECT_STREQ(error.what(), "Unknown Settings Scope: 6");
    }
    EXPECT_FALSE(Store().UpdateAppSetting("", "v", ScopeRuntime));
    EXPECT_FALSE(Store().UpdateAppSetting("", 5u, ScopeRuntime));
    CSafeString value("kept");
    EXPECT_FALSE(Store().GetAppSetting("", value, ScopeUserApplication));
    EXPECT_FALSE(Store().GetAppSetting("NeverStored", value, ScopeUserApplication));
    EXPECT_EQ(value, CSafeString("kept"));
}

TEST(SettingsParsing, BooleansFromTextAndNumbers)
{
    struct {
        char const* text;
        bool ok;
        bool value;
    } const rows[] = {{"1", true, true},   {"42", true, true},  {"Yes", true, true},  {"TRUE", true, true},
                      {"t", true, true},   {"0", true, false},  {"No", true, false},  {"F", true, false},
                      {"on", false, false}, {"", false, false}};
    AppStateHarness harness;
    for (auto const& row : rows) {
        Store().UpdateRuntimeValue("Flag", row.text);
        bool value = !row.value;
        bool ok = Store().GetAppSetting("Flag", value, ScopeRuntime);
        EXPECT_EQ(ok, row.ok) << row.text;
        if (row.ok) {
            EXPECT_EQ(value, row.value) << row.text;
        }
    }
}

TEST(SettingsParsing, IntegersTakeTheWholeTextInTheBase)
{
    struct {
        char const* text;
        int base;
        bool ok;
        std::uint64_t value;
    } const rows[] = {
        {"ff", 16, true, 255},
        {"0x10", 16, false, 0},
        {" 5", 10, false, 0},
        {"-1", 10, true, ~0ull},
        {"12abc", 10, false, 0},
        {"99999999999999999999", 10, false, 0},
        {"", 10, false, 0},
    };
    AppStateHarness harness;
    for (auto const& row : rows) {
        Store().UpdateRuntimeValue("Number", row.text);
        std::uint64_t value = 7;
        EXPECT_EQ(Store().DoGetAppSettingInt("Number", value, ScopeRuntime, row.base), row.ok) << row.text;
        EXPECT_EQ(value, row.ok ? row.value : 7u) << row.text;
    }
}

TEST(SettingsParsing, IniFilesJoinListsAndReadNumbers)
{
    AppStateHarness harness;
    fs::path ini = benchtest::SandboxHome() / "plain.ini";
    std::ofstream(ini) << "[General]\nlist=a, b\nhex=1F\nhuge=99999999999999999999\nword=abc\n";
    CSafeString text;
    EXPECT_TRUE(Store().GetAppSetting(ini.string(), "list", text, ";"));
    EXPECT_EQ(text, CSafeString("a;b"));
    std::uint64_t value = 3;
    EXPECT_TRUE(Store().DoGetAppSettingInt(ini.string(), "hex", value, 16));
    EXPECT_EQ(value, 0x1Fu);
    EXPECT_FALSE(Store().DoGetAppSettingInt(ini.string(), "huge", value, 10));
    EXPECT_FALSE(Store().DoGetAppSettingInt(ini.string(), "word", value, 10));
    EXPECT_FALSE(Store().DoGetAppSettingInt(ini.string(), "absent", value, 10));
    EXPECT_EQ(value, 0x1Fu);
}

TEST(SettingsMoving, MakeRuntimeAndMakePersistent)
{
    AppStateHarness harness;
    Store().UpdateAppSetting("Moved", "stored", ScopeUserApplication);
    EXPECT_FALSE(Store().MakePersistent("Moved", ScopeUserApplication));
    CSafeString value;
    EXPECT_TRUE(Store().GetAppSetting("Moved", value, ScopeUserApplication));
    EXPECT_EQ(value, CSafeString("stored"));

    EXPECT_TRUE(Store().MakeRuntime("Moved", ScopeUserApplication));
    EXPECT_TRUE(Store().GetAppSetting("Moved", value, ScopeRuntime));
    EXPECT_EQ(value, CSafeString("stored"));
    EXPECT_FALSE(Store().MakeRuntime("NothingHere", ScopeUserApplication));

    Store().UpdateRuntimeValue("Moved", "changed");
    EXPECT_TRUE(Store().MakePersistent("Moved", ScopeUserApplication));
    EXPECT_FALSE(Store().GetAppSetting("Moved", value, ScopeRuntime));
    EXPECT_TRUE(Store().GetAppSetting("Moved", value, ScopeUserApplication));
    EXPECT_EQ(value, CSafeString("changed"));
}

TEST(SettingsDebug, ReadsTheDebugGroupIgnoringCase)
{
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "UnitApp_T");
        settings.setValue("Debug/Alpha", "3");
        settings.setValue("Debug/Neg", "-2");
        settings.setValue("Debug/Big", "4294967297");
        settings.setValue("Debug/Bad", "abc");
    }
    AppStateHarness harness;
    CDebugConfigMgr& debug = *CAppState::DebugConfigMgr();
    struct {
        char const* name;
        int value;
        bool active;
    } const rows[] = {{"aLPHA", 3, true}, {"neg", -2, false}, {"Big", 1, true}, {"Bad", 0, false}, {"absent", 0, false}};
    for (auto const& row : rows) {
        EXPECT_EQ(debug.Setting(row.name), row.value) << row.name;
        EXPECT_EQ(debug.SettingActive(row.name), row.active) << row.name;
        EXPECT_EQ(debug.LogFilterLevel(row.name), row.value) << row.name;
    }
    EXPECT_EQ(debug.DoSetting("absent", 7), 7);
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Norvane", "UnitApp_T").remove("Debug");
}

} // namespace
