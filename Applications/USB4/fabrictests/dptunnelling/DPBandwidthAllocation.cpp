// DP IN bandwidth allocation mode, test by test: a path whose DP IN adapter
// is put into allocation mode with a chosen group, granularity and estimate,
// the source's first request judged, and five scenarios (one stream in full,
// at 75 % then enlarged, granted short, two streams of different groups and
// of one group) that end by measuring what the main path consumed.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/dptunnelling/DPTraceName.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// This bounds one wait, not a whole exchange: the loops in the two-stream scenarios start it
// afresh after each notification and end at the first silence this long. The log texts that say
// "10 seconds" spell the figure out, so they have to change with it.
constexpr unsigned long kBWRequestWaitMs = 10000;
constexpr std::uint32_t kAfterTeardownMs = 5000;
constexpr unsigned kScenarioSeparator = 56;
// Gbps per count at the two finer granularities. The registers hold bare counts, so a scenario
// that converts with one of these must have passed the matching Granularity to the path setup.
constexpr double kQuarterGbps = 0.25;
constexpr double kHalfGbps = 0.5;
// These three texts are formats that take the route string first and the adapter number second,
// the order in which tearDownBWPath supplies them.
constexpr const char* kTearDownPath = "\nTearing down path on %s DP IN Adapter %u...";
constexpr const char* kTearDownFirst = "\nTearing down path for first stream on %s DP IN Adapter %u...";
constexpr const char* kTearDownSecond = "\nTearing down path for second stream on %s DP IN Adapter %u...";

// A DP_BW notification within 10 s, acknowledged: its Event Info and route string.
struct BWRequest
{
    std::uint8_t eventInfo = 0;
    CSafeString route;
};

// Makes a single wait and returns nothing if it yields anything but DP_BW, a timeout included. The
// acknowledgement sent here is for the notification alone; bandwidth is granted separately, by
// completeHandshakeForTest.
std::optional<BWRequest> AwaitBWRequest()
{
    BWRequest request;
    if (HALReadErrorPacket(DP_BW, kBWRequestWaitMs, nullptr, nullptr, &request.eventInfo, &request.route, nullptr,
                           ACKNOWLEDGE_EVENT_PROCESS) != DP_BW)
        return std::nullopt;
    return request;
}

// Converts Gbps to register counts, rounding up so that a fraction of a count is not lost, and
// keeps the low eight bits. For example, 25.92 Gbps gives 26 counts at 1 Gbps granularity and 104
// (from 103.68) at 0.25 Gbps.
std::uint32_t Estimated(double gbps, double granularity)
{
    return static_cast<std::uint32_t>(std::ceil(gbps / granularity)) & 0xFF;
}

// Changes the estimate of a path that is already running. The mask confines the write to that
// field, so the group, granularity and CM Ack in the same register keep their values. The counts
// must be in the granularity set up for this adapter.
void WriteEstimate(const DPTunnelingAdapter& adapter, std::uint32_t counts)
{
    WriteDPRegister(adapter, dpregs::ADP_DP_CS_2, dpregs::ESTIMATED_BW.Set(0, counts), dpregs::ESTIMATED_BW.Mask());
}

// Reads back the grant that completeHandshakeForTest last wrote, in counts. The two-stream
// scenarios use it after a run of handshakes, when the final grant is no longer in a local
// variable.
std::uint32_t AllocatedCounts(const DPTunnelingAdapter& adapter)
{
    return dpregs::ALLOCATED_BW.Get(ReadDPRegister(adapter, dpregs::DP_STATUS));
}

// The two-stream scenarios use this to skip themselves on a router with fewer than two DP IN
// adapters.
std::uint8_t CountDPInAdapters(const DPTunnelingRouter& router)
{
    const auto adapters = getAdapterList(router.m_routeString.get(), true, false);
    return static_cast<std::uint8_t>(std::count_if(adapters.begin(), adapters.end(), [](const AdapterListEntry& entry) {
        return entry.m_type == ADAPTER_TYPE_DP_IN;
    }));
}

} // namespace

