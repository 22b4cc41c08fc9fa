// A DP tunnel across the tested link, as its connection manager builds it:
// the capability exchange between a DP IN and a DP OUT adapter, the six
// one-hop paths (Video from DP IN to DP OUT, AUX both ways), enabling both
// adapters until the DP source has read the sink's capabilities, and the
// teardown in the reverse order.
#include "fabrictests/dptunnelling/DPTunneling.h"

#include "fabrictests/dptunnelling/DPAccess.h"
#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/dptunnelling/DPPathAdapters.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <tuple>

namespace {

// HopIDs on the DP adapter side of a path. They stay 8 and 9 for either path; just the lane side
// moves with the path number.
constexpr std::uint16_t kAuxHopId = 8;
constexpr std::uint16_t kVideoHopId = 9;
constexpr std::uint8_t kPathWeight = 1;
constexpr std::uint8_t kVideoPriority = 1;
constexpr std::uint8_t kAuxPriority = 2;

// The lane HopIDs of a path: 8 + 2n (AUX) and 9 + 2n (Video).
std::uint16_t LaneAuxHopId(NumDPPathsUp path) { return static_cast<std::uint16_t>(kAuxHopId + 2 * path); }
// A path value of 0 gives lane HopIDs 8 and 9, a value of 1 gives 10 and 11, so two tunnels can
// share one lane adapter without a clash.
std::uint16_t LaneVideoHopId(NumDPPathsUp path) { return static_cast<std::uint16_t>(kVideoHopId + 2 * path); }

// Looks at the low byte of the version alone: 1 gives false, 2 gives true.
bool UsesPmPackets(const Router& router) { return (router.readUSB4Version(true) & 0xFF) > 1; }

// One routing step inside one router: what enters at adapter `in` with inHopId leaves at `out`
// with outHopId. The outHopId towards the lane must equal the inHopId that the other router
// expects, or the two halves of the path do not meet.
struct PathHop
{
    DPTunnelingRouter& router;
    std::uint8_t in;
    std::uint16_t inHopId;
    std::uint8_t out;
    std::uint16_t outHopId;
    std::uint8_t priority;
    bool ifc;
    bool efc;
    std::uint8_t credits;
    bool fullWrite;
};

void ProgramHop(const PathHop& hop)
{
    // A partial write leaves the credits, PM support, IFC and ISE as they are.
    const bool pm = hop.fullWrite && UsesPmPackets(hop.router);
    // The weight is the same for each hop, so Video and AUX differ here by priority, flow control
    // flags and credits.
    ConnectionManager::setupPathSingleHopFull(hop.router.m_routeString, hop.in, hop.inHopId, hop.out, hop.outHopId,
                                              kPathWeight, hop.priority, false, 0, hop.ifc, hop.efc, false, false,
                                              hop.credits, hop.fullWrite, true, pm);
}

std::uint32_t CapabilityWithMaxRate(std::uint32_t capability, std::uint32_t rate)
{
    return dpregs::MAXIMAL_LINK_RATE.Set(capability, rate);
}

} // namespace

