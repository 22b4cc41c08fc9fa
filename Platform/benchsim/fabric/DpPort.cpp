/*
 * Models the DP side of one adapter as registers in a ConfigSpace, plus members that reads lay
 * over them. The constructor lays the registers out; after that written() turns the bit changes of
 * software into state (retrain, CMHS deadline, HPD output, DPTX requests) and read() merges that
 * state into the values it returns. Nothing here runs a timer: timed effects are deadlines
 * compared with the `now` passed in, so followDptx() has to be called for a waiting request to
 * move on. The partner pointer lets one end of a tunnel see the other's HPD or ask it to train
 * again.
 */
#include "benchsim/fabric/DpPort.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Capability.h"
#include "benchsim/fabric/DpRegisters.h"
#include "benchsim/fabric/DpTraceRecords.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

using namespace regs;
using fields::Get;
using fields::Make;

const FaultSwitch kDpHopIdsZero{
    "router.dp.hopids_zero",
    "DP IN and DP OUT adapters come out of reset with Video HopID 0 instead of 9, so TD 8.002 fails their Video "
    "HopID fields (8.2.2.6.1.6, 8.2.2.6.2.4)."};
const FaultSwitch kDpCmhsStuck{
    "router.dp.cmhs_stuck",
    "a DP OUT adapter never clears CMHS: the path set-up's 50 ms CMHS poll times out and TD 10.001 aborts"};
const FaultSwitch kDpRemoteCapDropped{
    "router.dp.remote_cap_dropped",
    "a DP OUT adapter drops what software writes into DP_REMOTE_CAP: TD 10.009 fails 10.2.2.1 after connect"};
const FaultSwitch kDpEnableKept{
    "router.dp.enable_kept",
    "AE and VE stay set when software clears them at teardown, so the adapter never returns to its defaults: "
    "TD 10.001 and TD 10.009 fail 10.4.2.2.1"};
const FaultSwitch kDpPluggedNotReported{
    "router.dp.plugged_not_reported",
    "a DP OUT adapter with its sink connected reads Plugged (ADP_CS_4) 0: TD 10.009 fails 10.2.2.1"};
const FaultSwitch kDpStatusLanesNotReported{
    "router.dp.status_lanes_not_reported",
    "a DP IN adapter's DP_STATUS keeps Lane Count at 0 after its DP link trains: the SWLI check of TD 10.001 finds "
    "the link trained again on other lanes than the adapter reported"};
const FaultSwitch kDpNoPlugEvent{
    "router.dp.no_plug_event",
    "a DP OUT adapter sends no hot plug event when its sink appears: TD 10.005 fails 10.4.6.3.5"};
const FaultSwitch kDpMfdpLanesNotReduced{
    "router.dp.mfdp_lanes_not_reduced",
    "a DP OUT adapter keeps four lanes with a multi-function dongle: TD 10.006 fails 10.4.5.1, TD 10.014 10.4.5.1.3"};
// This switch and the next act in swLinkInit() alone, so the write is still recorded and the link
// still trains again. router.dp.swli_write_ignored acts in written() instead: no record and no
// retrain, while the set bit still holds the main path back.
const FaultSwitch kDpSwliIgnored{
    "router.dp.swli_ignored",
    "a DP IN adapter keeps forwarding the main path while SW Link Init is set: DPTunnelSWLI.vse fails TD 10.001"};
const FaultSwitch kDpSwliStreamResumed{
    "router.dp.swli_stream_resumed",
    "a DP IN adapter stops forwarding the main path when SW Link Init is set but forwards it again 1 ms later, the bit "
    "still set: DPTunnelSWLI.vse fails TD 10.001"};
const FaultSwitch kDpSwliWriteIgnored{
    "router.dp.swli_write_ignored",
    "DP adapters keep SW Link Init as software writes it but act on none of its changes: no SW Link Init reaches "
    "their DP link and their links do not train again, so the scripts of TD 10.001 and TD 10.009 find no SW Link "
    "Init in the trace."};
