// Stress traffic: a burst of traffic through the tunnel leaves no link errors
// in the Advanced Error Reporting registers of the port it crossed.
#include "fabrictests/pcietunnelling/StressTrafficTestTester.h"

#include "fabrictests/core/PlatformShims.h"
#include "fabrictests/pcietunnelling/IPcieTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/setup/PCIeServices.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FileCopy.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace {

constexpr const char* kTrafficDataFile = "PCIe_traffic_data.txt";
// The copy read back from the target, beside the target root: the reference traffic file is only
// ever read, so a tunnel that corrupts the copy cannot corrupt later runs.
constexpr const char* kReturnedTrafficFile = "PCIe_traffic_data.returned.txt";
constexpr auto kRecordingTail = std::chrono::seconds(2);

// Advanced Error Reporting: the extended capability's status registers.
constexpr unsigned kAerCapabilityId = 0x0001;
constexpr unsigned kUncorrectableStatusDword = 1;
constexpr unsigned kCorrectableStatusDword = 4;
// Bad TLP, Bad DLLP, REPLAY_NUM Rollover.
constexpr unsigned kLinkErrors = 0x1C0;

// Which script judges the burst, by the side the set-up tests.
struct StressScript
{
    bool (*applies)(SETUP_TYPE);
    const char* script;
    const char* checkName;
};

constexpr StressScript kStressScripts[] = {
    {&isDFPSetupType, "PCIeStressTrafficTest.vse", "PCIe stress test"},
    {&isUFPSetupType, "PCIeStressTrafficTestDevice.vse", "PCIe device stress test"},
};

// Set-ups whose entry under test carries the error registers this test reads.
constexpr SETUP_TYPE kErrorCheckedSetups[] = {AN_HOST_DFP1, AN_HUB_UFP1, AN_HUB_DFP1, AN_DEV_UFP1};


// A relative target root (this platform's "0") lies in the run's temporary folder, which goes with
// the run, rather than in the working folder, which holds the programs and the suites.
std::filesystem::path TargetRootOfRun(const CSafeString& root)
{
    const std::filesystem::path given = root.to_path();
    const CTestSuiteLog* suiteLog = CAppState::TestSuiteLog();
    if (given.is_absolute() || suiteLog == nullptr)
        return given;
    return suiteLog->GetTempDirectory().to_path() / given;
}

void CopyOver(const std::filesystem::path& from, const std::filesystem::path& to)
{
    ZelCopyFile(sv_wrapper(from.string()), sv_wrapper(to.string()), ECopyFailType::Throw);
}

} // namespace

StressTrafficTestTester::StressTrafficTestTester(PCIeServices* services, PCIeAnalyzerServices* analyzerServices,
                                                 IPcieTesterCommon* common)
    : m_driveIndex(GetDriveList()), m_pcieServices(services), m_analyzerServices(analyzerServices),
      m_testerCommon(common)
{
}

bool StressTrafficTestTester::performTestForAdapter(const sv_wrapper& testName, bool)
{
    const PCIEPort entry = *m_pcieServices->getEntryUnderTest();
    m_pcieServices->getDeviceVendorID(entry.bus, entry.device, entry.function);
    if (m_pcieServices->getSetup() != AN_HOST_DFP1) {
        const unsigned id = m_pcieServices->getDeviceVendorIDFromVIF();
        PCIEPort found = PCIeServices::newPCIePort(0, 0, 0, nullptr);
        if (!m_testerCommon->getPortInPcieTreeFromDeviceId(entry, id, found))
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Could not find matching BDF for the given device id in VIF: 0x%08X.", id);
        PCIeServices::mapPCIeDeviceTree(found);
    }
    PCIeServices::ScanForHardwareChanges();
    const CSafeString name(testName);
    if (!trafficTest(name)) {
        m_analyzerServices->stopAnalyzer();
        return false;
    }
    CUIUpdate::DoUpdate(true);
    if (!preTrafficTest(name))
        return false;
    PCIeServices::ScanForHardwareChanges();
    return postTrafficTest();
}

