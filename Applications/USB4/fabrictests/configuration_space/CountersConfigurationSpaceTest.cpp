// TD 8.011: every adapter's counter sets hold 0 from reset; on a connected
// lane 0 adapter of a host or hub, a counter set counts the tunnelled packets
// a loopback path through the adapter carries only while the path's Counter
// Enable is set, counts their bytes with byte counting on, and under the lock
// shows the received count only once TimeOffsetFromHR Low is read.
#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/configuration_space/FrameAnalyzer.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "procedures/internal/LinkFields.h"
#include "timesync/internal/TmuCapability.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/DataPacket.h"
#include "fabricsvc/requirements/USB4RequirementRows.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "tracelink/manager/AnalyzersManager.h"

#include <array>
#include <chrono>
#include <optional>

namespace td8_011 {

constexpr const char* kHostRoute = "0 0 0 0 0 0 0";
constexpr std::uint8_t kPackets = 100;
constexpr unsigned short kCountedPacketBytes = 8;
constexpr unsigned short kBytePacketBytes = 100;
constexpr std::uint64_t kPacketsCounted = 100;
constexpr std::uint64_t kBytesCounted = 10000;
constexpr unsigned short kHopId = 8;
constexpr unsigned short kRing = 1;
constexpr std::uint16_t kAdpCs1 = 1;
constexpr std::uint32_t kUpstreamAdapterMask = 0x00003F00;
constexpr std::uint32_t kMaxAdapterMask = 0x000FC000;
constexpr std::uint32_t kMaxCounterSetsMask = 0x0007FF00;
constexpr std::uint32_t kCountersSupported = 1u << 19;
constexpr std::uint32_t kBytesCounterSupported = 1u << 20;
constexpr std::uint32_t kByteCounting = 1u << 21;
constexpr std::uint32_t kLockSupported = 1u << 22;
constexpr std::uint32_t kLockEnable = 1u << 23;
constexpr int kStateCl0 = 2;
constexpr auto kEndOfFramePdf = static_cast<EUSB4ControlProtocol>(13);
constexpr const char* kBcs = "Bytes Counter Supported _BCS_";
constexpr const char* kLbs = "Lock Bytes Counter with TimeOffsetFromHR Low Supported _LBS_";
constexpr auto REQ_DEFAULT = USB4AssertionOf("8.2.4");
constexpr auto REQ_COUNTED = USB4AssertionOf("8.2.3.2.4");
constexpr auto REQ_BYTES = USB4AssertionOf("8.2.4.11");
constexpr auto REQ_LBS = USB4AssertionOf("8.2.2.1.35");

using CounterSet = std::array<std::uint32_t, 3>;

// What the test keeps for its whole run.
struct CountersRun
{
    AnalyzerFrame& frame;
    CSafeString rut;
    CSafeString partner;
    std::uint8_t maxAdapter = 0;
    std::uint8_t upstreamAdapter = 0;
    std::uint8_t hostInterface = 0;
    const char* parts = " and 3";
    // The path set-up type of the loopback paths.
    SETUP_TYPE pathType = AN_HOST_DFP1;
};

CounterSet ReadSet(const CountersRun& run, std::uint8_t adapter, unsigned set)
{
    CounterSet dwords{};
    HALReadRegistersFromUSB4ConfigurationSpace(run.rut.get(), adapter, "COUNTERS", static_cast<unsigned short>(3 * set),
                                               3, dwords.data(), sizeof dwords, false);
    return dwords;
}

void ClearSet(const char* route, std::uint8_t adapter, unsigned set)
{
    CounterSet zero{};
    HALWriteRegistersToUSB4ConfigurationSpace(route, adapter, "COUNTERS", static_cast<unsigned short>(3 * set), 3,
                                              zero.data(), sizeof zero, false);
}

void clearCounterSets(std::uint8_t adapter, std::uint16_t sets, std::string_view route)
{
    const std::string text(route);
    for (unsigned set = 0; set < sets; ++set)
        ClearSet(text.c_str(), adapter, set);
}

void Part1(const CountersRun& run, std::uint8_t adapter, unsigned sets)
{
    ConfigLog().Write(TEST_STATUS_PASS, TestPartFormat(), "\nPART 1: DEFAULT COUNTERS CONFIGURATION SPACE (Adapter %u)",
                      unsigned(adapter));
    FlushOutput(true);
    for (unsigned set = 0; set < sets; ++set) {
        ConfigLog().Write(TEST_STATUS_PASS, Verbose, "Checking default values for Adapter %u, Counter Set %u",
                          unsigned(adapter), set);
        FlushOutput(true);
        const CounterSet dwords = ReadSet(run, adapter, set);
        bool zero = true;
        for (unsigned k = 0; k < dwords.size(); ++k) {
            if (dwords[k] == 0) {
                ConfigLog().Write(TEST_STATUS_PASS, Verbose, "Adapter %u, Counter Set %u, DW %u is 0x%08x%s.",
                                  unsigned(adapter), set, k, dwords[k], "");
            } else {
                zero = false;
                const CFormattedString expected(" (Expected 0x%08x)", 0u);
                ConfigLog().Write(TEST_STATUS_ERROR, Normal, "Adapter %u, Counter Set %u, DW %u is 0x%08x%s.",
                                  unsigned(adapter), set, k, dwords[k], expected.Text());
            }
        }
        if (zero)
            LogPass("Verified default values for Adapter %u, Counter Set %u.", unsigned(adapter), set);
        else
            Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_DEFAULT);
        FlushOutput(true);
    }
}

