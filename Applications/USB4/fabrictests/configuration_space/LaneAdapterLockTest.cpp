// TD 8.003: a DFP's lane adapter sets Lock once its compliance device goes
// away, answers reads routed through it with ERR_LOCK while Lock is set, passes
// them once software clears it, and sets it again on the next disconnect.
#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/PortsUnderTest.h"
#include "fabrictests/setup/Setup.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/common/Delays.h"
#include "tracelink/manager/AnalyzersManager.h"

namespace td8_003 {

constexpr EUSB4_Assertions REQ_LOCK = USB4AssertionOf("8.2.2.1.20");
constexpr std::uint32_t kLock = 0x80000000u; // ADP_CS_4 Lock
constexpr unsigned short kAdpCs4 = 4;
constexpr unsigned short kRouterCs1 = 1;
constexpr std::uint32_t kUpstreamMask = 0x3F00;
constexpr unsigned kUpstreamShift = 8;
constexpr unsigned kUnplugWaitMs = 1000;
constexpr auto kErrLock = static_cast<EUSB4EventCode>(15);
constexpr auto kNoError = static_cast<EUSB4EventCode>(255);

struct LockScene
{
    AnalyzerFrame& frame;
    CSafeString rut;
    CSafeString partner;
    std::uint8_t adapter = 0;

