// TD 12.010: the host interface carries traffic on a loop-back path per data
// ring at once, raw and frame mode mixed and then all frames, with each
// receive ring paired to its own transmit ring and then the pairing reversed;
// every transfer comes back, unchanged, on the ring its path leads to.
#include "fabrictests/hostinterface/HostInterfaceTests.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"
#include "fabrictests/hostinterface/RingCounts.h"
#include "fabrictests/hostinterface/RingTransfers.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/TunnelingChecks.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace {

using namespace hostinterface;

constexpr unsigned kCycles = 300;
constexpr std::uint16_t kMultiPacketBytes = 200;
constexpr std::uint16_t kMultiFrameBytes = 2000;
constexpr std::uint16_t kFirstHopId = 8;
constexpr unsigned kPolls = 5;
constexpr std::chrono::milliseconds kPollWait{100};
constexpr std::chrono::milliseconds kBeforeFirstFrame{500};
constexpr std::uint16_t kRouterUpstreamDword = 1;
constexpr std::uint32_t kUpstreamAdapterMask = 0x00003F00;
constexpr std::uint16_t kHopIdDword = 5;
constexpr std::uint32_t kMaxInputHopIdMask = 0x000007FF;
constexpr unsigned kMaxOutputHopIdShift = 11;
constexpr std::uint32_t kTotalPathsMask = 0x7FF;

void RingsFailed()
{
    for (const EUSB4_Assertions requirement : {REQ_12_1_2, REQ_12_3_1, REQ_12_4_1})
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
}

std::uint32_t ReadDword(const CSafeString& route, std::uint8_t adapter, const char* space, std::uint16_t dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), adapter, space, dword, &value, static_cast<PASSIVE>(0),
                                           static_cast<ExerciserDelay>(0));
    return value;
}

// The smaller of an adapter's two maximum HopIDs (dword 5) and which of them it is.
struct HopIdLimit {
    std::uint16_t value;
    const char* field;
};

// Writes both maximum HopIDs as `who` names them.
HopIdLimit SmallestHopIdOf(const CSafeString& route, std::uint8_t adapter, const char* who)
{
    const std::uint32_t dword = ReadDword(route, adapter, "PORT", kHopIdDword);
    const auto input = static_cast<std::uint16_t>(dword & kMaxInputHopIdMask);
    const auto output = static_cast<std::uint16_t>((dword >> kMaxOutputHopIdShift) & kMaxInputHopIdMask);
    HiLog().Info("%s Max Output Hop ID = %d", who, int(output));
    HiLog().Info("%s Max Input Hop ID = %d", who, int(input));
    return output < input ? HopIdLimit{output, "Output"} : HopIdLimit{input, "Input"};
}

// Paths start at HopID 8: an adapter whose limit is below leaves none to test. The product's own
// adapter fails the test; the compliance device's cannot judge it and ends the test.
bool HopIdsLeaveAPath(const HopIdLimit& host, std::uint8_t hostAdapter, const HopIdLimit& device,
                      std::uint8_t deviceAdapter)
{
    if (host.value < kFirstHopId) {
        HiLog().Write(TEST_STATUS_ERROR,
                      "UUT Adapter %u has a Max %s HopID of %u: no loopback path can use HopID %u or above.",
                      unsigned(hostAdapter), host.field, unsigned(host.value), unsigned(kFirstHopId));
        RingsFailed();
        FlushOutput(true);
        return false;
    }
    if (device.value < kFirstHopId)
        throw ZelRunTimeException(CFormattedString("Compliance Device Adapter %u has a Max %s HopID of %u: no loopback "
                                                   "path can use HopID %u or above.",
                                                   unsigned(deviceAdapter), device.field, unsigned(device.value),
                                                   unsigned(kFirstHopId))
                                      .Text(),
                                  TEST_STATUS_ABORT);
    return true;
}

