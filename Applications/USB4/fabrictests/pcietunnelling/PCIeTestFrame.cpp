#include "fabrictests/pcietunnelling/PCIeTestFrame.h"

#include "fabrictests/pcietunnelling/IPcieTesterCommon.h"
#include "fabrictests/pcietunnelling/PCIeAnalyzerServices.h"
#include "fabrictests/procedures/VIFPCIeLookups.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "groundwork/UserAbort.h"
#include "groundwork/ZelException.h"

PCIeTestArguments ReadPCIeTestArguments(std::uint64_t setupType, CVendorInfoFile* vif, std::uint64_t segment,
                                        std::uint64_t portIndex, std::uint64_t routerIndex, std::uint64_t noAnalyzer)
{
    return {static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType)), vif, static_cast<std::uint16_t>(segment),
            static_cast<std::uint16_t>(portIndex), static_cast<std::uint16_t>(routerIndex),
            static_cast<std::uint8_t>(noAnalyzer) != 0};
}

void StartPCIeTest(const char* title)
{
    Usb4Helper()->StartTest(title);
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose,
                            "Verbose application output is turned on.  Change back to normal output for "
                            "certification testing.\n ");
    FlushOutput(true);
}

CVendorInfoFile& GivenVif(CVendorInfoFile* vif)
{
    if (vif == nullptr)
        throw ZelRunTimeException("No VIF given.", TEST_STATUS_ABORT);
    return *vif;
}

std::uint16_t ReadVifPCIeSupport(const PCIeTestArguments& args, std::uint32_t* switchIds)
{
    std::uint16_t supported = 0;
    std::uint32_t declared = 0;
    getVIFPCIeVars(GivenVif(args.vif), args.portIndex, args.routerIndex, supported, declared);
    if (switchIds != nullptr)
        *switchIds = declared;
    return supported;
}

bool PassesPCIeGate(const PCIeTestArguments& args, std::uint16_t supported, bool hubRule)
{
    if (supported != 0)
        return true;
    if (hubRule && (isHubUFPSetupType(args.type) || isHubDFPSetupType(args.type)))
        PcieLog().Fail("Hubs are required to support PCIe tunneling.");
    PcieLog().Info("DUT does not support PCIe tunneling.  Exiting test.\n");
    return false;
}

SetupAdapter::TargetLinkSpeed StartRecording(PCIeAnalyzerServices& analyzer, bool noAnalyzer)
{
    if (noAnalyzer)
        return SetupAdapter::TARGET_SPEED_MAX_GEN;
    analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_2_LANE, true);
    return analyzer.analyzer().getAnalyzerSpeed(ANALYZER_PRIMARY);
}

OwnTestAnalyzer::OwnTestAnalyzer() : m_analyzer(ANALYZER_LECROY) {}

OwnTestAnalyzer::~OwnTestAnalyzer()
{
    UserAbortPauseScope pause;
    m_analyzer.releaseAnalyzer();
}

SetupAdapter::TargetLinkSpeed AnalyzerSpeedOnly(TestAnalyzer& analyzer, bool noAnalyzer)
{
    if (noAnalyzer)
        return SetupAdapter::TARGET_SPEED_MAX_GEN;
    analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE);
    return analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY);
}

void RunBackgroundCheck(PCIeAnalyzerServices& analyzer, IPcieTesterCommon& common, const char* traceName)
{
    if (analyzer.stopAnalyzerAndInitTrace(traceName))
        common.runBackgroundVSE();
    else
        PcieLog().Abort("Failed to get trace from analyzer. PCIe Background Check was not run.");
}

void WaitLogged(std::chrono::seconds length)
{
    PcieLog().Info("Wait %u seconds...", static_cast<unsigned>(length.count()));
    FlushOutput(true);
    Clock::sleep_for(length);
}
