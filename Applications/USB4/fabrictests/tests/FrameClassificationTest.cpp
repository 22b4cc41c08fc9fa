// TD 12.008's judgement of a step: how each receive descriptor counts, and
// the lines and failures the counts give.
#include "PathBench.h"

#include "fabrictests/hostinterface/FrameClassification.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace hostinterface;

constexpr std::uint32_t kDone = 1u << 21;
constexpr std::uint32_t kCrc = 1u << 20;
constexpr std::uint32_t kOverflow = 1u << 22;

TEST(FrameClassification, EachDescriptorCountsByItsStatusWord)
{
    struct Row {
        std::uint32_t status;
        const char* note;
        FrameCounts counts;
    };
    const Row rows[] = {
        {kDone | 256, "", {1, 1, 0, 0}},
        {kDone | kCrc, "(Frame was received with CRC Error)", {1, 0, 1, 1}},
        {kDone | kCrc | kOverflow, "(Frame was received with CRC Error)", {1, 0, 1, 1}},
        {kDone | kOverflow, "(Frame was received with other error)", {1, 0, 1, 0}},
        {256, "(Frame was received with other error)", {1, 0, 1, 0}},
    };
    for (const Row& row : rows) {
        FrameCounts counts;
        EXPECT_STREQ(ClassifyFrame(row.status, counts), row.note) << std::hex << row.status;
        EXPECT_EQ(counts.received, row.counts.received);
        EXPECT_EQ(counts.good, row.counts.good);
        EXPECT_EQ(counts.bad, row.counts.bad);
        EXPECT_EQ(counts.crcFlagged, row.counts.crcFlagged);
    }
}

class FrameJudgement : public PathBenchTest
{
};

TEST_F(FrameJudgement, CountsGiveTheirLinesAndFailures)
{
    struct Row {
        const char* name;
        FrameCounts counts;
        unsigned sent;
        unsigned intact;
        std::size_t failures;
        const char* line;
    };
    const Row rows[] = {
        {"all delivered, damaged ones flagged", {20, 8, 12, 12}, 20, 8, 0,
         "Verified that all other frames received by the UUT were flagged with a CRC Error."},
        {"damaged ones dropped", {8, 8, 0, 0}, 20, 8, 0, "Verified that UUT received 8 frames without error."},
        {"nothing delivered", {0, 0, 0, 0}, 15, 6, 1,
         "UUT receieved 0 frames without error, when exerciser sent 6 frames without error."},
        {"one of twelve not flagged", {20, 8, 12, 11}, 20, 8, 1,
         "UUT did not flag all bad frames with a CRC Error\n(UUT received 12 bad frames, but only 11 were flagged "
         "with a CRC Error)"},
        {"one of two flagged", {10, 8, 2, 1}, 20, 8, 1,
         "UUT did not flag all bad frames with a CRC Error\n(UUT received 2 bad frames, but only 1 was flagged with a "
         "CRC Error)"},
        {"one intact too many", {9, 9, 0, 0}, 20, 8, 1,
         "UUT receieved 9 frames without error, when exerciser sent 8 frames without error."},
    };
    InitOn(HubBench());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClearLines();
        JudgeFrameCounts(row.counts, row.sent, row.intact);
        std::size_t failures = 0;
        for (const PathBenchLine& line : Lines())
            failures += line.status == TEST_STATUS_FAIL ? 1 : 0;
        EXPECT_EQ(failures, row.failures);
        EXPECT_TRUE(Logged(row.line));
    }
}

} // namespace