// Checks the ring count; false when the test ends here without a failure.
bool RingCountAllowsTest(unsigned version, std::uint16_t& totalPaths)
{
    ZelLogger& log = HiLog();
    const std::uint16_t least = LeastTotalPaths(version);
    log.Info("");
    log.Info("Verifying that UUT advertises support for at least %u Transmit/Receive Descriptor Rings (Including Ring "
             "0)...",
             unsigned(least));
    FlushOutput(true);
    unsigned int capabilities = 0;
    HALGetHostInterfaceCapabilities(&capabilities);
    totalPaths = static_cast<std::uint16_t>(capabilities & kTotalPathsMask);
    log.Info("Host Interface Capability %s = 0x%x (%u)", "Total Paths", unsigned(totalPaths), unsigned(totalPaths));
    const RingCountVerdict verdict = JudgeRingCount(version, totalPaths);
    if (verdict == RingCountVerdict::TooFew) {
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_4);
        throw ZelRunTimeException(least == 2 ? "Advertised supported rings number is less than 2."
                                             : "Advertised supported rings number is less than 3.",
                                  TEST_STATUS_ABORT);
    }
    log.Write(TEST_STATUS_PASS, GoodCheckFormat(),
              "UUT advertises support for at least %u Transmit/Receive Descriptor Rings verified (%u).", unsigned(least),
              unsigned(totalPaths));
    if (verdict == RingCountVerdict::TooMany)
        throw ZelRunTimeException(CFormattedString("Invalid %s value of %d.  Expect <= %d\n", "Total Paths",
                                                   int(totalPaths), int(kMostTotalPaths))
                                      .Text(),
                                  TEST_STATUS_ABORT);
    log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Total Paths field is not greater than 21 verified (%u)",
              unsigned(totalPaths));
    if (verdict == RingCountVerdict::Skip) {
        log.Info("Only two Transmit/Receive Descriptor Rings supported. Skipping test...");
        return false;
    }
    log.Info("Continuing test with %u Transmit/Receive Descriptor Rings...", unsigned(totalPaths));
    return true;
}

// One iteration: how path k is arranged.
struct MultiPathPass {
    std::function<bool(std::uint16_t ring)> raw;
    std::function<std::uint16_t(std::uint16_t path)> rxRing;
    bool waitBeforeFirst;
};

void RunMultiPathPass(SETUP_TYPE type, const LoopbackTopology& topology, std::uint16_t paths,
                      const MultiPathPass& pass)
{
    ZelLogger& log = HiLog();
    log.Info("Configuring %u loopback Paths...", unsigned(paths));
    FlushOutput(true);
    CTestCleanerMultipleHostInterfacePaths guard;
    guard.m_setupType = type;
    guard.m_rutRoute = topology.rutRoute;
    guard.m_partnerRoute = topology.partnerRoute;
    guard.m_laneAdapter = topology.lane;
    guard.m_hostInterfaceAdapter = topology.hostInterface;
    for (std::uint16_t k = 1; k <= paths; ++k) {
        log.Info("");
        setupHostInterfaceLoopBackPath(topology.rutRoute, topology.partnerRoute, topology.lane, topology.hostInterface,
                                       type, FLOW_CONTROL_DEDICATED, static_cast<std::uint16_t>(k + kFirstHopId - 1),
                                       k, pass.rxRing(k), COMPUTE_TEST_CREDITS, false, false, 0, LEAVE_RINGS);
        ++guard.m_count;
    }
    log.Info("");
    log.Info(pass.waitBeforeFirst ? "Configuring Rings for Frame Mode..."
                                  : "Configuring the Transmit/Receive Descriptor Rings for Source and Destination Host "
                                    "Interface Adapters...");
    FlushOutput(true);
    for (std::uint16_t r = 1; r <= paths; ++r) {
        log.Info("Configuring ring = %u, E2E Flow Control %s, Raw mode = %u", unsigned(r), EnabledWord(true),
                 unsigned(pass.raw(r)));
        ProgramRings(r, r, pass.raw(r), true, r, false, false);
    }
    log.Info("");
    log.Info("Initiating 300 loopback Transfers on all paths...");
    FlushOutput(true);
    std::vector<unsigned> received(paths + 1, 0);
    bool sameData = true;
    for (unsigned t = 1; t <= kCycles; ++t) {
        log.DoWritePrintOnly(0, ". ");
        FlushOutput(true);
        if (t == 1 && pass.waitBeforeFirst)
            HostInterfaceWait(kBeforeFirstFrame);
        for (std::uint16_t k = 1; k <= paths; ++k) {
            const bool raw = pass.raw(k);
            const std::uint16_t size = raw ? kMultiPacketBytes : kMultiFrameBytes;
            const std::uint16_t rx = pass.rxRing(k);
            SendTransfer(k, size, raw, false);
            bool arrived = false;
            for (unsigned poll = 0; poll < kPolls && !arrived; ++poll) {
                HALCheckIfTunneledPacketReceived(&arrived, rx, true);
                if (!arrived)
                    HostInterfaceWait(kPollWait);
            }
            if (arrived) {
                ++received[k];
            } else {
                log.DoWritePrintOnly(0, "\n");
                log.Write(TEST_STATUS_ERROR, "%s %u in ring %u was not received back", TransferLabel(raw), t,
                          unsigned(k));
            }
            if (!compareSentAndReceiveData(rx, size, PATTERN_DWORDS)) {
                log.DoWritePrintOnly(0, "\n");
                log.Write(TEST_STATUS_ERROR, "Ring %u, %s %u: Data sent is not the same as data received.", unsigned(k),
                          TransferLabel(raw), t);
                sameData = false;
            }
            HALClearRxRing(k);
            FlushOutput(true);
        }
    }
    log.DoWritePrintOnly(0, "\n");
    bool sameCounts = true;
    for (std::uint16_t k = 1; k <= paths; ++k) {
        if (received[k] == kCycles)
            continue;
        log.Write(TEST_STATUS_ERROR, "Ring %u: Number of Packets Sent (%u) does not equal Number of Packets Received (%u).",
                  unsigned(k), kCycles, received[k]);
        RingsFailed();
        sameCounts = false;
    }
    FlushOutput(true);
    if (sameCounts)
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(),
                  "Verified that Number of Packets Sent is equal to the Number of Packets Received on all Paths.");
    if (sameData) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that Data Sent is the same as Data Received on all Paths.");
    } else {
        log.Write(TEST_STATUS_ERROR, "Data sent is not the same as Data Received.");
        RingsFailed();
    }
    FlushOutput(true);
    log.Info("");
    log.Info("Tearing down all loopback Paths...");
    FlushOutput(true);
    for (std::uint16_t k = paths; k >= 1; --k) {
        log.Info("");
        HALDisableRing(RingID{RingID::TRANSMIT, k});
        HALDisableRing(RingID{RingID::RECEIVE, pass.rxRing(k)});
        tearDownHostInterfaceLoopBackPath(type, topology.rutRoute, topology.partnerRoute, topology.lane,
                                          topology.hostInterface, static_cast<std::uint16_t>(k + kFirstHopId - 1), k,
                                          pass.rxRing(k), LEAVE_RINGS);
        --guard.m_count;
    }
}

