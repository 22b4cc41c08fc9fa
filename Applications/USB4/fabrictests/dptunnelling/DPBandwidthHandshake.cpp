// The DP bandwidth allocation handshake driven step by step: the source's
// request granted in full or at 75 %, DPTX Req seen cleared after CM Ack, and
// the main path's consumption measured in a trace against the allocation.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/common/HalCommon.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

namespace {

constexpr std::uint32_t kStreamWaitMs = 5000;
constexpr std::uint32_t kMainPathTraceMs = 20;
constexpr std::uint16_t kVideoLaneHopId = 9;
// Two integers carry one measurement, so [1, 500] from the script means 1000000500.
constexpr double kTraceNumberScale = 1e9;

// 75 % of a request, rounded up, in whole counts.
std::uint32_t SeventyFivePercent(std::uint32_t requested) { return (3 * requested + 3) / 4; }

// A script array [high, low] as high x 10^9 + low; nothing for fewer than two entries.
std::optional<double> TraceNumber(const std::vector<int>& array)
{
    if (array.size() < 2)
        return std::nullopt;
    return static_cast<double>(array[0]) * kTraceNumberScale + static_cast<double>(array[1]);
}

// Pairs a capability flag with the rate it announces. The UHBR rates have a flag each, while the
// rates up to HBR3 are covered by a single maximum field.
struct LinkRateBit
{
    std::uint32_t bit;
    DPLinkRate rate;
};
constexpr LinkRateBit kUhbrRates[] = {
    {dpregs::UHBR10_SUPPORT, UHBR10}, {dpregs::UHBR13_5_SUPPORT, UHBR13_5}, {dpregs::UHBR20_SUPPORT, UHBR20}};

} // namespace

DPTunnelingAdapter& DPTunneling::bwAdapterOf(DPTunnelingRouter& router, DPPathAdapterNumbers adapters,
                                             const char* operation) const
{
    // This check is needed because the lookup below only asks whether the pair is the second one;
    // without it, any other value would be treated as the first pair.
    if (adapters != DP_FIRST_ADAPTERS && adapters != DP_SECOND_ADAPTERS)
        DoThrow<ZelRunTimeException>("%s: Invalid DP IN Adapter under test: %u", operation, unsigned(adapters));
    return DPAdapterOf(router, ChosenDPAdapter(router, true, adapters == DP_SECOND_ADAPTERS),
                       "Unable to find DP IN Adapter");
}

// Answers the pending request: reads it, writes the allocation, then sets CM Ack. CM Ack is left
// at 1 for the caller or finalizeHandshakeAndVerifyBW to clear. The returned register value
// predates the acknowledgement, so DPTX Req can still be seen in it; a fresh read could show it
// already cleared.
std::uint32_t DPTunneling::completeHandshakeForTest(DPPathAdapterNumbers adapters, AllocateBW allocate)
{
    DPTunnelingRouter& router = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    const DPTunnelingAdapter& adapter = bwAdapterOf(router, adapters, "completeHandshakeForTest");
    const std::uint32_t cs8 = ReadDPRegister(adapter, dpregs::ADP_DP_CS_8);
    const std::uint32_t requested = dpregs::REQUESTED_BW.Get(cs8);
    std::uint32_t allocated = 0;
    // An unknown procedure throws before anything is written, so the adapter keeps its earlier
    // allocation.
    switch (allocate) {
    case FullBW: allocated = requested; break;
    // A request of 10 counts is granted (30 + 3) / 4 = 8, which is 7.5 rounded up, and a request
    // of 8 is granted exactly 6.
    case SeventyFivePercentBW: allocated = SeventyFivePercent(requested); break;
    default:
        DoThrow<ZelRunTimeException>("%s: Invalid BW Allocation Procedure specified: %u", "completeHandshakeForTest",
                                     unsigned(allocate));
    }
    // The allocation must be in place before CM Ack is set, because the acknowledgement tells the
    // source that the value is ready to use.
    WriteDPRegister(adapter, dpregs::DP_STATUS, dpregs::ALLOCATED_BW.Set(0, allocated), dpregs::ALLOCATED_BW.Mask());
    WriteDPRegister(adapter, dpregs::ADP_DP_CS_2, dpregs::CM_ACK, dpregs::CM_ACK);
    DPLog().Info("\nStarted Handshake on %s DP IN Adapter %u", router.m_routeString, unsigned(adapter.m_adapterNumber));
    DPLog().Info("DPTX wrote %u to Requested BW after DP_BW Packet.", requested);
    DPLog().Info("Allocated BW was set to %u and CM Ack was set to 1b.", allocated);
    FlushOutput(true);
    return cs8;
}

// Builds the list from the capabilities of the first DP IN adapter found on the router; any
// further ones are not consulted. RBR is included without a check, and the rest are added in
// rising order.
std::vector<DPLinkRate> DPTunneling::getSupportedDPINLinkRates()
{
    const DPTunnelingRouter& router = *getDPRouter(m_dpInRouterRole);
    const TunnelingAdapter* first = nullptr;
    for (const auto& adapter : router.m_adapters)
        if (adapter && adapter->m_adapterType == ADAPTER_TYPE_DP_IN) {
            first = adapter.get();
            break;
        }
    if (first == nullptr)
        DoThrow<ZelRunTimeException>("Unable to find %s Adapter on %s",
                                     common::HALAdapterTypeFormatString(ADAPTER_TYPE_DP_IN, true),
                                     router.m_routeString);
    const std::uint32_t local = ReadDPRegister(*first, dpregs::DP_LOCAL_CAP);
    const std::uint32_t maximal = dpregs::MAXIMAL_LINK_RATE.Get(local);
    std::vector<DPLinkRate> rates{RBR};
    // The field holds the highest rate, so each rate up to it is included: a value of 2 gives RBR,
    // HBR and HBR2. This relies on the enumerators having the same numbers as the field's codes.
    for (const DPLinkRate rate : {HBR, HBR2, HBR3})
        if (maximal >= rate)
            rates.push_back(rate);
    for (const LinkRateBit& uhbr : kUhbrRates)
        if ((local & uhbr.bit) != 0)
            rates.push_back(uhbr.rate);
    return rates;
}

