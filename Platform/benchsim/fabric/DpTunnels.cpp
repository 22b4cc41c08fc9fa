#include "benchsim/fabric/DpTunnels.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/DpPort.h"
#include "benchsim/fabric/DpRegisters.h"
#include "benchsim/fabric/DpTraceRecords.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

using namespace regs;
using fields::Get;

const FaultSwitch kDpReadDoneMissing{
    "router.dp.read_done_missing",
    "a DP IN adapter never sets DPRX Capabilities Read Done: the path set-up fails TD 10.001 with 10.4.6.2.4"};
const FaultSwitch kDpCommonCapNotLowest{
    "router.dp.common_cap_not_lowest",
    "DP_COMMON_CAP takes the higher link rate and lane count of the two sides: TD 10.001 and TD 10.009 fail "
    "10.4.2.1.5"};
const FaultSwitch kDpCommonCapNotSupportedShared{
    "router.dp.common_cap_not_supported_shared",
    "DP_COMMON_CAP keeps a Not Supported bit (FEC, LTTPR, DSC) only when both sides set it, as for the support bits: "
    "where one side's DSC or FEC is not supported TD 10.001 and TD 10.009 fail 10.4.2.1.5"};
const FaultSwitch kDpNoUnplugAtSinkCountZero{
    "router.dp.no_unplug_at_sink_count_zero",
    "a DP OUT adapter told SET_SINK_COUNT 0 sends no unplug event: TD 10.005 and TD 10.013 fail 10.4.6.3.3"};
const FaultSwitch kDpIrqHpdDropped{
    "router.dp.irq_hpd_dropped",
    "While its tunnel is up a DP OUT adapter does not pass its sink's IRQ_HPD on to its DP IN adapter, so when the "
    "monitor behind a dongle goes (HPD stays high, SINK_COUNT drops to 0) the DPTX never reads the new count: no "
    "SET_SINK_COUNT 0 follows, and the sink count tests' last part finds no unplug event (10.4.6.3.3) and "
    "DPTunnelSinkCount.vse no SET_SINK_COUNT 0 in the trace"};
const FaultSwitch kDpMfdpNotAnnounced{
    "router.dp.mfdp_not_announced",
    "a DP OUT adapter with a multi-function dongle on it sends its DP IN adapter no SET_MFDP with MFDP Enable 1: "
    "DPTunnelMFDP.vse fails TD 10.014"};
const FaultSwitch kDpSetLinkOnlyOnChange{
    "router.dp.set_link_only_on_change",
    "a DP IN adapter sends SET_LINK only when its DPTX trains at another lane count or link rate than its last "
    "SET_LINK, so the trainings after SW Link Init and after HPD Output Set (the same lanes and rate) leave none in "
    "the trace: the SWLI and training scripts of TD 10.001 and the training script of TD 10.009 find the link not "
    "trained again"};
const FaultSwitch kDpMstDespiteDisabled{
    "router.dp.mst_despite_disabled",
    "a DP IN adapter asks for MST (SET_STREAM_MODE 1) though its remote capability has no MST: DPTunnelMST.vse "
    "fails TD 10.004"};
const FaultSwitch kDpLttprInTbt3{
    "router.dp.lttpr_in_tbt3",
    "a DP path in Thunderbolt 3 compatible mode (USB4 Flag 0) trains with LTTPR: DPTunnelTBT3Compatible.vse fails "
    "TD 10.016"};
const FaultSwitch kDpLinkRetrains{
    "router.dp.link_retrains",
    "the DP link trains four times for each path set-up: TD 10.102 fails on the number of SET_LINK packets"};
const FaultSwitch kDpOutMstStaysSst{
    "router.dp_out.mst_stays_sst",
    "the router under test's DP OUT adapters keep their DP link single-stream when SET_STREAM_MODE asks for MST: of "
    "an MST sink's two monitors one shows a picture, and the operator's look fails TD 10.012 with 10.5.2.4.5"};