    // The analyzer moves the device only on set-up 0 with an analyzer in the link.
    bool analyzerMoves() const { return frame.setupType == AN_HOST_DFP1 && frame.usage != USAGE_DIRECT_CONNECT; }
};

std::uint32_t ReadLockDword(const LockScene& scene, std::uint8_t adapter, unsigned short dword, const char* space)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(scene.rut.get(), adapter, space, dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

void DisconnectDevice(const LockScene& scene, const CFormattedString& prompt, const char* analyzerText)
{
    if (!scene.analyzerMoves()) {
        ConfigLog().Info("Prompting user to disconnect compliance device...");
        showMessageWindow(prompt, "Continue");
    } else {
        ConfigLog().Info(analyzerText);
        scene.frame.analyzer.usbUnplugPlug(ANALYZER_PRIMARY);
        ConfigLog().Info("Waiting %u ms...", kUnplugWaitMs);
        delayms(kUnplugWaitMs);
    }
    FlushOutput(true);
}

void CheckLock(const LockScene& scene, const char* errorText)
{
    if ((ReadLockDword(scene, scene.adapter, kAdpCs4, "PORT") & kLock) != 0)
        LogPass("%s field is %ub Verified.", "Lock _LCK_", 1u);
    else
        LogRequirementFailure(REQ_LOCK, errorText, unsigned(scene.adapter), "ADP_CS_4", "Lock _LCK_", 0u);
    FlushOutput(true);
}

EUSB4EventCode ReadComplianceDevice(const LockScene& scene)
{
    EUSB4EventCode code = kNoError;
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(scene.partner.get(), 0, "DEVICE", 0, &value, &code, false);
    return code;
}

void StartLockAnalyzer(AnalyzerFrame& frame)
{
    if (frame.usage != ANALYZER_BETWEEN_UNITS)
        return;
    ConfigLog().Info("Starting Analyzer.");
    if (!frame.analyzer.initializeAnalyzer(ANALYZER_BETWEEN_UNITS, REPORT_ANALYZER_FAILURE))
        ConfigLog().Write(TEST_STATUS_FAIL,
                          "Analyzer initialization failed.  Make sure analyzer is plugged in and softwre installed.\n");
    frame.analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE, [] { HALClearAndAckRxRing(); },
                                 ANALYZER_PRIMARY);
}

void Reconnect(LockScene& scene, CPortsToTest& ports)
{
    ConfigLog().Info("");
    if (!scene.analyzerMoves()) {
        ports.m_portUnderTest.m_port = scene.adapter;
        ports.m_portUnderTest.PromptForPort(eConnect, false);
    } else {
        ConfigLog().Info("Connecting Compliance Device using analyzer...");
        scene.frame.analyzer.usbUnplugPlug(ANALYZER_PRIMARY);
        ConnectionManager::pollForCL0(scene.rut.get(), scene.adapter);
    }
    HALClearAndAckRxRing();
}

void RunLaneAdapterLockTest(AnalyzerFrame& frame)
{
    testInit(0);
    PromptForSetup(frame.setupType, frame.usage);
    StartLockAnalyzer(frame);
    HALClearAndAckRxRing();
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    LockScene scene{frame, {}, {}};
    enumerateSetup(frame.setupType, scene.rut, scene.partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    configureLinkSpeedAndWidth(frame.setupType, scene.rut, scene.partner,
                               frame.usage == ANALYZER_BETWEEN_UNITS ? frame.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY)
                                                                     : SetupAdapter::TARGET_SPEED_MAX_GEN,
                               SetupAdapter::TARGET_SPEED_MAX_GEN, SetupAdapter::TARGET_WIDTH_X2);
    if (frame.setupType == AN_DEV_UFP1) {
        ConfigLog().Write(TEST_STATUS_ABORT, "Error: unrecognized setup identifier %s:\n    TD 8.003 is run on %s and %s only.",
                          Setup::SetupTypeString(AN_DEV_UFP1, frame.usage),
                          Setup::SetupTypeString(AN_HOST_DFP1, frame.usage),
                          Setup::SetupTypeString(AN_HUB_UFP2, frame.usage));
        frame.stopNow();
        return;
    }
    ConfigLog().Info("");
    ConfigLog().Info("Retrieve RUT data...");
    ReadLockDword(scene, 0, kRouterCs1, "DEVICE");
    DisconnectDevice(scene, CFormattedString("Disconnect the compliance device from the DFP on the UUT and press Continue."),
                     "Disconnecting compliance device using analyzer...");
    HALClearAndAckRxRing();
    const auto upstream =
        static_cast<std::uint8_t>((ReadLockDword(scene, 0, kRouterCs1, "DEVICE") & kUpstreamMask) >> kUpstreamShift);
    if (frame.setupType == AN_HOST_DFP1 && frame.usage == ANALYZER_BETWEEN_UNITS) {
        ConfigLog().Info("Connecting compliance device using analyzer...");
        frame.analyzer.usbUnplugPlug(ANALYZER_PRIMARY);
    }
    CPortsToTest ports(scene.rut.get(), upstream);
    ports.PromptForUntestedPort();
    CPortUnderTest chosen = ports.m_portUnderTest;
    if (chosen.m_port == 255)
        chosen.PromptForPort(eConnect, false);
    scene.adapter = chosen.m_port;

    ConfigLog().Info(PartHeadingFormat(), "\nStarting Adapter %u Verification...", unsigned(scene.adapter));
    HALClearAndAckRxRing();
    const int state = ConfigurationSpaceAccess::getUSB4PortState(scene.adapter, scene.rut.get());
    ConfigLog().Info("%s is: %s (%u)", "Adapter State", CUSB4Texts::AdapterStateStr(static_cast<EAdapterState>(state)),
                     static_cast<unsigned>(state));
    ConfigLog().Info("Reading Lock bit in Adapter Configuration Space (expecting 1b)...");
    CheckLock(scene, "Port %u, Register %s, field %s, value %ub not as expected (1b)");

    ConfigLog().Info("\nSending a Read Request to Compliance Device...");
    EUSB4EventCode code = ReadComplianceDevice(scene);
    ConfigLog().Info("Verifying ERR_LOCK packet received...");
    if (code == kErrLock)
        LogPass("Verified that UUT sent %s packet.", CUSB4Texts::EventCodeStr(kErrLock));
    else
        LogRequirementFailure(REQ_LOCK, "Port %u, Unexpected Error Packet %s (expected %s)", unsigned(scene.adapter),
                              CUSB4Texts::EventCodeStr(code), CUSB4Texts::EventCodeStr(kErrLock));
    FlushOutput(true);

    ConfigLog().Info("\nSetting the Lock bit to 0b in Adapter Configuration Space...");
    const std::uint32_t cs4 = ReadLockDword(scene, scene.adapter, kAdpCs4, "PORT");
    HALWriteDwordWithMaskToUSB4ConfigSpace(scene.rut.get(), scene.adapter, "PORT", kAdpCs4, cs4 & ~kLock, kLock, false);
    ConfigLog().Info("Sending a Read Request to Compliance Device...");
    code = ReadComplianceDevice(scene);
    ConfigLog().Info("Verifying that Compliance Device sent a Read Response...");
    if (code == kNoError)
        LogPass("Verified that a Read Response was received from the Compliance Device.");
    else
        LogRequirementFailure(REQ_LOCK,
                              "Adapter %u, Received unexpected error: %s\nCheck port connection; Tested compliant router "
                              "topology ID: %s ",
                              unsigned(scene.adapter), CUSB4Texts::EventCodeDescription(code, RESPONSE_TO_REQUEST),
                              scene.partner);
    FlushOutput(true);
    ConfigLog().Info("");

    DisconnectDevice(scene, CFormattedString("Disconnect the Compliance Device from the DFP on the UUT and press Continue."),
                     "Disconnecting Compliance Device using analyzer...");
    HALClearAndAckRxRing();
    ConfigLog().Info("Reading the Lock bit in Adapter Configuration Space (expected 1b)...");
    CheckLock(scene, "Adapter %u, Register %s, field %s, value %ub not as expected (1b)");
    Reconnect(scene, ports);
    frame.stopAnalyzer();
}

} // namespace td8_003

extern "C" bool TD_8_3_LaneAdapterLockTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 8.003 Lane Adapter Lock Test", "TD 8.003"}, setupType, usage,
                           &td8_003::RunLaneAdapterLockTest);
}
