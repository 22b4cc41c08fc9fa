#pragma once
// One rule of the bench's operator: which prompts it takes (a pattern matched
// against the prompt's text), what it does with its hands (an action that a
// model registered) and what it answers. A rule without an answer only acts
// and leaves the answer to the person.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "conformkit/input/PromptObserver.h"

// The buttons the operator presses.
enum class OperatorReply : std::uint8_t { OK, Yes, No, Cancel, Quit };

struct OperatorRule {
    // Plain text found anywhere in the prompt's text (case counts), or with
    // `regex` an ECMAScript regular expression searched for in it.
    std::string pattern{};
    bool regex = false;
    // The answer: a button, and what to enter or choose. A value, item or file
    // implies OK; none of them and no button leaves the answer to the person.
    std::optional<OperatorReply> reply{};
    std::optional<std::uint64_t> value{}; // the integer to enter, or the index of the item to choose
    std::optional<std::string> item{};    // the text of the item to choose
    std::optional<std::string> file{};    // the file a picker picks
    // The items a multiple-selection prompt gets marked (none: accepted with nothing marked).
    std::optional<std::vector<std::string>> items{};
    // A yes/no prompt answered as the action judges (OperatorActionCall::verdict), or a
    // multiple-selection prompt with the items the action marks (OperatorActionCall::marked).
    bool judged = false;
    // Done before answering; empty for none. The handler receives the arguments.
    std::string action{};
    std::map<std::string, std::string> arguments{};

    bool answers() const noexcept { return reply || value || item || file || items || judged; }
    // What is wrong with the rule itself, or nothing; the first for its pattern alone.
    std::optional<std::string> patternProblem() const;
    std::optional<std::string> problem() const;
    // "text \"Disconnect\": unplug, then answer OK", for `benchsim show`.
    std::string describe() const;
};

std::string_view OperatorReplyName(OperatorReply reply);
std::optional<OperatorReply> OperatorReplyNamed(std::string_view name);
// Lower-case letters, digits and underscores, starting with a letter ("power_cycle").
bool WellFormedActionName(std::string_view name);

// A file the operator names: one starting "{documents}/" lies in the documents folder the
// programs use (where a lab looks for a run's files), one starting "~/" in the home folder of the
// person at the bench (HOME), so runs side by side, each with a home of its own, keep their files
// apart; any other is as written.
std::string OperatorPath(const std::string& file);

// The rule's answer to a prompt, or why the rule cannot answer that prompt.
struct OperatorAnswer {
    std::optional<CPromptAnswer> answer;
    std::string problem;
};
OperatorAnswer AnswerPrompt(const OperatorRule& rule, const CPromptQuestion& question);
// A judged multiple-selection answer: the items an action marked, each found among the prompt's.
OperatorAnswer MarkJudgedItems(const std::vector<std::string>& marked, const CPromptQuestion& question);

// "yes/no prompt", "integer prompt", ... for the event log.
std::string_view PromptKindName(EPromptKind kind);
// "Yes", "Cancel", "7", "item 2 \"Gen 3\"", "Timed Out", ... for the event log.
std::string AnswerText(const CPromptQuestion& question, const CPromptAnswer& answer);
