// The Sequence bit in Notification Packet capability: enabled, a router's notifications carry its
// Sequence bit, which toggles when an Enhanced Notification Acknowledgement carrying the same bit
// acknowledges it (one carrying the other bit acknowledges nothing, a plain acknowledgement
// toggles nothing); disabled, the bit is 0. The fault keeps the bit beside the conforming router.
//
//   [Host]       version 2, under test
//     1 |
//   [Device 1]
#include <gtest/gtest.h>

#include "RouterClient.h"
#include "benchsim/fabric/ModelValues.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

const Route kSequenceHost{};

class NotificationSequenceBench : public ::testing::Test
{
protected:
    void Make(const char* fault, bool enable)
    {
        m_Bench.makeHostUnderTest(fault);
        ASSERT_EQ(m_Bench.setCapability(kSequenceHost, RouterCapability::SequenceBitInNotification, enable), 0u);
        m_Completion = m_Bench.notifications(EventCode::ROP_CMPLT);
    }
    // The Sequence bits of the ERR_HEC notifications that arrived.
    std::vector<bool> Raised()
    {
        std::vector<bool> bits;
        for (const Answer& answer : m_Bench.notifications(EventCode::ERR_HEC))
            bits.push_back(answer.notification.sq);
        return bits;
    }
    // An ERR_HEC raised now: its Sequence bit.
    bool Raise()
    {
        m_Bench.fabric().raise(kSequenceHost, EventCode::ERR_HEC, 1);
        const std::vector<bool> bits = Raised();
        EXPECT_EQ(bits.size(), 1u);
        return !bits.empty() && bits.front();
    }
    void Acknowledge(bool sq)
    {
        m_Bench.control().send(EncodeEnhancedNotificationAck(kSequenceHost, sq), Pdf::EnhancedNotificationAck);
    }
    // Whether the router resent its error a Notification Timeout later.
    bool Resent()
    {
        m_Bench.clock().advance(std::chrono::milliseconds(model::kNotificationTimeoutReset) + 1ms);
        return !Raised().empty();
    }

    RouterBench m_Bench;
    std::vector<Answer> m_Completion;
};

TEST_F(NotificationSequenceBench, EnabledTheBitTogglesWithEachEnhancedAcknowledgementOfIt)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.notification.sequence_constant"}) {
        SCOPED_TRACE(fault ? fault : "conforming");
        Make(fault, true);
        ASSERT_EQ(m_Completion.size(), 1u);
        EXPECT_FALSE(m_Completion[0].notification.sq) << "the bit starts at 0";
        EXPECT_FALSE(Raise());
        Acknowledge(true);
        EXPECT_TRUE(Resent()) << "the other bit acknowledges nothing";
        Acknowledge(false);
        EXPECT_FALSE(Resent());
        const bool toggled = fault == nullptr;
        EXPECT_EQ(Raise(), toggled);
        EXPECT_EQ(Raised().size(), 0u);
        m_Bench.control().send(EncodeNotificationAck(kSequenceHost), Pdf::NotificationAck);
        EXPECT_FALSE(Resent()) << "a plain acknowledgement ends the resends";
        EXPECT_EQ(Raise(), toggled) << "and leaves the bit";
        Acknowledge(toggled);
        EXPECT_FALSE(Resent());
        EXPECT_FALSE(Raise());
    }
}

TEST_F(NotificationSequenceBench, DisabledTheBitIsZeroAndAnyEnhancedAcknowledgementAcknowledges)
{
    Make(nullptr, false);
    for (const bool sq : {true, false}) {
        EXPECT_FALSE(Raise());
        Acknowledge(sq);
        EXPECT_FALSE(Resent());
    }
}

} // namespace