const FaultSwitch kDpHpdSetIgnored{
    "router.dp.hpd_set_ignored",
    "A DP IN adapter takes no action on HPD Output Set: its HPD output to the DPTX stays cleared and its link does "
    "not train again, so TD 10.001's training script finds no HPD output set in the trace."};
const FaultSwitch kDpBwNoNotification{
    "router.dp.bw.no_notification",
    "a DP IN adapter sends no DP_BW notification when its DPTX asks for bandwidth: TD 10.104 fails"};
const FaultSwitch kDpBwWrongEventInfo{
    "router.dp.bw.wrong_event_info",
    "a DP IN adapter's DP_BW notification names the next adapter in its Event Info: TD 10.104 fails"};
const FaultSwitch kDpBwDptxReqStuck{
    "router.dp.bw.dptx_req_stuck",
    "a DP IN adapter leaves DPTX Req set after CM Ack: TD 10.104 fails"};
const FaultSwitch kDpBwOverconsumes{
    "router.dp.bw.overconsumes",
    "a DP IN adapter's main path carries what its DPTX needs, past the bandwidth allocated: TD 10.104 fails"};

namespace {

// How long after SW Link Init is set the main path goes again under router.dp.swli_stream_resumed.
constexpr auto kSwliStreamResumedAfter = std::chrono::milliseconds(1);
constexpr std::uint16_t kDpInDwordsV2 = 14;
constexpr std::uint16_t kDpDwords = 9;
// Gbps per bandwidth count, indexed by the GR field of ADP_DP_CS_2.
constexpr double kGranularities[] = {0.25, 0.5, 1.0};
// The most counts one request carries: 255, which is 63.75 Gbps at the 0.25 granularity.
constexpr std::uint32_t kRequestedBwMax = 0xFF;
constexpr std::uint32_t kTwoLanesCode = 1;

std::uint32_t DefaultLocalCap(bool dpIn, unsigned version)
{
    if (version >= 2)
        return dpIn ? model::kDpInLocalCapV2 : model::kDpOutLocalCapV2;
    return dpIn ? model::kDpInLocalCapV1 : model::kDpOutLocalCapV1;
}

} // namespace

DpPort::DpPort(Adapter& adapter, ConfigSpace& space, const ProtocolAdapterSpec& spec)
    : m_Adapter(adapter), m_Space(space), m_Spec(spec), m_DpIn(spec.type == AdapterType::DpIn)
{
    m_Connector.sink = m_DpIn ? DpSinkSpec{} : spec.sink;
    m_Connector.sourceAttached = m_DpIn && spec.source.attached;
    // layOut() places each dword relative to m_Cap, so the capability must be located first.
    m_Cap = adapter.protocolCapability();
    layOut(adapter.router().version());
}

Fabric& DpPort::fabric() const { return m_Adapter.router().fabric(); }

bool DpPort::fault(const FaultSwitch& fault) const { return fabric().fault(fault); }

std::string DpPort::name() const
{
    return std::string(m_DpIn ? "DP IN" : "DP OUT") + " adapter " + std::to_string(m_Adapter.number()) + " of " +
           m_Adapter.router().name();
}

void DpPort::note(const std::string& what) const { fabric().note(name() + ": " + what); }

