#pragma once
// What a chapter 5 test finds in a host-interface receive ring at one look: its data packets
// handed to the test's own judgement, hot plug events to the control port, anything else logged.
#include <cstdint>
#include <functional>
#include <span>

// True when a packet waits in the ring (the HAL's look, waiting as it does).
bool TunneledPacketWaits(std::uint16_t ring);

// Takes what waits in the ring once, in ring order; a ring that holds nothing is the warning "No
// Data Received for compare". The data packets handed to onData (payload as received) are counted.
unsigned DrainReceivedPackets(std::uint16_t ring, const std::function<void(std::span<const std::uint8_t>)>& onData);
