#include "benchsim/fabric/TmuLink.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace fabric {

using namespace regs;
using namespace std::chrono_literals;
using fields::Get;

const FaultSwitch kTimeSyncSlow{
    "router.tmu.time_sync_slow",
    "Links run their time-sync handshakes at half the rate their interval asks for, so the port statistics "
    "count too few TSNOS and Follow-Ups in each window (996 to 998 bi-directional, 1009 and 1010 "
    "uni-directional HiFi, 1027 and 1028 enhanced uni-directional; LowRes asks for half its rate only)."};
const FaultSwitch kTimeSyncFast{
    "router.tmu.time_sync_fast",
    "Bi-directional and uni-directional links run their time-sync handshakes at twice the rate their routers' "
    "TSPacketInterval asks for, so the time sync handshake script finds the handshakes off TSPacketInterval (the port "
    "statistics, which ask for a rate at least, pass)."};
const FaultSwitch kEnhancedIntervalFast{
    "router.tmu.enhanced_interval_fast",
    "Enhanced uni-directional links run their handshakes at twice the rate their AdapterTimeSyncInterval asks for, so "
    "the enhanced uni-directional script finds the inversed handshakes off timeSyncInterval (the port statistics, which "
    "ask for a rate at least, pass)."};
const FaultSwitch kCountsWhenOff{
    "router.tmu.counts_when_off",
    "A link whose time sync is off keeps counting TSNOS and Follow-Ups, one of each a millisecond, so the port "
    "statistics with TMU off find counts that are not 0 (1112)."};
const FaultSwitch kDirSwitchMismatch{
    "router.tmu.dirswitch_mismatch",
    "Enhanced uni-directional links run one inversed bi-directional handshake more than DirSwitchN, so the port "
    "statistics find the downstream port's RX TSNOS and the upstream port's TX TSNOS differing from DirSwitchN "
    "(1015)."};
const FaultSwitch kDirSwitchShort{
    "router.tmu.dirswitch_short",
    "Enhanced uni-directional links run one inversed bi-directional handshake fewer than DirSwitchN, so the port "
    "statistics find the downstream port's RX TSNOS and the upstream port's TX TSNOS differing from DirSwitchN "
    "(1015), and the enhanced uni-directional script the mode's inversed handshakes one short of dirSwitchN."};
const FaultSwitch kComputationStampFrozen{
    "router.tmu.computation_stamp_frozen",
    "Device routers keep the computation time stamp of their first handshake, so the computation time stamp "
    "check finds it not advancing by a second a sample (999)."};
const FaultSwitch kOffsetsZero{
    "router.tmu.offsets_zero",
    "Device routers report time and frequency offsets of 0, so the time offset check (959) and the frequency "
    "offset check (961) find them 0."};
const FaultSwitch kDfpOffsetsDiffer{
    "router.tmu.dfp_offsets_differ",
    "Device routers report offsets from their DFP 100 ns and 1000 units apart from those from the host router "
    "even below the host router, so the time offset check (959) and the frequency offset check (961) find them "
    "differing at depth 1."};
const FaultSwitch kOffsetJumps{
    "router.tmu.offset_jumps",
    "Device routers' time offsets from the host router and their DFP step by 100 us every 20 s of time sync, so "
    "the time offset check finds the slope of the series changing (1087, 1088)."};
const FaultSwitch kFreqOffsetUnstable{
    "router.tmu.freq_offset_unstable",
    "Device routers' frequency offsets swing 2 PPM above and below the clock's offset, second by second, so the "
    "frequency offset check finds samples more than 1 PPM from their average (1082 to 1085)."};
const FaultSwitch kFreqOffsetSignInverted{
    "router.tmu.freq_offset_sign_inverted",
    "Device routers report their frequency offsets with the sign inverted, so the correlation check finds the "
    "frequency offset opposing the drift of the time offset (1089)."};
const FaultSwitch kDelayDrifts{
    "router.tmu.delay_drifts",
    "Device routers' propagation delay grows by 1 % of the cable's delay every second of time sync, so the "
    "propagation delay check finds samples more than 1 % from their mean (1086)."};

const FaultSwitch kResponseLate{
    "router.tmu.response_late",
    "Ports answer a Delay Request with the Delay Response 2 us after it, beyond the 1 us RespTimeout, so the time "
    "sync handshake script counts RespTimeout failures in bi-directional mode (997) and the enhanced uni-directional "
    "script the inversed Delay Requests without a Delay Response within RespTimeout."};