void DpPort::layOut(unsigned version)
{
    const std::uint16_t cap = m_Cap;
    const std::uint16_t dwords = m_DpIn && version >= 2 ? kDpInDwordsV2 : kDpDwords;
    m_Dwords = dwords;
    // Each dword first gets reset value 0 and no writable bits; the definitions below replace
    // those that hold something. What they leave alone stays read-only to software and is filled
    // by the model, as ADP_DP_CS_8 is.
    for (std::uint16_t i = 0; i < dwords; ++i)
        m_Space.define(static_cast<std::uint16_t>(cap + i), 0, 0);
    const std::uint32_t videoHopId = fault(kDpHopIdsZero) ? 0 : DP_VIDEO_HOPID;
    m_Space.define(cap + ADP_DP_CS_0,
                   CapabilityHeader(CapabilityId::Adapter, 0) | Make(ADP_DP_CS_0_VIDEO_HOPID_MASK, videoHopId),
                   ADP_DP_CS_0_VIDEO_HOPID_MASK | ADP_DP_CS_0_AUX_ENABLE | ADP_DP_CS_0_VE);
    m_Space.define(cap + ADP_DP_CS_1,
                   Make(ADP_DP_CS_1_AUX_TX_HOPID_MASK, DP_AUX_HOPID) | Make(ADP_DP_CS_1_AUX_RX_HOPID_MASK, DP_AUX_HOPID),
                   ADP_DP_CS_1_AUX_TX_HOPID_MASK | ADP_DP_CS_1_AUX_RX_HOPID_MASK);
    // A DP OUT adapter accepts only SW Link Init here; the bandwidth allocation fields belong to
    // the DP IN side.
    const std::uint32_t cs2 = m_DpIn ? ADP_DP_CS_2_NRD_MLC_MASK | ADP_DP_CS_2_SWLI | ADP_DP_CS_2_NRD_MLR_MASK |
                                           ADP_DP_CS_2_CA | ADP_DP_CS_2_GR_MASK | ADP_DP_CS_2_GROUP_ID_MASK |
                                           ADP_DP_CS_2_CM_ID_MASK | ADP_DP_CS_2_CMMS | ADP_DP_CS_2_ESTIMATED_BW_MASK
                                     : ADP_DP_CS_2_SWLI;
    m_Space.define(cap + ADP_DP_CS_2, 0, cs2);
    if (m_DpIn)
        m_Space.define(cap + ADP_DP_CS_3, 0, ADP_DP_CS_3_HPDC | ADP_DP_CS_3_HPDS);
    // A local capability of 0 in the bench file means none was given, so the default for the
    // direction and version applies.
    m_Space.define(cap + DP_LOCAL_CAP, m_Spec.localCap ? m_Spec.localCap : DefaultLocalCap(m_DpIn, version), 0);
    m_Space.define(cap + DP_REMOTE_CAP, 0, version >= 2 ? DP_REMOTE_CAP_FIELDS_V2 : DP_REMOTE_CAP_FIELDS_V1);
    m_Space.define(cap + DP_STATUS, 0,
                   m_DpIn ? DP_STATUS_ALLOCATED_BW_MASK : DP_STATUS_CTRL_CMHS | DP_STATUS_CTRL_UF);
    // Only the 14-dword layout, a DP IN adapter of version 2 or later, reaches this register.
    if (dwords > ADP_DP_CS_13)
        m_Space.define(cap + ADP_DP_CS_13, 0, ADP_DP_CS_13_CL1_EXIT_TIME_MASK);
    m_Space.setReset(ADP_CS_2, Make(ADP_CS_2_TYPE_MASK, static_cast<std::uint32_t>(m_Spec.type)) |
                                   Make(ADP_CS_2_HIGH_BYTE_MASK, ADP_CS_2_HIGH_BYTE));
}

// The value as stored, without what read() lays over it: reg(DP_STATUS) does not show the trained
// lanes, for instance.
std::uint32_t DpPort::reg(std::uint16_t index) const { return m_Space.value(m_Cap + index); }

std::uint32_t DpPort::localCap() const
{
    std::uint32_t cap = reg(DP_LOCAL_CAP);
    // Goes by the dongle being there, not by its HPD, so the lanes stay reduced while HPD is
    // pulled low. The stored register is untouched and the full count returns with the dongle's
    // removal.
    if (!m_DpIn && m_Connector.sink.kind == DpSinkKind::Dongle && m_Connector.sink.multiFunction &&
        !fault(kDpMfdpLanesNotReduced))
        cap = fields::Replace(cap, DP_CAP_LANE_COUNT_MASK, kTwoLanesCode);
    return cap;
}