// Resolves roles and an adapter pair to live objects, and is called afresh by each step of a
// path's life. DP OUT is checked before DP IN, so when both are missing the DP OUT text is thrown.
// The result holds references, not copies, so changes made through it reach the routers and
// adapters themselves.
DPPathEnds DPPathAdaptersOf(const DPTunneling& fixture, DPPathAdapterNumbers adapters)
{
    DPTunnelingRouter& dpIn = fixture.requireDPRouter(fixture.m_dpInRouterRole, kNoDPInRouter);
    DPTunnelingRouter& dpOut = fixture.requireDPRouter(fixture.m_dpOutRouterRole, kNoDPOutRouter);
    // A value that is neither pair counts as the first one here and is rejected by the check after
    // the DP OUT lookup.
    const bool second = adapters == DP_SECOND_ADAPTERS;
    const std::uint8_t outNumber = ChosenDPAdapter(dpOut, false, second);
    if ((adapters != DP_FIRST_ADAPTERS && adapters != DP_SECOND_ADAPTERS) || outNumber == 0)
        DoThrow<ZelRunTimeException>("DP OUT adapter not found.");
    const std::uint8_t inNumber = ChosenDPAdapter(dpIn, true, second);
    if (inNumber == 0)
        DoThrow<ZelRunTimeException>("DP IN adapter not found.");
    // A dynamic_cast of a null pointer gives null, so the one check below covers both a missing
    // adapter and one of another class.
    auto* in = dynamic_cast<DPTunnelingAdapter*>(dpIn.getAdapter(inNumber));
    auto* out = dynamic_cast<DPTunnelingAdapter*>(dpOut.getAdapter(outNumber));
    if (in == nullptr || out == nullptr)
        DoThrow<ZelRunTimeException>("Internal error getting DP IN/OUT adapter objects");
    return {dpIn, dpOut, *in, *out};
}

// Finds the adapter through which a router reaches the tested link. The router in the DFP role
// faces it downstream and uses its first active downstream adapter; a router in another role uses
// its upstream adapter. Setup and teardown both depend on this giving the same answer.
std::uint8_t DPTunneling::laneAdapterOf(DPTunnelingRouter& router)
{
    if (router.m_role != m_dfpRouterRole)
        return router.getUpstreamAdapter();
    const std::vector<std::uint8_t>& active = router.getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
    if (active.empty())
        DoThrow<ZelRunTimeException>("No active downstream adapter on %s.", router.m_routeString.get());
    return active.front();
}

// Builds the first path on the first adapter pair, in a fixed order: choose adapters, work out
// bandwidth, exchange capabilities, program hops, enable. Each step throws on failure and nothing
// is rolled back here, so a caller that catches the exception may find registers already written.
void DPTunneling::setupDPPath(MST mst, DP_CM cm, DP_BW_Allocation_Mode mode, DPLinkRate rate, DPLaneCount lanes)
{
    DPLog().Info("");
    DPLog().Info("Setting up DP Path...");
    FlushOutput(true);
    DPTunnelingRouter& dpIn = requireDPRouter(m_dpInRouterRole, kNoDPInRouter);
    DPTunnelingRouter& dpOut = requireDPRouter(m_dpOutRouterRole, kNoDPOutRouter);
    DPLog().Info("Finding available DP adapters...");
    FlushOutput(true);
    HALClearAndAckRxRing();
    // Both adapters are looked for before a DP register is written, so a missing one ends the
    // setup with no exchange begun. Results above the limit count as not found.
    if (dpIn.findAvailableDPAdapter(ADAPTER_TYPE_DP_IN) > 0x3FFFFFFF)
        DoThrow<ZelRunTimeException>("No available DP IN adapter was found.");
    if (dpOut.findAvailableDPAdapter(ADAPTER_TYPE_DP_OUT) > 0x3FFFFFFF)
        DoThrow<ZelRunTimeException>("No available DP OUT adapter was found.");
    calculateDPBandwidth(rate, lanes);
    // The caller's rate and lane count are ceilings. If the rate derived from m_dpBandwidth is
    // lower than the requested one, the lower one is announced, and the same goes for lanes, so
    // the sink's capabilities are never shown above either limit.
    const DPLinkRate announcedRate = std::min(rate, getBandwidthSpeed(m_dpBandwidth));
    const DPLaneCount announcedLanes = std::min(lanes, getBandwidthLanes(m_dpBandwidth));
    DPLog().Info("Performing capability exchange...");
    FlushOutput(true);
    exchangeDPCapabilities(mst, cm, mode, DP_FIRST_ADAPTERS, announcedRate, announcedLanes);
    DPLog().Info("Configuring Path Configuration Space for Each Adapter...");
    FlushOutput(true);
    // Zero credits on either router stop the setup before a hop is programmed, though the
    // capability exchange has already been written by then.
    if (dpIn.getDPCredits() == 0 || dpOut.getDPCredits() == 0)
        DoThrow<ZelRunTimeException>("DP credits query operation failed.");
    configurePathAdapters(DP_FIRST_ADAPTERS, DP_FIRST_PATH);
    // Set before the adapters are enabled: if enablePathAdapters throws, the flag still tells that
    // this path's hops are in place and need a teardown.
    m_firstPathUp = true;
    enablePathAdapters(DP_FIRST_ADAPTERS);
    clearAndAckPackets();
}