// 100 packets of `bytes` around the loopback path; a packet that does not come back is logged under `missing`.
void LoopbackRun(unsigned short bytes, TEST_STATUS missing)
{
    HALClearRxRing(kRing);
    Clock::sleep_for(std::chrono::milliseconds(100));
    for (unsigned packet = 0; packet < kPackets; ++packet) {
        ConfigLog().DoWritePrintOnly(0, ". ");
        FlushOutput(true);
        HALSendUSB4HostInterfaceTunneledPacket(kRing, bytes, INCREMENTAL_DOUBLEWORD, false, nullptr, false,
                                               kEndOfFramePdf, PDF_READ);
        bool received = false;
        HALCheckIfTunneledPacketReceived(&received, kRing, false);
        if (!received)
            ConfigLog().Write(missing, "Loopback error: packet %u was not returned", packet);
        HALClearRxRing(kRing);
    }
}

void CheckCounts(const CountersRun& run, std::uint8_t adapter, unsigned set, std::uint64_t expected,
                 EUSB4_Assertions requirement)
{
    const CounterSet dwords = ReadSet(run, adapter, set);
    const std::uint64_t received = (std::uint64_t{dwords[1]} << 32) | dwords[0];
    const std::uint32_t dropped = dwords[2];
    const CFormattedString receivedSuffix =
        received == expected ? CFormattedString() : CFormattedString(" (expected 0x%016llX)", (unsigned long long)expected);
    ConfigLog().WriteConditional(received == expected, "Packets Received Counter for Adapter %u, Counter Set %u is 0x%016llX%s",
                                 unsigned(adapter), set, (unsigned long long)received, receivedSuffix.Text());
    const CFormattedString droppedSuffix = dropped == 0 ? CFormattedString() : CFormattedString(" (expected 0x%08X)", 0u);
    ConfigLog().WriteConditional(dropped == 0, "Dropped Packets Counter for Adapter %u, Counter Set %u is 0x%08X%s",
                                 unsigned(adapter), set, dropped, droppedSuffix.Text());
    if (received == expected && dropped == 0)
        LogPass("Verified Adapter %u, Counter Set %u Received and Dropped Packet Counts.", unsigned(adapter), set);
    else
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
    FlushOutput(true);
}

