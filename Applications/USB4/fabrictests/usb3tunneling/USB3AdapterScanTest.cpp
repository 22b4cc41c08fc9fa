// TD 9.001: a router offers USB3 tunnelling on its ports: an upstream facing router has exactly
// one USB3 Up adapter, and a host or hub has as many USB3 Down adapters as USB4 downstream ports
// (a device has none). The adapters are counted from their types in the router's adapter spaces.
#include "usb3tunneling/internal/USB3AdapterFields.h"
#include "usb3tunneling/internal/USB3Log.h"

#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/VerboseNote.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/setup/Setup.h"
#include "fabrictests/usb3tunneling/USB3TestFrame.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/PacketTypes.h"
#include "procedures/internal/LinkFields.h"

#include <exception>
#include <string>

namespace {

// A host or hub has one USB3 Down adapter per USB4 downstream port.
constexpr auto REQ_HOST_USB3_DOWN_PER_PORT = static_cast<EUSB4_Assertions>(1717);
// An upstream facing router has one USB3 Up adapter (and a device no USB3 Down adapter).
constexpr auto REQ_ONE_USB3_UP = static_cast<EUSB4_Assertions>(1721);
// A hub has one USB3 Down adapter per USB4 downstream port.
constexpr auto REQ_HUB_USB3_DOWN_PER_PORT = static_cast<EUSB4_Assertions>(1722);

// These are compared for equality with the complete type field extracted from ADP_CS_2, so an
// adapter of another type matches none of them and is left uncounted.
constexpr std::uint32_t kUsb3Down = 0x200101;
constexpr std::uint32_t kUsb3Up = 0x200102;
constexpr std::uint32_t kLane = 0x000001;
constexpr const char* kShortName = "TD 9.001";
constexpr const char* kCountsDiffer =
    "Number of USB3 downstream adapters: %u is different from the number of USB4 downstream adapters: %u.";
constexpr const char* kCountsEqual = "Verified the number of USB3 and USB4 downstream adapters is equal.";

// Result of one scan. The USB4 count holds downstream ports alone, since the upstream lane adapter
// is left out while scanning, so it can be compared directly with the USB3 Down count.
struct AdapterCounts
{
    unsigned usb3Up = 0;
    unsigned usb3Down = 0;
    unsigned usb4Down = 0;
};

AdapterCounts ScanAdapters(const std::string& route, unsigned maxAdapter, unsigned primaryUpstream)
{
    ZelLogger& log = USB3Log();
    AdapterCounts counts;
    // Starts at 1 because adapter 0 is the control adapter, and includes maxAdapter itself. The
    // counter is wider than the 8-bit adapter number on purpose: an 8-bit counter would wrap at
    // 255 and the loop would not end for that maximum.
    for (unsigned i = 1; i <= maxAdapter; ++i) {
        const auto adapter = static_cast<std::uint8_t>(i);
        unsigned int value = 0;
        // Preset to the no-event value, so that a different value after the read means the read
        // reported something.
        auto event = static_cast<EUSB4EventCode>(usb3fields::kNoEvent);
        HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), adapter, linkfields::kPort, linkfields::ADP_CS_2, &value,
                                               &event, false);
        // An address error for one number is taken as a gap in the adapter numbering: it is logged
        // and the scan moves on. Other events end the test, because the counts would then be
        // incomplete.
        if (event == ERR_ADDR) {
            log.Info("Port %u returned ERR_ADDR", i);
            continue;
        }
        if (event != static_cast<EUSB4EventCode>(usb3fields::kNoEvent)) {
            log.Error("HAL Error: Failed to read from: route %s, cs PORT, port %u, offset %u", route.c_str(), i,
                      unsigned(linkfields::ADP_CS_2));
            // Throws the status value itself, not an exception object, so it is the TEST_STATUS
            // handler of the entry point that catches it.
            throw TEST_STATUS_ABORT;
        }
        const std::uint32_t type = linkfields::kAdapterType.get(value);
        if (type == kUsb3Down) {
            ++counts.usb3Down;
            log.Info("Protocol Adapter %u type: USB3 Downstream", i);
        } else if (type == kUsb3Up) {
            ++counts.usb3Up;
            log.Info("Protocol Adapter %u type: USB3 Upstream", i);
        } else if (type == kLane && ConfigurationSpaceAccess::isPrimaryPort(adapter, route.c_str(), EXERCISER_NO_DELAY) &&
                   i != primaryUpstream) {
            // A USB4 port has two lane adapters, so counting the primary one gives one per port.
            // With lane adapters 1 to 4 and upstream adapter 1, the primaries are 1 and 3, and the
            // count is 1. The type is tested first, so the primary-port query is made for lane
            // adapters alone.
            ++counts.usb4Down;
            log.Info("Primary Lane Adapter %u type: USB4 Downstream", i);
        }
    }
    return counts;
}

