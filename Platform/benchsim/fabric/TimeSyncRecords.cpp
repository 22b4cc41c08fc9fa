#include "benchsim/fabric/TimeSyncRecords.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "benchsim/EventLog.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/RecordRuns.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/TmuLink.h"
#include "internal/EventText.h"

namespace fabric {

namespace {

constexpr std::size_t kTimeSyncHeadBytes = 2;
// A Follow-Up's run also carries how long after its answer each crosses the link.
constexpr std::size_t kFollowUpSinceAnswerBytes = 4;

struct HandshakePacket {
    TimeSyncPacket packet;
    bool fromUpstreamPort;
};
// Delay Request from the upstream-facing port, Delay Response and Follow-Up from the downstream-facing one.
constexpr HandshakePacket kBiDirectionalPackets[] = {
    {TimeSyncPacket::DelayRequest, true}, {TimeSyncPacket::DelayResponse, false}, {TimeSyncPacket::FollowUp, false}};
constexpr HandshakePacket kUniDirectionalPackets[] = {{TimeSyncPacket::DelayResponse, false},
                                                      {TimeSyncPacket::FollowUp, false}};
// Inversed: the downstream-facing port's Delay Request, the upstream-facing one's Delay Response, then
// the downstream-facing one's Follow-Up; the upstream-facing one's under router.tmu.inversed_follow_up_from_ufp;
// the Delay Request alone under router.tmu.inversed_request_unanswered (LinkTimeSync::Inversed's order).
constexpr HandshakePacket kInversedPackets[] = {
    {TimeSyncPacket::DelayRequest, false}, {TimeSyncPacket::DelayResponse, true}, {TimeSyncPacket::FollowUp, false}};
constexpr HandshakePacket kInversedFollowUpFromUfpPackets[] = {
    {TimeSyncPacket::DelayRequest, false}, {TimeSyncPacket::DelayResponse, true}, {TimeSyncPacket::FollowUp, true}};
constexpr HandshakePacket kInversedUnansweredPackets[] = {{TimeSyncPacket::DelayRequest, false}};
constexpr std::span<const HandshakePacket> kInversedHandshakes[] = {kInversedPackets, kInversedFollowUpFromUfpPackets,
                                                                    kInversedUnansweredPackets};

const char* PacketText(TimeSyncPacket packet)
{
    switch (packet) {
    case TimeSyncPacket::DelayRequest:
        return "Delay Request";
    case TimeSyncPacket::DelayResponse:
        return "Delay Response";
    case TimeSyncPacket::FollowUp:
        break;
    }
    return "Follow-Up";
}

// The handshakes of the schedule that fell due by `t`.
std::uint64_t HandshakesBy(const LinkTimeSync::Schedule& schedule, Clock::time_point t)
{
    return t > schedule.since ? static_cast<std::uint64_t>((t - schedule.since) / schedule.interval) : 0;
}

// When `packet` crosses the link after the first packet of its handshake: a Delay Response answers
// the Delay Request when there is one, and the Follow-Up follows the Delay Response.
Clock::duration Offset(std::span<const HandshakePacket> packets, TimeSyncPacket packet, const HandshakeTiming& timing)
{
    const bool answers = packet != TimeSyncPacket::DelayRequest && packets.front().packet == TimeSyncPacket::DelayRequest;
    return (answers ? timing.response : Clock::duration::zero()) +
           (packet == TimeSyncPacket::FollowUp ? timing.followUp : Clock::duration::zero());
}

std::int32_t Nanoseconds32(Clock::duration length)
{
    return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(length).count());
}

// Handshakes `first`, `first` + `step`, ... up to `last` of the schedule cross the link, each `late`.
void RecordHandshakeRuns(Fabric& fabric, const Link& link, const LinkTimeSync::Schedule& schedule,
                         std::span<const HandshakePacket> packets, std::uint64_t first, std::uint64_t last,
                         std::uint64_t step, Clock::duration late)
{
    const HandshakeTiming timing = HandshakeTimes(link, schedule.interval);
    const Clock::duration interval = schedule.interval * static_cast<std::int64_t>(step);
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(interval).count();
    while (first <= last) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>((last - first) / step + 1, MostInRun(interval)));
        const Clock::time_point start = schedule.since + schedule.interval * static_cast<std::int64_t>(first) + late;
        for (const HandshakePacket& each : packets) {
            if (each.packet == TimeSyncPacket::FollowUp && !each.fromUpstreamPort && !LinkTimeSync::DownstreamFollowUps(link))
                continue;
            const Clock::time_point when = start + Offset(packets, each.packet, timing);
            const Adapter& sender = each.fromUpstreamPort ? link.upstream() : link.downstream();
            EventText text;
            text << kTimeSyncEventPrefix << PacketText(each.packet) << " from " << sender.router().name() << " adapter "
                 << sender.number() << ", " << count << " every " << us << " us";
            fabric.linkRecord(link, when, each.fromUpstreamPort ? PacketDirection::Upstream : PacketDirection::Downstream,
                              LinkRecordType::TimeSync,
                              EncodeTimeSyncRun({each.packet, each.fromUpstreamPort, count, interval,
                                                 each.packet == TimeSyncPacket::FollowUp ? timing.followUp
                                                                                         : Clock::duration{}}),
                              text.take(), CreditSender(sender));
        }
        first += count * step;
    }
}

