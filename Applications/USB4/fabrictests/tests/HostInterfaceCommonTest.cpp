// The chapter 12 frame's pure parts: ring pairs and the skip rule, and the
// requirement rows the chapter cites by number.
#include "fabrictests/hostinterface/HostInterfaceCommon.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"
#include "fabrictests/hostinterface/RingCounts.h"

#include "ThrownText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace hostinterface;

TEST(HostInterfaceRings, PairsAndTheModesThatRun)
{
    struct Case {
        std::uint16_t maxRing;
        std::vector<std::pair<std::uint16_t, std::uint16_t>> pairs; // transmit, receive, per mode that runs
    };
    const Case cases[] = {
        {1, {{1, 1}}},
        {2, {{1, 1}, {1, 2}, {2, 1}}},
        {3, {{1, 1}, {1, 3}, {3, 1}, {2, 2}}},
        {5, {{1, 1}, {1, 5}, {5, 1}, {3, 3}}},
        {11, {{1, 1}, {1, 11}, {11, 1}, {6, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxRing);
        std::vector<std::pair<std::uint16_t, std::uint16_t>> got;
        for (const RingIterations mode : RingModesToRun(c.maxRing))
            got.emplace_back(HostInterfaceCommon::getRingTXfromRingMode(mode, c.maxRing),
                             HostInterfaceCommon::getRingRXfromRingMode(mode, c.maxRing));
        EXPECT_EQ(got, c.pairs);
    }
    const auto invalid = static_cast<RingIterations>(4);
    EXPECT_EQ(ThrownText([&] { HostInterfaceCommon::getRingTXfromRingMode(invalid, 3); }),
              "getRingTXfromRingMode: Invalid Ring Mode was passed.");
    EXPECT_EQ(ThrownText([&] { HostInterfaceCommon::getRingRXfromRingMode(invalid, 3); }),
              "getRingRXfromRingMode: Invalid Ring Mode was passed.");
}

TEST(HostInterfaceRingCounts, GatesAndPathCounts)
{
    struct Gate {
        unsigned version;
        std::uint16_t totalPaths;
        RingCountVerdict verdict;
    };
    const Gate gates[] = {
        {1, 1, RingCountVerdict::TooFew},  {1, 2, RingCountVerdict::Skip},    {1, 3, RingCountVerdict::Run},
        {1, 21, RingCountVerdict::Run},    {1, 22, RingCountVerdict::TooMany}, {2, 1, RingCountVerdict::TooFew},
        {2, 2, RingCountVerdict::TooFew},  {2, 3, RingCountVerdict::Run},     {2, 21, RingCountVerdict::Run},
        {2, 22, RingCountVerdict::TooMany},
    };
    for (const Gate& gate : gates)
        EXPECT_EQ(JudgeRingCount(gate.version, gate.totalPaths), gate.verdict)
            << "version " << gate.version << ", " << gate.totalPaths << " Total Paths";
    struct Count {
        std::uint16_t totalPaths;
        std::uint16_t smallestMaxHopId;
        std::uint16_t paths;
    };
    // A limit below 7 wraps, so the ring count decides.
    const Count counts[] = {{12, 10, 3}, {12, 7, 0}, {12, 6, 11}, {21, 31, 20}, {3, 31, 2}};
    for (const Count& count : counts)
        EXPECT_EQ(MultiPathCount(count.totalPaths, count.smallestMaxHopId), count.paths)
            << count.totalPaths << " Total Paths, smallest maximum HopID " << count.smallestMaxHopId;
}

TEST(HostInterfaceRequirementRows, EachConstantNamesItsNumber)
{
    const std::pair<EUSB4_Assertions, const char*> rows[] = {
        {REQ_12_1_1, "12.1.1"},           {REQ_12_1_2, "12.1.2"},           {REQ_12_1_3_2, "12.1.3.2"},
        {REQ_12_1_3_5, "12.1.3.5"},       {REQ_12_1_3_8, "12.1.3.8"},       {REQ_12_1_3_9, "12.1.3.9"},
        {REQ_12_2_2_3_2, "12.2.2.3.2"},   {REQ_12_2_2_3_3, "12.2.2.3.3"},   {REQ_12_3_1, "12.3.1"},
        {REQ_12_3_1_10, "12.3.1.10"},     {REQ_12_3_1_14, "12.3.1.14"},     {REQ_12_3_1_17, "12.3.1.17"},
        {REQ_12_3_1_18, "12.3.1.18"},     {REQ_12_3_1_19, "12.3.1.19"},     {REQ_12_3_2_1_18, "12.3.2.1.18"}, {REQ_12_3_2_1_2, "12.3.2.1.2"}, {REQ_12_4_2_2_1, "12.4.2.2.1"},
        {REQ_12_3_2_1_20, "12.3.2.1.20"}, {REQ_12_3_2_1_21, "12.3.2.1.21"}, {REQ_12_3_2_2_4, "12.3.2.2.4"},
        {REQ_12_3_2_2_5, "12.3.2.2.5"},   {REQ_12_4, "12.4"},               {REQ_12_4_1, "12.4.1"},
        {REQ_12_4_1_5, "12.4.1.5"},       {REQ_12_4_1_6, "12.4.1.6"},       {REQ_12_4_1_9, "12.4.1.9"},
        {REQ_12_4_1_10, "12.4.1.10"},     {REQ_12_4_1_11, "12.4.1.11"},     {REQ_12_4_1_12, "12.4.1.12"},
        {REQ_12_4_1_14, "12.4.1.14"},     {REQ_12_4_1_16, "12.4.1.16"},     {REQ_12_4_1_17, "12.4.1.17"},
        {REQ_12_4_2_1_1, "12.4.2.1.1"},   {REQ_12_4_2_1_12, "12.4.2.1.12"}, {REQ_12_4_2_1_13, "12.4.2.1.13"},
        {REQ_12_4_2_1_14, "12.4.2.1.14"}, {REQ_12_4_2_1_16, "12.4.2.1.16"}, {REQ_12_4_2_1_17, "12.4.2.1.17"},
        {REQ_12_4_2_2_2, "12.4.2.2.2"},   {REQ_12_4_2_2_8, "12.4.2.2.8"},   {REQ_12_4_2_2_9, "12.4.2.2.9"},
        {REQ_12_5_2_2, "12.5.2.2"},       {REQ_12_6_3_1_1_1, "12.6.3.1.1.1"}, {REQ_12_6_3_1_3_1, "12.6.3.1.3.1"},
        {REQ_12_6_3_1_3_2, "12.6.3.1.3.2"},
    };
    for (const auto& [row, number] : rows) {
        std::string text;
        for (int k = 1; k < 10 && USB4_ASSERTION_NUMBERS[row].m_Parts[k] != nullptr; ++k)
            text += (k == 1 ? "" : ".") + std::string(USB4_ASSERTION_NUMBERS[row].m_Parts[k]);
        EXPECT_EQ(text, number) << row;
    }
}

} // namespace