// The loopback path of one counter set, torn down by its cleaner when a step throws.
class CountedPath
{
public:
    CountedPath(const CountedPath&) = delete;
    CountedPath& operator=(const CountedPath&) = delete;
    CountedPath(const CountersRun& run, std::uint8_t adapter, bool counterEnable, unsigned short counterId)
        : m_Run(run), m_Adapter(adapter),
          m_Cleaner{true, run.pathType, run.rut, run.partner, adapter, run.hostInterface,
                    static_cast<std::uint8_t>(kHopId), static_cast<std::uint8_t>(kRing), static_cast<std::uint8_t>(kRing)}
    {
        ConfigLog().Info("Setting up loopback path...");
        FlushOutput(true);
        setupHostInterfaceLoopBackPath(run.rut, run.partner, adapter, run.hostInterface, run.pathType,
                                       FLOW_CONTROL_DEDICATED, kHopId, kRing, kRing, COMPUTE_TEST_CREDITS, false,
                                       counterEnable, counterId, CONFIGURE_RINGS);
    }
    // The tear-down with both route strings, or (Part 3) with the router under test's only.
    void tearDown(bool bothRoutes)
    {
        ConfigLog().Info("\nTearing down loopback path...");
        FlushOutput(true);
        if (bothRoutes)
            tearDownHostInterfaceLoopBackPath(m_Run.pathType, m_Run.rut, m_Run.partner, m_Adapter, m_Run.hostInterface,
                                              kHopId, kRing, kRing, CONFIGURE_RINGS);
        else
            tearDownHostInterfaceLoopBackPath(m_Run.pathType, m_Run.rut, m_Adapter, m_Run.hostInterface, kHopId, kRing,
                                              kRing, CONFIGURE_RINGS);
        m_Cleaner.m_active = false;
    }

private:
    const CountersRun& m_Run;
    std::uint8_t m_Adapter;
    CTestCleanerHostInterfacePath m_Cleaner;
};

void Part2(const CountersRun& run, std::uint8_t adapter, unsigned sets)
{
    HALClearAndAckRxRing();
    ConfigLog().Write(TEST_STATUS_PASS, TestPartFormat(),
                      "\nPART 2: COUNTERS CONFIGURATION SPACE - COUNTERS DISABLED (Adapter %u of %u).", unsigned(adapter),
                      unsigned(run.maxAdapter));
    FlushOutput(true);
    for (unsigned k = 1; k <= sets; ++k) {
        ConfigLog().Write(TEST_STATUS_PASS, AdapterFormat(), "Adapter %u, Counter Set %u of %u", unsigned(adapter), k, sets);
        FlushOutput(true);
        CountedPath path(run, adapter, false, 0);
        ConfigLog().Info("\nSending %u Host Interface Tunneled Packets...", unsigned(kPackets));
        FlushOutput(true);
        LoopbackRun(kCountedPacketBytes, TEST_STATUS_WARNING);
        CheckCounts(run, adapter, k - 1, 0, REQ_DEFAULT);
        path.tearDown(true);
        ConfigLog().Info("");
    }
}

void Part3(const CountersRun& run, std::uint8_t adapter, unsigned sets)
{
    ConfigLog().Write(TEST_STATUS_PASS, TestPartFormat(),
                      "PART 3: COUNTERS CONFIGURATION SPACE - COUNTER ENABLED (Adapter %u of %u)", unsigned(adapter),
                      unsigned(run.maxAdapter));
    for (unsigned set = 0; set < sets; ++set) {
        ConfigLog().Write(TEST_STATUS_PASS, AdapterFormat(), "Adapter %u, Counter Set %u of %u", unsigned(adapter),
                          set + 1, sets);
        FlushOutput(true);
        CountedPath path(run, adapter, true, static_cast<unsigned short>(set));
        ConfigLog().Info("\nSending %u Host Interface Tunneled Packets...", unsigned(kPackets));
        LoopbackRun(kCountedPacketBytes, TEST_STATUS_ERROR);
        CheckCounts(run, adapter, set, kPacketsCounted, REQ_COUNTED);
        path.tearDown(false);
        ClearSet(run.rut.get(), adapter, set);
        ConfigLog().Info("");
    }
}

