// "operator": the operator's rules, tried in order against each prompt's text;
// the first that matches takes the prompt:
//   "operator": { "rules": [
//     { "text": "Disconnect the compliance device", "action": "unplug", "answer": "OK" },
//     { "regex": "^Move the device to port ([0-9]+)", "action": "move", "arguments": {"from": 1} },
//     { "text": "Enter the lane count", "value": 2 },
//     { "text": "Choose the link speed", "item": "Gen 3" },
//     { "text": "Mark The Failed Tests", "items": ["#4.2.1.1"] },
//     { "text": "image is visible", "action": "dp_look", "answer": "Judged" },
//     { "text": "Select the VIF", "file": "/benches/product.xml" },
//     { "text": "traffic generator bat file", "file": "tools/pcie_traffic" }
//   ] }
// "text" is found anywhere in the prompt's text; "regex" is an ECMAScript
// regular expression searched for in it, whose groups the action receives.
// "answer" is one of OK, Yes, No, Cancel and Quit, or Judged: a yes/no prompt
// answered as the rule's action judges, or a multiple-selection prompt with the
// items the action marks; "items" marks those of a
// multiple-selection prompt (an empty list marks none); "value" (an integer, or an
// item's index), "item" and "file" (a picker's answer; a relative path is taken
// from the working folder) imply OK. A rule without any of them acts
// and lets the person answer.
#include <cstdint>
#include <string>
#include <vector>

#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/file/BenchSection.h"
#include "benchsim/operator/OperatorRule.h"

namespace {

// An argument is text or a whole number, which the handler receives as its decimal text.
std::string Argument(const BenchJson& value)
{
    if (value.raw().IsString())
        return value.text();
    if (!value.raw().IsUint64())
        value.fail("must be a string or a whole number");
    return std::to_string(value.raw().GetUint64());
}

std::string NonEmptyText(const BenchJson& value)
{
    std::string text = value.text();
    if (text.empty())
        value.fail("must not be empty");
    return text;
}

OperatorRule ReadRule(const BenchJson& entry)
{
    entry.allowMembers({"text", "regex", "answer", "value", "item", "items", "file", "action", "arguments"});
    OperatorRule rule;
    if (entry.has("text") == entry.has("regex"))
        entry.fail("must give either \"text\" or \"regex\"");
    rule.regex = entry.has("regex");
    const BenchJson pattern = entry.member(rule.regex ? "regex" : "text");
    rule.pattern = pattern.text();
    if (const std::optional<std::string> why = rule.patternProblem())
        pattern.fail(*why);
    if (entry.has("answer")) {
        const BenchJson answer = entry.member("answer");
        rule.judged = answer.text() == "Judged";
        rule.reply = OperatorReplyNamed(answer.text());
        if (!rule.reply && !rule.judged)
            answer.fail("must be one of \"OK\", \"Yes\", \"No\", \"Cancel\", \"Quit\" and \"Judged\"");
    }
    if (entry.has("value"))
        rule.value = entry.member("value").number(0, UINT64_MAX);
    if (entry.has("item"))
        rule.item = entry.member("item").text();
    if (entry.has("items")) {
        rule.items.emplace();
        for (const BenchJson& item : entry.member("items").elements())
            rule.items->push_back(item.text());
    }
    if (entry.has("file"))
        rule.file = NonEmptyText(entry.member("file"));
    if (entry.has("action")) {
        const BenchJson action = entry.member("action");
        rule.action = action.text();
        if (!WellFormedActionName(rule.action))
            action.fail("must be a lower-case name such as \"power_cycle\"");
    }
    if (entry.has("arguments"))
        for (const auto& [name, value] : entry.member("arguments").members())
            if (!rule.arguments.emplace(name, Argument(value)).second)
                value.fail("appears twice");
    if (const std::optional<std::string> problem = rule.problem())
        entry.fail(*problem);
    return rule;
}

void ReadOperator(const BenchJson& section, BenchBuilder& builder)
{
    section.allowMembers({"rules"});
    std::vector<OperatorRule> rules;
    if (section.has("rules"))
        for (const BenchJson& entry : section.member("rules").elements())
            rules.push_back(ReadRule(entry));
    builder.operatorRules(rules);
}

const BenchSection kOperatorSection{"operator", &ReadOperator};

} // namespace
