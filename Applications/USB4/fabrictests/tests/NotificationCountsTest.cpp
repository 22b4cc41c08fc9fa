// TD 6.005 in the test process on the chapter bench (configuration-layer.json, the exerciser
// below the hub's downstream port, set-up type 10): the notifications counted for each timeout,
// at least two while they wait for their acknowledgement, and one alone where the router sends
// them once. The exerciser's programs read the generation file of this process's application.
#include "PcieBench.h"

#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"


#include <string>

namespace {

class NotificationCounts : public PcieBenchTest
{
protected:
    bool Run(std::initializer_list<const char*> faults)
    {
        // The bench file's exerciser files name the running program ("{app}"): here, the test's own.
        Install("configuration-layer.json", faults);
        m_State.Clear();
        return TD_6_005_NotificationAcknowledgementTest(nullptr, 0, EX_HUB_DFP1);
    }
};

TEST_F(NotificationCounts, EachTimeoutCountsResentNotificationsUnlessTheRouterSendsThemOnce)
{
    ASSERT_TRUE(Run({})) << Failures();
    for (const char* code : {"ERR_LINK", "ERR_HEC"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Count(std::string("Verified that notification packet was retried.")), 6u);
        EXPECT_EQ(Count(std::string(" ") + code + " notification packets received."), 3u);
        EXPECT_FALSE(Logged("Did not detect a retried notification packet."));
    }

    EXPECT_FALSE(Run({"router.notification.not_resent"}));
    for (const char* code : {"ERR_LINK", "ERR_HEC"}) {
        SCOPED_TRACE(code);
        const std::string single =
            std::string("1 ") + code + " notification packets received.  Did not detect a retried notification packet.";
        EXPECT_EQ(Count(single), 3u) << "one for each timeout";
        EXPECT_EQ(StatusOf(single), TEST_STATUS_ERROR);
    }
    EXPECT_EQ(StatusOf("USB4: 6.6.1"), TEST_STATUS_FAIL);
}

} // namespace