// Judges a snapshot of ADP_DP_CS_8 taken before the grant was acknowledged. estimateCompared and
// estimateShown are in counts, while estimateGbps is the same limit for the log. The compared
// value is a double so that a caller can pass an unrounded limit: against 34.5 a request of 34
// passes and one of 35 fails.
void DPTunneling::checkBWRequest(std::uint8_t adapter, std::uint32_t cs8, double estimateCompared,
                                 std::uint32_t estimateShown, double estimateGbps, double granularityGbps,
                                 double* requestedGbps)
{
    const unsigned number = adapter;
    // Without allocation mode the remaining fields say nothing useful, so this case throws and
    // ends the scenario. The checks further down log a FAIL and let the run go on.
    if ((cs8 & dpregs::DPTX_BW_ALLOCATION_MODE_ENABLE) == 0) {
        DPLog().Write(TEST_STATUS_FAIL, "DPTX BW Allocation Mode Enable in DP IN Adapter %u is set to %ub (Expected %ub).",
                      number, 0u, 1u);
        DoThrow<ZelRunTimeException>(
            "Test cannot be run. DPTX must support DP BW Allocation Mode for test to fully complete.");
    }
    DPPass("Verified that DPTX BW Allocation Mode Enable in DP IN Adapter %u is set to %ub.", number, 1u);
    if ((cs8 & dpregs::DPTX_REQ) != 0)
        DPPass("Verified that DPTX Req in DP IN Adapter %u is set to %ub.", number, 1u);
    else
        DPLog().Write(TEST_STATUS_FAIL, "DPTX Req in DP IN Adapter %u is set to %ub (Expected %ub)", number, 0u, 1u);
    const std::uint32_t requested = dpregs::REQUESTED_BW.Get(cs8);
    const double requestedInGbps = requested * granularityGbps;
    // Stored ahead of the verdict, so the caller gets the figure even for a request of zero or one
    // above the estimate. When the mode check throws, the caller's variable stays as it was. Null
    // means that the caller does not need the figure.
    if (requestedGbps != nullptr)
        *requestedGbps = requestedInGbps;
    if (requested == 0)
        DPLog().Write(TEST_STATUS_FAIL,
                      "DP IN Adapter %u indicates that DPTX requested no bandwidth (Got %u for the Requested Bandwidth)",
                      number, 0u);
    else if (requested > estimateCompared)
        DPLog().Write(TEST_STATUS_FAIL,
                      "DPTX Requested more BW than the DP IN Adapter Estimated\nEstimated BW = %u (%.02f Gbps)\t"
                      "Requested BW = %u (%.02f Gbps)",
                      estimateShown, estimateGbps, requested, requestedInGbps);
    else
        DPPass("Verified that DPTX Requested %.02f Gbps (%u in Configuration Space).\nThis is larger than 0, but not "
               "larger than the estimated BW %.02f Gbps (%u in Configuration Space)",
               requestedInGbps, requested, estimateGbps, estimateShown);
    FlushOutput(true);
}

// Waits for the source's request, grants it as allocate says, and checks that the notification
// names the right router and adapter. The return value is ADP_DP_CS_8 as read before CM Ack was
// set, which is what checkBWRequest needs in order to see DPTX Req still at 1.
std::uint32_t DPTunneling::awaitFirstBWRequestWith(DPTunnelingRouter& dpIn, DPPathAdapterNumbers adapters,
                                                   std::uint8_t adapter, AllocateBW allocate)
{
    const std::optional<BWRequest> request = AwaitBWRequest();
    if (!request) {
        DPLog().Write(TEST_STATUS_FAIL, "The DP IN Adapter did not send a DP_BW Notification Packet within 10 seconds.");
        // With no notification there is no handshake: nothing is allocated and CM Ack is not set.
        // The register is returned as it stands, so the caller can still report on the mode and
        // request bits.
        return ReadDPRegister(*dpIn.getAdapter(adapter), dpregs::ADP_DP_CS_8);
    }
    // This comes before the grant because the source may send a further notification once CM Ack
    // is set, and clearing the ring after that could discard it.
    HALClearAndAckRxRing();
    // The grant goes to the adapter the caller named and does not depend on the comparisons below.
    // A wrong route string or Event Info is therefore logged as a FAIL without holding up the
    // handshake.
    const std::uint32_t cs8 = completeHandshakeForTest(adapters, allocate);
    DPPass("Verified that the DP IN Adapter send a DP_BW Notification Packet within 10 seconds.");
    if (request->route.std_string() == dpIn.m_routeString.std_string())
        DPPass("Verified that the DP_BW Notification has %s as the Route String, which is the Router that includes the "
               "DP IN Adapter.",
               request->route);
    else
        DPLog().Write(TEST_STATUS_FAIL,
                      "The Route String in the DP_BW Notification does not match the router containing the DP IN "
                      "Adapter.\nDP_BW Route String = %s\tDP IN Adapter Route String = %s",
                      request->route, dpIn.m_routeString);
    if (request->eventInfo == adapter)
        DPPass("Verified that the DP_BW Notification has DP IN Adapter %u in the Event Info field.", unsigned(adapter));
    else
        DPLog().Write(TEST_STATUS_FAIL,
                      "The Event Info in the DP_BW Notification does not match the DP IN Adapter Number.\nDP_BW Event "
                      "Info = %u\tDP IN Adapter Number = %u",
                      unsigned(request->eventInfo), unsigned(adapter));
    return cs8;
}

