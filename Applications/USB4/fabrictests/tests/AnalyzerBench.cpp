#include "AnalyzerBench.h"

#include "SandboxHome.h"
#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/analyzer/RemoteFileStore.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabrictests/core/Tests.h"
#include "tracelink/manager/AnalyzersManager.h"
#include "tracelink/vendor/AnalyzerVendor.h"
#include "tracelink/vendor/AnalyzerSettings.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace analyzerbench {

AnalyzerSetup AnalyzerComputer(bool secondUnit)
{
    AnalyzerSetup setup;
    setup.units = {{1234, 0x11, 40, 3, true, {}}};
    if (secondUnit)
        setup.units.push_back({4464, 0x11, 40, 3, true, {}});
    setup.files = {{kRecording, "19=0\n14=1\n"},
                   {kOtherRecording, "19=1\n"},
                   {kProgram, "Wait 100\nPause 1\nWait 200\n"},
                   {kExerciser + "TestConfiguration.ginc", std::string(300, 'x')},
                   {kExerciser + "Device/TD.4.016\\TD.4.016.ginc", std::string(200, 'x')}};
    // The other include files exist, empty.
    for (const char* file : {"TD.4.010\\TD.4.010.ginc", "TD.4.014\\TD.4.014.ginc", "TD.4.4\\TD.4.4.ginc",
                             "TD.4.28\\TD.4.28.ginc", "TD.4.30\\TD.4.30.ginc", "TD.4.40\\TD.4.40.ginc", "TD.4.43\\TD.4.43.ginc",
                             "TD.5.001\\TD.5.001.ginc", "TD.5.009\\TD.5.009.ginc", "TD.6.004\\TD.6.004.ginc"})
        setup.files[kExerciser + "Host/" + file] = "";
    setup.decodeTime = std::chrono::milliseconds(0);
    return setup;
}

void CopyLocalAnalyzerFiles(const std::filesystem::path& workingFolder)
{
    std::filesystem::create_directories(workingFolder / kLecroy);
    std::filesystem::copy(std::filesystem::path(FABRICTESTS_PROGRAM_FOLDER) / kLecroy, workingFolder / kLecroy);
}

} // namespace analyzerbench

AnalyzerTest::ProcessFolder::ProcessFolder() : previous(std::filesystem::current_path())
{
    // The analyzer's absolute settings live in a file found from the working folder.
    std::filesystem::current_path(benchtest::SandboxHome());
}

AnalyzerTest::ProcessFolder::~ProcessFolder() { std::filesystem::current_path(previous); }

AnalyzerTest::AnalyzerTest()
{
    CAppState::AppSettings()->UpdateAbsoluteAppSetting(analyzersettings::AbsoluteKey(analyzersettings::kAnalyzerDelay),
                                                       "0");
    m_Absolute.push_back(analyzersettings::kAnalyzerDelay);
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    // The TBT3 fixture changes the recording-options file for the whole process, as it must; each
    // test here starts from the process's first one.
    Tests::ANALYZER_REC_OPTIONS_FILE = "LogicalLayer.rec";
    m_State.Clear();
}

AnalyzerTest::~AnalyzerTest()
{
    // An analyzer instance a test leaves behind cleans up over its connection: let it go while
    // the server it talks to still runs, not at the next test's start against a server gone.
    sImplementer.reset();
    m_Bench.reset();
    CAppState::RemoveHelper();
    for (const std::string& name : m_Absolute)
        CAppState::AppSettings()->RemoveSetting(analyzersettings::AbsoluteKey(name.c_str()), ScopeAbsolute);
}

void AnalyzerTest::Install(const AnalyzerSetup& setup, BenchBuilder builder)
{
    // On the manual clock a socket attempt lasts a real millisecond, and a whole recording made a
    // trace may take the server longer than the default budget under a sanitizer or a loaded
    // machine: the budget is real time here, not the bench's. Set with the bench, as the test's
    // own settings store exists only once the test has begun.
    CAppState::AppSettings()->UpdateAbsoluteAppSetting(analyzersettings::AbsoluteKey(analyzersettings::kSocketAttempts),
                                                       "30000");
    if (std::find(m_Absolute.begin(), m_Absolute.end(), analyzersettings::kSocketAttempts) == m_Absolute.end())
        m_Absolute.push_back(analyzersettings::kSocketAttempts);
    m_Bench.reset();
    m_Bench.emplace(builder.analyzer(setup).buildUnique());
}

namespace {

std::filesystem::path LocalPath(const AnalyzerServer& server, const std::string& windowsPath)
{
    return server.storeFolder() / RemoteFileStore::Relative(windowsPath);
}

} // namespace

std::string AnalyzerTest::RemoteFile(const std::string& windowsPath) const
{
    std::ifstream in(LocalPath(*TheBench().find<AnalyzerServer>(), windowsPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool AnalyzerTest::RemoteFileExists(const std::string& windowsPath) const
{
    return std::filesystem::exists(LocalPath(*TheBench().find<AnalyzerServer>(), windowsPath));
}