// Handshakes `first` to `last` of the schedule, each made of `packets`, cross the link. Where the odd
// ones start late, the even and the odd ones are runs of their own, each at twice the interval.
void RecordHandshakes(Fabric& fabric, const Link& link, const LinkTimeSync::Schedule& schedule,
                      std::span<const HandshakePacket> packets, std::uint64_t first, std::uint64_t last)
{
    const Clock::duration oddLate = LinkTimeSync::OddHandshakesLate(link);
    if (oddLate == Clock::duration::zero()) {
        RecordHandshakeRuns(fabric, link, schedule, packets, first, last, 1, {});
        return;
    }
    for (const std::uint64_t parity : {0u, 1u}) {
        const std::uint64_t from = first + ((first % 2) != parity ? 1 : 0);
        if (from <= last)
            RecordHandshakeRuns(fabric, link, schedule, packets, from, last, 2, parity ? oddLate : Clock::duration{});
    }
}

} // namespace

std::vector<std::uint8_t> EncodeTimeSyncRun(const TimeSyncRun& run)
{
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(run.packet),
                                    static_cast<std::uint8_t>(run.fromUpstreamPort ? 1 : 0)};
    if (run.packet == TimeSyncPacket::FollowUp)
        AppendLittleEndian(bytes, static_cast<std::uint32_t>(Nanoseconds32(run.sinceAnswer)));
    AppendRun(bytes, {run.count, run.interval});
    return bytes;
}

std::optional<TimeSyncRun> DecodeTimeSyncRun(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::TimeSync ||
        event.bytes.size() < kTimeSyncHeadBytes + kRunTailBytes)
        return std::nullopt;
    const std::uint8_t packet = event.bytes[0];
    if (packet < static_cast<std::uint8_t>(TimeSyncPacket::DelayRequest) ||
        packet > static_cast<std::uint8_t>(TimeSyncPacket::FollowUp) || event.bytes[1] > 1)
        return std::nullopt;
    const bool followUp = packet == static_cast<std::uint8_t>(TimeSyncPacket::FollowUp);
    if (event.bytes.size() != kTimeSyncHeadBytes + (followUp ? kFollowUpSinceAnswerBytes : 0) + kRunTailBytes)
        return std::nullopt;
    const std::optional<RecordRun> run = ReadRun(event.bytes);
    if (!run)
        return std::nullopt;
    TimeSyncRun decoded{static_cast<TimeSyncPacket>(packet), event.bytes[1] == 1, run->count, run->interval};
    if (followUp)
        decoded.sinceAnswer = std::chrono::nanoseconds(
            static_cast<std::int32_t>(ReadLittleEndian(std::span(event.bytes).subspan(kTimeSyncHeadBytes))));
    return decoded;
}

RecordedTimeSync::RecordedTimeSync(const TraceContent& trace, std::size_t most)
{
    for (const BenchEvent& event : trace.events) {
        const std::optional<TimeSyncRun> run = DecodeTimeSyncRun(event);
        if (!run)
            continue;
        const std::size_t index = Index(run->packet, run->fromUpstreamPort);
        m_Counts[index] += run->count;
        Times& into = m_Times[index];
        std::vector<FollowUp>& followUps = m_FollowUps[run->fromUpstreamPort ? 1 : 0];
        // The earliest `most` of all are among the first `most` of each run.
        for (std::uint32_t k = 0; k < run->count && k < most; ++k) {
            const Clock::time_point at = event.when + run->interval * static_cast<std::int64_t>(k);
            into.push_back(at);
            if (run->packet == TimeSyncPacket::FollowUp)
                followUps.push_back({at, at - run->sinceAnswer});
        }
        if (into.size() > 2 * most) {
            std::sort(into.begin(), into.end());
            into.resize(most);
        }
        if (followUps.size() > 2 * most)
            KeepEarliest(followUps, most);
    }
    for (Times& times : m_Times) {
        std::sort(times.begin(), times.end());
        if (times.size() > most)
            times.resize(most);
    }
    for (std::vector<FollowUp>& followUps : m_FollowUps)
        KeepEarliest(followUps, most);
}