// One counter set's byte run on its path: the set cleared, 100 packets of 100 bytes.
void SendCountedBytes(const CountersRun& run, std::uint8_t adapter, unsigned set)
{
    ConfigLog().Info("\nClearing counters before sending Tunneled Packets...");
    FlushOutput(true);
    ClearSet(run.rut.get(), adapter, set);
    ConfigLog().Info("Sending %u %u-byte Host Interface Tunneled Packets...", unsigned(kPackets), unsigned(kBytePacketBytes));
    LoopbackRun(kBytePacketBytes, TEST_STATUS_ERROR);
}

void CounterSetHeading(std::uint8_t adapter, unsigned set, unsigned sets)
{
    ConfigLog().Write(TEST_STATUS_PASS, AdapterFormat(), "\nAdapter %u, Counter Set %u of %u", unsigned(adapter), set + 1,
                      sets);
    FlushOutput(true);
}

void LockPart(const CountersRun& run, std::uint8_t adapter, unsigned sets)
{
    ConfigLog().Info("\nReading the %s bit in the Lane 0 Adapter Configuration Space...", kLbs);
    FlushOutput(true);
    if ((linkfields::ReadPort(run.rut.get(), adapter, kAdpCs1) & kLockSupported) == 0) {
        ConfigLog().Info("Lock Bytes Counter with TimeOffsetFromHR Low is unsupported, skipping...");
        return;
    }
    // TimeOffsetFromHR Low lies in the TMU capability, wherever the router's capability list puts it.
    const std::optional<std::uint8_t> tmu =
        TmuCapabilityOffset(run.rut.get(), tmuregs::kRouterAdapter, tmuregs::kRouterSpace,
                            linkfields::ReadRouter(run.rut.get(), tmuregs::CS_1));
    if (!tmu) {
        ConfigLog().Abort("The router has no TMU Capability, so TimeOffsetFromHR Low cannot be read. Skipping the "
                          "Lock Bytes Counter...");
        return;
    }
    const auto timeOffsetLow = static_cast<unsigned short>(*tmu + tmuregs::TMU_RTR_CS_4);
    ConfigLog().Info("Enabling Lock Bytes Counter with TimeOffsetFromHR Low...");
    FlushOutput(true);
    HALWriteDwordWithMaskToUSB4ConfigSpace(run.rut.get(), adapter, "PORT", kAdpCs1, kLockEnable, kLockEnable, false);
    for (unsigned set = 0; set < sets; ++set) {
        CounterSetHeading(adapter, set, sets);
        CountedPath path(run, adapter, true, static_cast<unsigned short>(set));
        SendCountedBytes(run, adapter, set);
        ConfigLog().Info("Verifying Adapter %u, Counter Set %u before uploading the Received Counter value...",
                         unsigned(adapter), set);
        FlushOutput(true);
        CheckCounts(run, adapter, set, 0, REQ_DEFAULT);
        ConfigLog().Info("Reading TimeOffsetFromHR Low to upload Received Counter value into the Received Counter "
                         "register...");
        FlushOutput(true);
        // The read itself uploads the count: its value is not needed.
        linkfields::ReadRouter(run.rut.get(), timeOffsetLow);
        ConfigLog().Info("Verifying Adapter %u, Counter Set %u after uploading the Received Counter value...",
                         unsigned(adapter), set);
        FlushOutput(true);
        CheckCounts(run, adapter, set, kBytesCounted, REQ_BYTES);
        path.tearDown(true);
        ClearSet(run.rut.get(), adapter, set);
    }
    clearCounterSets(adapter, static_cast<std::uint16_t>(sets), run.rut.get());
}

