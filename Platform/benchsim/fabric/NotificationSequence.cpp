/*
 * Tracks a router's Sequence bit: notificationSequence gives the value for a notification's first
 * send, and enhancedAcknowledgement compares the bit that comes back and flips the stored one on a
 * match.
 */
#include "benchsim/fabric/NotificationSequence.h"

#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

const FaultSwitch kSequenceConstant{
    "router.notification.sequence_constant",
    "The router under test keeps the Sequence bit of its notifications when an Enhanced Notification "
    "Acknowledgement acknowledges it, so TD 8.101 finds the bit unchanged between two ERR_HEC notifications while "
    "the Sequence bit capability is enabled."};

bool NotificationSequence::acknowledge(bool enabled, bool sq, bool keep) noexcept
{
    if (!enabled)
        return true;
    // With m_Bit false and keep off, an acknowledgement carrying 0 sets it true; the same one
    // again no longer matches and returns false.
    if (sq != m_Bit)
        return false;
    if (!keep)
        m_Bit = !m_Bit;
    return true;
}

bool Router::notificationSequence() const
{
    return m_Sequence.carried(capabilityEnabled(regs::RouterCapability::SequenceBitInNotification));
}

bool Router::enhancedAcknowledgement(bool sq)
{
    return m_Sequence.acknowledge(capabilityEnabled(regs::RouterCapability::SequenceBitInNotification), sq,
                                  m_Fabric.faultAt(*this, kSequenceConstant));
}

} // namespace fabric
