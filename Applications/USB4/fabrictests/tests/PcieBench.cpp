#include "PcieBench.h"

#include "AnalyzerBench.h"
#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/analyzer/RemoteFileStore.h"
#include "benchsim/file/BenchFile.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/rings/RingManager.h"
#include "tracelink/vendor/AnalyzerSettings.h"

#include <chrono>
#include <fstream>
#include <iterator>

namespace {

const std::filesystem::path kPcieBenchPrograms = FABRICTESTS_PROGRAM_FOLDER;

} // namespace

PcieBenchTest::PcieBenchTest()
{
    analyzerbench::CopyLocalAnalyzerFiles(m_Folder.Path());
    // The analyzer's absolute settings live in a file found from the working folder.
    CAppState::AppSettings()->UpdateAbsoluteAppSetting(analyzersettings::AbsoluteKey(analyzersettings::kAnalyzerDelay),
                                                       "0");
    InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT);
    m_Clock.setStep(std::chrono::milliseconds(1));
}

PcieBenchTest::~PcieBenchTest()
{
    if (m_Bench)
        HALRelease();
    RingManager::SetDefaultTimeout();
    m_Bench.reset();
    CAppState::RemoveHelper();
}

void PcieBenchTest::Install(const char* benchFile, std::initializer_list<const char*> faults)
{
    if (m_Bench)
        HALRelease();
    m_Bench.reset();
    m_Clock.m_Ticking = false;
    BenchBuilder builder = BenchFile::Read((kPcieBenchPrograms / "benches" / benchFile).string());
    for (const char* fault : faults)
        builder.fault(fault);
    m_Bench.emplace(builder.buildUnique());
    // The links train.
    m_Clock.advance(std::chrono::seconds(1));
    ASSERT_EQ(HALInit(0), TEST_STATUS_PASS);
    m_Clock.m_Ticking = true;
    m_State.Clear();
}

void PcieBenchTest::InstallEdited(const char* benchFile,
                                  std::initializer_list<std::pair<std::string, std::string>> edits)
{
    std::ifstream in(kPcieBenchPrograms / "benches" / benchFile);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const auto& [from, to] : edits) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from << " in " << benchFile;
        text.replace(at, from.size(), to);
    }
    const std::filesystem::path edited = m_Folder.Path() / (std::string("edited-") + benchFile);
    std::ofstream(edited) << text;
    Install(edited.c_str());
}

CVendorInfoFile* PcieBenchTest::SampleVif()
{
    return ProgramsVif("usb4-pcie-sample.xml");
}

CVendorInfoFile* PcieBenchTest::ProgramsVif(const char* name)
{
    return const_cast<CVendorInfoFile*>(&m_Vifs.OpenFile((kPcieBenchPrograms / "vifs" / name).string()));
}

CVendorInfoFile* PcieBenchTest::VifOf(const std::string& body)
{
    return const_cast<CVendorInfoFile*>(&m_Vifs.Open(body));
}

void PcieBenchTest::AddAnalyzerFile(const std::string& name, const std::string& content)
{
    const AnalyzerServer& server = *TheBench().find<AnalyzerServer>();
    const std::filesystem::path remote =
        server.storeFolder() / RemoteFileStore::Relative("C:\\ProgramData\\Norvane Test Suite\\Quorren\\Lecroy\\" + name);
    std::filesystem::create_directories(remote.parent_path());
    std::ofstream(remote) << content;
    std::ofstream(LocalAnalyzerFolder() / name) << content;
}

std::optional<TEST_STATUS> PcieBenchTest::StatusOfLine(const std::string& line) const
{
    for (const benchtest::CapturedEntry& entry : m_State.Entries())
        if (entry.text == line)
            return entry.status;
    return std::nullopt;
}

std::filesystem::path PcieBenchTest::LocalAnalyzerFolder() const
{
    return m_Folder.Path() / analyzerbench::kLecroy;
}