void Part4(const CountersRun& run, std::uint8_t adapter, unsigned sets)
{
    ConfigLog().Write(TEST_STATUS_PASS, TestPartFormat(),
                      "PART 4: COUNTERS CONFIGURATION SPACE - BYTE COUNTING (Adapter %u of %u)", unsigned(adapter),
                      unsigned(run.maxAdapter));
    ConfigLog().Info("Reading the %s bit in the Lane 0 Adapter Configuration Space...", kBcs);
    FlushOutput(true);
    const std::uint32_t cs1 = linkfields::ReadPort(run.rut.get(), adapter, kAdpCs1);
    if ((cs1 & kBytesCounterSupported) == 0) {
        ConfigLog().Info("%s is %ub, checking %s...", kBcs, 0u, kLbs);
        if ((cs1 & kLockSupported) != 0)
            LogRequirementFailure(REQ_LBS, "%s is %ub while %s is %ub.", kLbs, 1u, kBcs, 0u);
        else
            LogPass("Verified that %s is %ub.", kLbs, 0u);
        ConfigLog().Info("Byte Counting is unsupported, skipping...");
        return;
    }
    ConfigLog().Info("Enabling Byte Counting...");
    FlushOutput(true);
    HALWriteDwordWithMaskToUSB4ConfigSpace(run.rut.get(), adapter, "PORT", kAdpCs1, kByteCounting, kByteCounting,
                                           false);
    for (unsigned set = 0; set < sets; ++set) {
        CounterSetHeading(adapter, set, sets);
        CountedPath path(run, adapter, true, static_cast<unsigned short>(set));
        SendCountedBytes(run, adapter, set);
        CheckCounts(run, adapter, set, kBytesCounted, REQ_BYTES);
        path.tearDown(true);
    }
    clearCounterSets(adapter, static_cast<std::uint16_t>(sets), run.rut.get());
    LockPart(run, adapter, sets);
}

// Step 7 of an adapter: true when Parts 2 to 4 run on it.
bool PassesTheGate(const CountersRun& run, const AdapterListEntry& entry, const CSafeString& typeText)
{
    const unsigned a = entry.m_adapter;
    const SETUP_TYPE type = run.frame.setupType;
    const auto skip = [](const CFormattedString& text) {
        ConfigLog().Info("");
        ConfigLog().Info(text.Text());
        return false;
    };
    if (type != AN_HOST_DFP1 && type != AN_HUB_UFP2)
        return skip(CFormattedString("Parts 2%s are only run on USB4 Hosts and Hubs, skipping...", run.parts));
    if (entry.m_type != ADAPTER_TYPE_LANE)
        return skip(CFormattedString("Adapter %u is a %s.  Parts 2%s are only run on Lane Adapters.  Skipping Parts 2%s.",
                                     a, typeText.get(), run.parts, run.parts));
    if (!ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, run.rut.get(), EXERCISER_NO_DELAY))
        return skip(CFormattedString("Adapter %u is not a primary adapter, skipping Parts 2%s.", a, run.parts));
    if (type == AN_HUB_UFP2 && entry.m_adapter == run.upstreamAdapter)
        return skip(CFormattedString("Adapter %u is upstream facing, skipping Parts 2%s...", a, run.parts));
    if (ConfigurationSpaceAccess::getUSB4PortState(entry.m_adapter, run.rut.get()) != kStateCl0)
        return skip(CFormattedString("Adapter %u is not connected, skipping Parts 2%s.", a, run.parts));
    return true;
}

