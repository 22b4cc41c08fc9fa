// What TD 4.038 and TD 4.043 decide from what they are given, apart from the bench: TD 4.038's
// reading of a refused CL0s entry and its tries of a part, TD 4.043's judgement of the product's
// LANE_ADP_CS_2 its UFP script reports.
#include "FabricTestsLog.h"

#include "fabrictests/logical/Cl0sExitTries.h"
#include "fabrictests/logical/UfpDeskewRead.h"

#include "groundwork/TestStatus.h"

#include <string>
#include <vector>

namespace {

class ExerciserJudgements : public LoggedTest
{
};

TEST_F(ExerciserJudgements, ARefusalIsACLNackWhileWaitingForCl0s)
{
    const struct {
        int sentClNack;
        const char* state;
        bool refused;
        bool stoppedLine;
    } rows[] = {
        {1, "waiting for transition to CL0s ", true, false},
        {0, "waiting for transition to CL0s ", false, true},
        {1, "waiting for transition to CL0s", false, false},
        {1, "Test Complete", false, false},
        {0, "", false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.state + "\", " + std::to_string(row.sentClNack));
        m_State.Clear();
        EXPECT_EQ(Cl0sEntryRefused(row.sentClNack, row.state), row.refused);
        EXPECT_EQ(StatusOf("Test stopped while waiting for transition to CL0s"),
                  row.stoppedLine ? std::optional<TEST_STATUS>(TEST_STATUS_FAIL) : std::nullopt);
    }
}

TEST_F(ExerciserJudgements, APartIsTriedAgainWhileRefusedThreeTimesAtMost)
{
    using Try = Cl0sExitTry;
    const struct {
        const char* name;
        std::vector<Try> tries;
        bool skipsPart2;
        std::size_t retryNotices;
        bool warning;
    } rows[] = {
        {"completed", {Try::Completed}, false, 0, false},
        {"refused once, then completed", {Try::Refused, Try::Completed}, false, 1, false},
        {"refused thrice", {Try::Refused, Try::Refused, Try::Refused}, true, 2, true},
        {"gated", {Try::Gated}, true, 0, false},
    };
    const Cl0sExitPart part{"=====", "Part 1 - tCL0sSwitch Timeout:%s"};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_State.Clear();
        std::size_t attempts = 0;
        std::size_t cleanUps = 0;
        std::size_t abortChecks = 0;
        const bool skips = RunCl0sExitTries(
            part, [&] { return row.tries.at(attempts++); }, [&] { ++cleanUps; }, [&] { ++abortChecks; });
        EXPECT_EQ(skips, row.skipsPart2);
        EXPECT_EQ(attempts, row.tries.size());
        EXPECT_EQ(cleanUps, row.tries.size()) << "each try is cleaned up";
        EXPECT_EQ(Count("Part 1 - tCL0sSwitch Timeout:"), row.tries.size());
        for (std::size_t retry = 1; retry < row.tries.size(); ++retry)
            EXPECT_TRUE(Logged("Part 1 - tCL0sSwitch Timeout: (Retry " + std::to_string(retry) + ")"));
        EXPECT_EQ(Count("PUT sent CL_NACK. Retrying test..."), row.retryNotices);
        EXPECT_EQ(StatusOf("PUT sent CL_NACK. Continuing to next test..."),
                  row.warning ? std::optional<TEST_STATUS>(TEST_STATUS_WARNING) : std::nullopt);
        EXPECT_EQ(abortChecks, row.retryNotices + (row.warning ? 1u : 0u));
        EXPECT_EQ(Failures(), "");
    }
}

TEST_F(ExerciserJudgements, TheUfpDeskewReadIsJudgedWithoutARequirement)
{
    const struct {
        const char* name;
        UfpDeskewRead read;
        bool passes;
        std::vector<const char*> lines;
    } rows[] = {
        {"enabled, no error", {0, 1, 0x10, 0x00100000, "Test Complete"}, true,
         {"Lane 0 Adapter 1 Lane Capability Address 0x12  Response Data = 0x00100000",
          "Logical Layer Errors Enable DBE field set in read response.", "Logical Layer Errors field verified (0x0)"}},
        {"enable not kept", {0, 1, 0x10, 0, "Test Complete"}, false,
         {"Logical Layer Errors Enable DBE field not set in read response."}},
        {"an error reported", {0, 3, 0x10, 0x00100022, "Test Complete"}, false,
         {"Logical Layer Errors reported (0x22)"}},
        {"no read found", {0, 1, 0x10, 0x00100000, "Waiting for lane bonding"}, false,
         {"Did not find read of ADP_CS_2 in trace after lane bonding."}},
        {"the run failed", {0x80000000u, 0, 0, 0, ""}, false, {"Unable to verify trace data."}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_State.Clear();
        EXPECT_EQ(JudgeUfpDeskew(row.read), row.passes);
        for (const char* line : row.lines)
            EXPECT_TRUE(Logged(line)) << line;
        EXPECT_EQ(Failures().empty(), row.passes) << Failures();
        EXPECT_FALSE(Logged("4.4.4.1"));
    }
}

} // namespace
