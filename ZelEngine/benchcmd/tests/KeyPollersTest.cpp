#include "benchcmd/KeyPollers.h"

#include "groundwork/Clock.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

using namespace command_line_ui;

namespace {

// Keys typed in advance, read one per poll.
struct ScriptedKeys {
    std::deque<int> keys;
    int reads = 0;
    KeySource Source()
    {
        return [this]() -> std::optional<int> {
            ++reads;
            if (keys.empty())
                return std::nullopt;
            const int key = keys.front();
            keys.pop_front();
            return key;
        };
    }
};

StateSource Fixed(EUserInputState state)
{
    return [state] { return state; };
}

struct YesNoCase {
    const char* name;
    char yesKey;
    char noKey;
    int key;
    std::optional<EUserInputState> state;
    bool answer;
};

const YesNoCase kYesNoCases[] = {
    {"LowerYes", 'Y', 'N', 'y', EUserInputState::ClosedUserAccepted, true},
    {"UpperYes", 'Y', 'N', 'Y', EUserInputState::ClosedUserAccepted, true},
    {"LowerNo", 'Y', 'N', 'n', EUserInputState::ClosedUserAccepted, false},
    {"UpperNo", 'Y', 'N', 'N', EUserInputState::ClosedUserAccepted, false},
    {"OtherKeyIgnored", 'Y', 'N', 'q', std::nullopt, true},
    {"SameLetterMeansYes", 'Y', 'Y', 'y', EUserInputState::ClosedUserAccepted, true},
};

class YesNoPollerTest : public testing::TestWithParam<YesNoCase> {};

TEST_P(YesNoPollerTest, AnswersWithItsKeys)
{
    const YesNoCase& c = GetParam();
    ScriptedKeys keys{{c.key}};
    bool answer = true;
    const KeyPoller poller = MakeYesNoPoller(keys.Source(), Fixed(EUserInputState::Active), c.yesKey, c.noKey, &answer);
    EXPECT_EQ(poller(), c.state);
    EXPECT_EQ(answer, c.answer);
}

INSTANTIATE_TEST_SUITE_P(Keys, YesNoPollerTest, testing::ValuesIn(kYesNoCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(YesNoPollerTest, KeepsTimedOutStateWithoutAnsweringKey)
{
    ScriptedKeys keys{{'x'}};
    const KeyPoller poller = MakeYesNoPoller(keys.Source(), Fixed(EUserInputState::TimedOut), 'y', 'n', nullptr);
    EXPECT_EQ(poller(), EUserInputState::TimedOut);
}

TEST(AnyKeyPollerTest, AnyKeyAcceptsAndNoKeyWaits)
{
    ScriptedKeys keys{{'z'}};
    const KeyPoller poller = MakeAnyKeyPoller(keys.Source(), Fixed(EUserInputState::Active));
    EXPECT_EQ(poller(), EUserInputState::ClosedUserAccepted);
    EXPECT_EQ(poller(), std::nullopt);
}

TEST(AnyKeyPollerTest, ReportsTimeOutSetByTimer)
{
    ScriptedKeys keys;
    const KeyPoller poller = MakeAnyKeyPoller(keys.Source(), Fixed(EUserInputState::TimedOut));
    EXPECT_EQ(poller(), EUserInputState::TimedOut);
}

class WaitForKeyTest : public testing::Test {
protected:
    ManualClock clock;
    ClockOverride useClock{clock};
    ScriptedKeys keys;
    KeyPoller poller = MakeAnyKeyPoller(keys.Source(), Fixed(EUserInputState::Active));
    static bool Never() { return false; }
};

struct TimedWaitCase {
    const char* name;
    std::uint32_t timeoutMs;
    int polls;
};

class TimedWaitTest : public WaitForKeyTest, public testing::WithParamInterface<TimedWaitCase> {};

TEST_P(TimedWaitTest, TimesOutAfterItsPolls)
{
    EXPECT_EQ(WaitForKey(poller, GetParam().timeoutMs, Never), EUserInputState::TimedOut);
    EXPECT_EQ(keys.reads, GetParam().polls);
}

const TimedWaitCase kTimedWaitCases[] = {
    {"QuarterSecond", 250, 3},
    {"Zero", 0, 1},
    {"ExactSteps", 200, 2},
};

INSTANTIATE_TEST_SUITE_P(TimeOuts, TimedWaitTest, testing::ValuesIn(kTimedWaitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WaitForKeyTest, KeyEndsTimedWait)
{
    keys.keys = {'k'};
    EXPECT_EQ(WaitForKey(poller, 250, Never), EUserInputState::ClosedUserAccepted);
    EXPECT_EQ(keys.reads, 1);
}

TEST_F(WaitForKeyTest, WaitWithoutTimeOutSleepsBetweenPolls)
{
    int polls = 0;
    const KeyPoller late = [&]() -> std::optional<EUserInputState> {
        if (++polls == 4)
            return EUserInputState::ClosedUserAccepted;
        return std::nullopt;
    };
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(WaitForKey(late, kNoTimeout, Never), EUserInputState::ClosedUserAccepted);
    EXPECT_EQ(Clock::now() - start, 3 * kIdlePollInterval);
}

TEST_F(WaitForKeyTest, EndedInputClosesWaitWithoutTimeOut)
{
    EXPECT_EQ(WaitForKey(poller, kNoTimeout, [] { return true; }), EUserInputState::ClosedInSoftware);
}

TEST_F(WaitForKeyTest, EndedInputRunsOutTimedWait)
{
    EXPECT_EQ(WaitForKey(poller, 250, [] { return true; }), EUserInputState::TimedOut);
}

// A program asked to stop waits for no answer: timed or not, the wait ends at its next poll.
TEST_F(WaitForKeyTest, AStopRequestEndsEveryWaitAtItsNextPoll)
{
    for (const std::uint32_t timeout : {kNoTimeout, std::uint32_t{60000}}) {
        SCOPED_TRACE(timeout);
        keys.reads = 0;
        int checks = 0;
        EXPECT_EQ(WaitForKey(poller, timeout, Never, [&] { return ++checks == 3; }), EUserInputState::ClosedInSoftware);
        EXPECT_EQ(keys.reads, 3);
    }
}

} // namespace