void RunMultiPath(SETUP_TYPE type)
{
    ZelLogger& log = HiLog();
    LoopbackTopology topology;
    EnumerateForTest(type, topology.rutRoute, topology.partnerRoute);
    log.Info("Getting relevant UUT connected adapters...");
    FlushOutput(true);
    topology.lane = ConnectionManager::getConnectedRouterPort(topology.rutRoute, false, 1, EXERCISER_NO_DELAY, nullptr);
    ConfigureLoopbackLink(type, topology.rutRoute, topology.partnerRoute,
                          getCableSupport(topology.rutRoute, topology.lane));
    const auto partnerUpstream = static_cast<std::uint8_t>(
        (ReadDword(topology.partnerRoute, 0, "DEVICE", kRouterUpstreamDword) & kUpstreamAdapterMask) >> 8);
    topology.hostInterface = getHIAdapter(topology.rutRoute.get());
    const unsigned version = ConnectionManager::getUSB4Version(topology.rutRoute);
    std::uint16_t totalPaths = 0;
    if (!RingCountAllowsTest(version, totalPaths))
        return;
    const HopIdLimit host = SmallestHopIdOf(topology.rutRoute, topology.lane, "Host");
    const HopIdLimit device = SmallestHopIdOf(topology.partnerRoute, partnerUpstream, "Device");
    if (!HopIdsLeaveAPath(host, topology.lane, device, partnerUpstream))
        return;
    const std::uint16_t paths = MultiPathCount(totalPaths, std::min(host.value, device.value));
    log.Info("Running test with a maximum of %u Paths...", unsigned(paths));

    const auto own = [](std::uint16_t k) { return k; };
    for (const bool oddRaw : {true, false}) {
        IterationBanner(CFormattedString("Starting Iteration with %s Rings operating in Raw Mode and %s Rings operating "
                                         "in Frame Mode...",
                                         oddRaw ? "Odd" : "Even", oddRaw ? "Even" : "Odd")
                            .Text());
        RunMultiPathPass(type, topology, paths,
                         {[oddRaw](std::uint16_t r) { return (r % 2 == 1) == oddRaw; }, own, false});
    }
    for (const bool aligned : {true, false}) {
        IterationBanner(CFormattedString("Starting Iteration with %s paths...", aligned ? "Aligned" : "Skewed").Text(),
                        false);
        const auto skewed = [paths](std::uint16_t k) { return static_cast<std::uint16_t>(paths + 1 - k); };
        RunMultiPathPass(type, topology, paths,
                         {[](std::uint16_t) { return false; },
                          aligned ? std::function<std::uint16_t(std::uint16_t)>(own) : skewed, true});
    }
}

} // namespace

extern "C" bool TD_12_010_MultiPathTest(std::uint64_t setupType)
{
    const auto type = static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(setupType));
    return RunHostInterfaceTest("TD 12.010 Multi-Path Test", [&] { RunMultiPath(type); });
}
