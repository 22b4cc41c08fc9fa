#pragma once
// A model with hands-on actions for the operator's tests.
#include <map>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/operator/OperatorActions.h"

// Stands in for a model with hands-on actions (a device that can be unplugged):
// registers them when it is made, records every call and refuses when told to.
class Hands : public BenchModel
{
public:
    Hands(Bench& bench, std::vector<std::string> actions) : BenchModel(bench, "hands")
    {
        for (const std::string& action : actions)
            bench.attachment<OperatorActions>().add(action, *this, [this](const OperatorActionCall& call) {
                if (!refusal.empty())
                    throw std::runtime_error(refusal);
                calls.push_back(call.action + " for \"" + call.prompt + "\"");
                arguments = call.arguments;
                captures = call.captures;
                if (call.marked)
                    *call.marked = marks;
            });
    }
    void describe(std::ostream& out) const override { out << name() << '\n'; }

    std::vector<std::string> calls;
    std::map<std::string, std::string> arguments;
    std::vector<std::string> captures;
    std::string refusal;
    // What the action marks on a judged multiple-selection prompt.
    std::vector<std::string> marks;
};

struct HandsPart : BenchPart {
    std::vector<std::string> actions;
    explicit HandsPart(std::vector<std::string> a) : actions(std::move(a)) {}
    void make(Bench& bench) const override { bench.add<Hands>(actions); }
};