const FaultSwitch kInversedFollowUpFromUfp{
    "router.tmu.inversed_follow_up_from_ufp",
    "In the enhanced uni-directional mode's inversed handshakes the upstream-facing port sends the Follow-Up after "
    "its Delay Response, where the downstream-facing port owes it once that Delay Response has come, so the enhanced "
    "uni-directional script counts Inversed Bi-Directional DFP Follow-Up Timing failures."};

const FaultSwitch kInversedRequestUnanswered{
    "router.tmu.inversed_request_unanswered",
    "In the enhanced uni-directional mode's inversed handshakes the upstream-facing port never answers the "
    "downstream-facing port's Delay Request, so no Delay Response and no Follow-Up follow it: the enhanced "
    "uni-directional script counts the inversed Delay Requests without a Delay Response within RespTimeout as "
    "Inversed Bi-Directional DFP TSNOS Timing failures, and the port statistics find the inversed handshakes' TSNOS "
    "one-sided."};

const FaultSwitch kFollowUpMissing{
    "router.tmu.follow_up_missing",
    "Downstream-facing ports send no Follow-Up after a handshake, so the time sync handshake script counts DFP "
    "Follow-Up SendTimeout failures, the enhanced uni-directional script Follow-Up Timing failures, and the port "
    "statistics find too few packets (998, 1010, 1028)."};

const FaultSwitch kFollowUpAhead{
    "router.tmu.follow_up_ahead",
    "Downstream-facing ports send each handshake's Follow-Up 300 ns ahead of the Delay Response it follows instead "
    "of after it, so the time sync handshake script, which takes each Follow-Up as the handshake's whose Delay "
    "Response it carries, finds each ahead of that Delay Response and counts DFP Follow-Up SendTimeout failures, and "
    "the enhanced uni-directional script Follow-Up Timing failures (998, 1010)."};

const FaultSwitch kFollowUpIntervalEarly{
    "router.tmu.follow_up_interval_early",
    "Downstream-facing ports send each handshake's Follow-Up one handshake interval early, where the handshake "
    "before has its own, so the time sync handshake script, which takes each Follow-Up as the handshake's whose Delay "
    "Response it carries, counts DFP Follow-Up SendTimeout failures (each comes ahead of the Delay Response it "
    "follows) and the enhanced uni-directional script Follow-Up Timing failures."};

const FaultSwitch kFollowUpIntervalLate{
    "router.tmu.follow_up_interval_late",
    "Downstream-facing ports send each handshake's Follow-Up one handshake interval late, where the next handshake "
    "has its own, so the time sync handshake script, which takes each Follow-Up as the handshake's whose Delay "
    "Response it carries, counts DFP Follow-Up SendTimeout failures (each comes once the next handshake has begun) "
    "and the enhanced uni-directional script Follow-Up Timing failures."};

const FaultSwitch kUfpRequestsInUni{
    "router.tmu.ufp_requests_in_uni",
    "Upstream-facing ports keep sending a Delay Request at each uni-directional handshake, as in bi-directional "
    "mode, so the time sync handshake script counts Uni-Directional UFP TSNOS failures."};

const FaultSwitch kHandshakeJitter{
    "router.tmu.handshake_jitter",
    "Links start every other time sync handshake 60 ns late, within the handshake script's pass criterion of 1 % of "
    "TSPacketInterval, so the T2 deltas spread over 120 ns and the time sync tests find Max(T2 Delta) - Min(T2 "
    "Delta) beyond their 90 ns."};

