#pragma once
// The lines a DP IN or DP OUT adapter's local capabilities (protocol
// capability + 4) print in the adapter summary, as data: each line holds up to
// three parts, a part is a named value field or a flag.
#include "summary/internal/SummaryRegisters.h"

#include <array>
#include <cstddef>

namespace dpcaplines {

using summaryregs::Field;
using summaryregs::FlagAt;

struct Part
{
    const char* format;
    Field field;
    // Value names by value (nullptr: "Reserved"); unused by a flag.
    std::array<const char*, 6> names;
    bool flag;
    // A flag whose set bit shows "Not Supported".
    bool setMeansNot;
};

struct Line
{
    std::array<Part, 3> parts;
    std::size_t count;
    bool dpInOnly;
};

constexpr Part Flag(const char* format, unsigned bit, bool setMeansNot = false)
{
    return Part{format, FlagAt(bit), {}, true, setMeansNot};
}

inline constexpr Part kVersion{"Protocol Adapter Version: %s", Field{0x0000000F, 0},
                               {nullptr, nullptr, nullptr, "Reserved for TBT3", "Version 1.0", "Version 2.0"}, false, false};
inline constexpr Part kDpcd{"Maximal DPCD Rev: %s", Field{0x000000F0, 4},
                            {"DPCD r1.1", "DPCD r1.2", "DPCD r1.3", "DPCD r1.4a"}, false, false};
inline constexpr Part kRate{"8b10b Maximal Link Rate: %s", Field{0x00000F00, 8},
                            {"1.62 Gbps/lane", "2.7 Gbps/lane", "5.4 Gbps/lane", "8.1 Gbps/lane"}, false, false};
inline constexpr Part kLanes{"Maximal Lane Count: %s", Field{0x00007000, 12}, {"1 lane", "2 lanes", "4 lanes"}, false, false};

inline constexpr std::array<Line, 9> kLines{{
    {{kVersion, kDpcd}, 2, false},
    {{kRate, kLanes}, 2, false},
    {{Flag("MST Capability %s", 15), Flag("Panel Replay Tunneling Optimization %s", 16)}, 2, false},
    {{Flag("128b/132b Link Layer & 10 Gbps/Lane %s", 17)}, 1, false},
    {{Flag("20Gbps/Lane %s", 18), Flag("13.5Gbps/Lane %s", 19), Flag("ALPM %s", 20)}, 3, false},
    {{Flag("8b10b TPS3 Capability %s", 22), Flag("8b10b TPS4 Capability %s", 24)}, 2, false},
    {{Flag("8b10b FEC %s", 25, true), Flag("Secondary Split Capability %s", 26)}, 2, false},
    {{Flag("LTTPR %s", 27, true), Flag("DSC %s", 29, true)}, 2, false},
    {{Flag("DP IN BW Allocation Mode %s", 28)}, 1, true},
}};

} // namespace dpcaplines