// Copies each adapter's local capabilities into the other's remote register, lowering what DP IN
// sees to the requested limits, and then optionally turns on bandwidth allocation mode at DP IN.
// The adapters must not have been enabled yet, since the DP source acts on what is written here.
void DPTunneling::exchangeDPCapabilities(MST mst, DP_CM cm, DP_BW_Allocation_Mode mode, DPPathAdapterNumbers adapters,
                                         DPLinkRate rate, DPLaneCount lanes)
{
    const DPPathEnds ends = DPPathAdaptersOf(*this, adapters);
    // An exchange that fails before it writes the DP IN adapter leaves no earlier one's record.
    m_exchangedCaps[adapters].reset();
    // Both ends are checked by reads alone before the first write, so an adapter that is too old
    // leaves the registers of both ends unchanged.
    for (const auto& [adapter, router, side] :
         {std::tuple{&ends.in, &ends.inRouter, "IN"}, std::tuple{&ends.out, &ends.outRouter, "OUT"}}) {
        const std::uint32_t version =
            dpregs::PROTOCOL_ADAPTER_VERSION.Get(ReadDPRegister(*adapter, dpregs::DP_LOCAL_CAP));
        DPLog().Info("Read DP %s ProtocolAdapterVersion: %u", side, version);
        FlushOutput(true);
        if (version < dpregs::PROTOCOL_ADAPTER_VERSION_USB4)
            DoThrow<ZelRunTimeException>("DP tunneling over USB4 is not supported on DP %s Adapter, can't setup DP "
                                         "path, Protocol Adapter Version: %u, Adapter number: %u, router: %s",
                                         side, version, unsigned(adapter->m_adapterNumber), router->m_routeString.get());
    }
    const unsigned usb4Flag = cm == DP_CM_TBT3 ? 0 : 1;
    DPLog().Info("Setting DP OUT USB4 Flag to %ub.", usb4Flag);
    FlushOutput(true);
    WriteDPRegister(ends.out, dpregs::DP_STATUS, usb4Flag ? dpregs::USB4_FLAG : 0, dpregs::USB4_FLAG);
    // Software sets the bit and the DP OUT adapter clears it when it is done. Without this wait
    // the DP_LOCAL_CAP read below could pick up capabilities that are not yet final.
    if (cm == DP_CM_USB4_HANDSHAKE) {
        DPLog().Info("Setting DP OUT Connection Manager Handshake to %ub.", 1u);
        FlushOutput(true);
        WriteDPRegister(ends.out, dpregs::DP_STATUS, dpregs::CM_HANDSHAKE, dpregs::CM_HANDSHAKE);
        DPLog().Info("Polling DP OUT CMHS until it is reset to 0...");
        FlushOutput(true);
        const std::uint64_t deadline = DPNowMs() + DP_OUT_CMH_TIME_OUT_MS;
        for (;;) {
            const std::uint32_t status = ReadDPRegister(ends.out, dpregs::DP_STATUS);
            // The clock is checked after the read and before the bit, so a bit found clear too
            // late still counts as a time-out.
            if (DPNowMs() > deadline)
                DoThrow<ZelRunTimeException>(
                    "Can't setup DP path, DP_OUT CMHS bit Polling time out occured after %u ms...",
                    unsigned(DP_OUT_CMH_TIME_OUT_MS));
            if ((status & dpregs::CM_HANDSHAKE) == 0)
                break;
        }
        DPLog().Info("DP OUT CMHS is clear");
        FlushOutput(true);
    }
    DPLog().Info("Reading DP_LOCAL_CAP on each end of the path...");
    FlushOutput(true);
    // Read again and not kept from the version check, because the handshake above lies between the
    // two reads.
    std::uint32_t inCap = ReadDPRegister(ends.in, dpregs::DP_LOCAL_CAP);
    std::uint32_t outCap = ReadDPRegister(ends.out, dpregs::DP_LOCAL_CAP);
    DPLog().Info("DP IN Local Cap: 0x%08X", inCap);
    DPLog().Info("DP OUT Local Cap: 0x%08X", outCap);
    FlushOutput(true);
    // For TBT3 each side is told that its partner has the TBT3 adapter version, whatever was read.
    // The version check above used the real values and is not affected.
    if (cm == DP_CM_TBT3) {
        inCap = dpregs::PROTOCOL_ADAPTER_VERSION.Set(inCap, dpregs::PROTOCOL_ADAPTER_VERSION_TBT3);
        DPLog().Info("Setting field %s of DP OUT DP_REMOTE_CAP to %uh.", "Protocol Adapter Version",
                     dpregs::PROTOCOL_ADAPTER_VERSION_TBT3);
    }
    DPLog().Info("Writing DP IN CAP register: 0x%08X (with mask 0x%08X) to DP OUT REMOTE", inCap, 0xFFFFFFFFu);
    FlushOutput(true);
    WriteDPRegister(ends.out, dpregs::DP_REMOTE_CAP, inCap, 0xFFFFFFFF);
    // The limits from here on change outCap alone. DP OUT has already been given DP IN's own rate,
    // lanes and MST bit.
    if (mst == MST_DISABLED) {
        outCap &= ~dpregs::MST_CAPABILITY;
        DPLog().Info("Setting field %s of DP IN DP_REMOTE_CAP to %ub.", "MST Capability", 0u);
    }
    if (cm == DP_CM_TBT3) {
        outCap = dpregs::PROTOCOL_ADAPTER_VERSION.Set(outCap, dpregs::PROTOCOL_ADAPTER_VERSION_TBT3);
        DPLog().Info("Setting field %s of DP IN DP_REMOTE_CAP to %uh.", "Protocol Adapter Version",
                     dpregs::PROTOCOL_ADAPTER_VERSION_TBT3);
    }
    // A limit can lower a capability but never raise it: with a field value of 3 a rate of 2
    // writes 2, while with a field value of 1 the same rate leaves 1. The lane count below follows
    // the same rule.
    if (rate < dpregs::MAXIMAL_LINK_RATE.Get(outCap)) {
        outCap = CapabilityWithMaxRate(outCap, rate);
        DPLog().Info("Setting field %s of DP IN DP_REMOTE_CAP to %xh (%s)", "Maximal Link Rate", unsigned(rate),
                     getLinkRateString(rate));
    }
    if (lanes < dpregs::MAXIMAL_LANE_COUNT.Get(outCap)) {
        outCap = dpregs::MAXIMAL_LANE_COUNT.Set(outCap, lanes);
        DPLog().Info("Setting field %s of DP IN DP_REMOTE_CAP to %xh (%s)", "Maximal Lane Count", unsigned(lanes),
                     getLaneCountString(lanes));
    }
    DPLog().Info("Writing DP OUT CAP register: 0x%08X (with mask 0x%08X) to DP IN REMOTE", outCap, 0xFFFFFFFFu);
    FlushOutput(true);
    WriteDPRegister(ends.in, dpregs::DP_REMOTE_CAP, outCap, 0xFFFFFFFF);
    // The other pair's record goes where it shares this DP IN adapter, whose register now holds this.
    for (std::optional<DPExchangedCapability>& other : m_exchangedCaps)
        if (other && other->dpIn == ends.in.m_adapterNumber)
            other.reset();
    // Keeps the value as written, with the limits applied, and not the sink's raw capability. As
    // records sharing this DP IN adapter were dropped just before, there is at most one record for
    // a DP IN adapter.
    m_exchangedCaps[adapters] = DPExchangedCapability{ends.in.m_adapterNumber, ends.out.m_adapterNumber, outCap};
    // This mode leaves ADP_DP_CS_2 and m_bwAllocationModeEnabled as they were.
    if (mode == DP_BW_MODE_UNTOUCHED)
        return;
    // Comes before the support check, so the CM ID is cleared even on an adapter that then turns
    // out not to support the mode.
    if (mode != DP_BW_MODE_NRD_ONLY)
        WriteDPRegister(ends.in, dpregs::ADP_DP_CS_2, 0, dpregs::CM_ID.Mask());
    const unsigned supported = (inCap & dpregs::DP_IN_BW_ALLOCATION_MODE_SUPPORT) != 0 ? 1 : 0;
    DPLog().Info("DP IN BW Allocation Mode Support: %ub", supported);
    if (supported == 0)
        return;
    // From here on clearAndAckPackets answers bandwidth requests instead of just emptying the
    // ring, which the call at the end of this method relies on.
    m_bwAllocationModeEnabled = true;
    DPLog().Info("\nEnabling DP IN BW Allocation Mode...");
    // The fields are gathered in this value and written in one masked write, so the mode's support
    // bit does not reach the adapter ahead of the fields that go with it.
    std::uint32_t value = dpregs::CM_BW_ALLOCATION_MODE_SUPPORT;
    DPLog().Info("CM BW Allocation Mode Support = %u", 1u);
    if (mode != DP_BW_MODE_NRD_ONLY) {
        value = dpregs::GROUP_ID.Set(value, 0);
        DPLog().Info("Group ID = %u", 0u);
    }
    // The common maximum of both ends: a DP IN rate of 3 and a DP OUT rate of 2 give 2. outCap
    // already carries the caller's limits, so these hold here too. The mask keeps the result
    // within the width of the NRD field.
    const std::uint32_t nrdRate = std::min(dpregs::MAXIMAL_LINK_RATE.Get(outCap), dpregs::MAXIMAL_LINK_RATE.Get(inCap)) &
                                  dpregs::NRD_MAX_LINK_RATE.Max();
    value = dpregs::NRD_MAX_LINK_RATE.Set(value, nrdRate);
    DPLog().Info("NRD Maximal Link Rate = %u", nrdRate);
    const std::uint32_t nrdLanes =
        std::min(dpregs::MAXIMAL_LANE_COUNT.Get(inCap), dpregs::MAXIMAL_LANE_COUNT.Get(outCap));
    value = dpregs::NRD_MAX_LANE_COUNT.Set(value, nrdLanes);
    DPLog().Info("NRD Maximal Lane Count = %u", nrdLanes);
    if (mode == DP_BW_MODE_NRD_ONLY) {
        WriteDPRegister(ends.in, dpregs::ADP_DP_CS_2, value, dpregs::BW_NRD_ONLY_MASK);
    } else {
        // The cast drops the fraction: 25.9 Gbps is announced as 25, which at a granularity of 1
        // Gbps never promises more than the link has.
        const auto estimated = static_cast<std::uint32_t>(m_maxTunnelingBandwidth);
        value = dpregs::ESTIMATED_BW.Set(value, estimated);
        DPLog().Info("Estimated BW = %u", estimated);
        value = dpregs::GRANULARITY.Set(value, GRANULARITY_1_GBPS);
        DPLog().Info("Granularity = %u", unsigned(GRANULARITY_1_GBPS));
        FlushOutput(true);
        WriteDPRegister(ends.in, dpregs::ADP_DP_CS_2, value, dpregs::BW_SETUP_MASK);
        DPLog().Info("Setting Allocated BW to 0...");
        FlushOutput(true);
        WriteDPRegister(ends.in, dpregs::DP_STATUS, 0, dpregs::ALLOCATED_BW.Mask());
    }
    // Must come before the clearAndAckPackets call below, which stores each grant in
    // m_dpBandwidth; a later reset would wipe out a grant just made.
    m_dpBandwidth = 0;
    DPLog().Info("Setting CM Ack to 0...");
    FlushOutput(true);
    WriteDPRegister(ends.in, dpregs::ADP_DP_CS_2, 0, dpregs::CM_ACK);
    // The DP source may already have asked for bandwidth.
    clearAndAckPackets();
}

