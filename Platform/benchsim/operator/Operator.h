#pragma once
// The bench's operator: the hands that plug, unplug, move and power-cycle when
// a prompt asks. It observes the prompts of the process (while its bench is the
// bench of the process), takes the first rule whose pattern matches a prompt's
// text, carries out the rule's action through the model that registered it
// (OperatorActions) and answers as the rule says, or leaves the answer to the
// person. Every prompt and answer goes to the event log; an action that cannot
// be carried out, or an answer that does not fit the prompt, is logged as
// refused and the prompt is left to the person.

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "benchsim/BenchBuilder.h"
#include "benchsim/BenchModel.h"
#include "benchsim/operator/OperatorRule.h"
#include "conformkit/input/PromptObserver.h"

// The builder's part that makes the operator, with its rules in order.
struct OperatorPart : BenchPart {
    std::vector<OperatorRule> rules;
    void make(Bench& bench) const override;
};

class Operator : public BenchModel, public CPromptObserver
{
public:
    // Throws std::invalid_argument for a rule with a problem.
    Operator(Bench& bench, const std::vector<OperatorRule>& rules);
    ~Operator() override;

    void describe(std::ostream& out) const override;
    std::vector<OperatorRule> rules() const;

    std::optional<CPromptAnswer> PromptRaised(const CPromptQuestion& question) override;
    void PromptClosed(const CPromptQuestion& question, const CPromptAnswer& answer, bool answeredByObserver) override;

    // Makes the operator of `bench` the prompt observer of the process, or
    // none when the bench (or null) has no operator.
    static void ObservePromptsOf(Bench* bench);

private:
    struct Rule {
        OperatorRule rule;
        std::optional<std::regex> compiled;
    };
    // The first rule that matches, with the groups a regular expression captured.
    const Rule* match(const std::string& text, std::vector<std::string>& captures) const;

    std::vector<Rule> m_Rules;
};