bool DpPort::uhbrCapable() const { return (localCap() & DP_CAP_UHBR10) != 0; }

// True only when all the bits asked for are set: AE and VE together fail if just one of them is
// on.
bool DpPort::enabled(std::uint32_t bits) const { return (reg(ADP_DP_CS_0) & bits) == bits; }

bool DpPort::swLinkInit(Clock::time_point now) const
{
    if ((reg(ADP_DP_CS_2) & ADP_DP_CS_2_SWLI) == 0 || fault(kDpSwliIgnored))
        return false;
    // Without the resume fault the set bit alone holds the path back. With it, a bit set at 0 ms
    // still holds at 0.5 ms but no longer at 1 ms, and a set that written() did not record holds
    // nothing.
    return !fault(kDpSwliStreamResumed) || (m_SwLinkInitSince && now < *m_SwLinkInitSince + kSwliStreamResumedAfter);
}

void DpPort::setLinkStatus(std::uint32_t lanes, std::uint32_t rateCode)
{
    m_StatusLanes = lanes;
    m_StatusRate = rateCode;
}

void DpPort::powerOn(Clock::time_point now)
{
    toPresentState(now);
    // Has to come before reportPlug() below, which returns at once for a sink it has already
    // reported.
    m_ReportedPlugged = false;
    m_Partner = nullptr;
    m_HpdSince = now;
    // A sink already plugged in is reported once the router can send (its topology ID valid).
    if (!m_DpIn && m_Connector.hpd())
        reportPlug(now);
}

// Puts back the registers and what was derived from them. The connector, the partner and the
// reported plug state are left alone, since clearing the enables does not unplug anything.
void DpPort::toPresentState(Clock::time_point)
{
    // Runs to the end of the longest layout; contains() skips indexes the adapter's space does not
    // have.
    for (std::uint16_t i = ADP_DP_CS_0; i <= ADP_DP_CS_13; ++i)
        if (m_Space.contains(m_Cap + i, 1))
            m_Space.reset(m_Cap + i, 0xFFFFFFFF);
    m_CmhsClearAt.reset();
    m_HpdOutputCleared = false;
    m_CommonCap.reset();
    m_StatusLanes = 0;
    m_StatusRate = 0;
    m_ReadDone = false;
    m_Retrain = false;
    m_DptxRequestAt.reset();
    m_AskedAfterShortGrant = false;
}

std::uint32_t DpPort::read(std::uint16_t address, std::uint32_t stored, Clock::time_point now) const
{
    // ADP_CS_4 is an address in the adapter space, not an offset into the DP capability, so it is
    // tested before the switch.
    if (address == ADP_CS_4)
        return fields::Flag(stored, ADP_CS_4_PLUGGED,
                            !m_DpIn && m_ReportedPlugged && !fault(kDpPluggedNotReported));
    switch (address - m_Cap) {
    case ADP_DP_CS_2: {
        // A DP IN adapter has no sink of its own: it shows its partner's HPD, which reads low
        // without a partner or after HPD Output Clear.
        const bool hpd = m_DpIn ? m_Partner && m_Partner->connector().hpd() && !m_HpdOutputCleared
                                : m_Connector.hpd();
        return fields::Flag(stored, ADP_DP_CS_2_HPD_STATUS, hpd);
    }
    case DP_LOCAL_CAP: return localCap();
    case DP_STATUS: {
        const bool reported = !m_DpIn || !fault(kDpStatusLanesNotReported);
        std::uint32_t value = fields::Replace(stored, DP_STATUS_LANE_COUNT_MASK, reported ? m_StatusLanes : 0);
        value = fields::Replace(value, DP_STATUS_LINK_RATE_MASK, m_StatusRate);
        // The bit is cleared only in the value returned, once the deadline has passed. With no
        // deadline, as under router.dp.cmhs_stuck, it reads as stored.
        if (!m_DpIn && m_CmhsClearAt && now >= *m_CmhsClearAt)
            value &= ~DP_STATUS_CTRL_CMHS;
        return value;
    }
    // Stored content is ignored: the register reads 0 until setCommonCap() gives a value, and only
    // a DP IN adapter adds the read-done bit.
    case DP_COMMON_CAP:
        return m_CommonCap.value_or(0) | (m_DpIn && m_ReadDone ? DP_COMMON_CAP_READ_DONE : 0);
    default: return stored;
    }
}