// Programs the six hops and the lane credits for one path. The same path number must be given to
// tearDownDPPath, because the lane HopIDs are worked out from it again there and are not looked
// up.
void DPTunneling::configurePathAdapters(DPPathAdapterNumbers adapters, NumDPPathsUp path)
{
    const DPPathEnds ends = DPPathAdaptersOf(*this, adapters);
    const std::uint8_t inLane = laneAdapterOf(ends.inRouter);
    const std::uint8_t outLane = laneAdapterOf(ends.outRouter);
    const std::uint16_t auxHop = LaneAuxHopId(path);
    const std::uint16_t videoHop = LaneVideoHopId(path);
    // Recorded per DP adapter are the paths that start at it, from adapter-side to lane-side
    // HopID. Video starts at DP IN only, so DP OUT gets just the AUX entry. For path value 1 DP IN
    // holds 8 to 10 and 9 to 11.
    ends.in.m_hopIds[kAuxHopId] = auxHop;
    ends.in.m_hopIds[kVideoHopId] = videoHop;
    ends.out.m_hopIds[kAuxHopId] = auxHop;
    // Video hops carry no credits of their own in the table below; the buffers for them are set
    // here on the lane adapters.
    ConnectionManager::setNonFlowCredits(ends.outRouter.m_routeString.get(), outLane,
                                         static_cast<std::uint8_t>(ends.outRouter.m_baMinDPMain));
    ConnectionManager::setNonFlowCredits(ends.inRouter.m_routeString.get(), inLane,
                                         static_cast<std::uint8_t>(ends.inRouter.m_baMinDPMain));
    DPLog().Info("");
    DPLog().Info("Setting up DP Path...");
    FlushOutput(true);
    const std::uint8_t in = ends.in.m_adapterNumber;
    const std::uint8_t out = ends.out.m_adapterNumber;
    const auto outAux = static_cast<std::uint8_t>(ends.outRouter.m_baMinDPAux);
    const auto inAux = static_cast<std::uint8_t>(ends.inRouter.m_baMinDPAux);
    // The rows come in pairs, first the router where the path starts, then the one where it ends:
    // Video, AUX from IN to OUT, AUX from OUT to IN. Rows that enter from the lane are written in
    // full, rows that enter from a DP adapter partially. AUX uses flow control on the lane side of
    // each hop, and just its lane entries get credits.
    const PathHop hops[] = {
        {ends.inRouter, in, kVideoHopId, inLane, videoHop, kVideoPriority, false, false, 0, false},
        {ends.outRouter, outLane, videoHop, out, kVideoHopId, kVideoPriority, false, false, 0, true},
        {ends.inRouter, in, kAuxHopId, inLane, auxHop, kAuxPriority, false, true, 0, false},
        {ends.outRouter, outLane, auxHop, out, kAuxHopId, kAuxPriority, true, false, outAux, true},
        {ends.outRouter, out, kAuxHopId, outLane, auxHop, kAuxPriority, false, true, 0, false},
        {ends.inRouter, inLane, auxHop, in, kAuxHopId, kAuxPriority, true, false, inAux, true},
    };
    for (const PathHop& hop : hops)
        ProgramHop(hop);
}

