#pragma once
// The entries of the summaries a suite calls by name. Every argument arrives as
// one 64-bit word; of the flags only the low byte counts. The selected-router
// hand-over is the address of a suite variable holding a heap text: Summary
// stores a new one (or null), the determination takes it and sets it to null.
#include <cstdint>
#include <string>

class CVendorInfoFile;

extern "C" {
bool Summary(std::uint64_t recordTrace, std::uint64_t allRouters, std::string** selectedTopologyId,
             CVendorInfoFile* vif);
bool ConnectionSummary();
// True on every path.
bool ProtocolAndTunnelingTestDetermination(std::uint64_t setupType, CVendorInfoFile* vif,
                                           std::string** selectedTopologyId);
// 1.
std::uint32_t USB4ProjectDoNothing();
}
