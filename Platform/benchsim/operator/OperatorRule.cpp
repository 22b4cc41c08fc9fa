#include "benchsim/operator/OperatorRule.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <regex>

#include "groundwork/StandardFolders.h"

namespace {

// A file the operator saves where the programs keep their own files: the documents folder as
// they find it (below the working folder when the home has none).
constexpr std::string_view kDocumentsFolder = "{documents}/";

constexpr std::size_t kMaxPatternLength = 1024;

constexpr std::array<std::string_view, 5> kReplyNames{"OK", "Yes", "No", "Cancel", "Quit"};

constexpr std::array<std::string_view, 8> kPromptKindNames{
    "yes/no prompt",      "integer prompt", "selection prompt",    "multiple-selection prompt",
    "information prompt", "VIF picker",     "multiple-VIF picker", "file picker"};

bool IsPicker(EPromptKind kind)
{
    return kind == EPromptKind::PickVIF || kind == EPromptKind::PickVIFs || kind == EPromptKind::PickFile;
}

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

bool Accepting(OperatorReply reply)
{
    return reply == OperatorReply::OK || reply == OperatorReply::Yes;
}

OperatorAnswer Problem(std::string why)
{
    return {std::nullopt, std::move(why)};
}

// The item a selection rule chooses, as an index into the prompt's items.
OperatorAnswer ChooseItem(const OperatorRule& rule, const CPromptQuestion& question, CPromptAnswer answer)
{
    std::size_t index = 0;
    if (rule.value) {
        if (*rule.value >= question.items.size() || *rule.value > INT32_MAX)
            return Problem("item " + std::to_string(*rule.value) + " is not among the prompt's " +
                           std::to_string(question.items.size()) + " items");
        index = static_cast<std::size_t>(*rule.value);
    } else if (rule.item) {
        while (index < question.items.size() && question.items[index] != *rule.item)
            ++index;
        if (index == question.items.size())
            return Problem("no item of the prompt reads " + Quoted(*rule.item));
    } else {
        return Problem("a selection prompt needs an item: the rule gives no value or item");
    }
    answer.items = {static_cast<std::int32_t>(index)};
    return {answer, {}};
}

// A multiple-selection rule's items, each found among the prompt's.
OperatorAnswer MarkItems(const std::vector<std::string>& marked, const CPromptQuestion& question, CPromptAnswer answer)
{
    if (question.kind != EPromptKind::SelectMultipleItems)
        return Problem("a " + std::string(PromptKindName(question.kind)) + " takes no list of items");
    for (const std::string& item : marked) {
        const auto found = std::find(question.items.begin(), question.items.end(), item);
        if (found == question.items.end())
            return Problem("no item of the prompt reads " + Quoted(item));
        answer.items.push_back(static_cast<std::int32_t>(found - question.items.begin()));
    }
    return {answer, {}};
}

// The answer of a rule that accepts (OK or Yes, or a value, an item or a file).
OperatorAnswer Accept(const OperatorRule& rule, const CPromptQuestion& question)
{
    CPromptAnswer answer;
    answer.state = EUserInputState::ClosedUserAccepted;
    if (rule.items)
        return MarkItems(*rule.items, question, answer);
    if (rule.judged && question.kind == EPromptKind::SelectMultipleItems)
        return {answer, {}}; // the action marks the items
    if (rule.judged && question.kind != EPromptKind::BooleanChoice)
        return Problem("only a yes/no or a multiple-selection prompt takes a judged answer");
    const bool entersSomething = rule.value || rule.item || rule.file;
    switch (question.kind) {
    case EPromptKind::BooleanChoice:
    case EPromptKind::ShowInfo:
        if (entersSomething)
            return Problem("a " + std::string(PromptKindName(question.kind)) +
                           " takes a button, not a value, item or file");
        answer.choice = true;
        return {answer, {}};
    case EPromptKind::GetInteger:
        if (rule.item || rule.file)
            return Problem("an integer prompt takes a value, not an item or file");
        if (rule.value) {
            if (*rule.value < question.min || *rule.value > question.max)
                return Problem("the value " + std::to_string(*rule.value) + " lies outside the prompt's range " +
                               std::to_string(question.min) + " to " + std::to_string(question.max));
            answer.integer = *rule.value;
        } else if (!question.initial) {
            return Problem("the integer prompt shows no value to accept: the rule must give one");
        }
        return {answer, {}};
    case EPromptKind::SelectItem:
    case EPromptKind::SelectMultipleItems:
        if (rule.file)
            return Problem("a selection prompt takes a value or an item, not a file");
        return ChooseItem(rule, question, answer);
    case EPromptKind::PickVIF:
    case EPromptKind::PickVIFs:
    case EPromptKind::PickFile:
        if (!rule.file)
            return Problem("a " + std::string(PromptKindName(question.kind)) + " needs a file: the rule gives none");
        answer.files = {OperatorPath(*rule.file)};
        return {answer, {}};
    }
    return Problem("the prompt is of a kind the operator does not know");
}

} // namespace

std::string OperatorPath(const std::string& file)
{
    if (file.rfind(kDocumentsFolder, 0) == 0) {
        const std::string below = file.substr(kDocumentsFolder.size());
        return AppendToPath(basic_sv_wrapper<char>(GetStandardDirName(QStandardPaths::DocumentsLocation)),
                            basic_sv_wrapper<char>(below))
            .std_string();
    }
    const char* home = std::getenv("HOME");
    if (file.rfind("~/", 0) != 0 || home == nullptr || *home == '\0')
        return file;
    return std::string(home) + file.substr(1);
}

std::string_view OperatorReplyName(OperatorReply reply)
{
    const auto index = static_cast<std::size_t>(reply);
    return index < kReplyNames.size() ? kReplyNames[index] : "?";
}