// Switches on both adapters and waits for DP IN to report that the sink's capabilities were read.
// The hops must be programmed first. With m_continueOnReadDoneTimeout set, a normal return does
// not prove that the bit was seen.
void DPTunneling::enablePathAdapters(DPPathAdapterNumbers adapters)
{
    const DPPathEnds ends = DPPathAdaptersOf(*this, adapters);
    DPLog().Info("");
    DPLog().Info("Writing AE = 1 and VE = 1 to DP IN");
    FlushOutput(true);
    WriteDPRegister(ends.in, dpregs::ADP_DP_CS_0, dpregs::AUX_AND_VIDEO_ENABLE, dpregs::AUX_AND_VIDEO_ENABLE);
    DPLog().Info("Writing AE = 1 and VE = 1 to DP OUT");
    FlushOutput(true);
    WriteDPRegister(ends.out, dpregs::ADP_DP_CS_0, dpregs::AUX_AND_VIDEO_ENABLE, dpregs::AUX_AND_VIDEO_ENABLE);
    // Requests that are already pending get their answer now, because the polling loop below does
    // nothing but read DP_COMMON_CAP.
    clearAndAckPackets();
    DPLog().Info("Polling DP IN Read Done bit...");
    FlushOutput(true);
    const std::uint64_t deadline = DPNowMs() + DP_IN_CAP_READ_DONE_TIME_OUT_MS;
    for (;;) {
        const std::uint32_t common = ReadDPRegister(ends.in, dpregs::DP_COMMON_CAP);
        // A read after the deadline is a time-out whatever it shows.
        if (DPNowMs() > deadline)
            break;
        if ((common & dpregs::DPRX_CAPABILITIES_READ_DONE) != 0) {
            DPPass("DP IN Read Done bit set to 1 in less than 5 sec.");
            return;
        }
    }
    const char* field = "DPRX Capabilities Read Done";
    if (m_continueOnReadDoneTimeout) {
        DPLog().Info("DP_IN '%s' Polling time out occured after %u ms... \nThis indicates that DP Path may not have "
                     "completed link training.\nIf this is a true failure, the DP tester will identify it. "
                     "Continuing...",
                     field, unsigned(DP_IN_CAP_READ_DONE_TIME_OUT_MS));
        FlushOutput(true);
        return;
    }
    // The requirement failure is logged before the throw, so the report names the requirement as
    // well as the broken setup.
    DPRequirementFailure(REQ_DP_READ_DONE, "Can't set up DP path, DP_IN '%s' Polling time out occured after %u ms...",
                         field, unsigned(DP_IN_CAP_READ_DONE_TIME_OUT_MS));
    FlushOutput(true);
    DoThrow<ZelRunTimeException>("DP Path Setup Failed");
}