namespace {

constexpr std::array<std::uint32_t, 3> kLanesOfCode = {1, 2, 4};
constexpr std::array<double, 4> kRateGbpsOfCode = {1.62, 2.7, 5.4, 8.1};
constexpr double kCodingEfficiency = 0.8;
constexpr unsigned kRetrainings = 4;

struct PathEnd {
    Adapter* adapter;
    std::uint32_t hopId;
    std::uint32_t laneHopId; // the HopID the path took on its first link
};

// Where a packet entering `from` with `hopId` leaves the paths: the protocol adapter it reaches.
std::optional<PathEnd> FollowDpPath(Adapter& from, std::uint32_t hopId, Clock::time_point now)
{
    Adapter* at = &from;
    std::optional<std::uint32_t> laneHop;
    for (unsigned hop = 0; hop < model::kMaxPathHops; ++hop) {
        const std::optional<PathEntry> entry = at->pathEntry(hopId, now);
        if (!entry || !(entry->cs0 & PATH_CS_0_VALID))
            return std::nullopt;
        Adapter* out = at->router().adapter(Get(entry->cs0, PATH_CS_0_OUTPUT_ADAPTER_MASK));
        hopId = Get(entry->cs0, PATH_CS_0_OUTPUT_HOPID_MASK);
        if (out == nullptr)
            return std::nullopt;
        if (!out->isLane())
            return PathEnd{out, hopId, laneHop.value_or(hopId)};
        Link* link = out->link();
        if (link == nullptr || !link->connected() || !link->up(now))
            return std::nullopt;
        laneHop = laneHop.value_or(hopId);
        at = &link->partner(*out);
    }
    return std::nullopt;
}

bool Reaches(Adapter& from, std::uint32_t hopId, const DpPort& to, std::uint32_t toHopId, Clock::time_point now,
             std::uint32_t* laneHopId = nullptr)
{
    const std::optional<PathEnd> end = FollowDpPath(from, hopId, now);
    if (!end || end->adapter != &to.adapter() || end->hopId != toHopId)
        return false;
    if (laneHopId)
        *laneHopId = end->laneHopId;
    return true;
}

std::uint32_t AuxTx(const DpPort& port) { return Get(port.reg(ADP_DP_CS_1), ADP_DP_CS_1_AUX_TX_HOPID_MASK); }
std::uint32_t AuxRx(const DpPort& port) { return Get(port.reg(ADP_DP_CS_1), ADP_DP_CS_1_AUX_RX_HOPID_MASK); }
std::uint32_t VideoHop(const DpPort& port) { return Get(port.reg(ADP_DP_CS_0), ADP_DP_CS_0_VIDEO_HOPID_MASK); }

// The lowest common capability of a local and a remote capability: the lower code, each support
// bit both sides set, each Not Supported bit either side sets.
std::uint32_t LowestCommon(std::uint32_t local, std::uint32_t remote, bool highest, bool notSupportedShared)
{
    std::uint32_t common = 0;
    for (const std::uint32_t mask : DP_CAP_CODES) {
        const std::uint32_t a = Get(local, mask);
        const std::uint32_t b = Get(remote, mask);
        common |= fields::Make(mask, highest && mask != DP_CAP_PROTOCOL_VERSION_MASK ? std::max(a, b) : std::min(a, b));
    }
    common |= local & remote & DP_CAP_SUPPORT_BITS;
    common |= (notSupportedShared ? local & remote : local | remote) & DP_CAP_NOT_SUPPORTED_BITS;
    return common;
}

} // namespace

DpTunnels::DpTunnels(std::vector<DpPort*> ports) : m_Ports(std::move(ports)) {}

DpPort* DpTunnels::pairedOut(DpPort& in, Clock::time_point now) const
{
    if (!in.enabled(ADP_DP_CS_0_AUX_ENABLE))
        return nullptr;
    const std::optional<PathEnd> end = FollowDpPath(in.adapter(), AuxTx(in), now);
    if (!end || !end->adapter->dp() || end->adapter->dp()->dpIn())
        return nullptr;
    DpPort& out = *end->adapter->dp();
    if (!out.enabled(ADP_DP_CS_0_AUX_ENABLE) || end->hopId != AuxRx(out) ||
        !Reaches(out.adapter(), AuxTx(out), in, AuxRx(in), now))
        return nullptr;
    return &out;
}

bool DpTunnels::videoUp(DpPort& in, DpPort& out, Clock::time_point now, std::uint32_t* laneHopId) const
{
    return in.enabled(ADP_DP_CS_0_VE) && out.enabled(ADP_DP_CS_0_VE) &&
           Reaches(in.adapter(), VideoHop(in), out, VideoHop(out), now, laneHopId);
}

void DpTunnels::advance(Clock::time_point now)
{
    for (DpPort* port : m_Ports)
        if (port->dpIn()) {
            advance(*port, m_Tunnels[port], now);
            port->followDptx(now);
        }
}

