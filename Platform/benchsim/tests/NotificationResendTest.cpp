// What routers send unasked and send again: an error they raise goes every
// Notification Timeout until a Notification Acknowledgement, an error that
// answers a request once; hot plug events report each lane adapter (its
// Plugged bit follows what was reported), one outstanding a router, and a
// resend never crowds an answer out of the receive ring. The hot plug and
// notification faults beside the conforming routers.
//
//   [Host]
//     1 |
//   [Device 1]
//     3 |
//   [Device 2]
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "ControlClient.h"
#include "LinkBench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/ModelValues.h"

namespace resendtest {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

class NotificationResend : public LinkBench
{
protected:
    // The adapters of the hot plug events that arrived, unplugs negative.
    std::vector<int> Events()
    {
        std::vector<int> adapters;
        for (const Answer& event : Take(Answer::Kind::HotPlugEvent))
            adapters.push_back(event.unplug ? -int(event.hotPlugAdapter) : int(event.hotPlugAdapter));
        return adapters;
    }
    std::size_t Errors(EventCode code)
    {
        std::size_t count = 0;
        for (const Answer& answer : m_Client->take())
            count += answer.is(code) ? 1 : 0;
        return count;
    }
    bool Plugged(const Route& route, std::uint8_t adapter) { return (Peek(route, adapter, ADP_CS_4) & ADP_CS_4_PLUGGED) != 0; }
};

TEST_F(NotificationResend, AnErrorRaisedUnaskedGoesUntilItsAcknowledgementOneAnsweringARequestOnce)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "not resent" : "conforming");
        BuildTwoDeep(faulty ? "router.notification.not_resent" : nullptr);
        m_Fabric->raise(kDevice1, EventCode::ERR_LINK, 3);
        EXPECT_EQ(Errors(EventCode::ERR_LINK), 1u);
        m_Clock.advance(10ms);
        EXPECT_EQ(Errors(EventCode::ERR_LINK), faulty ? 0u : 1u) << "again a Notification Timeout later";
        m_Clock.advance(10ms);
        EXPECT_EQ(Errors(EventCode::ERR_LINK), faulty ? 0u : 1u);
        m_Client->send(EncodeNotificationAck(kDevice1), Pdf::NotificationAck);
        m_Clock.advance(50ms);
        EXPECT_EQ(Errors(EventCode::ERR_LINK), 0u) << "acknowledged";

        m_Client->send(EncodeReadRequest(kDevice1, ConfigHeader{0x1000, 1, 0, Space::Router, 0}), Pdf::Read);
        EXPECT_EQ(Errors(EventCode::ERR_ADDR), 1u);
        m_Clock.advance(50ms);
        EXPECT_EQ(Errors(EventCode::ERR_ADDR), 0u) << "an answer goes once";
    }
}

TEST_F(NotificationResend, EachLaneReportsItsOwnEventAndItsPluggedBitFollowsWhatWasReported)
{
    BuildTwoDeep();
    EXPECT_TRUE(Plugged(kDevice1, 3));
    EXPECT_TRUE(Plugged(kDevice1, 4));
    m_Fabric->unplug(kDevice2);
    EXPECT_EQ(Events(), std::vector<int>{-3}) << "lane 1's unplug waits behind lane 0's";
    EXPECT_FALSE(Plugged(kDevice1, 3));
    EXPECT_TRUE(Plugged(kDevice1, 4)) << "not reported yet";
    m_Client->acknowledgeHotPlug(kDevice1, 3, true);
    EXPECT_EQ(Events(), std::vector<int>{-4});
    EXPECT_FALSE(Plugged(kDevice1, 4));
    m_Client->acknowledgeHotPlug(kDevice1, 4, true);

    m_Fabric->plug(kDevice2);
    m_Clock.advance(1s);
    const std::vector<int> plugged = Events();
    ASSERT_FALSE(plugged.empty());
    EXPECT_EQ(plugged.front(), 3);
    EXPECT_TRUE(Plugged(kDevice1, 3));
    EXPECT_FALSE(Plugged(kDevice1, 4));
}

TEST_F(NotificationResend, AHeldChangeUndoneIsToldAfterTheAcknowledgementAndItsUndoingAfterIt)
{
    BuildTwoDeep();
    m_Fabric->unplug(kDevice2);
    EXPECT_EQ(Events(), std::vector<int>{-3});
    m_Fabric->plug(kDevice2);
    m_Clock.advance(1s);
    Events();
    m_Client->acknowledgeHotPlug(kDevice1, 3, true);
    EXPECT_EQ(Events(), std::vector<int>{-4}) << "lane 1's unplug, held while lane 0's waited";
    EXPECT_FALSE(Plugged(kDevice1, 4));
    m_Client->acknowledgeHotPlug(kDevice1, 4, true);
    EXPECT_EQ(Events(), std::vector<int>{3});
    m_Client->acknowledgeHotPlug(kDevice1, 3, false);
    EXPECT_EQ(Events(), std::vector<int>{4});
    m_Client->acknowledgeHotPlug(kDevice1, 4, false);
    m_Clock.advance(100ms);
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(Plugged(kDevice1, 4));
}

