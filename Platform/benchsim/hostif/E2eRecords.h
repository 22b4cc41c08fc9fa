#pragma once
// How the host interface's end-to-end flow control shows in the event log,
// for the scripts that judge it: a credit grant (the transmit ring credited
// and how many credits), a credit sync (the transmit ring that sent it) and
// the tunnelled packets a transmit ring sent (how many, and whether against
// a credit). Each is a packet event whose bytes hold the record.

#include <cstdint>
#include <optional>

#include "benchsim/EventLog.h"

class HostInterface;

namespace hostif {

enum class E2eRecordKind : std::uint8_t { Grant = 1, Sync = 2, Sent = 3 };

struct E2eRecord {
    E2eRecordKind kind = E2eRecordKind::Sent;
    std::uint32_t txRing = 0;
    // Grant: credits; Sent: packets.
    std::uint32_t count = 0;
    // Sent: the ring had E2E flow control on.
    bool flowControl = false;
};

void LogE2eRecord(HostInterface& hostInterface, const E2eRecord& record);
std::optional<E2eRecord> DecodeE2eRecord(const BenchEvent& event);

} // namespace hostif