// Takes down one path, which needs the same adapter pair and path number it was built with.
void DPTunneling::tearDownDPPath(DPPathAdapterNumbers adapters, NumDPPathsUp path)
{
    // Pending requests are answered while the mode is still on; once the flag below is cleared,
    // the ring is just emptied.
    clearAndAckPackets();
    m_bwAllocationModeEnabled = false;
    DPLog().Info("");
    DPLog().Info("Tearing Down DP Path...");
    FlushOutput(true);
    const DPPathEnds ends = DPPathAdaptersOf(*this, adapters);
    // Cleared AE and VE return both adapters to their reset values.
    m_exchangedCaps[adapters].reset();
    ends.in.m_hopIds.clear();
    ends.out.m_hopIds.clear();
    HALClearAndAckRxRing();
    // The numbers are copied because the choice of adapters may be cleared next, while the later
    // steps still need them.
    const std::uint8_t in = ends.in.m_adapterNumber;
    const std::uint8_t out = ends.out.m_adapterNumber;
    if (m_dpAdaptersClean) {
        ends.inRouter.clearAvailableDPAdapter(in);
        ends.outRouter.clearAvailableDPAdapter(out);
    }
    DPLog().Info("");
    DPLog().Info("Writing AE = 0 and VE = 0 to DP OUT");
    FlushOutput(true);
    // DP OUT goes first and DP IN second, the opposite of enablePathAdapters. Both are off before
    // a hop is removed, so no adapter still feeds a path that is being taken apart.
    WriteDPRegister(ends.out, dpregs::ADP_DP_CS_0, 0, dpregs::AUX_AND_VIDEO_ENABLE);
    DPLog().Info("Writing AE = 0 and VE = 0 to DP IN");
    DPLog().Info("");
    FlushOutput(true);
    WriteDPRegister(ends.in, dpregs::ADP_DP_CS_0, 0, dpregs::AUX_AND_VIDEO_ENABLE);
    const std::uint8_t inLane = laneAdapterOf(ends.inRouter);
    const std::uint8_t outLane = laneAdapterOf(ends.outRouter);
    const std::uint16_t auxHop = LaneAuxHopId(path);
    // A hop is addressed by the adapter and HopID where it enters, so these six calls match the
    // `in` and inHopId columns of the table in configurePathAdapters. A change there needs the
    // same change here.
    ConnectionManager::tearDownPathSingleHop(ends.inRouter.m_routeString, in, kVideoHopId);
    ConnectionManager::tearDownPathSingleHop(ends.outRouter.m_routeString, outLane, LaneVideoHopId(path));
    ConnectionManager::tearDownPathSingleHop(ends.outRouter.m_routeString, out, kAuxHopId);
    ConnectionManager::tearDownPathSingleHop(ends.inRouter.m_routeString, inLane, auxHop);
    ConnectionManager::tearDownPathSingleHop(ends.inRouter.m_routeString, in, kAuxHopId);
    ConnectionManager::tearDownPathSingleHop(ends.outRouter.m_routeString, outLane, auxHop);
    // A failed release is just a warning, so the credits and the path flag below are still reset.
    if (!ends.in.deallocateDPResource()) {
        DPLog().Warning("Deallocation operation failed.");
        FlushOutput(true);
    }
    ConnectionManager::setNonFlowCredits(ends.outRouter.m_routeString.get(), outLane, 0);
    ConnectionManager::setNonFlowCredits(ends.inRouter.m_routeString.get(), inLane, 0);
    (path == DP_FIRST_PATH ? m_firstPathUp : m_secondPathUp) = false;
    DPLog().Info("");
    DPLog().Info("DP Path Teardown completed.");
    DPLog().Info("");
    FlushOutput(true);
}