// Closes the handshake begun by completeHandshakeForTest and measures the stream. allocatedGbps is
// the limit the consumption is held to, and path selects the Hop ID to measure. An invisible image
// or an uncleared DPTX Req does not end the function early, but a failed trace or script does,
// since there is then nothing to compare.
void DPTunneling::finalizeHandshakeAndVerifyBW(sv traceName, double allocatedGbps, DPPathAdapterNumbers adapters,
                                               NumDPPathsUp path)
{
    DPLog().Info(DPBoldFormat(), "\nFinalize Handshake and Verify BW");
    FlushOutput(true);
    DPTunnelingRouter& router = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    const DPTunnelingAdapter& adapter = bwAdapterOf(router, adapters, "finalizeHandshakeAndVerifyBW");
    DPLog().Info("Verifying stream through DP IN Adapter %u on %s", unsigned(adapter.m_adapterNumber),
                 router.m_routeString);
    DPLog().Info("Waiting %u ms...", kStreamWaitMs);
    FlushOutput(true);
    // Gives the source time to act on the grant before the image and DPTX Req are judged.
    delayAndCheckForPackets(kStreamWaitMs);
    DPJudgeImage(DPAskImage("Press \"PASS\" if image is visible in one of the KG Monitors, otherwise press "
                            "\"FAIL\".\n"));
    FlushOutput(true);
    // Read while CM Ack is still 1, because the check is that the source withdrew its request in
    // response to that acknowledgement.
    if ((ReadDPRegister(adapter, dpregs::ADP_DP_CS_8) & dpregs::DPTX_REQ) != 0)
        DPLog().Write(TEST_STATUS_FAIL, "DPTX Req was not cleared after setting CM Ack to 1b. (Got %ub, Expected %ub)",
                      1u, 0u);
    else
        DPPass("Verified that DPTX Req was set to %ub after setting CM Ack to 1b.", 0u);
    FlushOutput(true);
    DPLog().Info("Writing 0b to ADP_DP_CS_2.CM Ack...");
    FlushOutput(true);
    // Returns CM Ack to 0 so that a later grant on this adapter can be signalled again.
    WriteDPRegister(adapter, dpregs::ADP_DP_CS_2, 0, dpregs::CM_ACK);
    startTrace(MainOnly);
    DPLog().Info("Waiting %u ms...", kMainPathTraceMs);
    delayAndCheckForPackets(kMainPathTraceMs);
    if (!stopTrace(traceName)) {
        DPLog().Write(TEST_STATUS_FAIL, "Unable to verify Bandwidth Consumption of the DP Main Path.");
        FlushOutput(true);
        return;
    }
    // Successive paths are two Hop IDs apart: a path value of 0 gives 9 and a value of 1 gives 11.
    const auto hopId = static_cast<unsigned>(kVideoLaneHopId + 2 * path);
    VSEParamClass params;
    params.Add("testHopID", static_cast<int>(hopId));
    params.Add("testNumLanes", GetDPINNumLanes(adapters));
    DPLog().Info("Verifying that the DP Main Path did not consume more than %.02f Gbps...", allocatedGbps);
    FlushOutput(true);
    if (!runScript("DPTunnelBWAllocation.vse", &params)) {
        DPLog().Write(TEST_STATUS_ABORT, "VSE Script failed. Unable to verify Bandwidth Consumption of the DP Main Path.");
        FlushOutput(true);
        return;
    }
    const std::optional<double> time = TraceNumber(getScriptArray("traceTime"));
    const std::optional<double> bits = TraceNumber(getScriptArray("numBitsSent"));
    if (!time || !bits) {
        // What the script left is no measurement: no verdict on it.
        DPLog().Write(TEST_STATUS_ABORT, "Unable to get time in trace.");
    } else if (*bits == 0) {
        // Tested before the time, so a trace with neither bits nor time counts as a missing stream
        // (FAIL) and not as a failed measurement (ABORT). The time test that follows also guards
        // the division.
        DPLog().Write(TEST_STATUS_FAIL, "No DP Main Path packets were found in the trace");
    } else if (*time == 0) {
        DPLog().Write(TEST_STATUS_ABORT, "Unable to get time in trace.");
    } else {
        // Bits per nanosecond equal Gbps, so no scaling is needed: 400000000 bits in 20000000 ns
        // are 20 Gbps. Consumption exactly equal to the allocation passes.
        const double used = *bits / *time;
        DPLog().Info("%.00f bits were sent in %.00f ns.", *bits, *time);
        DPLog().Info("%.02f Gbps consumed in trace by the DP Main Path on Hop ID %u.", used, hopId);
        if (used > allocatedGbps)
            DPLog().Write(TEST_STATUS_FAIL,
                          "DP Main Path consumed %.02f Gbps, which is larger than the allocated BW of %.02f Gbps.", used,
                          allocatedGbps);
        else
            DPPass("Verified that DP Main Path did not consume more than %.02f Gbps.", allocatedGbps);
    }
    FlushOutput(true);
}
