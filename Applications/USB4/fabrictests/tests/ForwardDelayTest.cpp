// TD 6.008's judgement of the forward delays from the two analyzers' time stamps: the limit with
// its edge, a response that reaches the secondary analyzer first, arrays cut short and stamps
// further apart than 32 bits of nanoseconds hold.
#include "FabricTestsLog.h"

#include "fabrictests/configuration_layer/ForwardDelay.h"

#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"

#include <cstdint>
#include <string>

namespace {

constexpr std::uint64_t kBase = 1000000;
constexpr const char* kForwardRequirement = "USB4: 6.4.4.4";

// Ten reads, each request forwarded in `requestDelay` and each response in `responseDelay`; the
// responses go the other way, so the secondary analyzer sees them first.
ForwardDelayStamps Stamps(std::uint64_t requestDelay, std::uint64_t responseDelay)
{
    ForwardDelayStamps stamps;
    for (std::uint64_t k = 0; k < kForwardDelayReads; ++k) {
        const std::uint64_t sent = kBase + k * 10000000;
        stamps.primaryRequests.push_back(sent);
        stamps.secondaryRequests.push_back(sent + requestDelay);
        stamps.secondaryResponses.push_back(sent + requestDelay + 2000);
        stamps.primaryResponses.push_back(sent + requestDelay + 2000 + responseDelay);
    }
    return stamps;
}

struct DelayRow
{
    const char* name;
    std::uint64_t requestDelay;
    std::uint64_t responseDelay;
    const char* requestLine;
    const char* responseLine;
    bool passes;
};

// The log with the USB4 helper that logs the requirements.
class ForwardDelayLog : public LoggedTest
{
protected:
    ForwardDelayLog() { InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT); }
    ~ForwardDelayLog() override { CAppState::RemoveHelper(); }
};

class ForwardDelayJudgement : public ForwardDelayLog, public ::testing::WithParamInterface<DelayRow>
{
};

TEST_P(ForwardDelayJudgement, JudgesEachReadAgainstTheLimit)
{
    const DelayRow& row = GetParam();
    JudgeForwardDelays(Stamps(row.requestDelay, row.responseDelay));
    EXPECT_EQ(Count("Forward Delay:"), 2 * kForwardDelayReads);
    EXPECT_TRUE(Logged(row.requestLine));
    EXPECT_TRUE(Logged(row.responseLine));
    if (row.passes) {
        EXPECT_EQ(Count("Verified the Control Packet Forward Delay of Read Request"), kForwardDelayReads);
        EXPECT_EQ(Count("Verified the Control Packet Forward Delay of Read Response"), kForwardDelayReads);
        EXPECT_FALSE(Logged(kForwardRequirement));
    } else {
        EXPECT_EQ(StatusOf(std::string("is greater than tCPForward + 10% of tCPForward (550000 ns)")),
                  TEST_STATUS_ERROR);
        EXPECT_EQ(StatusOf(kForwardRequirement), TEST_STATUS_FAIL);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Delays, ForwardDelayJudgement,
    ::testing::Values(
        DelayRow{"AtTheLimit", 550000, 550000, "Read Request 10 Forward Delay: 550000 ns",
                 "Read Response 10 Forward Delay: 550000 ns", true},
        DelayRow{"OneNanosecondOver", 550001, 3000, "Read Request 1 Forward Delay: 550001 ns",
                 "Read Response 1 Forward Delay: 3000 ns", false},
        DelayRow{"ResponseOvertaking", 3000, 550001, "Read Request 4 Forward Delay: 3000 ns",
                 "Read Response 4 Forward Delay: 550001 ns", false},
        // Its low 32 bits are 1000 ns: kept whole, it fails with its real size.
        DelayRow{"PastThirtyTwoBits", (std::uint64_t{1} << 32) + 1000, 3000,
                 "Read Request 2 Forward Delay: 4294968296 ns", "Read Response 2 Forward Delay: 3000 ns", false}),
    [](const ::testing::TestParamInfo<DelayRow>& info) { return std::string(info.param.name); });

using ForwardDelayShortData = ForwardDelayLog;

TEST_F(ForwardDelayShortData, AnArrayCutShortJudgesNothing)
{
    for (auto array : {&ForwardDelayStamps::primaryRequests, &ForwardDelayStamps::primaryResponses,
                       &ForwardDelayStamps::secondaryRequests, &ForwardDelayStamps::secondaryResponses}) {
        m_State.Clear();
        ForwardDelayStamps stamps = Stamps(600000, 600000);
        (stamps.*array).pop_back();
        JudgeForwardDelays(stamps);
        EXPECT_EQ(StatusOf("Could not get enough data from Primary and Secondary analyzers."), TEST_STATUS_FAIL);
        EXPECT_FALSE(Logged("Forward Delay:"));
        EXPECT_FALSE(Logged(kForwardRequirement));
    }
}

} // namespace
