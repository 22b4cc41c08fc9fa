// TD 6.008: the hub under test passes control packets on within tCPForward and
// its 10 % (550000 ns). Two analyzers, one on each side of the hub, see ten
// Read Requests to the compliance device behind it and their Read Responses;
// the difference of their time stamps of one packet is the hub's delay.
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/ForwardDelay.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/common/Delays.h"

#include <algorithm>

namespace td6_008 {

// Milliseconds to let the links come to rest between enumeration and the clearing of the receive
// ring.
constexpr unsigned kSettleMs = 600;
constexpr const char* kNumber = "TD 6.008";

// The analyzer's stamps of one kind, logged one a line.
std::vector<std::uint64_t> LoggedStamps(TestAnalyzer& analyzer, const char* variable, const char* heading,
                                        EAnalyzerToUse unit)
{
    // The script run on this unit must have finished first, because the array is fetched by the
    // name of a variable that the script fills.
    std::vector<unsigned long> read;
    analyzer.getTimestampArray(variable, read, unit);
    ConfigLog().Info(heading);
    for (std::size_t k = 0; k < read.size(); ++k)
        ConfigLog().Info("%u.  %llu ns", static_cast<unsigned>(k + 1), static_cast<unsigned long long>(read[k]));
    FlushOutput(true);
    return {read.begin(), read.end()};
}

// Takes the test from set-up to verdict in a fixed order: both analyzers are prepared, the hub and
// the device behind it are enumerated, the link speed is fitted to the analyzers, both recordings
// start, ten reads go out, both recordings stop, and a script on each trace extracts the stamps
// that JudgeForwardDelays compares.
void RunForwardingTimingTest(AnalyzerFrame& frame)
{
    TestAnalyzer& analyzer = frame.analyzer;
    testInit(0);
    analyzer.initializeAnalyzer(ANALYZER_PRIMARY_AND_SECONDARY, REPORT_ANALYZER_FAILURE);
    // Each analyzer gets the snapshot options with a callback that empties the receive ring, so
    // packets that pile up meanwhile are not taken for answers to later requests.
    for (const EAnalyzerToUse unit : {ANALYZER_PRIMARY, ANALYZER_SECONDARY})
        analyzer.applyRecordingOptions(AnalyzersManager::RECORDING_FILE_SNAPSHOT, [] { HALClearAndAckRxRing(); }, unit);
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    HALClearAndAckRxRing();
    CSafeString rut;
    CSafeString compliance;
    enumerateSetup(frame.setupType, rut, compliance, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    delayms(kSettleMs);
    // Drops what arrived during enumeration and the settling time, before the link is configured.
    HALClearAndAckRxRing();
    // The slower of the two analyzers; a failed query (255) leaves the other's.
    const SetupAdapter::TargetLinkSpeed speed =
        std::min(analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY), analyzer.getAnalyzerSpeed(ANALYZER_SECONDARY));
    // The link must not run faster than either analyzer can record. If one reports a lower speed
    // than the other, the lower one is the target here, so both sides of the hub can be traced.
    configureLinkSpeedAndWidth(frame.setupType, rut, compliance, speed, SetupAdapter::TARGET_SPEED_MAX_GEN,
                               SetupAdapter::TARGET_WIDTH_X2);
    // Both recordings start before the first read. The stamps are later paired by index, so a
    // request seen by just one analyzer would shift every pair after it.
    analyzer.startAnalyzer(ANALYZER_PRIMARY);
    analyzer.startAnalyzer(ANALYZER_SECONDARY);
    ConfigLog().Info("");

    for (unsigned read = 1; read <= kForwardDelayReads; ++read) {
        // Reset for each read, so an earlier error is not counted again.
        EUSB4EventCode code = NO_ERROR;
        std::uint32_t value = 0;
        // Addressed by the compliance device's route and not the hub's, so request and response
        // both have to pass through the hub. The value read is not judged; what matters is that
        // the packets cross.
        HALReadDwordFromUSB4ConfigurationSpace(compliance.get(), 0, "DEVICE", 0, &value, &code, false);
        ConfigLog().Info("%u: Sent a Read Request to Compliance Device", read);
        // A failed read is logged as a failure but does not end the loop, so the remaining reads
        // still go out.
        if (code == NO_ERROR)
            ConfigLog().Info("%u: Received a Read Response from Compliance Device", read);
        else
            ConfigLog().Fail("Failed to send Read Request to Compliance Device: %s",
                             CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST));
        FlushOutput(true);
    }

    // Both recordings are stopped before either result is looked at, so a failure on the primary
    // side does not leave the secondary one running.
    const bool primaryTrace = analyzer.stopAnalyzerAndRunBackgroundCheck(
        frame.setupType, CFormattedString("%s_Primary", kNumber).Text(), true, ANALYZER_PRIMARY);
    const bool secondaryTrace = analyzer.stopAnalyzerAndRunBackgroundCheck(
        frame.setupType, CFormattedString("%s_Secondary", kNumber).Text(), true, ANALYZER_SECONDARY);
    // A delay is the difference between two traces, so one trace alone proves nothing. The test
    // aborts here instead of failing, as the hub has not been judged.
    if (!primaryTrace || !secondaryTrace) {
        ConfigLog().Abort("Failed to obtain traces from the primary analyzer and the secondary analyzer. Could not verify "
                          "Forward Delay.");
        return;
    }
    // The same script runs once per trace, and each run supplies the request and response arrays
    // for its own analyzer.
    const bool primary = analyzer.runScriptForTest(frame.setupType, "GetReadAccessTimestamps.vse", nullptr, ANALYZER_PRIMARY);
    const bool secondary =
        analyzer.runScriptForTest(frame.setupType, "GetReadAccessTimestamps.vse", nullptr, ANALYZER_SECONDARY);
    ForwardDelayStamps stamps;
    // Stamps from a side whose script succeeded are logged even when the other side failed. The
    // check further down then ends the test, so the log still shows the half that was obtained.
    if (primary) {
        stamps.primaryRequests = LoggedStamps(analyzer, "requestTimestamps",
                                              "\nRead Request Timestamps from the Primary Analyzer", ANALYZER_PRIMARY);
        stamps.primaryResponses = LoggedStamps(analyzer, "responseTimestamps",
                                               "\nRead Response Timestamps from the Primary Analyzer", ANALYZER_PRIMARY);
    }
    if (secondary) {
        stamps.secondaryRequests = LoggedStamps(analyzer, "requestTimestamps",
                                                "\nRead Request Timestamps from the Secondary Analyzer", ANALYZER_SECONDARY);
        stamps.secondaryResponses = LoggedStamps(
            analyzer, "responseTimestamps", "\nRead Response Timestamps from the Secondary Analyzer", ANALYZER_SECONDARY);
    }
    if (!primary || !secondary) {
        ConfigLog().Fail("Could not get enough data from Primary and Secondary analyzers.");
        return;
    }
    // Reached when both scripts succeeded, which does not yet mean ten stamps in each array; the
    // count is checked in the callee.
    JudgeForwardDelays(stamps);
}

} // namespace td6_008

extern "C" bool TD_6_008_ControlPacketForwardingTimingTestHubsOnly(std::uint64_t setupType)
{
    GoodCheckFormat();
    const SETUP_TYPE type = SetupTypeArgument(setupType);
    return RunAnalyzerFrame({"TD 6.008 Control Packet Forwarding Timing Test (Hubs Only)", td6_008::kNumber}, type,
                            ANALYZER_PRIMARY_AND_SECONDARY, {true, false}, &td6_008::RunForwardingTimingTest);
}
