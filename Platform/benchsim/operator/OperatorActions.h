#pragma once
// What the operator's hands can do on one bench: named actions ("unplug",
// "plug", "move", "power_cycle"), each carried out by the model that registered
// it. A model registers its actions when it is made, whatever the order of the
// models, through the bench's attachment:
//
//   bench.attachment<OperatorActions>().add("unplug", *this, [this](const OperatorActionCall& call) {
//       unplug(call.arguments.at("port"));   // throw to refuse: the reason goes to the event log
//   });
//
// The handler runs on the thread that raised the prompt, before the prompt is
// answered; it must not wait for the prompt.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class Bench;
class BenchModel;

struct OperatorActionCall {
    const std::string& action;
    // The text of the prompt that asked for it.
    const std::string& prompt;
    // The rule's arguments, and the groups a regular-expression rule captured.
    const std::map<std::string, std::string>& arguments;
    const std::vector<std::string>& captures;
    // Where the action gives its judgement for a rule whose answer is judged: yes or no.
    std::optional<bool>* verdict = nullptr;
    // For a judged multiple-selection prompt: its items, and where the action puts those it marks.
    const std::vector<std::string>* items = nullptr;
    std::vector<std::string>* marked = nullptr;
};

// A handler refuses by throwing; its message says why.
using OperatorActionHandler = std::function<void(const OperatorActionCall&)>;

class OperatorActionError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class OperatorActions
{
public:
    explicit OperatorActions(Bench& bench);

    // One model per action: registering a name twice throws std::logic_error
    // naming both models.
    void add(const std::string& action, const BenchModel& owner, OperatorActionHandler handler);
    // The model that carries out an action; empty when none registered it.
    std::string owner(const std::string& action) const;
    std::vector<std::string> names() const;

    // Carries out the action. Throws OperatorActionError when no model
    // registered it or its handler refused.
    void run(const OperatorActionCall& call) const;

private:
    struct Registered {
        std::string owner;
        OperatorActionHandler handler;
    };
    mutable std::mutex m_Mutex;
    std::map<std::string, Registered> m_Actions;
};