namespace {

// The answer under router.tmu.response_late.
constexpr auto kLateResponse = 2us;
// How late every other handshake starts under router.tmu.handshake_jitter.
constexpr auto kJitter = 60ns;

constexpr std::uint32_t kCountLimit = 0xFFFF;
// What an adapter counts, per handshake.
struct PortTimeSyncCounts {
    std::uint32_t tsnosReceived = 0;
    std::uint32_t tsnosSent = 0;
    std::uint32_t followUpsReceived = 0;
    std::uint32_t followUpsSent = 0;
};
// Per handshake, for the downstream-facing and the upstream-facing port.
struct HandshakeCounts {
    PortTimeSyncCounts dfp;
    PortTimeSyncCounts ufp;
};
// Delay Request from the UFP, Delay Response and Follow-Up from the DFP.
constexpr HandshakeCounts kBiDirectional{{1, 1, 0, 1}, {1, 1, 1, 0}};
// Delay Response and Follow-Up from the DFP.
constexpr HandshakeCounts kUniDirectional{{0, 1, 0, 1}, {1, 0, 1, 0}};
// Inversed: Delay Request from the DFP, Delay Response from the UFP, then the Follow-Up from the
// DFP, which holds the times at which it sent the one and received the other.
constexpr HandshakeCounts kInversed{{1, 1, 0, 1}, {1, 1, 1, 0}};
// router.tmu.inversed_follow_up_from_ufp: the UFP sends the Follow-Up.
constexpr HandshakeCounts kInversedUfpFollowUp{{1, 1, 1, 0}, {1, 1, 0, 1}};
// router.tmu.inversed_request_unanswered: the DFP's Delay Request alone.
constexpr HandshakeCounts kInversedUnanswered{{0, 1, 0, 0}, {1, 0, 0, 0}};

// What a link whose time sync is off counts under router.tmu.counts_when_off.
constexpr auto kStrayCountInterval = 1ms;
constexpr std::uint64_t kDfpOffsetDifference = 100 * 65536; // 100 ns
constexpr std::uint32_t kDfpFrequencyDifference = 1000;
constexpr std::uint64_t kOffsetJump = 100000ull * 65536; // 100 us
constexpr auto kOffsetJumpEvery = 20s;
constexpr double kFrequencySwingPpm = 2;
constexpr double kDelayDriftPerSecond = 0.01;
constexpr double kTwoTo41 = 2199023255552.0;

std::uint32_t AdapterTmu(std::uint16_t dword)
{
    return model::kAdapterTmuCapability + dword;
}

bool TmuAdapterBit(const Adapter& adapter, std::uint16_t dword, std::uint32_t bit)
{
    return (adapter.stored(static_cast<std::uint16_t>(AdapterTmu(dword))) & bit) != 0;
}

std::uint32_t TmuAdapterField(const Adapter& adapter, std::uint16_t dword, std::uint32_t mask)
{
    return Get(adapter.stored(static_cast<std::uint16_t>(AdapterTmu(dword))), mask);
}

std::uint32_t IntervalOf(const Router& router)
{
    return Get(router.routerRegister(model::kRouterTmuCapability + TMU_RTR_CS_3), TMU_RTR_CS_3_TS_PACKET_INTERVAL_MASK);
}

// Both halves of a count dword, each stopping at 0xFFFF.
void AddTimeSyncCounts(Adapter& adapter, std::uint16_t dword, std::uint64_t received, std::uint64_t sent)
{
    const std::uint32_t offset = AdapterTmu(dword);
    const std::uint32_t stored = adapter.stored(static_cast<std::uint16_t>(offset));
    const auto add = [](std::uint32_t count, std::uint64_t more) {
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(kCountLimit, count + more));
    };
    adapter.setRegister(offset, fields::Make(TMU_ADP_COUNT_RX_MASK, add(Get(stored, TMU_ADP_COUNT_RX_MASK), received)) |
                                    fields::Make(TMU_ADP_COUNT_TX_MASK, add(Get(stored, TMU_ADP_COUNT_TX_MASK), sent)));
}

void AddPortCounts(Adapter& adapter, const PortTimeSyncCounts& each, std::uint64_t handshakes)
{
    if (handshakes == 0)
        return;
    AddTimeSyncCounts(adapter, TMU_ADP_CS_4, each.tsnosReceived * handshakes, each.tsnosSent * handshakes);
    AddTimeSyncCounts(adapter, TMU_ADP_CS_5, each.followUpsReceived * handshakes, each.followUpsSent * handshakes);
}

void AddLinkCounts(const Link& link, HandshakeCounts each, std::uint64_t handshakes)
{
    if (!LinkTimeSync::DownstreamFollowUps(link)) {
        each.dfp.followUpsSent = 0;
        each.ufp.followUpsReceived = 0;
    }
    AddPortCounts(link.downstream(), each.dfp, handshakes);
    AddPortCounts(link.upstream(), each.ufp, handshakes);
}

void ClearLinkCounts(const Link& link)
{
    for (Adapter* port : {&link.downstream(), &link.upstream()})
        for (const std::uint16_t dword : {TMU_ADP_CS_4, TMU_ADP_CS_5})
            port->setRegister(AdapterTmu(dword), 0);
}

double RunningSeconds(Clock::duration length)
{
    return std::chrono::duration<double>(length).count();
}

// A frequency offset in units of 2^-41, two's complement.
std::uint32_t FrequencyUnits(double offset)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(offset * kTwoTo41)));
}

} // namespace

