#pragma once
// The time sync packets a link carries, as the event log (the analyzer's trace) records them
// while an analyzer records: the Delay Requests, Delay Responses and Follow-Ups of the handshakes
// its ports make (TmuLink.h), each kind from each port one event for each run of them
// (RecordRuns.h), on the link at the time the first of the run crosses it: a handshake's answer
// and Follow-Up cross after the packet that starts it (HandshakeTimes, TmuLink.h), so a capture
// holds each packet's time as a real one does. A run's bytes: the
// packet kind, 1 when the upstream-facing port sent it (else 0), then the run's count and
// interval; its text starts with "Time sync ".
//
//   "Time sync Delay Response from Host adapter 1, 1000 every 16 us"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "groundwork/Clock.h"

struct BenchEvent;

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
};

inline constexpr std::string_view kTimeSyncEventPrefix = "Time sync ";

std::vector<std::uint8_t> EncodeTimeSyncRun(const TimeSyncRun& run);
// The run of a packet event; nothing for any other event.
std::optional<TimeSyncRun> DecodeTimeSyncRun(const BenchEvent& event);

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