void DpPort::written(std::uint16_t address, std::uint32_t old, Clock::time_point now)
{
    const std::uint16_t cap = m_Cap;
    if (address < cap)
        return;
    const std::uint32_t value = m_Space.value(address);
    const std::uint32_t enables = ADP_DP_CS_0_AUX_ENABLE | ADP_DP_CS_0_VE;
    switch (address - cap) {
    case ADP_DP_CS_0:
        // Acts when the last enable goes: from AE and VE to AE alone nothing happens, from AE
        // alone to none the adapter resets.
        if ((old & enables) != 0 && (value & enables) == 0) {
            if (fault(kDpEnableKept)) {
                m_Space.set(address, value | (old & enables));
                note("keeps AE and VE set (planted fault)");
            } else {
                note("AE and VE cleared: back to its Present state");
                toPresentState(now);
            }
        }
        break;
    case ADP_DP_CS_2:
        // Only a change of the bit counts; writing the register again with SW Link Init as it was
        // trains nothing.
        if (((old ^ value) & ADP_DP_CS_2_SWLI) && !fault(kDpSwliWriteIgnored)) {
            const bool set = (value & ADP_DP_CS_2_SWLI) != 0;
            if (set)
                m_SwLinkInitSince = now;
            LogDpRecord(fabric(), *this, {DpRecordKind::SwLinkInit, set ? 1u : 0u});
            // A DP IN adapter retrains once SW Link Init clears; a DP OUT adapter's link starts again at once.
            if (m_DpIn && !set)
                m_Retrain = true;
            else if (!m_DpIn && set && m_Partner)
                m_Partner->setRetrain(true);
        }
        // Runs for any write of this register, as CMMS, CM Ack and Estimated BW share it;
        // dptxWritten() compares with `old` to find what changed.
        if (m_DpIn)
            dptxWritten(old, now);
        break;
    case ADP_DP_CS_3:
        // When one write sets both bits, clear is handled first and set last, so the output ends
        // up high.
        if (value & ADP_DP_CS_3_HPDC) {
            m_HpdOutputCleared = true;
            LogDpRecord(fabric(), *this, {DpRecordKind::HpdOutput, 0});
        }
        if ((value & ADP_DP_CS_3_HPDS) && !fault(kDpHpdSetIgnored)) {
            m_HpdOutputCleared = false;
            m_Retrain = true;
            LogDpRecord(fabric(), *this, {DpRecordKind::HpdOutput, 1});
        }
        // HPD Output Clear and Set act once; they read 0.
        m_Space.set(address, 0);
        break;
    case DP_REMOTE_CAP:
        if (!m_DpIn && fault(kDpRemoteCapDropped))
            m_Space.set(address, old);
        break;
    case DP_STATUS:
        // Only the rising bit starts the wait, so writing it again while it is stored as set does
        // not push the deadline back.
        if (!m_DpIn && (value & DP_STATUS_CTRL_CMHS) && !(old & DP_STATUS_CTRL_CMHS)) {
            if (fault(kDpCmhsStuck))
                m_CmhsClearAt.reset();
            else
                m_CmhsClearAt = now + m_Spec.cmhsTime;
        }
        break;
    default: break;
    }
}

double DpPort::granularityGbps() const
{
    // The field can hold a code past the table's end; the clamp gives it the last entry, 1.0 Gbps.
    return kGranularities[std::min<std::uint32_t>(Get(reg(ADP_DP_CS_2), ADP_DP_CS_2_GR_MASK), 2)];
}