HandshakeTiming HandshakeTimes(const Link& link, Clock::duration interval)
{
    const Fabric& fabric = link.child().fabric();
    Clock::duration followUp =
        fabric.fault(kFollowUpAhead) ? -Clock::duration(model::kFollowUpDelay) : Clock::duration(model::kFollowUpDelay);
    if (fabric.fault(kFollowUpIntervalEarly))
        followUp -= interval;
    if (fabric.fault(kFollowUpIntervalLate))
        followUp += interval;
    return {fabric.fault(kResponseLate) ? Clock::duration(kLateResponse) : Clock::duration(model::kDelayResponseTurnaround),
            followUp};
}

LinkTimeSync::Settings LinkTimeSync::asked(const Link& link, Clock::time_point now) const
{
    const Adapter& dfp = link.downstream();
    const Adapter& ufp = link.upstream();
    const Fabric& fabric = link.child().fabric();
    Settings settings;
    if (!link.up(now) || TmuAdapterBit(dfp, TMU_ADP_CS_6, TMU_ADP_CS_6_DTS) || TmuAdapterBit(ufp, TMU_ADP_CS_6, TMU_ADP_CS_6_DTS))
        return settings;
    std::uint32_t microseconds = 0;
    const bool version2 = link.parent().version() >= 2 && link.child().version() >= 2;
    const bool udm = TmuAdapterBit(dfp, TMU_ADP_CS_3, TMU_ADP_CS_3_UDM);
    if (version2 && TmuAdapterBit(dfp, TMU_ADP_CS_8, TMU_ADP_CS_8_EUDM) && TmuAdapterBit(ufp, TMU_ADP_CS_8, TMU_ADP_CS_8_EUDM)) {
        settings.direction = Direction::EnhancedUniDirectional;
        microseconds = TmuAdapterField(dfp, TMU_ADP_CS_9, TMU_ADP_CS_9_ADAPTER_TS_INTERVAL_MASK);
        const std::uint32_t dirSwitchN = TmuAdapterField(dfp, TMU_ADP_CS_9, TMU_ADP_CS_9_DIRSWITCH_N_MASK);
        settings.inversed = dirSwitchN + (fabric.fault(kDirSwitchMismatch) ? 1 : 0) -
                            (fabric.fault(kDirSwitchShort) && dirSwitchN > 0 ? 1 : 0);
    } else if (udm != TmuAdapterBit(ufp, TMU_ADP_CS_3, TMU_ADP_CS_3_UDM)) {
        return settings;
    } else if (udm) {
        settings.direction = Direction::UniDirectional;
        microseconds = IntervalOf(link.parent());
    } else {
        settings.direction = Direction::BiDirectional;
        microseconds = IntervalOf(link.child());
    }
    if (microseconds == 0)
        return {};
    settings.interval = std::chrono::microseconds(microseconds);
    if (fabric.fault(kTimeSyncSlow))
        settings.interval *= 2;
    if (fabric.fault(settings.direction == Direction::EnhancedUniDirectional ? kEnhancedIntervalFast : kTimeSyncFast))
        settings.interval /= 2;
    return settings;
}

std::uint64_t LinkTimeSync::handshakesBy(const Link& link, Clock::time_point now) const
{
    Clock::duration interval = m_Settings.interval;
    if (m_Settings.direction == Direction::Off) {
        if (!link.child().fabric().fault(kCountsWhenOff) || !link.up(now))
            return 0;
        interval = kStrayCountInterval;
    }
    return now > m_Since ? static_cast<std::uint64_t>((now - m_Since) / interval) : 0;
}

void LinkTimeSync::count(const Link& link, Clock::time_point now)
{
    const std::uint64_t total = handshakesBy(link, now);
    if (total <= m_Counted)
        return;
    const std::uint64_t fresh = total - m_Counted;
    switch (m_Settings.direction) {
    case Direction::BiDirectional:
        AddLinkCounts(link, kBiDirectional, fresh);
        break;
    case Direction::EnhancedUniDirectional: {
        const std::uint64_t inversed =
            m_Counted >= m_Settings.inversed ? 0 : std::min<std::uint64_t>(fresh, m_Settings.inversed - m_Counted);
        static constexpr HandshakeCounts kInversedCounts[] = {kInversed, kInversedUfpFollowUp, kInversedUnanswered};
        AddLinkCounts(link, kInversedCounts[static_cast<std::size_t>(InversedOf(link))], inversed);
        AddLinkCounts(link, kUniDirectional, fresh - inversed);
        break;
    }
    case Direction::UniDirectional:
    case Direction::Off:
        AddLinkCounts(link, UpstreamRequests(link, m_Settings.direction) ? kBiDirectional : kUniDirectional, fresh);
        break;
    }
    m_Counted = total;
}

bool LinkTimeSync::DownstreamFollowUps(const Link& link) { return !link.child().fabric().fault(kFollowUpMissing); }

