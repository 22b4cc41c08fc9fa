#include "benchsim/operator/Operator.h"

#include <algorithm>
#include <mutex>
#include <ostream>
#include <stdexcept>

#include "benchsim/Bench.h"
#include "benchsim/operator/OperatorActions.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

namespace {

// The operator that the bench made the prompt observer, so that it is taken
// away again with its bench.
std::mutex g_ObserverMutex;
Operator* g_Observing = nullptr;

std::string PromptLine(const CPromptQuestion& question)
{
    return std::string(PromptKindName(question.kind)) + " \"" + question.text + "\"";
}

} // namespace

void OperatorPart::make(Bench& bench) const
{
    bench.add<Operator>(rules);
}

Operator::Operator(Bench& bench, const std::vector<OperatorRule>& rules) : BenchModel(bench, "operator")
{
    for (const OperatorRule& rule : rules) {
        if (const std::optional<std::string> problem = rule.problem())
            throw std::invalid_argument("operator rule " + std::to_string(m_Rules.size() + 1) + " " + *problem);
        m_Rules.push_back({rule, rule.regex ? std::optional<std::regex>(std::regex(rule.pattern)) : std::nullopt});
    }
}

Operator::~Operator()
{
    std::lock_guard lock(g_ObserverMutex);
    if (g_Observing == this) {
        InstallPromptObserver(nullptr);
        g_Observing = nullptr;
    }
}

void Operator::ObservePromptsOf(Bench* bench)
{
    Operator* const next = bench ? bench->find<Operator>() : nullptr;
    std::lock_guard lock(g_ObserverMutex);
    if (next == g_Observing)
        return;
    InstallPromptObserver(next);
    g_Observing = next;
}

void Operator::describe(std::ostream& out) const
{
    out << name() << ": " << m_Rules.size() << (m_Rules.size() == 1 ? " rule" : " rules")
        << ", the first that matches a prompt's text takes it; the person answers the rest\n";
    const OperatorActions& actions = bench().attachment<OperatorActions>();
    for (std::size_t i = 0; i < m_Rules.size(); ++i) {
        const OperatorRule& rule = m_Rules[i].rule;
        out << "  " << i + 1 << ". " << rule.describe();
        if (!rule.action.empty() && actions.owner(rule.action).empty())
            out << " (no model carries out \"" << rule.action << "\")";
        out << '\n';
    }
    const bool choosesByIndex = std::any_of(m_Rules.begin(), m_Rules.end(), [](const Rule& rule) {
        return rule.rule.value.has_value();
    });
    if (choosesByIndex)
        out << "  A \"value\" on a selection chooses the item of that index, counted from 0 (the console lists the "
               "items from 1); \"item\" names the item by its text\n";
}

std::vector<OperatorRule> Operator::rules() const
{
    std::vector<OperatorRule> all;
    for (const Rule& rule : m_Rules)
        all.push_back(rule.rule);
    return all;
}

const Operator::Rule* Operator::match(const std::string& text, std::vector<std::string>& captures) const
{
    for (const Rule& rule : m_Rules) {
        if (!rule.compiled) {
            if (text.find(rule.rule.pattern) != std::string::npos)
                return &rule;
            continue;
        }
        std::smatch found;
        if (std::regex_search(text, found, *rule.compiled)) {
            for (std::size_t group = 1; group < found.size(); ++group)
                captures.push_back(found[group].str());
            return &rule;
        }
    }
    return nullptr;
}

std::optional<CPromptAnswer> Operator::PromptRaised(const CPromptQuestion& question)
{
    const std::string prompt = PromptLine(question);
    std::vector<std::string> captures;
    const Rule* const matched = match(question.text, captures);
    if (!matched) {
        events().prompt(source(), false, prompt + " raised; no rule matches, the person answers");
        return std::nullopt;
    }
    const OperatorRule& rule = matched->rule;
    const std::string number = std::to_string(matched - m_Rules.data() + 1);
    events().prompt(source(), false, prompt + " raised; rule " + number + " matches");

    // A rule that cannot answer this prompt does nothing at all: half of it would mislead.
    const OperatorAnswer answer = AnswerPrompt(rule, question);
    if (!answer.problem.empty()) {
        events().refused(source(), "rule " + number + " cannot answer the " + prompt + ": " + answer.problem +
                                       "; the person answers");
        // What follows (nothing chosen, a device not found) would otherwise point nowhere near the rule.
        if (CAppState::AppStateSet() && CAppState::LogEnabled())
            CAppState::Log()->PrintLnOnly(0, "bench operator: rule \"%s\" cannot answer: %s", rule.pattern,
                                          answer.problem);
        return std::nullopt;
    }
    std::optional<bool> verdict;
    std::vector<std::string> marked;
    const bool marks = rule.judged && question.kind == EPromptKind::SelectMultipleItems;
    if (!rule.action.empty()) {
        try {
            bench().attachment<OperatorActions>().run({rule.action, question.text, rule.arguments, captures,
                                                       rule.judged && !marks ? &verdict : nullptr,
                                                       marks ? &question.items : nullptr, marks ? &marked : nullptr});
        } catch (const OperatorActionError& error) {
            // Answering as if it had been done would pass a check that should fail.
            events().refused(source(), "cannot do \"" + rule.action + "\" for the " + prompt + ": " + error.what() +
                                           "; the person answers");
            return std::nullopt;
        }
        events().note(source(), "did \"" + rule.action + "\" for the " + prompt);
    }
    if (!rule.judged)
        return answer.answer;
    if (marks) {
        const OperatorAnswer judged = MarkJudgedItems(marked, question);
        if (!judged.problem.empty())
            events().refused(source(), "\"" + rule.action + "\" marked what the " + prompt + " does not list: " +
                                           judged.problem + "; the person answers");
        return judged.answer;
    }
    if (!verdict) {
        events().refused(source(), "\"" + rule.action + "\" judged nothing for the " + prompt + "; the person answers");
        return std::nullopt;
    }
    CPromptAnswer judged = *answer.answer;
    judged.choice = *verdict;
    return judged;
}

void Operator::PromptClosed(const CPromptQuestion& question, const CPromptAnswer& answer, bool answeredByObserver)
{
    const std::string prompt = PromptLine(question);
    if (answer.state == EUserInputState::Active)
        events().prompt(source(), true, prompt + " stays open while the test goes on");
    else
        events().prompt(source(), true,
                        prompt + " answered by " + (answeredByObserver ? "the operator" : "the person") + ": " +
                            AnswerText(question, answer));
}