// The DPTX takes part in bandwidth allocation once CMMS is set; CM Ack closes its request.
void DpPort::dptxWritten(std::uint32_t old, Clock::time_point now)
{
    const std::uint32_t cs2 = reg(ADP_DP_CS_2);
    const std::uint16_t cs8 = m_Cap + ADP_DP_CS_8;
    const bool allocating = (cs2 & ADP_DP_CS_2_CMMS) && m_Connector.sourceAttached && m_Spec.source.allocation;
    if (!allocating) {
        // Leaving allocation mode wipes DPME, DPTX Req and Requested BW together. A deadline still
        // pending then comes to nothing, because followDptx() checks DPME.
        m_Space.set(cs8, 0);
        return;
    }
    m_Space.set(cs8, m_Space.value(cs8) | ADP_DP_CS_8_DPME);
    const bool ackSet = (cs2 & ADP_DP_CS_2_CA) && !(old & ADP_DP_CS_2_CA);
    const bool ackCleared = !(cs2 & ADP_DP_CS_2_CA) && (old & ADP_DP_CS_2_CA);
    if (ackSet) {
        // The ack answers the request, so its retry is called off. Requested BW stays in the
        // register for the comparison with the grant below.
        m_DptxRequestAt.reset();
        if (!fault(kDpBwDptxReqStuck))
            m_Space.set(cs8, m_Space.value(cs8) & ~ADP_DP_CS_8_DR);
    }
    const std::uint32_t requested = Get(m_Space.value(cs8), ADP_DP_CS_8_REQUESTED_BW_MASK);
    // Compared when CM Ack clears, so software must have written the allocation by then. With 40
    // counts requested and 20 allocated, the first such clear asks again and the second only
    // resets the flag.
    const std::uint32_t allocated = Get(reg(DP_STATUS), DP_STATUS_ALLOCATED_BW_MASK);
    const bool estimateChanged = Get(cs2 ^ old, ADP_DP_CS_2_ESTIMATED_BW_MASK) != 0;
    // A grant short of the request is asked again, once: a second short grant is what the
    // source settles for. A new estimate is asked within.
    const bool shortGrant = ackCleared && allocated < requested;
    // Nonzero lanes mean a trained link; before that a new estimate triggers no request. This case
    // comes first, so a write that also clears CM Ack makes one request, not two.
    if (estimateChanged && m_StatusLanes != 0) {
        m_AskedAfterShortGrant = false;
        requestBandwidth(now);
    } else if (shortGrant && !m_AskedAfterShortGrant) {
        m_AskedAfterShortGrant = true;
        requestBandwidth(now);
    } else if (ackCleared) {
        m_AskedAfterShortGrant = false;
    }
}

void DpPort::requestBandwidth(Clock::time_point now)
{
    const std::uint16_t cs8 = m_Cap + ADP_DP_CS_8;
    if (!(m_Space.value(cs8) & ADP_DP_CS_8_DPME))
        return;
    // Rounded up so that the counts cover the stream: 10 Gbps is 40 counts at 0.25, and 10.1 Gbps
    // at 0.5 is 21. An estimate of 30 would then cut the 40 to 30, or 7.5 Gbps.
    const auto need = static_cast<std::uint32_t>(std::ceil(m_Spec.source.bandwidthGbps / granularityGbps()));
    const std::uint32_t estimate = Get(reg(ADP_DP_CS_2), ADP_DP_CS_2_ESTIMATED_BW_MASK);
    const std::uint32_t request = std::min({need, estimate, kRequestedBwMax});
    m_Space.set(cs8, ADP_DP_CS_8_DPME | ADP_DP_CS_8_DR | Make(ADP_DP_CS_8_REQUESTED_BW_MASK, request));
    note("its DPTX asks for " + std::to_string(request) + " bandwidth counts");
    // Set before sending, because sendDpBwNotification() plans a retry only while some are left.
    m_DptxRetriesLeft = model::kDptxRequestRetries;
    sendDpBwNotification(now);
}

