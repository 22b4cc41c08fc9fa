#pragma once
// The traffic a live link carries on its own beyond what the bench draws. The definitions leave it
// open (Path 0 has credits but no flow control or grants of its own), yet a capture of a live link
// holds far more packets than the bench's records. The bench file states its rate ("analyzer":
// "linkTraffic"): the packets each end of a live link sends, the same for every link. While an
// analyzer records, each live link's stretch goes into the trace as one run from each end
// (RecordRuns.h), which a trace counts and no script judges. A run's bytes: kStatedTrafficKind, then
// its count and interval; its text starts with kStatedTrafficPrefix. A run grows while the same links
// stay live and goes into the log when they change, the recording does or the analyzer takes its
// records: the fabric follows time at every access, and a run for each of those stretches made a
// capture hundreds of thousands of events long.
//
//   "Stated link traffic, 20 packets every 10000 ns"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "benchsim/fabric/RecordRuns.h"
#include "groundwork/Clock.h"

struct BenchEvent;

namespace fabric {

class Fabric;
class Link;

inline constexpr std::string_view kStatedTrafficPrefix = "Stated link traffic";
inline constexpr std::uint8_t kStatedTrafficKind = 0x5A;

// The run of a stated-traffic event; nothing for any other event.
std::optional<RecordRun> DecodeStatedTraffic(const BenchEvent& event);

class StatedLinkTraffic
{
public:
    // Switched on, the recording starts from `now` with `perMs` packets from each end each millisecond
    // (0: none); what was recorded before goes into the log first.
    void setRecording(Fabric& fabric, bool on, std::uint32_t perMs, Clock::time_point now);
    // While recording: each live link's packets since the last call, up to `now`. Runs under the
    // fabric's lock, as record does.
    void follow(Fabric& fabric, const std::vector<std::unique_ptr<Link>>& links, Clock::time_point now);
    // The run so far goes into the log.
    void record(Fabric& fabric);

private:
    // The stretch not yet in the log: from `from`, `count` intervals on each of the `live` links.
    struct Run {
        Clock::time_point from{};
        std::uint32_t count = 0;
        std::vector<const Link*> live;
    };

    bool m_Recording = false;
    Clock::duration m_Interval{};
    // Up to where the runs went: a whole number of intervals from the recording's start.
    Clock::time_point m_RecordedTo{};
    std::optional<Run> m_Run;
    // The links live at the last call, kept to spare an allocation at every call.
    std::vector<const Link*> m_Live;
};

} // namespace fabric
