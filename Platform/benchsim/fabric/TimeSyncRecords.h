#pragma once
// The time sync packets a link carries, as the event log (the analyzer's trace) records them
// while an analyzer records: the Delay Requests, Delay Responses and Follow-Ups of the handshakes
// its ports make (TmuLink.h), each kind from each port one event for each run of them
// (RecordRuns.h), on the link at the time the first of the run crosses it: a handshake's answer
// and Follow-Up cross after the packet that starts it (HandshakeTimes, TmuLink.h), so a capture
// holds each packet's time as a real one does. A Follow-Up carries the times of the exchange it
// follows, its Delay Response's among them, which a capture decodes: each of a run carries its own
// handshake's. A run's bytes: the packet kind, 1 when the upstream-facing port sent it (else 0),
// for Follow-Ups how long after the Delay Response whose time it carries each crosses the link (in
// nanoseconds, signed, 4 bytes little-endian), then the run's count and interval; its text starts
// with "Time sync ".
//
//   "Time sync Delay Response from Host adapter 1, 1000 every 16 us"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "groundwork/Clock.h"

struct BenchEvent;
struct TraceContent;

namespace fabric {

class Fabric;
class Link;

enum class TimeSyncPacket : std::uint8_t {
    DelayRequest = 1,
    DelayResponse = 2,
    FollowUp = 3,
};

struct TimeSyncRun {
    TimeSyncPacket packet = TimeSyncPacket::DelayRequest;
    bool fromUpstreamPort = false;
    std::uint32_t count = 1;
    Clock::duration interval{};
    // A Follow-Up's: how long after the Delay Response whose time it carries it crosses the link
    // (negative: before it).
    Clock::duration sinceAnswer{};
};

inline constexpr std::string_view kTimeSyncEventPrefix = "Time sync ";
// The definitions' bound on the answer to a Delay Request (RespTimeout).
inline constexpr std::chrono::microseconds kRespTimeout{1};
// A run's sender.
inline constexpr bool kFromUpstreamPort = true;
inline constexpr bool kFromDownstreamPort = false;

std::vector<std::uint8_t> EncodeTimeSyncRun(const TimeSyncRun& run);
// The run of a packet event; nothing for any other event.
std::optional<TimeSyncRun> DecodeTimeSyncRun(const BenchEvent& event);

// The time sync packets a trace holds, by kind and sender, as a verification script reads them:
// the first `most` of each at the times they crossed the link (a run of a trace file may stand
// for more packets than a script measures), earliest first, and how many the trace holds in all.
class RecordedTimeSync
{
public:
    using Times = std::vector<Clock::time_point>;
    RecordedTimeSync(const TraceContent& trace, std::size_t most);

    const Times& times(TimeSyncPacket packet, bool fromUpstreamPort) const { return m_Times[Index(packet, fromUpstreamPort)]; }
    std::uint64_t count(TimeSyncPacket packet, bool fromUpstreamPort) const { return m_Counts[Index(packet, fromUpstreamPort)]; }
    // The first of those packets in [from, before); nothing when none is.
    std::optional<Clock::time_point> firstIn(TimeSyncPacket packet, bool fromUpstreamPort, Clock::time_point from,
                                             Clock::time_point before) const;
    // How many of those packets lie in [from, before).
    std::size_t countIn(TimeSyncPacket packet, bool fromUpstreamPort, Clock::time_point from,
                        Clock::time_point before) const;
    // The port's Follow-Ups (the first `most`, earliest first), each with the time of the Delay
    // Response it carries.
    struct FollowUp {
        Clock::time_point at;
        Clock::time_point answer;
    };
    const std::vector<FollowUp>& followUps(bool fromUpstreamPort) const { return m_FollowUps[fromUpstreamPort ? 1 : 0]; }

private:
    static constexpr std::size_t kKinds = 3;
    static void KeepEarliest(std::vector<FollowUp>& followUps, std::size_t most);
    static std::size_t Index(TimeSyncPacket packet, bool fromUpstreamPort)
    {
        return (static_cast<std::size_t>(packet) - 1) * 2 + (fromUpstreamPort ? 1 : 0);
    }
    Times m_Times[kKinds * 2];
    std::uint64_t m_Counts[kKinds * 2] = {};
    std::vector<FollowUp> m_FollowUps[2];
};

// A handshake of a recording as its Follow-Up is judged: the packet that starts it (a Delay Request,
// or the Delay Response where none does) and its answer, the Delay Response a Follow-Up follows (the
// start itself where it is the Delay Response; nothing where it had none).
struct RecordedHandshake {
    Clock::time_point start;
    std::optional<Clock::time_point> answer;
};

// For each of `handshakes` (earliest first), whether it had a Follow-Up of its own from the one
// downstream-facing port. A Follow-Up carries the times of the exchange it follows, so it is the
// handshake's whose answer (the Delay Response, the packet it follows) is the one it names, whatever
// its place; and it is the handshake's own when it is the only one, after that answer and before the
// next handshake starts. How soon after its answer a Follow-Up has to come (SendTimeout) the
// definitions at hand do not give: one that comes once the next handshake has begun is late by any
// SendTimeout within a handshake's interval. A handshake without an answer owes none; a Follow-Up that
// names no answer of the recording is a handshake's the recording does not hold.
std::vector<bool> OwnFollowUps(const RecordedTimeSync& sent, const std::vector<RecordedHandshake>& handshakes);

// Whether an analyzer records, and up to when the links' handshakes are in the trace.
class TimeSyncRecording
{
public:
    // Switched on, the recording starts from `now`.
    void setRecording(bool on, Clock::time_point now);
    // While recording: the handshakes each link made after the last call, up to `now`, go into
    // the trace. Runs under the fabric's lock.
    void follow(Fabric& fabric, const std::vector<std::unique_ptr<Link>>& links, Clock::time_point now);

private:
    bool m_Recording = false;
    Clock::time_point m_RecordedTo{};
};

} // namespace fabric