// Brings up one path from adapter choice to the first judged request. The registers are prepared
// first, then capabilities are exchanged, the path is configured and enabled, and the request is
// awaited. On return CM Ack is still 1 if a handshake took place, so the caller must clear it,
// directly or through finalizeHandshakeAndVerifyBW, before the next request. requestedGbps
// receives what the source asked for, which under SeventyFivePercentBW is more than it was
// granted.
void DPTunneling::setupDPPathForDPBWAllocationModeTest(DPPathAdapterNumbers adapters, std::uint8_t groupId,
                                                       double estimatedGbps, Granularity granularity,
                                                       NumDPPathsUp path, double& requestedGbps, AllocateBW allocate)
{
    DPLog().Info(DPBoldFormat(), "\nSetup DP BW and DP Path");
    DPTunnelingRouter& inRouter = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    DPTunnelingRouter& outRouter = requireDPRouter(m_dpOutRouterRole, kNoDPOutRouter);
    std::uint8_t in = 0;
    std::uint8_t out = 0;
    if (adapters == DP_FIRST_ADAPTERS) {
        // The search reports a status and leaves the adapter number in the router object, so the
        // number is read only after the status has been checked. The search for the second pair
        // below returns the number directly.
        if (inRouter.findAvailableDPAdapter(ADAPTER_TYPE_DP_IN) >= TEST_STATUS_ABORT)
            DoThrow<ZelRunTimeException>("No available DP IN adapter was found.");
        in = inRouter.m_availableDPIn;
        if (outRouter.findAvailableDPAdapter(ADAPTER_TYPE_DP_OUT) >= TEST_STATUS_ABORT)
            DoThrow<ZelRunTimeException>("No available DP OUT adapter was found.");
        out = outRouter.m_availableDPOut;
    } else if (adapters == DP_SECOND_ADAPTERS) {
        in = inRouter.findSecondAvailableDPAdapter(ADAPTER_TYPE_DP_IN);
        out = outRouter.findSecondAvailableDPAdapter(ADAPTER_TYPE_DP_OUT);
    } else {
        // An adapter pair other than the first or second stops here, before any register is
        // written.
        DoThrow<ZelRunTimeException>("DP OUT adapter not found.");
    }
    const DPTunnelingAdapter& inAdapter = DPAdapterOf(inRouter, in, "DP IN adapter not found.");
    const DPTunnelingAdapter& outAdapter = DPAdapterOf(outRouter, out, "DP OUT adapter not found.");
    DPLog().Info("Setting up DP Path with:\n%s DP IN Adapter %u\n%s DP OUT Adapter %u", inRouter.m_routeString,
                 unsigned(in), outRouter.m_routeString, unsigned(out));
    DPLog().Info("\nSetting CM BW Allocation Mode Support to 1b...");
    // The fields are gathered in value and written together further down, so the adapter does not
    // see a half-filled setup, such as an estimate without its granularity.
    std::uint32_t value = dpregs::CM_BW_ALLOCATION_MODE_SUPPORT;
    DPLog().Info("Setting Group ID to %xh...", unsigned(groupId));
    value = dpregs::GROUP_ID.Set(value, groupId);
    const std::uint32_t inCap = ReadDPRegister(inAdapter, dpregs::DP_LOCAL_CAP);
    const std::uint32_t outCap = ReadDPRegister(outAdapter, dpregs::DP_LOCAL_CAP);
    const std::uint32_t inRate = dpregs::MAXIMAL_LINK_RATE.Get(inCap);
    const std::uint32_t outRate = dpregs::MAXIMAL_LINK_RATE.Get(outCap);
    DPLog().Info("DP IN Maximal Link Rate: 0x%X    DP OUT Maximal Link Rate: 0x%X", inRate, outRate);
    DPLog().Info("Setting NRD Maximal Link Rate to 0x%X...", std::min(inRate, outRate));
    // A path can run no faster than its slower end, so the lower code of the two is used. With
    // code 3 (HBR3) at DP IN and code 2 (HBR2) at DP OUT, 2 is written.
    value = dpregs::NRD_MAX_LINK_RATE.Set(value, std::min(inRate, outRate));
    const std::uint32_t inLanes = dpregs::MAXIMAL_LANE_COUNT.Get(inCap);
    const std::uint32_t outLanes = dpregs::MAXIMAL_LANE_COUNT.Get(outCap);
    DPLog().Info("DP IN Maximal Lane Count: 0x%X    DP OUT Maximal Lane Count: 0x%X", inLanes, outLanes);
    DPLog().Info("Setting NRD Maximal Lane Count to 0x%X...", std::min(inLanes, outLanes));
    // The lane codes 0, 1 and 2 stand for 1, 2 and 4 lanes, so the smaller code is also the
    // smaller lane count.
    value = dpregs::NRD_MAX_LANE_COUNT.Set(value, std::min(inLanes, outLanes));
    const double granularityGbps = getGranularityValue(granularity);
    // The estimate is kept in counts because the source's request is also in counts, and the final
    // check compares the two directly.
    const std::uint32_t estimate = Estimated(estimatedGbps, granularityGbps);
    DPLog().Info("Setting Estimated BW to %u...", estimate);
    value = dpregs::ESTIMATED_BW.Set(value, estimate);
    DPLog().Info("Setting Granularity to %xh...", unsigned(granularity));
    value = dpregs::GRANULARITY.Set(value, granularity);
    WriteDPRegister(inAdapter, dpregs::ADP_DP_CS_2, value, dpregs::BW_SETUP_MASK);
    DPLog().Info("Setting Allocated BW to 0h...");
    // The allocation and CM Ack are both reset before the path is enabled. The first request then
    // starts with nothing granted, and an acknowledgement left by an earlier handshake cannot be
    // taken for an answer to it.
    WriteDPRegister(inAdapter, dpregs::DP_STATUS, 0, dpregs::ALLOCATED_BW.Mask());
    DPLog().Info("Setting CM Ack to 0b...");
    WriteDPRegister(inAdapter, dpregs::ADP_DP_CS_2, 0, dpregs::CM_ACK);
    FlushOutput(true);
    DPLog().Info("");
    DPLog().Info("Performing capability exchange...");
    exchangeDPCapabilities(MST_ENABLED, DP_CM_USB4_HANDSHAKE, DP_BW_MODE_UNTOUCHED, adapters, HBR3, FourLanes);
    DPLog().Info("");
    DPLog().Info("Configuring Path Configuration Space for Each Adapter...");
    // Credits are queried for both routers before path configuration begins; a count of zero at
    // either end throws.
    if (inRouter.getDPCredits() == 0 || outRouter.getDPCredits() == 0)
        DoThrow<ZelRunTimeException>("DP credits query operation failed.");
    configurePathAdapters(adapters, path);
    (adapters == DP_FIRST_ADAPTERS ? m_firstPathUp : m_secondPathUp) = true;
    enablePathAdapters(adapters);
    // The request is expected only once the path has been enabled, so the wait has to come after
    // that step.
    const std::uint32_t cs8 = awaitFirstBWRequestWith(inRouter, adapters, in, allocate);
    // The rounded estimate serves as both the compared and the shown value. With 25.92 Gbps at 1
    // Gbps granularity, a request of 26 is therefore accepted.
    checkBWRequest(in, cs8, estimate, estimate, estimatedGbps, granularityGbps, &requestedGbps);
}

