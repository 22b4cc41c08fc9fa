#pragma once
// What a trace holds: the traffic the analyzer recorded on its link.
#include <cstdint>
#include <string>

struct TraceContent {
    std::uint64_t packets = 0;
};

// What a verification script judged, with the texts the test reads back.
struct ScriptVerdict {
    bool pass = true;
    unsigned failures = 0;
    std::string summary;
};
