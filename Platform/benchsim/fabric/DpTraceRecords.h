#pragma once
// What the DP tunnels put into the event log, which is the analyzer's trace:
// the SET_CONFIG packets the adapters send each other over the AUX path
// (SET_LINK, SET_SINK_COUNT, SET_MFDP, SET_STREAM_MODE), LTTPR link training,
// the main path's forwarding and the bits it carried, the DP IN adapter's
// HPD output and either adapter's SW Link Init, and the clock
// synchronisation the DPTX measured. Each is a packet event whose text starts
// with "DP " and whose bytes the DP scripts decode.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/EventLog.h"

namespace fabric {

class DpPort;
class Fabric;

enum class DpRecordKind : std::uint8_t {
    SetLink = 1,       // value: lanes, value2: link rate code
    SetSinkCount = 2,  // value: sink count
    SetMfdp = 3,       // value: MFDP Enable
    SetStreamMode = 4, // value: MODE (1: MST)
    LttprTraining = 5,
    MainPath = 6,    // value: 1 forwarding starts, 0 it stops; value2: the path's lane HopID
    MainTraffic = 7, // value2: lane HopID; bits carried from fromNs to toNs
    HpdOutput = 8,   // value: 1 set, 0 cleared
    SwLinkInit = 9,  // value: 1 set, 0 cleared
    ClockSync = 10,  // value: max window count, value2: min window count, fromNs: criteria, toNs: required
};

struct DpRecord {
    DpRecordKind kind = DpRecordKind::SetLink;
    std::uint32_t value = 0;
    std::uint32_t value2 = 0;
    std::uint64_t bits = 0;
    std::int64_t fromNs = 0;
    std::int64_t toNs = 0;
    // The sender: a DP IN adapter or a DP OUT adapter, by number.
    bool fromDpIn = true;
    std::uint8_t adapter = 0;
};

// Logs the record as sent by the port (under the fabric's lock).
void LogDpRecord(Fabric& fabric, const DpPort& sender, DpRecord record);
// A record's bytes, as DecodeDpRecord reads them back.
std::vector<std::uint8_t> EncodeDpRecord(const DpRecord& record);
// The record of a DP event, or nothing for any other event.
std::optional<DpRecord> DecodeDpRecord(const BenchEvent& event);
// Nanoseconds of the process clock, as the traffic records count them.
std::int64_t DpTraceNs(Clock::time_point when);

} // namespace fabric