void DpPort::sendDpBwNotification(Clock::time_point now)
{
    // The last retry plans no further one: two retries make three notifications in all. The
    // deadline is set even when the fault below keeps the notification back.
    if (m_DptxRetriesLeft > 0)
        m_DptxRequestAt = now + model::kDptxRequestRetryTime;
    if (fault(kDpBwNoNotification))
        return;
    NotificationFields dpBw;
    dpBw.eventCode = static_cast<std::uint8_t>(EventCode::DP_BW);
    dpBw.eventInfo = static_cast<std::uint8_t>(m_Adapter.number() + (fault(kDpBwWrongEventInfo) ? 1 : 0));
    fabric().notify(m_Adapter.router(), dpBw, now);
}

// A request nobody answers with CM Ack is asked again, a few times, each at its own time.
void DpPort::followDptx(Clock::time_point now)
{
    while (m_DptxRequestAt && now >= *m_DptxRequestAt) {
        const Clock::time_point at = *m_DptxRequestAt;
        // Cleared before anything else so the loop ends unless a new deadline is set. Passing `at`
        // on rather than `now` keeps the retries evenly spaced when the call comes late.
        m_DptxRequestAt.reset();
        const std::uint32_t cs8 = reg(ADP_DP_CS_8);
        if (!(cs8 & ADP_DP_CS_8_DPME) || (reg(ADP_DP_CS_2) & ADP_DP_CS_2_CA))
            return;
        // DPTX Req still set means an unanswered request to repeat; otherwise this is the first
        // asking, planned through requestBandwidthAt().
        if (cs8 & ADP_DP_CS_8_DR) {
            --m_DptxRetriesLeft;
            sendDpBwNotification(at);
        } else {
            requestBandwidth(at);
        }
    }
}

double DpPort::streamGbps(double linkCapacityGbps) const
{
    if (!m_Connector.sourceAttached)
        return 0;
    const double need = m_Spec.source.bandwidthGbps;
    // In allocation mode the grant is the limit, not the link: 20 counts at 0.25 let a 10 Gbps
    // stream use 5, and before any grant it uses 0.
    if ((reg(ADP_DP_CS_8) & ADP_DP_CS_8_DPME) && !fault(kDpBwOverconsumes))
        return std::min(need, Get(reg(DP_STATUS), DP_STATUS_ALLOCATED_BW_MASK) * granularityGbps());
    return std::min(need, linkCapacityGbps);
}

void DpPort::setConnector(const DpConnector& connector, Clock::time_point now)
{
    const DpConnector before = m_Connector;
    m_Connector = connector;
    note("now holds " + connector.describe());
    if (m_DpIn)
        return;
    // Events follow changes of HPD, so swapping one sink for another with HPD high throughout
    // sends none.
    if (connector.hpd() && !before.hpd()) {
        m_HpdSince = now;
        reportPlug(now);
    } else if (!connector.hpd() && before.hpd()) {
        reportUnplug(now);
    } else if (connector.hpd() && before.sinkCount() == 0 && connector.sinkCount() > 0) {
        // A sink appears behind the dongle.
        reportPlug(now);
    }
}

void DpPort::reportPlug(Clock::time_point now)
{
    if (m_ReportedPlugged)
        return;
    // Recorded even when the event is held back below, so that Plugged still follows the sink and
    // a later unplug is recognised.
    m_ReportedPlugged = true;
    if ((m_Space.value(ADP_CS_5) & ADP_CS_5_DHP) || fault(kDpNoPlugEvent))
        return;
    fabric().adapterHotPlug(m_Adapter.router(), m_Adapter.number(), false, now);
}

void DpPort::reportUnplug(Clock::time_point now)
{
    if (!m_ReportedPlugged)
        return;
    m_ReportedPlugged = false;
    // DHP silences the unplug event as it does the plug event, after the state has been updated.
    if (m_Space.value(ADP_CS_5) & ADP_CS_5_DHP)
        return;
    fabric().adapterHotPlug(m_Adapter.router(), m_Adapter.number(), true, now);
}

} // namespace fabric