// Names the adapter in the log, tears the path down and then waits, still checking for packets.
// The wait separates the teardown from whatever the scenario does next, such as raising the other
// stream's estimate.
void DPTunneling::tearDownBWPath(const char* text, DPPathAdapterNumbers adapters, NumDPPathsUp path)
{
    const DPTunnelingRouter& router = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    DPLog().Info(text, router.m_routeString, unsigned(ChosenDPAdapter(router, true, adapters == DP_SECOND_ADAPTERS)));
    tearDownDPPath(adapters, path);
    DPLog().Info("\nWaiting %u ms after path teardown...", kAfterTeardownMs);
    delayAndCheckForPackets(kAfterTeardownMs);
}

// Offers the whole tunnelling bandwidth and grants the request in full, so the returned figure is
// both the request and the allocation. It is in Gbps and always a whole number, because the
// granularity is 1 Gbps.
double DPTunneling::verifySuccessfulSingleStreamFullBandwidth(sv testName)
{
    DPHeading(kScenarioSeparator, "Part 1 – Successful Single stream - Full bandwidth");
    requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    double first = 0;
    setupDPPathForDPBWAllocationModeTest(DP_FIRST_ADAPTERS, 0, m_maxTunnelingBandwidth, GRANULARITY_1_GBPS,
                                         DP_FIRST_PATH, first, FullBW);
    DPLog().Info("\nUsing %.02f Gbps as the First Original Requested BW.", first);
    finalizeHandshakeAndVerifyBW(testName, first, DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    tearDownBWPath(kTearDownPath, DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    return first;
}

// Sets the path up again with an estimate of three quarters of firstRequest, then raises the
// estimate while the stream runs and expects the source to ask again. With a firstRequest of 20
// Gbps the first estimate is 15. The source is still granted all it asks for; it is the estimate
// that is reduced.
void DPTunneling::verifySuccessfulSingleStream75PercentBandwidth(sv testName, double firstRequest)
{
    DPHeading(kScenarioSeparator, "Part 2 – Successful Single stream - 75% Requested BW, then, enlarge Estimated");
    DPTunnelingRouter& router = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    const double allocation = 0.75 * firstRequest;
    DPLog().Info("Allocating %.02f Gbps in Part 2...", allocation);
    double requested = 0;
    setupDPPathForDPBWAllocationModeTest(DP_FIRST_ADAPTERS, 0, allocation, GRANULARITY_1_GBPS, DP_FIRST_PATH, requested,
                                         FullBW);
    finalizeHandshakeAndVerifyBW(DPTraceName(testName, "_75_Percent"), requested, DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    DPLog().Info("\nSetting Estimated BW to %.02f Gbps (Available BW for DP)...", m_maxTunnelingBandwidth);
    // The adapter is looked up after the setup, since it is the setup that chooses the adapter for
    // the pair.
    const DPTunnelingAdapter& adapter = bwAdapterOf(router, DP_FIRST_ADAPTERS, "verifySuccessfulSingleStream75Percent");
    // Rounded down, unlike the estimate written during setup, so the raised figure does not exceed
    // the available bandwidth: 34.5 Gbps becomes 34.
    const auto available = static_cast<std::uint32_t>(m_maxTunnelingBandwidth) & 0xFF;
    WriteEstimate(adapter, available);
    // A source that stays silent after the increase is not failed. The enlarged measurement is
    // skipped and the path is still torn down.
    if (!AwaitBWRequest()) {
        DPLog().Info("A DP_BW Notification did not arrive within 10 seconds. Exiting Part 2...");
    } else {
        const std::uint32_t cs8 = completeHandshakeForTest(DP_FIRST_ADAPTERS, FullBW);
        double enlarged = 0;
        // At 1 Gbps granularity counts and Gbps are the same number, so the unrounded maximum can
        // be passed as the compared limit while the truncated count is shown.
        checkBWRequest(adapter.m_adapterNumber, cs8, m_maxTunnelingBandwidth, available, m_maxTunnelingBandwidth, 1.0,
                       &enlarged);
        finalizeHandshakeAndVerifyBW(DPTraceName(testName, "_Enlarged_BW"), enlarged, DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    }
    tearDownBWPath(kTearDownPath, DP_FIRST_ADAPTERS, DP_FIRST_PATH);
}

// Grants the first request at only 75 % and expects the source to send another, which is then
// granted in full and measured. The function returns the original request, not the later one, in
// Gbps.
double DPTunneling::verifyFailureSingleStream(sv testName)
{
    DPHeading(kScenarioSeparator, "Part 3 – Failure Single stream");
    DPTunnelingRouter& router = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    double second = 0;
    setupDPPathForDPBWAllocationModeTest(DP_SECOND_ADAPTERS, 0, m_maxTunnelingBandwidth, GRANULARITY_0_5_GBPS,
                                         DP_SECOND_PATH, second, SeventyFivePercentBW);
    DPLog().Info("\nUsing %.02f Gbps as the Second Original Requested BW.", second);
    DPLog().Info("%.02f Gbps was allocated instead of %.02f Gbps.", 0.75 * second, second);
    const DPTunnelingAdapter& adapter = bwAdapterOf(router, DP_SECOND_ADAPTERS, "verifyFailureSingleStream");
    // The setup's handshake left CM Ack at 1, and finalizeHandshakeAndVerifyBW has not run yet to
    // clear it. It has to be 0 before the next request, or the coming grant would not show as a
    // new acknowledgement.
    WriteDPRegister(adapter, dpregs::ADP_DP_CS_2, 0, dpregs::CM_ACK);
    DPLog().Info("\nWaiting for DP_BW Notification after allocating 75%% of the Requested BW...");
    const std::uint32_t cs8 = awaitFirstBWRequestWith(router, DP_SECOND_ADAPTERS, adapter.m_adapterNumber, FullBW);
    // The estimate is read back from the adapter in counts of 0.5 Gbps, so 52 counts are reported
    // as 26 Gbps.
    const std::uint32_t estimate = dpregs::ESTIMATED_BW.Get(ReadDPRegister(adapter, dpregs::ADP_DP_CS_2));
    double requested = 0;
    checkBWRequest(adapter.m_adapterNumber, cs8, estimate, estimate, estimate * kHalfGbps, kHalfGbps, &requested);
    finalizeHandshakeAndVerifyBW(testName, requested, DP_SECOND_ADAPTERS, DP_SECOND_PATH);
    tearDownBWPath(kTearDownPath, DP_SECOND_ADAPTERS, DP_SECOND_PATH);
    return second;
}

// Runs one stream alone, adds a second, then removes the first and lets the second grow. With
// firstRequest 20 and secondRequest 10, half is 5 and the total is 25 Gbps. At 0.25 Gbps per count
// the first stream's estimate starts at 100 counts and falls to 80, while the second's starts at
// 20 and ends at 100.
void DPTunneling::verifyTwoStreamsDifferentGroups(sv testName, double firstRequest, double secondRequest)
{
    DPHeading(kScenarioSeparator, "Part 4 – Two Streams - Different Groups");
    DPTunnelingRouter& router = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    if (CountDPInAdapters(router) < 2) {
        DPLog().Info("UUT only has one DP IN Adapter. Skipping Part 4...");
        return;
    }
    const double half = kHalfGbps * secondRequest;
    const double total = firstRequest + half;
    DPLog().Info("%.02f Gbps is available for Part 4.", total);
    double requested = 0;
    setupDPPathForDPBWAllocationModeTest(DP_FIRST_ADAPTERS, 0, total, GRANULARITY_0_25_GBPS, DP_FIRST_PATH, requested,
                                         FullBW);
    finalizeHandshakeAndVerifyBW(DPTraceName(testName, "_1st_Stream_Only"), requested, DP_FIRST_ADAPTERS,
                                 DP_FIRST_PATH);
    DPLog().Info("Estimating %.02f Gbps for the second DP path.", half);
    setupDPPathForDPBWAllocationModeTest(DP_SECOND_ADAPTERS, 0, half, GRANULARITY_0_25_GBPS, DP_SECOND_PATH, requested,
                                         FullBW);
    const DPTunnelingAdapter& first = bwAdapterOf(router, DP_FIRST_ADAPTERS, "verifyTwoStreamsDifferentGroups");
    const DPTunnelingAdapter& second = bwAdapterOf(router, DP_SECOND_ADAPTERS, "verifyTwoStreamsDifferentGroups");
    // Subtracting the second stream's share leaves firstRequest, here turned into counts of 0.25
    // Gbps and rounded up.
    const auto lowered = static_cast<std::uint32_t>(std::ceil(4 * (total - half)));
    DPLog().Info("Lowering Estimated BW on the first stream (%s DP In Adapter %u) to %.02f Gbps (%u in CS)...",
                 router.m_routeString, unsigned(first.m_adapterNumber), total - half, lowered);
    WriteEstimate(first, lowered);
    // The lowered estimate may set off several requests, from either stream, so they are served
    // until 10 seconds pass without one. No fixed number or order is assumed.
    while (const std::optional<BWRequest> request = AwaitBWRequest()) {
        if (request->eventInfo == first.m_adapterNumber) {
            completeHandshakeForTest(DP_FIRST_ADAPTERS, FullBW);
            // The first stream gets no finalizeHandshakeAndVerifyBW after this loop, so its CM Ack
            // is cleared here to make it ready for another request. The second stream's is cleared
            // by the measurement that follows the loop.
            WriteDPRegister(first, dpregs::ADP_DP_CS_2, 0, dpregs::CM_ACK);
            DPLog().Info("Finished and closed DP_BW Handshake for first stream.");
        } else {
            completeHandshakeForTest(DP_SECOND_ADAPTERS, FullBW);
            DPLog().Info("Finished DP_BW Handshake for second stream.");
        }
    }
    // The loop may have granted the second stream a new amount, so the limit for the measurement
    // is read back from the adapter. An allocation of 20 counts gives 5 Gbps.
    finalizeHandshakeAndVerifyBW(DPTraceName(testName, "_2nd_Stream_with_1st"), AllocatedCounts(second) * kQuarterGbps,
                                 DP_SECOND_ADAPTERS, DP_SECOND_PATH);
    tearDownBWPath(kTearDownFirst, DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    const auto enlarged = static_cast<std::uint32_t>(4 * total) & 0xFF;
    DPLog().Info("\nEnlarging Estimated BW on Second Stream to %.02f Gbps (%u in CS)...", total, enlarged);
    // The first path has to be down before this write, because the total offered to the second
    // stream includes the share the first one was using.
    WriteEstimate(second, enlarged);
    if (!AwaitBWRequest()) {
        DPLog().Info("A DP_BW Notification did not arrive within 10 seconds. Exiting Part 4...");
    } else {
        const std::uint32_t cs8 = completeHandshakeForTest(DP_SECOND_ADAPTERS, FullBW);
        // The request is judged but its size is not kept, hence the null. The measurement that
        // follows uses the whole total as its limit.
        checkBWRequest(second.m_adapterNumber, cs8, enlarged, enlarged, total, kQuarterGbps, nullptr);
        finalizeHandshakeAndVerifyBW(DPTraceName(testName, "_2nd_Stream_Only"), total, DP_SECOND_ADAPTERS,
                                     DP_SECOND_PATH);
    }
    tearDownBWPath(kTearDownSecond, DP_SECOND_ADAPTERS, DP_SECOND_PATH);
}

// Both streams are set up with group 1 and then left to settle, with bandwidth given up by the
// first offered to the second. Unlike the preceding scenario, this one writes no lowered estimate
// itself. Each stream is measured against its final allocation while both paths are still up.
void DPTunneling::verifyTwoStreamsSameGroup(sv testName, double firstRequest, double secondRequest)
{
    DPHeading(kScenarioSeparator, "Part 5 – Two Streams - Same Group");
    DPTunnelingRouter& router = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    if (CountDPInAdapters(router) < 2) {
        DPLog().Info("UUT only has one DP IN Adapter. Skipping Part 5...");
        return;
    }
    const double half = kHalfGbps * secondRequest;
    const double total = firstRequest + half;
    DPLog().Info("%.02f Gbps is available in Part 5.", total);
    double firstStream = 0;
    setupDPPathForDPBWAllocationModeTest(DP_FIRST_ADAPTERS, 1, total, GRANULARITY_0_25_GBPS, DP_FIRST_PATH,
                                         firstStream, FullBW);
    finalizeHandshakeAndVerifyBW(DPTraceName(testName, "_1st_Stream_Only"), firstStream, DP_FIRST_ADAPTERS,
                                 DP_FIRST_PATH);
    DPLog().Info("Estimating %.02f Gbps for the second DP Path.", half);
    double secondStream = 0;
    setupDPPathForDPBWAllocationModeTest(DP_SECOND_ADAPTERS, 1, half, GRANULARITY_0_25_GBPS, DP_SECOND_PATH,
                                         secondStream, FullBW);
    const DPTunnelingAdapter& first = bwAdapterOf(router, DP_FIRST_ADAPTERS, "verifyTwoStreamsSameGroup");
    const DPTunnelingAdapter& second = bwAdapterOf(router, DP_SECOND_ADAPTERS, "verifyTwoStreamsSameGroup");
    // Counts of 0.25 Gbps: the first stream's request, the second stream's earlier and latest ones.
    auto firstCounts = static_cast<std::uint32_t>(4 * firstStream);
    // Requests come as whole counts of 0.25 Gbps, so multiplying by 4 restores the count exactly.
    // Both variables start from the request made during setup.
    std::uint32_t secondEarlier = static_cast<std::uint32_t>(std::ceil(4 * secondStream));
    std::uint32_t secondLatest = secondEarlier;
    while (const std::optional<BWRequest> request = AwaitBWRequest()) {
        if (request->eventInfo == first.m_adapterNumber) {
            // The handshake returns the register as read before the grant, so this is the count
            // the source has just asked for. If the first stream goes from 100 counts to 80 while
            // secondEarlier is 20, the second stream's new estimate is 100 + 20 - 80 = 40 counts.
            // An unchanged or larger request leaves that estimate alone.
            const std::uint32_t lowered =
                dpregs::REQUESTED_BW.Get(completeHandshakeForTest(DP_FIRST_ADAPTERS, FullBW));
            // The bandwidth the first stream gives back goes to the second.
            if (lowered < firstCounts)
                WriteEstimate(second, (firstCounts + secondEarlier - lowered) % 256);
            DPLog().Info("Finished DP_BW Handshake for first stream.");
            // Updated even when nothing was given back, so the next comparison is with the latest
            // request and not with the one made at setup.
            firstCounts = lowered;
        } else if (request->eventInfo == second.m_adapterNumber) {
            const std::uint32_t latest =
                dpregs::REQUESTED_BW.Get(completeHandshakeForTest(DP_SECOND_ADAPTERS, FullBW));
            DPLog().Info("Finished DP_BW Handshake for second stream.");
            // The order of these two assignments matters: the former latest value must be saved
            // before it is overwritten. After the second stream's first new request, secondEarlier
            // still holds the setup value.
            secondEarlier = secondLatest;
            secondLatest = latest;
        }
    }
    finalizeHandshakeAndVerifyBW(DPTraceName(testName, "_1st_Stream_Balanced"), AllocatedCounts(first) * kQuarterGbps,
                                 DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    finalizeHandshakeAndVerifyBW(DPTraceName(testName, "_2nd_Stream_Balanced"), AllocatedCounts(second) * kQuarterGbps,
                                 DP_SECOND_ADAPTERS, DP_SECOND_PATH);
    // Teardown waits until both measurements are done, since removing one stream earlier would
    // mean the other was no longer measured under shared load.
    tearDownBWPath(kTearDownFirst, DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    tearDownBWPath(kTearDownSecond, DP_SECOND_ADAPTERS, DP_SECOND_PATH);
}