bool StressTrafficTestTester::trafficTest(const CSafeString& testName)
{
    const TrafficDirection direction =
        isDFPSetupType(m_pcieServices->getSetup()) ? TRAFFIC_DIRECTION_1 : TRAFFIC_DIRECTION_0;
    return runTraffic(direction, testName);
}

bool StressTrafficTestTester::runTraffic(TrafficDirection, const CSafeString& testName)
{
    // The analyzer's files folder as the test computer keeps its copies.
    const std::filesystem::path source =
        std::filesystem::path((AnalyzersManager::getAnalyzerPath(ANALYZER_LECROY) + kTrafficDataFile).std_string());
    const std::optional<CSafeString> root = GetTargetRoot(m_driveIndex);
    if (!root)
        return false;
    PcieLog().Info("Starting traffic..");
    CUIUpdate::DoUpdate(true);
    const std::filesystem::path targetRoot = TargetRootOfRun(*root);
    const std::filesystem::path target = targetRoot / source.filename();
    std::filesystem::create_directories(targetRoot);
    // The recorded burst goes from the side the set-up tests.
    if (isUFPSetupType(m_pcieServices->getSetup())) {
        CopyOver(source, target);
        m_analyzerServices->startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, true);
        const std::filesystem::path returned = std::filesystem::absolute(targetRoot.parent_path() / kReturnedTrafficFile);
        CopyOver(target, returned);
        std::filesystem::remove(returned);
    } else {
        m_analyzerServices->startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, true);
        CopyOver(source, target);
    }
    Clock::sleep_for(kRecordingTail);
    const bool traced = m_analyzerServices->stopAnalyzerAndInitTrace(testName);
    std::filesystem::remove(target);
    // Without the trace the burst is not verified, whatever the error registers say after it.
    if (!traced) {
        PcieLog().Abort("Failed to get trace from analyzer. PCIe stress traffic was not verified.");
        FlushOutput(true);
        return false;
    }
    return true;
}

bool StressTrafficTestTester::preTrafficTest(const CSafeString&)
{
    const SETUP_TYPE type = m_pcieServices->getSetup();
    for (const StressScript& stress : kStressScripts) {
        if (!stress.applies(type))
            continue;
        if (m_testerCommon->runVSE(stress.script, stress.checkName))
            return true;
        PcieLog().Fail("%s script failed in adapter 0x%08X.", stress.checkName,
                   unsigned(m_pcieServices->getTestedAdapter()));
        return false;
    }
    return true;
}

bool StressTrafficTestTester::postTrafficTest()
{
    const SETUP_TYPE type = m_pcieServices->getSetup();
    if (std::find(std::begin(kErrorCheckedSetups), std::end(kErrorCheckedSetups), type) ==
        std::end(kErrorCheckedSetups))
        return true;
    const PCIEPort& entry = *m_pcieServices->getEntryUnderTest();
    unsigned uncorrectable = 0;
    getCapabilityFromPCIeConfigSpace(entry.bus, entry.device, entry.function, kAerCapabilityId,
                                     kUncorrectableStatusDword, true, &uncorrectable);
    PcieLog().Info("");
    PcieLog().Info("Verify no correctable PCIe errors reported in the Correctable Error Status Register of the Advanced "
               "Error Reporting Extended Capability");
    PcieLog().Info("");
    unsigned correctable = 0;
    if (uncorrectable == 0) {
        getCapabilityFromPCIeConfigSpace(entry.bus, entry.device, entry.function, kAerCapabilityId,
                                         kCorrectableStatusDword, true, &correctable);
        correctable &= kLinkErrors;
    }
    if (uncorrectable == 0 && correctable == 0) {
        PcieLog().Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified no uncorrectable or correctable errors reported. ");
        PcieLog().Info("");
        return true;
    }
    PcieLog().Fail("%s Error Status of the Advanced Error Reporting Extended Capability in adapter 0x%08X is 0x%08X.",
               uncorrectable != 0 ? "Uncorrectable" : "Correctable", unsigned(m_pcieServices->getTestedAdapter()),
               uncorrectable != 0 ? uncorrectable : correctable);
    return false;
}