void DpTunnels::advance(DpPort& in, Tunnel& tunnel, Clock::time_point now)
{
    DpPort* out = pairedOut(in, now);
    if (out != in.partner()) {
        endTunnel(in, tunnel, now);
        in.setPartner(out);
        if (out)
            out->setPartner(&in);
        tunnel.auxSince = now;
    }
    if (!out) {
        dropRead(in, tunnel, now);
        return;
    }
    if (!out->connector().hpd()) {
        dropRead(in, tunnel, now);
        return;
    }
    if (!in.readDone()) {
        const Clock::time_point due = std::max(tunnel.auxSince, out->hpdSince()) + model::kDprxCapabilitiesReadTime;
        if (!in.connector().sourceAttached || now < due || in.fault(kDpReadDoneMissing))
            return;
        const bool highest = in.fault(kDpCommonCapNotLowest);
        const bool shared = in.fault(kDpCommonCapNotSupportedShared);
        in.setReadDone(true);
        in.setCommonCap(LowestCommon(in.localCap(), in.reg(DP_REMOTE_CAP), highest, shared));
        out->setCommonCap(LowestCommon(out->localCap(), out->reg(DP_REMOTE_CAP), highest, shared));
    }
    // Once read, the sink count reaches the DPTX again only through the sink's IRQ_HPD.
    const unsigned count = tunnel.sinkCountSent && out->fault(kDpIrqHpdDropped) ? tunnel.sinkCount
                                                                              : out->connector().sinkCount();
    if (!tunnel.sinkCountSent || tunnel.sinkCount != count) {
        tunnel.sinkCountSent = true;
        tunnel.sinkCount = count;
        LogDpRecord(in.fabric(), in, {DpRecordKind::SetSinkCount, count});
        if (count == 0 && !in.fault(kDpNoUnplugAtSinkCountZero))
            out->reportUnplug(now);
    }
    std::uint32_t laneHop = 0;
    const bool wanted = videoUp(in, *out, now, &laneHop) && count > 0 && in.hpdOutput() && !in.swLinkInit(now) &&
                        in.connector().sourceAttached;
    if (!wanted) {
        stopStream(in, tunnel, now);
        tunnel.trained = false;
        return;
    }
    tunnel.laneHopId = laneHop;
    if (!tunnel.trained || in.retrainAsked())
        train(in, *out, tunnel, now);
    if (!tunnel.forwarding) {
        startStream(in, tunnel, now);
        return;
    }
    const double gbps = in.streamGbps(tunnel.capacityGbps);
    if (gbps != tunnel.gbps) {
        logTraffic(in, tunnel, now);
        tunnel.gbps = gbps;
    }
}

void DpTunnels::train(DpPort& in, DpPort& out, Tunnel& tunnel, Clock::time_point now)
{
    in.setRetrain(false);
    const std::uint32_t common = in.read(in.capability() + DP_COMMON_CAP, 0, now);
    const std::uint32_t laneCode =
        std::min({Get(common, DP_CAP_LANE_COUNT_MASK), Get(out.localCap(), DP_CAP_LANE_COUNT_MASK),
                  std::uint32_t(kLanesOfCode.size() - 1)});
    const std::uint32_t rateCode =
        std::min(Get(common, DP_CAP_LINK_RATE_MASK), std::uint32_t(kRateGbpsOfCode.size() - 1));
    const std::uint32_t lanes = kLanesOfCode[laneCode];
    const bool usb4Mode = (out.reg(DP_STATUS) & DP_STATUS_CTRL_UF) != 0;
    const bool lttpr = (common & DP_CAP_LTTPR_NOT_SUPPORTED) == 0;
    if ((usb4Mode && lttpr) || (!usb4Mode && in.fault(kDpLttprInTbt3)))
        LogDpRecord(in.fabric(), in, {DpRecordKind::LttprTraining});
    const std::pair link{lanes, rateCode};
    if (tunnel.setLinkSent != link || !in.fault(kDpSetLinkOnlyOnChange))
        for (unsigned i = 0; i < (in.fault(kDpLinkRetrains) ? kRetrainings : 1); ++i)
            LogDpRecord(in.fabric(), in, {DpRecordKind::SetLink, lanes, rateCode});
    tunnel.setLinkSent = link;
    LogDpRecord(in.fabric(), in, {DpRecordKind::SetMfdp, 0});
    const DpSinkSpec& sink = out.connector().sink;
    if (sink.kind == DpSinkKind::Dongle && sink.multiFunction && !out.fault(kDpMfdpNotAnnounced))
        LogDpRecord(in.fabric(), out, {DpRecordKind::SetMfdp, 1});
    const bool mstSink = sink.kind == DpSinkKind::ReferenceSink;
    const bool mstAnnounced = (in.reg(DP_REMOTE_CAP) & DP_CAP_MST) != 0 || in.fault(kDpMstDespiteDisabled);
    const bool mst = mstSink && mstAnnounced;
    LogDpRecord(in.fabric(), in, {DpRecordKind::SetStreamMode, mst ? 1u : 0u});
    tunnel.mstOut = mst && !out.fabric().faultAt(out.adapter().router(), kDpOutMstStaysSst);
    const DpClockSyncSpec& clock = in.source().clockSync;
    LogDpRecord(in.fabric(), in,
                {DpRecordKind::ClockSync, clock.maxWindowCount, clock.minWindowCount, 0,
                 static_cast<std::int64_t>(clock.windowCountDiffPassCriteria),
                 static_cast<std::int64_t>(clock.minClockSyncRequired)});
    in.setLinkStatus(lanes, rateCode);
    out.setLinkStatus(lanes, rateCode);
    tunnel.capacityGbps = lanes * kRateGbpsOfCode[rateCode] * kCodingEfficiency;
    tunnel.trained = true;
    // The DPTX asks for the bandwidth of the stream it is about to send.
    in.requestBandwidthAt(now + model::kDptxRequestTime);
}

