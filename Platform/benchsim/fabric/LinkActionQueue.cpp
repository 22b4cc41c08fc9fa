#include "benchsim/fabric/LinkActionQueue.h"

#include <algorithm>

namespace fabric {

void LinkActionQueue::add(std::uint64_t program, const Route& exerciser, TimedLinkAction action)
{
    m_Pending.push_back({program, exerciser, std::move(action)});
}

void LinkActionQueue::hasten(std::uint64_t program, Clock::duration by)
{
    for (Pending& pending : m_Pending)
        if (pending.program == program)
            pending.action.due -= by;
}

void LinkActionQueue::drop(std::uint64_t program)
{
    std::erase_if(m_Pending, [program](const Pending& pending) { return pending.program == program; });
}

std::vector<LinkActionQueue::Pending> LinkActionQueue::due(Clock::time_point now)
{
    const auto late = std::stable_partition(m_Pending.begin(), m_Pending.end(),
                                            [now](const Pending& pending) { return pending.action.due <= now; });
    std::vector<Pending> taken(std::make_move_iterator(m_Pending.begin()), std::make_move_iterator(late));
    m_Pending.erase(m_Pending.begin(), late);
    std::stable_sort(taken.begin(), taken.end(),
                     [](const Pending& a, const Pending& b) { return a.action.due < b.action.due; });
    return taken;
}

} // namespace fabric
