// TD 5.105: a hub of version 2.0 passes tunnelled packets on between its upstream facing port and a
// downstream facing port within tPktFwd, and within tTunneledPacketJitter of each other, both ways.
// Ninety packets go round a loopback path through the hub to the router below it and back, in each
// link mode the link below the hub and both analyzers allow; one analyzer records each side of the
// hub, and their stamps of one packet give its delay.
#include "fabrictests/transport/TransportLayerTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/AnalyzerFrame.h"
#include "fabrictests/core/LinkModeName.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/AsymmetricLink.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabrictests/transport/PacketForwardDelay.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"
#include "hostchecks/common/Delays.h"
#include "procedures/internal/LinkFields.h"

#include <algorithm>
#include <array>
#include <vector>

namespace td_5_105 {

constexpr const char* kShortName = "TD 5.105";
constexpr const char* kHostRoute = "0 0 0 0 0 0 0";
constexpr const char* kScript = "GetTunneledPacketTimestamps.vse";
constexpr unsigned short kHopId = 8;
constexpr unsigned short kRing = 1;
constexpr std::uint8_t kNoAdapter = 255;
constexpr unsigned short kFirstGroupLength = 252;
constexpr unsigned kFirstGroupPackets = 50;
constexpr unsigned kGroupPackets = 10;
constexpr unsigned short kGroupLengths[] = {256, 200, 100, 4};

// What the test found before the link modes.
struct HubRun
{
    SETUP_TYPE setup;
    TestAnalyzer& analyzer;
    CSafeString hub;
    CSafeString lower;
    std::uint8_t downstream = kNoAdapter;
    std::uint8_t upstream = 0;
    SetupAdapter::TargetLinkSpeed analyzersSpeed = SetupAdapter::TARGET_SPEED_MAX_GEN;
};

std::vector<SetupAdapter::TargetLinkMode> LinkModes(HubRun& run)
{
    namespace SA = SetupAdapter;
    const auto speed = static_cast<std::uint8_t>(
        getMaxLinkSpeed(run.hub.get(), run.lower.get(), run.downstream, run.upstream, run.analyzersSpeed));
    if (speed < SA::TARGET_SPEED_GEN3)
        return {{SA::TARGET_SPEED_GEN2, SA::TARGET_WIDTH_X2, SA::TARGET_ASYMMETRIC_SYMMETRIC}};
    if (speed < SA::TARGET_SPEED_GEN4)
        return {{SA::TARGET_SPEED_GEN3, SA::TARGET_WIDTH_X2, SA::TARGET_ASYMMETRIC_SYMMETRIC}};
    std::vector<SA::TargetLinkMode> modes{{SA::TARGET_SPEED_GEN3, SA::TARGET_WIDTH_X2, SA::TARGET_ASYMMETRIC_SYMMETRIC},
                                          {SA::TARGET_SPEED_GEN4, SA::TARGET_WIDTH_X2, SA::TARGET_ASYMMETRIC_SYMMETRIC}};
    if (!run.analyzer.getAnalyzerAsymmetricSupport(ANALYZER_PRIMARY) ||
        !run.analyzer.getAnalyzerAsymmetricSupport(ANALYZER_SECONDARY))
        return modes;
    for (const SA::TargetAsymmetricLink asymmetry : {SA::TARGET_ASYMMETRIC_3TX, SA::TARGET_ASYMMETRIC_3RX})
        if (isAsymmetricLinkWidthSupported(run.hub.get(), run.downstream,
                                           static_cast<SA::SupportedAsymmetricLink>(asymmetry)))
            modes.push_back({SA::TARGET_SPEED_GEN4, SA::TARGET_WIDTH_X2, asymmetry});
    return modes;
}

// One packet of `length` bytes round the loop, numbered `number` in the log.
void SendAndVerifyTunneledPacket(unsigned short length, unsigned number)
{
    HALSendUSB4HostInterfaceTunneledPacket(kRing, length, INCREMENTAL_DOUBLEWORD, false, nullptr, false,
                                           static_cast<EUSB4ControlProtocol>(13), static_cast<EUSB4ControlProtocol>(1));
    delayms(1);
    bool received = false;
    HALCheckIfTunneledPacketReceived(&received, kRing, true);
    if (!received)
        ConfigLog().Write(TEST_STATUS_FAIL, "%u-Byte Packet %u was not received.", length, number);
    else if (compareSentAndReceiveData(kRing, length, PATTERN_DWORDS))
        ConfigLog().Write(TEST_STATUS_PASS, CUSB4Helper::FORMAT_PASS, "Verified that %u-Byte Packet %u was received correctly.",
                          length, number);
    else
        ConfigLog().Write(TEST_STATUS_FAIL, "The data received in %u-Byte Packet %u does not match the sent packet.",
                          length, number);
}

void SendPackets(unsigned count, unsigned short length)
{
    ConfigLog().Write(TEST_STATUS_PASS, "\nSending %u Tunneled Packets of %u Bytes Payload...", count, length);
    FlushOutput(true);
    for (unsigned number = 1; number <= count; ++number)
        SendAndVerifyTunneledPacket(length, number);
}

// The loop's traffic recorded on both sides of the hub; false (logged) when a trace is missing.
bool RecordLoop(HubRun& run, const CSafeString& modeName)
{
    ZelLogger& log = ConfigLog();
    run.analyzer.startAnalyzer(ANALYZER_PRIMARY);
    run.analyzer.startAnalyzer(ANALYZER_SECONDARY);
    log.Write(TEST_STATUS_PASS, "\nSetting up a Host Interface loopback Path...");
    FlushOutput(true);
    const std::uint8_t hostInterface = getHIAdapter(kHostRoute);
    CTestCleanerHostInterfacePath path{false, run.setup, run.hub, run.lower, run.downstream, hostInterface,
                                       kHopId, kRing, kRing};
    setupHostInterfaceLoopBackPath(run.hub, run.lower, run.downstream, hostInterface, run.setup, FLOW_CONTROL_DEDICATED,
                                   kHopId, kRing, kRing, FORCE_TEST_CREDITS_3, false, false, 0, CONFIGURE_RINGS);
    path.m_active = true;
    SendPackets(kFirstGroupPackets, kFirstGroupLength);
    for (const unsigned short length : kGroupLengths)
        SendPackets(kGroupPackets, length);
    log.Write(TEST_STATUS_PASS, "\nTearing down Host Interface loopback Path...");
    FlushOutput(true);
    tearDownHostInterfaceLoopBackPath(run.setup, run.hub.get(), run.downstream, hostInterface, kHopId, kRing, kRing,
                                      CONFIGURE_RINGS);
    path.m_active = false;
    const bool primary = run.analyzer.stopAnalyzerAndRunBackgroundCheck(
        run.setup, CFormattedString("%s_%s_Primary", kShortName, modeName.get()).Text(), true, ANALYZER_PRIMARY);
    const bool secondary = run.analyzer.stopAnalyzerAndRunBackgroundCheck(
        run.setup, CFormattedString("%s_%s_Secondary", kShortName, modeName.get()).Text(), true, ANALYZER_SECONDARY);
    FlushOutput(true);
    if (primary && secondary)
        return true;
    log.Write(TEST_STATUS_ABORT, "Failed to obtain traces from the primary analyzer and the secondary analyzer. Could "
                                 "not verify Forward Delay.");
    return false;
}

std::vector<std::uint64_t> StampArray(HubRun& run, const char* name, EAnalyzerToUse unit)
{
    std::vector<unsigned long> read;
    run.analyzer.getTimestampArray(name, read, unit);
    return {read.begin(), read.end()};
}

// The two scripts' stamps paired by side and judged; false (logged) when a script gave nothing.
void JudgeTraces(HubRun& run)
{
    const bool primary = run.analyzer.runScriptForTest(run.setup, kScript, nullptr, ANALYZER_PRIMARY);
    const bool secondary = run.analyzer.runScriptForTest(run.setup, kScript, nullptr, ANALYZER_SECONDARY);
    if (!primary || !secondary) {
        ConfigLog().Write(TEST_STATUS_FAIL, "Could not get enough data from Primary and Secondary analyzers.");
        return;
    }
    int primaryUfp = 0;
    int secondaryUfp = 0;
    run.analyzer.getScriptVar("isUFPTrace", primaryUfp, ANALYZER_PRIMARY);
    run.analyzer.getScriptVar("isUFPTrace", secondaryUfp, ANALYZER_SECONDARY);
    if ((primaryUfp != 0) == (secondaryUfp != 0))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Both Primary and Secondary Analyzer report capturing a %s trace. Unable to verify "
                                     "data.",
                                     primaryUfp != 0 ? "UFP" : "DFP");
    const EAnalyzerToUse ufpUnit = primaryUfp != 0 ? ANALYZER_PRIMARY : ANALYZER_SECONDARY;
    const EAnalyzerToUse dfpUnit = primaryUfp != 0 ? ANALYZER_SECONDARY : ANALYZER_PRIMARY;
    const auto side = [&](EAnalyzerToUse unit) {
        return AnalyzerSideStamps{unit == ANALYZER_PRIMARY ? "Primary" : "Secondary",
                                  StampArray(run, "tunneledTimestampsHost", unit),
                                  StampArray(run, "tunneledTimestampsDevice", unit)};
    };
    JudgePacketForwardDelays(side(ufpUnit), side(dfpUnit));
}