// Both adapter numbers must match. The result is empty when no exchange was completed for the
// pair, when a later one reused its DP IN adapter, or after its teardown.
std::optional<std::uint32_t> DPTunneling::exchangedDPInRemoteCap(std::uint8_t dpIn, std::uint8_t dpOut) const
{
    for (const std::optional<DPExchangedCapability>& exchanged : m_exchangedCaps)
        if (exchanged && exchanged->dpIn == dpIn && exchanged->dpOut == dpOut)
            return exchanged->dpInRemoteCap;
    return std::nullopt;
}

// Reads the lane count from DP IN's status register, not from the exchanged capabilities. An
// invalid pair and a missing adapter both become number 0 and end in the same exception.
std::uint8_t DPTunneling::GetDPINNumLanes(DPPathAdapterNumbers adapters)
{
    DPTunnelingRouter* router = &requireDPRouter(m_dpInRouterRole, "Unable to find DP IN router. Quitting test.");
    const bool valid = adapters == DP_FIRST_ADAPTERS || adapters == DP_SECOND_ADAPTERS;
    const std::uint8_t number = valid ? ChosenDPAdapter(*router, true, adapters == DP_SECOND_ADAPTERS) : 0;
    auto* adapter = number == 0 ? nullptr : dynamic_cast<DPTunnelingAdapter*>(router->getAdapter(number));
    if (adapter == nullptr)
        DoThrow<ZelRunTimeException>("Unable to find DP tunneling adapter object for adapter number %d", int(number));
    return static_cast<std::uint8_t>(dpregs::STATUS_LANE_COUNT.Get(ReadDPRegister(*adapter, dpregs::DP_STATUS)));
}
