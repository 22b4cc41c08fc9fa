// Prompts to the operator, the set-up reminder, the Thunderbolt 3 router IDs
// and the device-under-test report entries.
#include "SetupBench.h"

#include "fabrictests/procedures/OperatorPrompts.h"
#include "fabrictests/setup/SetupTypes.h"

namespace {

class OperatorPrompts : public SetupBenchTest
{
protected:
    //   [Host]   with the operator's rules
    void InstallWith(std::vector<OperatorRule> rules)
    {
        BenchBuilder builder;
        builder.host().operatorRules(rules);
        Install(builder);
    }
};

TEST(Tbt3RouterIds, ListedIdsOnlyAndExactly)
{
    for (unsigned id : {0x1575u, 0x1578u, 0x15B5u, 0x15C0u, 0x15D2u, 0x15DAu, 0x15E7u, 0x15EAu})
        EXPECT_TRUE(isTBT3RouterID(id)) << std::hex << id;
    // Between listed IDs, around them, and the bench's own routers.
    for (unsigned id : {0x1579u, 0x15B7u, 0x15E9u, 0x0u, 0x2000u, 0x115EAu})
        EXPECT_FALSE(isTBT3RouterID(id)) << std::hex << id;
}

TEST_F(OperatorPrompts, PassFailIsTrueOnlyForTheTrueButton)
{
    InstallWith({Answer("Is the light on?", OperatorReply::Yes), Answer("Is the light off?", OperatorReply::No)});
    EXPECT_TRUE(showPassFailWindow("Is the light on?", "OK", "Cancel"));
    EXPECT_FALSE(showPassFailWindow("Is the light off?", "OK", "Cancel"));
    // Nobody answers: the prompt ends without the true button.
    EXPECT_FALSE(showPassFailWindow("Anyone there?", "OK", "Cancel"));
}

TEST_F(OperatorPrompts, SetupReminderNamesTheSetup)
{
    InstallWith({Answer("Ensure that the compliance device", OperatorReply::OK)});
    PromptForSetup(AN_HUB_DFP1, USAGE_DIRECT_CONNECT);
    const std::vector<std::string> prompts = Prompts();
    ASSERT_FALSE(prompts.empty());
    EXPECT_NE(prompts.front().find("as described in the Test Specification for DC_HUB_DFP1."), std::string::npos)
        << prompts.front();
}

TEST_F(OperatorPrompts, OneMinuteIsSixtyOneSecondWaits)
{
    InstallWith({});
    const auto before = m_clock.now();
    sleepForOneMinute();
    EXPECT_EQ(m_clock.now() - before, std::chrono::seconds(60));
    EXPECT_TRUE(Logged("Waiting 1 minute..."));
}

// A USB connection is required and the helper holds no device under test.
TEST_F(OperatorPrompts, DeviceInfoWithoutADeviceWarnsAndSkipsTheDevice)
{
    InstallWith({});
    LogDeviceInfo();
    EXPECT_EQ(StatusOf("No device under test."), TEST_STATUS_WARNING);
    EXPECT_FALSE(Logged("Topology:"));
}

} // namespace
