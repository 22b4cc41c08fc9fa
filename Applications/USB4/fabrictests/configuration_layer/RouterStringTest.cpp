// TD 6.104: a router under test that is not enumerated takes a Read Request for
// its router space as its own though its route string runs on past it, and
// answers with a Read Response addressed to that route string (the Topology ID
// the verification script looks for in the trace).
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/texts/USB4Texts.h"

namespace td6_104 {

constexpr auto REQ_ANSWERED_AS_ITS_OWN = static_cast<EUSB4_Assertions>(853); // 6.4.3.2.1

// The levels past the router under test: alternating 010101b and 101010b.
constexpr unsigned char kPatternA = 21;
constexpr unsigned char kPatternB = 42;
constexpr const char* kHostRoute = "0 0 0 0 0 0 0";
// Register 1 serves merely as a target for the read. The value that comes back is stored and never
// examined.
constexpr unsigned short kRouterCs1 = 1;

// The verdict comes in two stages. The first asks whether the read completed without an error
// code, and needs no analyzer. The second hands the trace to a verification script, and is reached
// only when the read succeeded and the primary analyzer is in use.
void RunRouterStringTest(AnalyzerFrame& frame)
{
    TestAnalyzer& analyzer = frame.analyzer;
    ConfigLog().Info("Starting Analyzer.");
    FlushOutput(true);
    if (!analyzer.initializeAnalyzer(frame.usage, REPORT_ANALYZER_FAILURE))
        ConfigLog().Abort("Analyzer required for this test.  Not all test steps can be completed.");
    // Recording starts before the reset and the enumeration, so the trace spans both as well as
    // the read.
    analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_TD_6_104, [] { HALClearAndAckRxRing(); }, ANALYZER_PRIMARY);
    testInit(0);
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    CSafeString rut;
    CSafeString partner;
    // The router under test has to stay unenumerated here, because the test is about how it
    // answers in that state. Only the compliant side is enumerated.
    enumerateSetup(frame.setupType, rut, partner, DONT_ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    HALClearAndAckRxRing();
    ConfigLog().Info("");
    ConfigLog().Info(PartHeadingFormat(), "Starting Part 1 - Read Response...");
    FlushOutput(true);

    // The first level of the route has to be the host adapter that really leads to the router
    // under test, or the request would leave by another port. It is therefore looked up on each
    // run.
    const std::uint8_t hostAdapter = ConnectionManager::getConnectedRouterPort(kHostRoute, false, 1, EXERCISER_NO_DELAY, nullptr);
    ConfigLog().Info("UUT is connected to Adapter %u on the Host.", unsigned(hostAdapter));
    FlushOutput(true);
    // With host adapter 1 the levels are 1, 21, 42, 21, 42, 0, 0. The first reaches the router and
    // the next four run on past it.
    const RouteString route(hostAdapter, kPatternA, kPatternB, kPatternA, kPatternB, 0, 0);
    const unsigned long topology = route.ToRegister(false);
    ConfigLog().Info("Sending a Read Request to the UUT using 0x%llx as the Topology ID...",
                     static_cast<unsigned long long>(topology));
    FlushOutput(true);
    EUSB4EventCode code = NO_ERROR;
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.ToHALFormatString().get(), 0, "DEVICE", kRouterCs1, &value, &code, false);
    ConfigLog().Info("Verifying that UUT sent a Read Response...");
    if (code == NO_ERROR)
        LogPass("Verified that UUT sent a Read Response.");
    else
        LogRequirementFailure(REQ_ANSWERED_AS_ITS_OWN, "UUT did not send a Read Response: %s",
                              CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST));
    FlushOutput(true);

    // The recording is stopped before any early return below, so the background check also runs
    // after a failed read.
    const bool trace = analyzer.stopAnalyzerAndRunBackgroundCheck(frame.setupType, frame.number, true, ANALYZER_PRIMARY);
    // Without an analyzer the test ends on the first stage alone, with no abort line. After a
    // failed read there is no response whose Topology ID could be compared.
    if (!frame.primaryAnalyzerInUse() || code != NO_ERROR)
        return;
    if (!trace) {
        ConfigLog().Abort("Failed to get trace from analyzer. Unable to verify Read Response Topology ID.");
        return;
    }
    ConfigLog().Info("\nVerifying UUT's Read Response in trace...");
    FlushOutput(true);
    VSEParamClass params;
    // Script parameters are passed as int, so the ID travels in two 32-bit halves. A value of
    // 0x1200000034 would go out as 0x12 and 0x34.
    params.Add("expectedTopologyIDHigh", static_cast<int>(topology >> 32));
    params.Add("expectedTopologyIDLow", static_cast<int>(static_cast<std::uint32_t>(topology)));
    if (analyzer.runScriptForTest(frame.setupType, "TD.6.104.vse", &params, ANALYZER_PRIMARY))
        LogPass("Verified that the Topology ID in UUT's Read Response is as expected.");
    FlushOutput(true);
}

} // namespace td6_104

extern "C" bool TD_6_104_RouterStringTest(std::uint64_t setupType)
{
    return RunAnalyzerTest({"TD 6.104 Router String Test", "TD 6.104"}, setupType, &td6_104::RunRouterStringTest);
}