TEST_F(NotificationResend, AnAdapterFlappingWhileItsEventsWaitTellsItsFirstChangeThenItsLastState)
{
    BuildTwoDeep();
    for (int flap = 0; flap < 3; ++flap) {
        m_Fabric->unplug(kDevice2);
        m_Clock.advance(1ms);
        m_Fabric->plug(kDevice2);
        m_Clock.advance(1s);
    }
    std::vector<int> told = Events();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.front(), -3);
    for (const int next : {-4, 3, 4}) {
        const int acknowledged = told.back();
        m_Client->acknowledgeHotPlug(kDevice1, static_cast<std::uint8_t>(std::abs(acknowledged)), acknowledged < 0);
        told = Events();
        EXPECT_EQ(told, std::vector<int>{next});
        if (told.empty())
            return;
    }
    m_Client->acknowledgeHotPlug(kDevice1, 4, false);
    m_Clock.advance(100ms);
    EXPECT_TRUE(Events().empty()) << "three flaps, told as one unplug and one plug a lane";
}

TEST_F(NotificationResend, AChangeUndoneBeforeItFellDueIsNotTold)
{
    BuildTwoDeep();
    m_Fabric->unplug(kDevice2);
    EXPECT_EQ(Events(), std::vector<int>{-3});
    m_Client->acknowledgeHotPlug(kDevice1, 3, true);
    EXPECT_EQ(Events(), std::vector<int>{-4});
    m_Client->acknowledgeHotPlug(kDevice1, 4, true);
    m_Fabric->plug(kDevice2);
    m_Clock.advance(model::kLinkTrainingTime / 2);
    m_Fabric->unplug(kDevice2);
    m_Clock.advance(1s);
    EXPECT_TRUE(Events().empty()) << "unplugged again while its link still trained";
    EXPECT_FALSE(Plugged(kDevice1, 3));
    EXPECT_FALSE(Plugged(kDevice1, 4));
}

struct HotPlugFaultCase {
    const char* fault;
    // Before lane 0's unplug is acknowledged, 10 ms after it went.
    std::vector<int> beforeAck;
    // Sent at the acknowledgement and in the 10 ms after it.
    std::vector<int> afterAck;
};

TEST_F(NotificationResend, HotPlugFaultsChangeWhatComesAroundTheAcknowledgement)
{
    const HotPlugFaultCase cases[] = {
        {nullptr, {-3}, {-4, -4}},
        {"router.hot_plug.not_held", {-4}, {-4}},
        {"router.hot_plug.sent_while_waiting", {-3, -4}, {-4}},
        {"router.hot_plug.held_event_dropped", {-3}, {}},
        {"router.hot_plug.resent_after_ack", {-3}, {-4, -4, -3}},
    };
    for (const HotPlugFaultCase& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        BuildTwoDeep(c.fault);
        m_Fabric->unplug(kDevice2);
        Events();
        m_Clock.advance(10ms);
        EXPECT_EQ(Events(), c.beforeAck);
        m_Client->acknowledgeHotPlug(kDevice1, 3, true);
        m_Clock.advance(10ms);
        std::vector<int> after = Events();
        std::sort(after.begin(), after.end());
        std::vector<int> expected = c.afterAck;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(after, expected);
    }
}

TEST_F(NotificationResend, AnAcknowledgedEventResentByTheFaultStopsAfterTwoSeconds)
{
    BuildTwoDeep("router.hot_plug.resent_after_ack");
    m_Fabric->unplug(kDevice2);
    Events();
    m_Client->acknowledgeHotPlug(kDevice1, 3, true);
    m_Client->acknowledgeHotPlug(kDevice1, 4, true);
    for (int look = 0; look < 300; ++look) {
        m_Clock.advance(10ms);
        m_Client->take();
    }
    EXPECT_TRUE(Events().empty());
    EXPECT_EQ(m_Fabric->unacknowledgedHotPlugs(kDevice1), 0u);
}

TEST_F(NotificationResend, AnUnenumeratedRouterHoldsItsEventsUnlessTheFaultSendsThem)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "sent unenumerated" : "conforming");
        BuildTwoDeep(faulty ? "router.hot_plug.sent_unenumerated" : nullptr);
        m_Fabric->unplug(kDevice1);
        m_Clock.advance(1s);
        m_Client->take();
        m_Client->acknowledgeHotPlug(kHost, 1, true);
        m_Client->acknowledgeHotPlug(kHost, 2, true);
        m_Fabric->plug(kDevice1);
        m_Clock.advance(1s);
        std::size_t fromHub = 0;
        for (const Answer& event : Take(Answer::Kind::HotPlugEvent))
            fromHub += event.route == kDevice1 ? 1 : 0;
        EXPECT_EQ(fromHub > 0, faulty) << "the hub powered on again without a topology ID";
    }
}

TEST_F(NotificationResend, ResendsLeaveRoomInTheReceiveRingForTheAnswers)
{
    BuildTwoDeep();
    m_Fabric->unplug(kDevice2);
    for (int look = 0; look < 100; ++look) {
        m_Clock.advance(10ms);
        m_Fabric->catchUp();
    }
    EXPECT_TRUE(m_Client->readDword(kDevice1, Space::Router, 0, 0).has_value());
    EXPECT_EQ(Events().size(), 24u) << "32 descriptors, 8 kept free, one software's";
}

} // namespace resendtest