void DpTunnels::startStream(DpPort& in, Tunnel& tunnel, Clock::time_point now)
{
    tunnel.forwarding = true;
    tunnel.gbps = in.streamGbps(tunnel.capacityGbps);
    tunnel.lastTraffic = now;
    LogDpRecord(in.fabric(), in, {DpRecordKind::MainPath, 1, tunnel.laneHopId});
}

void DpTunnels::stopStream(DpPort& in, Tunnel& tunnel, Clock::time_point now)
{
    if (!tunnel.forwarding)
        return;
    logTraffic(in, tunnel, now);
    tunnel.forwarding = false;
    LogDpRecord(in.fabric(), in, {DpRecordKind::MainPath, 0, tunnel.laneHopId});
}

void DpTunnels::logTraffic(DpPort& in, Tunnel& tunnel, Clock::time_point now)
{
    if (!tunnel.forwarding || now <= tunnel.lastTraffic)
        return;
    const std::int64_t from = DpTraceNs(tunnel.lastTraffic);
    const std::int64_t to = DpTraceNs(now);
    // Gbps are bits per nanosecond.
    const auto bits = static_cast<std::uint64_t>(tunnel.gbps * static_cast<double>(to - from));
    LogDpRecord(in.fabric(), in, {DpRecordKind::MainTraffic, 0, tunnel.laneHopId, bits, from, to});
    tunnel.lastTraffic = now;
}

void DpTunnels::dropRead(DpPort& in, Tunnel& tunnel, Clock::time_point now)
{
    stopStream(in, tunnel, now);
    tunnel.trained = false;
    tunnel.sinkCountSent = false;
    if (!in.readDone())
        return;
    in.setReadDone(false);
    in.setCommonCap(std::nullopt);
    in.setLinkStatus(0, 0);
    if (DpPort* out = in.partner()) {
        out->setCommonCap(std::nullopt);
        out->setLinkStatus(0, 0);
    }
}

void DpTunnels::endTunnel(DpPort& in, Tunnel& tunnel, Clock::time_point now)
{
    dropRead(in, tunnel, now);
    tunnel.setLinkSent.reset();
    if (DpPort* out = in.partner())
        out->setPartner(nullptr);
    in.setPartner(nullptr);
}

void DpTunnels::recordTraffic(Clock::time_point now)
{
    for (auto& [in, tunnel] : m_Tunnels)
        logTraffic(*in, tunnel, now);
}

bool DpTunnels::streamVisible() const
{
    bool visible = false;
    for (const auto& [in, tunnel] : m_Tunnels) {
        if (!tunnel.forwarding || tunnel.gbps <= 0)
            continue;
        visible = true;
        // A single stream reaches one display only.
        const unsigned displays = in->partner() ? in->partner()->connector().sinkCount() : 0;
        if (!tunnel.mstOut && displays > 1)
            return false;
    }
    return visible;
}

} // namespace fabric