// The failure text is used as a format string with the count as its one argument, so it has to
// hold exactly one %u.
void CheckUpstreamCount(const AdapterCounts& counts, const char* failure)
{
    if (counts.usb3Up == 1) {
        USB3Pass("Number of USB3 upstream adapters verified.");
    } else {
        USB3Log().Error(failure, counts.usb3Up);
        USB3Requirement(REQ_ONE_USB3_UP);
    }
}

// Compares the two counts with each other and not with an expected number, so zero of both passes.
// The caller names the requirement because it differs with the set-up type.
void CheckDownstreamCounts(const AdapterCounts& counts, EUSB4_Assertions requirement)
{
    if (counts.usb3Down == counts.usb4Down) {
        USB3Pass("%s", kCountsEqual);
    } else {
        USB3Log().Error(kCountsDiffer, counts.usb3Down, counts.usb4Down);
        USB3Requirement(requirement);
    }
}

void CheckCounts(SETUP_TYPE type, AnalyzerUsageType usage, const AdapterCounts& counts)
{
    ZelLogger& log = USB3Log();
    switch (type) {
    case AN_HUB_UFP1:
        log.Info("Verify only 1 USB3 upstream adapter.");
        CheckUpstreamCount(counts, "Number of USB3 upstream adapters : %u is not as expected ( 1 ).");
        log.Info("Verify Number of USB3 downstream adapters is equal to the number of USB4 downstream adapters.");
        CheckDownstreamCounts(counts, REQ_HUB_USB3_DOWN_PER_PORT);
        break;
    case AN_DEV_UFP1:
        log.Info("Verify only 1 USB3 upstream adapter.");
        CheckUpstreamCount(counts, "The number of USB3 upstream adapters: %u is not as expected ( 1 ).");
        log.Info("Verify no downstream USB3 adapters.");
        // A device is held to a fixed count of zero; its USB4 downstream count is not consulted.
        if (counts.usb3Down == 0) {
            USB3Pass("No USB3 downstream adapter - verified.");
        } else {
            log.Error("Number USB3 downstream adapters : %u is not as expected ( 0 ).", counts.usb3Down);
            USB3Requirement(REQ_ONE_USB3_UP);
        }
        break;
    // On downstream facing set-ups the USB3 Up count is scanned and logged but not judged.
    case AN_HOST_DFP1:
    case AN_HUB_DFP1:
        log.Info("Verify the number of USB3 downstream adapters  is equal to the number of USB4 downstream adapters.");
        CheckDownstreamCounts(counts, REQ_HOST_USB3_DOWN_PER_PORT);
        break;
    default:
        // A set-up type without a case fails the test instead of passing with nothing checked.
        log.Fail("Internal error: unrecognized setup type %s %u", Setup::SetupTypeString(type, usage), unsigned(type));
        break;
    }
}