void RunLinkMode(HubRun& run, const SetupAdapter::TargetLinkMode& mode)
{
    ZelLogger& log = ConfigLog();
    const CSafeString modeName = NameStr(mode.speed, mode.width, SetupAdapter::RSFEC_ON, mode.asymmetry);
    log.Write(TEST_STATUS_PASS, "\n======================================\n");
    log.Write(TEST_STATUS_PASS, "Test Iteration:  %s\n", modeName.get());
    log.Write(TEST_STATUS_PASS, "======================================\n");
    configureLinkSpeedAndWidth(run.setup, run.hub, run.lower, run.analyzersSpeed, mode.speed, SetupAdapter::TARGET_WIDTH_X2);
    if (mode.asymmetry != SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC &&
        !configureAsymmetricLink(run.setup, run.hub.get(), run.lower.get(), mode.asymmetry)) {
        log.Write(TEST_STATUS_FAIL, "Transiton to Asymmetric Link Failed.");
        return;
    }
    if (RecordLoop(run, modeName))
        JudgeTraces(run);
}

void Run(TestAnalyzer& analyzer, SETUP_TYPE setup)
{
    ZelLogger& log = ConfigLog();
    analyzer.initializeAnalyzer(ANALYZER_PRIMARY_AND_SECONDARY, REPORT_ANALYZER_FAILURE);
    for (const EAnalyzerToUse unit : {ANALYZER_PRIMARY, ANALYZER_SECONDARY})
        analyzer.applyRecordingOptions(AnalyzersManager::RECORDING_FILE_SNAPSHOT, [] { HALClearAndAckRxRing(); }, unit);
    resetRUT(setup, RESET_HOST_PORTS);
    HALClearAndAckRxRing();
    HubRun run{setup, analyzer, {}, {}};
    enumerateSetup(setup, run.hub, run.lower, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    const std::array<std::uint8_t, 2> version = ConnectionManager::getRouterUSB4Version(run.hub);
    if (version[0] <= 1) {
        log.Write(TEST_STATUS_PASS,
                  "\nUUT is Version %u.%u Router. Test is only performed if a Router supports Version 2.0 of the USB4 "
                  "Specification.",
                  static_cast<unsigned>(version[0]), static_cast<unsigned>(version[1]));
        log.Write(TEST_STATUS_PASS, "Skipping test...");
        FlushOutput(true);
        return;
    }
    run.analyzersSpeed =
        std::min(analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY), analyzer.getAnalyzerSpeed(ANALYZER_SECONDARY));
    run.downstream = ConnectionManager::getConnectedRouterPort(run.hub, false, 1, EXERCISER_NO_DELAY, nullptr);
    if (run.downstream == kNoAdapter)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No downstream adapter was found on the UUT.");
    std::uint32_t device = 0;
    HALReadDwordFromUSB4ConfigurationSpace(run.lower.get(), 0, "DEVICE", linkfields::ROUTER_CS_1, &device,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    run.upstream = static_cast<std::uint8_t>(linkfields::kUpstreamAdapter.get(device));
    for (const SetupAdapter::TargetLinkMode& mode : LinkModes(run))
        RunLinkMode(run, mode);
}

} // namespace td_5_105

extern "C" bool TD_5_105_PacketDelayThroughHubsTest(std::uint64_t setupType)
{
    const auto setup = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    return RunAnalyzerTest({"TD 5.105 Packet Delay Through Hubs Test", td_5_105::kShortName, true, false,
                            "Test failed: did not complete."},
                           [setup](TestAnalyzer& analyzer, CTestCleanerAnalyzer&) { td_5_105::Run(analyzer, setup); });
}
