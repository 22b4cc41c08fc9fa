#include "benchsim/fabric/LinkActions.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "benchsim/NamedRegistry.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

bool SameActionName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Program lines name actions in any case, so one name in two cases is one action.
using ActionRegistry = NamedRegistry<LinkActionKind, &SameActionName>;

LinkActionKind::LinkActionKind(const char* name, const char* usage, Reader reader, Act act)
    : m_Name(name), m_Usage(usage), m_Reader(reader), m_Act(act)
{
    ActionRegistry::Enrol(*this, name && *name && usage && reader && act, "link action");
}

const LinkActionKind* LinkActionKind::Find(std::string_view name) { return ActionRegistry::Find(name); }

std::vector<const LinkActionKind*> LinkActionKind::All() { return ActionRegistry::All(); }

bool ReadActionNumber(std::string_view word, std::int64_t least, std::int64_t most, std::int64_t& value)
{
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    return error == std::errc() && end == word.data() + word.size() && value >= least && value <= most;
}

bool ReadActionFields(const std::vector<std::string_view>& words, std::size_t at,
                      std::span<const ActionField> fields, std::vector<std::int64_t>& arguments)
{
    if (words.size() < at + 2 * fields.size())
        return false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::int64_t value = 0;
        if (!SameActionName(words[at + 2 * i], fields[i].name) ||
            !ReadActionNumber(words[at + 2 * i + 1], fields[i].least, fields[i].most, value))
            return false;
        arguments.push_back(value);
    }
    return true;
}

std::string ReadLaneArgument(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    if (words.size() != 2 || !SameActionName(words[0], "lane") || (words[1] != "0" && words[1] != "1"))
        return "expects Lane 0 or Lane 1";
    arguments.push_back(words[1] == "1" ? 1 : 0);
    return {};
}

std::string ReadNoArguments(const std::vector<std::string_view>& words, std::vector<std::int64_t>&)
{
    return words.empty() ? std::string() : "takes no arguments";
}

Adapter& ReceivingLane(const LinkActionScene& scene, std::uint8_t lane)
{
    Adapter& sender = *scene.exerciser.router().adapter(scene.exerciser.number() + lane);
    Adapter& receiver = scene.link.partner(sender);
    return scene.link.joined() ? *receiver.router().adapter(receiver.number() - receiver.lane()) : receiver;
}

std::string ActionLaneName(const Adapter& lane)
{
    return lane.router().name() + " adapter " + std::to_string(lane.number());
}

std::string LinkActionEventText(const LinkActionCall& call)
{
    return std::string(kLinkActionEventPrefix) + " (program line " + std::to_string(call.line) + "): " + call.text;
}

} // namespace fabric
