#pragma once
// How the host interface's end-to-end flow control shows in a trace, for the
// scripts that judge it: a credit grant (the transmit ring credited and how
// many credits), a credit sync (the transmit ring that sent it) and the
// tunnelled packets a transmit ring sent (how many, and whether against a
// credit). Each is a record on the link the ring's path leaves the host router
// by (the fabric puts it there, RingPeer::endToEnd), whose bytes hold it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/EventLog.h"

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

std::vector<std::uint8_t> EncodeE2eRecord(const E2eRecord& record);
std::string DescribeE2eRecord(const E2eRecord& record);
std::optional<E2eRecord> DecodeE2eRecord(const BenchEvent& event);

} // namespace hostif
