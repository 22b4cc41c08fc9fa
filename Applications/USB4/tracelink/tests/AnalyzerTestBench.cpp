#include "AnalyzerTestBench.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "ControlClient.h"
#include "SandboxHome.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/Fabric.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/ZelException.h"
#include "tracelink/common/AppVersionText.h"
#include "tracelink/vendor/AnalyzerSettings.h"
#include "tracelink/vendor/RemoteLecroyAnalyzer.h"

namespace tracelinktest {

const CSocketBudget kShortBudget{std::chrono::milliseconds(50), 4};

const std::string kLecroy = "C:\\ProgramData/Norvane Test Suite/Quorren/Lecroy/";
const std::string kRecording = kLecroy + "SB.rec";
const std::string kPassingScript = kLecroy + "TD.4.001.vse";
const std::string kFailingScript = kLecroy + "TD.4.002.vse";
const std::string kProgram = kLecroy + "TD.4.31\\TD.4.31 P1 host.usb4g";
const std::string kVersionFile = "C:\\Program Files\\Norvane Test Suite\\Quorren\\version.json";
const std::string kTraces = "C:\\Users\\Public\\Documents\\Norvane Test Suite\\Zel Remote Traces\\Quorren";

AnalyzerSetup TwoUnitSetup()
{
    AnalyzerSetup setup;
    setup.softwareVersion = 0x1012;
    setup.softwareBuild = 77;
    // Cabled into the links of the device routers at 1 and at 1 3.
    setup.units = {{kPrimarySerial, 0x11, 40, 3, true, {1}}, {kSecondarySerial, 0x13, 41, 4, false, {1, 3}}};
    setup.files = {{kRecording, "19=0\n14=1\n"},
                   {kPassingScript, "script"},
                   {kFailingScript, "script"},
                   {kProgram, "Wait 100\nPause 1\nWait 200\nPause 2\nWait 50\n"},
                   {kVersionFile, "{\"version\": \"" + AppVersionText().std_string() + "\"}"}};
    setup.scriptVerdicts = {{"TD.4.001.vse", {true, 0, ""}},
                            {"TD.4.002.vse", {false, 3, "Lane 1 was not in CL0.", "", {{"isUFPTrace", "1"}}}}};
    setup.decodeTime = std::chrono::milliseconds(0);
    return setup;
}

std::string Thrown(const std::function<void()>& action)
{
    try {
        action();
    } catch (const ZelException& error) {
        EXPECT_EQ(error.Status(), TEST_STATUS_ABORT);
        return error.what();
    }
    return "<nothing thrown>";
}

AnalyzerBenchTest::ProcessFolder::ProcessFolder() : previous(std::filesystem::current_path())
{
    std::filesystem::current_path(benchtest::SandboxHome());
}

AnalyzerBenchTest::ProcessFolder::~ProcessFolder() { std::filesystem::current_path(previous); }

AnalyzerBenchTest::AnalyzerBenchTest()
{
    SetAnalyzerSetting(analyzersettings::kAnalyzerDelay, "0");
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    Install(TwoUnitSetup());
}

AnalyzerBenchTest::~AnalyzerBenchTest()
{
    m_bench.reset();
    CAppState::RemoveHelper();
    for (const std::string& name : m_settings)
        CAppState::AppSettings()->RemoveSetting(name, ScopeUserApplication);
    for (const std::string& name : m_absolute)
        CAppState::AppSettings()->RemoveSetting(analyzersettings::AbsoluteKey(name.c_str()), ScopeAbsolute);
}

void AnalyzerBenchTest::Install(const AnalyzerSetup& setup, const std::vector<std::string>& faults,
                                BenchBuilder builder)
{
    m_bench.reset();
    for (const std::string& fault : faults)
        builder.fault(fault);
    m_bench.emplace(builder.analyzer(setup).buildUnique());
}

AnalyzerServer& AnalyzerBenchTest::Server() const { return *TheBench().find<AnalyzerServer>(); }

std::unique_ptr<ControlClient> AnalyzerBenchTest::EnumerateFabric()
{
    m_clock.advance(std::chrono::seconds(1));
    fabric::Fabric& fabric = *TheBench().find<fabric::Fabric>();
    auto client = std::make_unique<ControlClient>(fabric.hostInterface());
    EnumerateBelow(*client, fabric);
    m_clock.advance(std::chrono::milliseconds(10));
    client->take();
    return client;
}

std::unique_ptr<RemoteLecroyAnalyzer> AnalyzerBenchTest::Connect() const
{
    return std::make_unique<RemoteLecroyAnalyzer>(kShortBudget);
}

void AnalyzerBenchTest::SetSetting(const std::string& name, const std::string& value)
{
    ASSERT_TRUE(CAppState::AppSettings()->UpdateAppSetting(name, value, ScopeUserApplication));
    m_settings.push_back(name);
}

void AnalyzerBenchTest::SetAnalyzerSetting(const std::string& name, const std::string& value)
{
    ASSERT_TRUE(CAppState::AppSettings()->UpdateAbsoluteAppSetting(analyzersettings::AbsoluteKey(name.c_str()), value));
    m_absolute.push_back(name);
}

void AnalyzerBenchTest::RemoveSetting(const std::string& name)
{
    CAppState::AppSettings()->RemoveSetting(name, ScopeUserApplication);
}

namespace {
std::filesystem::path LocalPath(const AnalyzerServer& server, const std::string& windowsPath)
{
    // "C:\x\y" lives at <store>/C/x/y.
    std::string relative = windowsPath.substr(0, 1) + windowsPath.substr(2);
    for (char& c : relative)
        if (c == '\\')
            c = '/';
    return server.storeFolder() / relative;
}
} // namespace

std::string AnalyzerBenchTest::RemoteFile(const std::string& windowsPath) const
{
    std::ifstream in(LocalPath(Server(), windowsPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool AnalyzerBenchTest::RemoteFileExists(const std::string& windowsPath) const
{
    return std::filesystem::exists(LocalPath(Server(), windowsPath));
}

} // namespace tracelinktest