void ScanRouterUnderTest(SETUP_TYPE type, AnalyzerUsageType usage, TestAnalyzer& analyzer)
{
    ZelLogger& log = USB3Log();
    // The recording starts ahead of the reset and the enumeration, so that both are in the trace.
    if (usage == USAGE_ANALYZER) {
        analyzer.initializeAnalyzer(USAGE_ANALYZER, SILENT_ANALYZER_FAILURE);
        analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_1_LANE.get(), HALClearAndAckRxRing, ANALYZER_PRIMARY);
    }
    testInit(0);
    resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
    CSafeString rut;
    CSafeString compliant;
    // Fills in the two route strings, so the route used for the reads below must not be taken
    // before this call.
    enumerateSetup(type, rut, compliant, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   static_cast<EUSB4Version>(3), DISABLE_TIME_SYNC);
    HALClearAndAckRxRing();
    const std::string route(rut.get());
    if (isDFPSetupType(type))
        ConnectionManager::getConnectedRouterPort(route.c_str(), false, 1, EXERCISER_NO_DELAY, nullptr);
    else
        linkfields::ReadRouter(route, linkfields::ROUTER_CS_1);
    // A value of -1 stands for no speed limit. Without an analyzer it is passed for both speeds;
    // with one, the speed the analyzer reports takes the place of the first.
    const auto noLimit = static_cast<SetupAdapter::TargetLinkSpeed>(-1);
    const SetupAdapter::TargetLinkSpeed speed =
        usage == USAGE_ANALYZER ? analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY) : noLimit;
    configureLinkSpeedAndWidth(type, rut.get(), compliant.get(), speed, noLimit, SetupAdapter::TARGET_WIDTH_X2);

    log.Info("Retrieve RUT data...");
    // Read after the link has been configured. The highest adapter number and the upstream adapter
    // come from this same value, so they belong together.
    const std::uint32_t routerCs1 = linkfields::ReadRouter(route, linkfields::ROUTER_CS_1);
    const auto maxAdapter = static_cast<std::uint8_t>(linkfields::kMaxAdapter.get(routerCs1));
    const auto primaryUpstream = static_cast<std::uint8_t>(linkfields::kUpstreamAdapter.get(routerCs1));
    log.Info("Max adapter number: %u.", unsigned(maxAdapter));
    log.Info("Primary lane upstream adapter number: %u.", unsigned(primaryUpstream));
    log.Info("Scan router adapters [%s]...", route.c_str());
    CheckCounts(type, usage, ScanAdapters(route, maxAdapter, primaryUpstream));
    // Reached after the scan, so the adapter reads are recorded too. If the scan throws, this step
    // is skipped and the entry point's guard is destroyed during unwinding.
    if (usage == USAGE_ANALYZER)
        analyzer.stopAnalyzerAndInitTrace(kShortName, false, ANALYZER_PRIMARY);
}

} // namespace

extern "C" bool TD_9_1_USB3AdapterScanTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    const SETUP_TYPE type = USB3SetupTypeArgument(setupType);
    const AnalyzerUsageType usage = USB3UsageArgument(usageWord);
    CUSB4Helper* helper = Usb4Helper();
    helper->StartTest("TD 9.001 USB3 Adapter Scan Test");
    LogVerboseOutputNote();
    try {
        TestAnalyzer analyzer(ANALYZER_LECROY);
        // Declared after the analyzer because it holds a pointer to it. Locals are destroyed in
        // reverse order, so the guard finishes while the analyzer still exists; swapping the two
        // lines would break that.
        CTestCleanerAnalyzer guard{&analyzer, usage != USAGE_DIRECT_CONNECT, usage == USAGE_EXERCISER, kShortName};
        ScanRouterUnderTest(type, usage, analyzer);
    } catch (TEST_STATUS status) {
        // The fail bits are added to whatever status was thrown, so the TEST_STATUS_ABORT from
        // ScanAdapters is reported as a failure as well.
        helper->PrintStdExceptionMessage(status | TEST_STATUS_FAIL, "Test aborted due to error.", true);
    } catch (const std::exception& error) {
        helper->PrintStdExceptionMessage(error, true);
    }
    ZelLogger& log = USB3Log();
    // The checks return nothing, so the verdict is the status gathered in the log. Both handlers
    // fall through to this point, which means the test is also stopped properly after an abort.
    return log.StopTest(log.TestStatus());
}