void RecordedTimeSync::KeepEarliest(std::vector<FollowUp>& followUps, std::size_t most)
{
    std::sort(followUps.begin(), followUps.end(), [](const FollowUp& a, const FollowUp& b) { return a.at < b.at; });
    if (followUps.size() > most)
        followUps.resize(most);
}

std::optional<Clock::time_point> RecordedTimeSync::firstIn(TimeSyncPacket packet, bool fromUpstreamPort,
                                                           Clock::time_point from, Clock::time_point before) const
{
    const Times& sent = times(packet, fromUpstreamPort);
    const auto found = std::lower_bound(sent.begin(), sent.end(), from);
    if (found == sent.end() || *found >= before)
        return std::nullopt;
    return *found;
}

std::size_t RecordedTimeSync::countIn(TimeSyncPacket packet, bool fromUpstreamPort, Clock::time_point from,
                                      Clock::time_point before) const
{
    const Times& sent = times(packet, fromUpstreamPort);
    if (before <= from)
        return 0;
    return static_cast<std::size_t>(std::lower_bound(sent.begin(), sent.end(), before) -
                                    std::lower_bound(sent.begin(), sent.end(), from));
}

std::vector<bool> OwnFollowUps(const RecordedTimeSync& sent, const std::vector<RecordedHandshake>& handshakes)
{
    // The handshakes by their answers' times, which the Follow-Ups name.
    std::vector<std::pair<Clock::time_point, std::size_t>> answers;
    for (std::size_t i = 0; i < handshakes.size(); ++i)
        if (handshakes[i].answer)
            answers.emplace_back(*handshakes[i].answer, i);
    std::sort(answers.begin(), answers.end());
    std::vector<unsigned> followUps(handshakes.size(), 0);
    std::vector<bool> inTime(handshakes.size(), true);
    for (const RecordedTimeSync::FollowUp& followUp : sent.followUps(kFromDownstreamPort)) {
        const auto named = std::lower_bound(answers.begin(), answers.end(), std::pair(followUp.answer, std::size_t{0}));
        if (named == answers.end() || named->first != followUp.answer)
            continue;
        const std::size_t owner = named->second;
        const Clock::time_point next =
            owner + 1 < handshakes.size() ? handshakes[owner + 1].start : Clock::time_point::max();
        ++followUps[owner];
        inTime[owner] = inTime[owner] && followUp.at > followUp.answer && followUp.at < next;
    }
    std::vector<bool> own;
    for (std::size_t i = 0; i < handshakes.size(); ++i)
        own.push_back(!handshakes[i].answer || (followUps[i] == 1 && inTime[i]));
    return own;
}

void TimeSyncRecording::setRecording(bool on, Clock::time_point now)
{
    m_Recording = on;
    m_RecordedTo = now;
}

void TimeSyncRecording::follow(Fabric& fabric, const std::vector<std::unique_ptr<Link>>& links, Clock::time_point now)
{
    if (!m_Recording || now <= m_RecordedTo)
        return;
    using Direction = LinkTimeSync::Direction;
    for (const std::unique_ptr<Link>& link : links) {
        const LinkTimeSync::Schedule schedule = link->timeSync().schedule();
        // A link that is down carries nothing.
        if (schedule.direction == Direction::Off || schedule.interval <= Clock::duration::zero() || !link->up(now))
            continue;
        std::uint64_t first = HandshakesBy(schedule, m_RecordedTo) + 1;
        const std::uint64_t last = HandshakesBy(schedule, now);
        if (schedule.direction == Direction::EnhancedUniDirectional && first <= schedule.inversed && first <= last) {
            const std::uint64_t lastInversed = std::min<std::uint64_t>(last, schedule.inversed);
            RecordHandshakes(fabric, *link, schedule,
                             kInversedHandshakes[static_cast<std::size_t>(LinkTimeSync::InversedOf(*link))], first,
                             lastInversed);
            first = lastInversed + 1;
        }
        if (LinkTimeSync::UpstreamRequests(*link, schedule.direction))
            RecordHandshakes(fabric, *link, schedule, kBiDirectionalPackets, first, last);
        else
            RecordHandshakes(fabric, *link, schedule, kUniDirectionalPackets, first, last);
    }
    m_RecordedTo = now;
}

} // namespace fabric
