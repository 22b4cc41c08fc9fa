#pragma once
// TD 5.105's judgement of one link mode from the two analyzers' time stamps in nanoseconds: the
// upstream side's (the hub's upstream link) and the downstream side's stamps of the packets
// travelling away from the host and towards it, one entry a packet in send order. A delay is the
// downstream side's stamp minus the upstream side's away from the host, the other way round
// towards it, in 64 bits (a stamp earlier than its pair wraps to a very large delay).
#include <cstdint>
#include <vector>

inline constexpr std::size_t kForwardedPackets = 90;
inline constexpr std::uint64_t kPktFwdNs = 500;
inline constexpr std::uint64_t kTunneledPacketJitterNs = 100;

struct AnalyzerSideStamps
{
    // "Primary" or "Secondary": the analyzer whose script gave them.
    const char* analyzer;
    std::vector<std::uint64_t> host;
    std::vector<std::uint64_t> device;
};

// Logs the stamps and judges each packet against tPktFwd and each direction's spread against
// tTunneledPacketJitter. An array shorter than 90 entries (a packet an analyzer did not see) is a
// fail line naming it, and nothing else of the link mode is logged or judged.
void JudgePacketForwardDelays(const AnalyzerSideStamps& ufp, const AnalyzerSideStamps& dfp);
