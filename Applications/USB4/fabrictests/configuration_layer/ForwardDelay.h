#pragma once
// TD 6.008's judgement of the forward delays: the time stamps in nanoseconds
// at which the primary analyzer (before the hub) and the secondary (behind it)
// saw the ten Read Requests and their Read Responses. A delay is the distance
// between the two analyzers' stamps of one packet, computed and logged in 64
// bits; more than tCPForward and its 10 % fails.
#include <cstdint>
#include <vector>

inline constexpr std::uint64_t kForwardDelayLimitNs = 550000;
inline constexpr std::size_t kForwardDelayReads = 10;

struct ForwardDelayStamps
{
    std::vector<std::uint64_t> primaryRequests;
    std::vector<std::uint64_t> primaryResponses;
    std::vector<std::uint64_t> secondaryRequests;
    std::vector<std::uint64_t> secondaryResponses;
};

// The distance between two stamps, whichever came first (a response reaches
// the secondary analyzer before the primary one).
inline std::uint64_t ForwardDelayNs(std::uint64_t primary, std::uint64_t secondary)
{
    return primary > secondary ? primary - secondary : secondary - primary;
}

// Logs each read's two delays with its verdict; without ten stamps in every
// array it logs that the data is not enough and judges nothing.
void JudgeForwardDelays(const ForwardDelayStamps& stamps);