std::optional<OperatorReply> OperatorReplyNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kReplyNames.size(); ++i)
        if (kReplyNames[i] == name)
            return static_cast<OperatorReply>(i);
    return std::nullopt;
}

bool WellFormedActionName(std::string_view name)
{
    if (name.empty() || name.front() < 'a' || name.front() > 'z')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

std::string_view PromptKindName(EPromptKind kind)
{
    const auto index = static_cast<std::size_t>(kind);
    return index < kPromptKindNames.size() ? kPromptKindNames[index] : "prompt";
}

std::optional<std::string> OperatorRule::patternProblem() const
{
    if (pattern.empty())
        return "is empty";
    // Matching a regular expression recurses with its length.
    if (pattern.size() > kMaxPatternLength)
        return "is longer than " + std::to_string(kMaxPatternLength) + " characters";
    if (regex) {
        try {
            std::regex compiled(pattern);
        } catch (const std::regex_error& error) {
            return "is not a regular expression: " + std::string(error.what());
        }
    }
    return std::nullopt;
}

std::optional<std::string> OperatorRule::problem() const
{
    if (const std::optional<std::string> why = patternProblem())
        return "has a pattern that " + *why;
    if ((value ? 1 : 0) + (item ? 1 : 0) + (file ? 1 : 0) > 1)
        return "gives more than one of a value, an item and a file";
    if ((items || judged) && (value || item || file || (items && judged)))
        return "gives items or a judged answer beside another answer";
    if (judged && action.empty())
        return "judges its answer but names no action to judge it";
    if ((value || item || file) && reply && !Accepting(*reply))
        return "gives a value, item or file with the answer " + std::string(OperatorReplyName(*reply));
    if (!action.empty() && !WellFormedActionName(action))
        return "names the action " + Quoted(action) + ", which is not a lower-case name such as \"power_cycle\"";
    if (action.empty() && !arguments.empty())
        return "gives arguments but no action";
    return std::nullopt;
}

std::string OperatorRule::describe() const
{
    std::string text = std::string(regex ? "regex " : "text ") + Quoted(pattern) + ": ";
    if (!action.empty()) {
        text += action;
        if (!arguments.empty()) {
            text += " (";
            const char* separator = "";
            for (const auto& [name, argument] : arguments) {
                text += separator + name + "=" + argument;
                separator = ", ";
            }
            text += ")";
        }
        text += ", then ";
    }
    if (!answers())
        return text + "the person answers";
    text += "answer ";
    if (value)
        return text + std::to_string(*value);
    if (item)
        return text + "item " + Quoted(*item);
    if (file)
        return text + "file " + Quoted(*file);
    if (items) {
        std::string marked;
        for (const std::string& entry : *items)
            marked += (marked.empty() ? "" : ", ") + Quoted(entry);
        return text + "marking " + (marked.empty() ? std::string("nothing") : marked);
    }
    if (judged)
        return text + "as the action judges";
    return text + std::string(OperatorReplyName(*reply));
}

OperatorAnswer AnswerPrompt(const OperatorRule& rule, const CPromptQuestion& question)
{
    if (!rule.answers())
        return {};
    const OperatorReply reply = rule.reply.value_or(OperatorReply::OK);
    if (Accepting(reply))
        return Accept(rule, question);
    CPromptAnswer answer;
    // No on a yes/no prompt is its answer; elsewhere it is the rejecting button, as Cancel is.
    answer.state = reply == OperatorReply::No && question.kind == EPromptKind::BooleanChoice
                       ? EUserInputState::ClosedUserAccepted
                       : EUserInputState::ClosedUserRejected;
    answer.abortSuite = reply == OperatorReply::Quit;
    return {answer, {}};
}

OperatorAnswer MarkJudgedItems(const std::vector<std::string>& marked, const CPromptQuestion& question)
{
    CPromptAnswer answer;
    answer.state = EUserInputState::ClosedUserAccepted;
    return MarkItems(marked, question, answer);
}

std::string AnswerText(const CPromptQuestion& question, const CPromptAnswer& answer)
{
    if (answer.abortSuite)
        return "Quit";
    const bool picker = IsPicker(question.kind);
    if (answer.state == EUserInputState::ClosedUserRejected)
        return picker ? "nothing picked" : "Cancel";
    if (answer.state != EUserInputState::ClosedUserAccepted)
        return std::string(UserInputStateName(answer.state));
    switch (question.kind) {
    case EPromptKind::BooleanChoice:
        return answer.choice ? "Yes" : "No";
    case EPromptKind::ShowInfo:
        return "OK";
    case EPromptKind::GetInteger:
        return answer.integer ? std::to_string(*answer.integer) : "OK";
    case EPromptKind::SelectItem:
    case EPromptKind::SelectMultipleItems: {
        if (answer.items.empty())
            return "no item";
        std::string text = answer.items.size() == 1 ? "item " : "items ";
        const char* separator = "";
        for (std::int32_t index : answer.items) {
            text += separator + std::to_string(index);
            if (index >= 0 && static_cast<std::size_t>(index) < question.items.size())
                text += " " + Quoted(question.items[static_cast<std::size_t>(index)]);
            separator = ", ";
        }
        return text.empty() ? "nothing picked" : text;
    }
    case EPromptKind::PickVIF:
    case EPromptKind::PickVIFs:
    case EPromptKind::PickFile: {
        std::string text;
        const char* separator = "";
        for (const std::string& file : answer.files) {
            text += separator + Quoted(file);
            separator = ", ";
        }
        return text.empty() ? "nothing picked" : text;
    }
    }
    return "OK";
}
