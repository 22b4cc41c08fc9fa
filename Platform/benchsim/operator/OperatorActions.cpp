#include "benchsim/operator/OperatorActions.h"

#include <exception>

#include "benchsim/BenchModel.h"

OperatorActions::OperatorActions(Bench&) {}

void OperatorActions::add(const std::string& action, const BenchModel& owner, OperatorActionHandler handler)
{
    if (!handler)
        throw std::logic_error(owner.name() + " registers the operator action \"" + action + "\" without a handler");
    std::lock_guard lock(m_Mutex);
    const auto [it, added] = m_Actions.try_emplace(action, Registered{owner.name(), std::move(handler)});
    if (!added)
        throw std::logic_error("the operator action \"" + action + "\" belongs to " + it->second.owner + "; " +
                               owner.name() + " registers it too");
}

std::string OperatorActions::owner(const std::string& action) const
{
    std::lock_guard lock(m_Mutex);
    const auto it = m_Actions.find(action);
    return it != m_Actions.end() ? it->second.owner : std::string();
}

std::vector<std::string> OperatorActions::names() const
{
    std::lock_guard lock(m_Mutex);
    std::vector<std::string> all;
    for (const auto& entry : m_Actions)
        all.push_back(entry.first);
    return all;
}

void OperatorActions::run(const OperatorActionCall& call) const
{
    OperatorActionHandler handler;
    std::string owner;
    {
        std::lock_guard lock(m_Mutex);
        const auto it = m_Actions.find(call.action);
        if (it == m_Actions.end())
            throw OperatorActionError("no model on the bench carries it out");
        handler = it->second.handler;
        owner = it->second.owner;
    }
    // Called without the lock: the handler may look up other actions.
    try {
        handler(call);
    } catch (const std::exception& error) {
        throw OperatorActionError(owner + " refused: " + error.what());
    }
}
