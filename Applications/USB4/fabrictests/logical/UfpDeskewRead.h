#pragma once
// TD 4.043 on the UFP set-up: what its script reports of the product's LANE_ADP_CS_2 after lane
// bonding, and the test's judgement of it (no requirement; fail lines count through the log).
#include <cstdint>
#include <string>

class Tests;

struct UfpDeskewRead
{
    // The run's status; the variables are read only when it is 0.
    std::uint32_t status = 0;
    int adapterNum = 0;
    int laneCapAddress = 0;
    int registerValue = 0;
    // "Test Complete" when the script found the read after lane bonding.
    std::string testStep;
};

UfpDeskewRead ReadUfpDeskew(Tests& fixture, std::uint32_t status);
// True when the read was found, DBE reporting enabled and no error reported.
bool JudgeUfpDeskew(const UfpDeskewRead& read);