Clock::duration LinkTimeSync::OddHandshakesLate(const Link& link)
{
    return link.child().fabric().fault(kHandshakeJitter) ? Clock::duration(kJitter) : Clock::duration::zero();
}

LinkTimeSync::Inversed LinkTimeSync::InversedOf(const Link& link)
{
    const Fabric& fabric = link.child().fabric();
    if (fabric.fault(kInversedRequestUnanswered))
        return Inversed::Unanswered;
    return fabric.fault(kInversedFollowUpFromUfp) ? Inversed::FollowUpFromUpstream : Inversed::AsDefined;
}

bool LinkTimeSync::UpstreamRequests(const Link& link, Direction direction)
{
    return direction == Direction::BiDirectional ||
           (direction == Direction::UniDirectional && link.child().fabric().fault(kUfpRequestsInUni));
}

bool LinkTimeSync::starts(const Settings& next) const
{
    return next.direction != Direction::Off &&
           (m_Settings.direction == Direction::Off || (next.direction == Direction::EnhancedUniDirectional &&
                                                        m_Settings.direction != Direction::EnhancedUniDirectional));
}

void LinkTimeSync::follow(const Link& link, Clock::time_point now)
{
    count(link, now);
    const Settings settings = asked(link, now);
    if (settings == m_Settings)
        return;
    if (starts(settings))
        ClearLinkCounts(link);
    m_Settings = settings;
    m_Since = now;
    m_Counted = 0;
}

void LinkTimeSync::giveStatistics(const Link& link, Clock::time_point now)
{
    follow(link, now);
    if (m_Settings.direction == Direction::Off || m_Counted == 0)
        return;
    const Clock::time_point at = m_Since + m_Settings.interval * m_Counted;
    const double running = RunningSeconds(at - m_Since);
    Router& child = link.child();
    Router& parent = link.parent();
    Fabric& fabric = child.fabric();
    const TmuTime own = child.tmuLocalTime(at, now);
    const TmuTime host = fabric.hostRouter().tmuLocalTime(at, now);
    const TmuTime above = parent.tmuLocalTime(at, now);

    TmuStatistics statistics;
    statistics.timeOffsetFromHR = host.units() - own.units();
    statistics.timeOffsetFromDFP = above.units() - own.units();
    double fromHost = child.tmuClockOffset() - fabric.hostRouter().tmuClockOffset();
    double fromAbove = child.tmuClockOffset() - parent.tmuClockOffset();
    if (fabric.fault(kOffsetJumps)) {
        const std::uint64_t jumps = kOffsetJump * static_cast<std::uint64_t>((at - m_Since) / kOffsetJumpEvery);
        statistics.timeOffsetFromHR += jumps;
        statistics.timeOffsetFromDFP += jumps;
    }
    if (fabric.fault(kFreqOffsetUnstable)) {
        const double swing = (static_cast<std::uint64_t>(running) % 2 == 0 ? 1 : -1) * kFrequencySwingPpm * 1e-6;
        fromHost += swing;
        fromAbove += swing;
    }
    if (fabric.fault(kFreqOffsetSignInverted)) {
        fromHost = -fromHost;
        fromAbove = -fromAbove;
    }
    statistics.freqOffsetFromHR = FrequencyUnits(fromHost);
    statistics.freqOffsetFromDFP = FrequencyUnits(fromAbove);
    if (fabric.fault(kDfpOffsetsDiffer) && parent.isHost()) {
        statistics.timeOffsetFromDFP += kDfpOffsetDifference;
        statistics.freqOffsetFromDFP += kDfpFrequencyDifference;
    }
    if (fabric.fault(kOffsetsZero)) {
        statistics.timeOffsetFromHR = statistics.timeOffsetFromDFP = 0;
        statistics.freqOffsetFromHR = statistics.freqOffsetFromDFP = 0;
    }
    if (m_Settings.direction == Direction::BiDirectional) {
        const double drift = fabric.fault(kDelayDrifts) ? 1 + kDelayDriftPerSecond * running : 1;
        statistics.propagationDelay =
            static_cast<std::uint64_t>(std::llround(link.spec().cable.delayNs * drift * kTmuUnitsPerNs));
    }
    const std::optional<TmuTime> frozen = fabric.fault(kComputationStampFrozen) ? child.tmuComputationTimeStamp()
                                                                                 : std::nullopt;
    statistics.computationTimeStamp = frozen ? *frozen : child.tmuCounter(at);
    child.storeTmuStatistics(statistics);
}

} // namespace fabric