void TestAdapter(const CountersRun& run, const AdapterListEntry& entry, EUSB4Version version)
{
    const std::uint8_t a = entry.m_adapter;
    LogBanner(CFormattedString("COUNTERS CONFIGURATION SPACE TESTS FOR ADAPTER %u (of %u)", unsigned(a),
                               unsigned(run.maxAdapter))
                  .Text());
    FlushOutput(true);
    if (entry.m_type == ADAPTER_TYPE_UNSUPPORTED) {
        ConfigLog().Info("Adapter %u not supported: skipping...", unsigned(a));
        return;
    }
    if (entry.m_type == ADAPTER_TYPE_DROM_UNUSED) {
        ConfigLog().Info("Adapter %u is marked unused in DROM: skipping...", unsigned(a));
        return;
    }
    if (entry.m_type == ADAPTER_TYPE_ERR_ADDR_UNUSED) {
        ConfigLog().Info("Adapter %u returns ERR_ADDR: skipping...", unsigned(a));
        return;
    }
    const CSafeString typeText = common::HALAdapterTypeFormatString(entry.m_type, true);
    ConfigLog().Info("Adapter %u type: %s", unsigned(a), typeText.get());
    FlushOutput(true);
    const std::uint32_t cs1 = linkfields::ReadPort(run.rut.get(), a, kAdpCs1);
    if ((cs1 & kCountersSupported) == 0) {
        ConfigLog().Info("Counters Configuration Space is not supported in Adapter %u.", unsigned(a));
        return;
    }
    ConfigLog().Info("Counters Configuration Space is supported in Adapter %u.", unsigned(a));
    const unsigned sets = (cs1 & kMaxCounterSetsMask) >> 8;
    ConfigLog().Info("Adapter %u: Max Counter Sets = %u.", unsigned(a), sets);
    FlushOutput(true);
    Part1(run, a, sets);
    if (!PassesTheGate(run, entry, typeText))
        return;
    Part2(run, a, sets);
    Part3(run, a, sets);
    clearCounterSets(a, static_cast<std::uint16_t>(sets), run.rut.get());
    if (version != USB4_VERSION_2_0) {
        ConfigLog().Info("Part 4 is only run on Ver. 2 Routers. Skipping...");
        return;
    }
    Part4(run, a, sets);
}

void RunCountersConfigurationSpaceTest(AnalyzerFrame& frame)
{
    testInit(0);
    configspace::StartFrameAnalyzer(frame);
    CountersRun run{frame, {}, {}};
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    HALClearAndAckRxRing();
    enumerateSetup(frame.setupType, run.rut, run.partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    Clock::sleep_for(std::chrono::milliseconds(600));
    HALClearAndAckRxRing();
    configureLinkSpeedAndWidth(frame.setupType, run.rut, run.partner,
                               frame.usage == ANALYZER_BETWEEN_UNITS ? frame.analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY)
                                                                     : SetupAdapter::TARGET_SPEED_MAX_GEN,
                               SetupAdapter::TARGET_SPEED_MAX_GEN, SetupAdapter::TARGET_WIDTH_X2);
    const std::uint32_t cs1 = linkfields::ReadRouter(run.rut.get(), 1);
    run.upstreamAdapter = static_cast<std::uint8_t>((cs1 & kUpstreamAdapterMask) >> 8);
    run.maxAdapter = static_cast<std::uint8_t>((cs1 & kMaxAdapterMask) >> 14);
    run.hostInterface = getHIAdapter(kHostRoute);
    run.pathType = frame.setupType == AN_HUB_UFP2 ? AN_HUB_DFP1 : AN_HOST_DFP1;
    const EUSB4Version version = ConnectionManager::getUSB4Version(run.rut);
    if (version == USB4_VERSION_2_0)
        run.parts = ", 3, and 4";
    FlushOutput(true);
    ConfigLog().Info("");
    ConfigLog().Info("Testing Adapters %u through %u...", 1u, unsigned(run.maxAdapter));
    FlushOutput(true);
    for (const AdapterListEntry& entry : getAdapterList(run.rut.get(), false, false)) {
        TestAdapter(run, entry, version);
        FlushOutput(true);
    }
    if (frame.usage == ANALYZER_BETWEEN_UNITS)
        frame.analyzer.stopAnalyzerAndRunBackgroundCheck(frame.setupType, frame.number, true, ANALYZER_PRIMARY);
}

} // namespace td8_011

extern "C" bool TD_8_11_CountersConfigurationSpaceTest(std::uint64_t setupType, std::uint64_t analyzerUsage)
{
    return RunAnalyzerTest({"TD 8.011 Counters Configuration Space Test", "TD 8.011", false}, setupType, analyzerUsage,
                           [](AnalyzerFrame& frame) { td8_011::RunCountersConfigurationSpaceTest(frame); });
}
