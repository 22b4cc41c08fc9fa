#pragma once
// The exerciser's link actions: what an exerciser program does to the link of the router the
// exerciser plays (the bench file's "analyzer": "exerciser" route), beside its traffic; the "Cm"
// kinds act from that link's upstream end, where the exerciser of a UFP set-up stands as the
// connection manager of the router below it (ExerciserRequests.cpp). A
// program line "Link <action> <arguments>" names one (the program grammar is in
// benchsim/analyzer/ExerciserProgram.h); the program is refused when it starts if an action is
// unknown or its arguments are bad. Each kind is defined at namespace scope in the source file
// of the model it acts on, with the reader of its arguments and what it does:
//
//   const LinkActionKind kInvalidClse{"InvalidClse", "Lane <0|1>", &ReadLaneArgument, &SendInvalidClse};
//
// The generation hands each action to the fabric with its due time; when the bench clock
// reaches it the fabric logs it as a trace event (text starting with kLinkActionEventPrefix)
// and runs its act under the fabric's lock. A stopped program's pending actions are dropped.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "groundwork/Clock.h"

namespace fabric {

class Adapter;
class Fabric;
class Link;
class LinkActionKind;

// One program line's action, with what its kind read from the line's arguments.
struct LinkActionCall {
    const LinkActionKind* kind = nullptr;
    std::vector<std::int64_t> arguments;
    // The line as written, and its number in the program.
    std::string text;
    unsigned line = 0;
};

// An action handed to the fabric, due at a time of the bench clock. An entry without a call
// marks where its program goes on: it resumes from a pause tag, or ends (`ends`).
struct TimedLinkAction {
    Clock::time_point due;
    std::optional<LinkActionCall> call;
    bool ends = false;
};

// Where an action acts: the exerciser router's link and that router's lane 0 adapter on it.
struct LinkActionScene {
    Fabric& fabric;
    Link& link;
    Adapter& exerciser;
    Clock::time_point now;
};

class LinkActionKind
{
public:
    // Reads the words after the action's name into arguments; what is wrong with them, or empty.
    using Reader = std::string (*)(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments);
    using Act = void (*)(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments);

    LinkActionKind(const char* name, const char* usage, Reader reader, Act act);
    LinkActionKind(const LinkActionKind&) = delete;
    LinkActionKind& operator=(const LinkActionKind&) = delete;

    const char* name() const noexcept { return m_Name; }
    // The arguments it takes, as the program writes them ("Lane <0|1>").
    const char* usage() const noexcept { return m_Usage; }
    std::string read(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments) const
    {
        return m_Reader(words, arguments);
    }
    void act(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments) const { m_Act(scene, arguments); }

    // By name, any case; null for none.
    static const LinkActionKind* Find(std::string_view name);
    // Every kind, by name.
    static std::vector<const LinkActionKind*> All();

private:
    const char* m_Name;
    const char* m_Usage;
    Reader m_Reader;
    Act m_Act;
};

// Program words are read in any case.
bool SameActionName(std::string_view a, std::string_view b);

// A number written as a whole word, within its bounds.
bool ReadActionNumber(std::string_view word, std::int64_t least, std::int64_t most, std::int64_t& value);
// One "<Name> <number>" pair of an action's arguments, and the bounds of its number.
struct ActionField {
    const char* name;
    std::int64_t least;
    std::int64_t most;
};
// Reads the words from `at` as the fields in order, each number into one argument; false when
// they are not that (words past the fields are left to the caller).
bool ReadActionFields(const std::vector<std::string_view>& words, std::size_t at,
                      std::span<const ActionField> fields, std::vector<std::int64_t>& arguments);

// "Lane <0|1>": the lane of the link an action uses, read into one argument.
std::string ReadLaneArgument(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments);

// An action that takes no arguments.
std::string ReadNoArguments(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments);

// The lane adapter across the link from the exerciser's lane `lane` that takes what arrives
// there: the port's lane 0 adapter while the lanes are joined.
Adapter& ReceivingLane(const LinkActionScene& scene, std::uint8_t lane);
// "<router> adapter <n>", as the actions' trace notes name a lane adapter.
std::string ActionLaneName(const Adapter& lane);

// How the trace event of an applied action starts.
inline constexpr std::string_view kLinkActionEventPrefix = "Exerciser link action";
// "Exerciser link action (program line 3): InvalidClse Lane 1"
std::string LinkActionEventText(const LinkActionCall& call);

} // namespace fabric
