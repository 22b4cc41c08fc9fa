#pragma once
// The exerciser's traffic generation. A program (".usb4g") is read line by line: "Wait <ms>"
// generates traffic for that long, "Pause <tag>" stops at a pause tag until resumed; lines
// starting with '#' or ';' are comments, and every other line is traffic that takes no time.
// Programs read settings from include files (".ginc"): "Include <file>" reads one, named from
// the program's folder; "If <name> = <value>", "Else" and "EndIf" follow the lines between
// only as the setting says; "Wait", "Pause" and the arguments of link actions take a setting's
// name in place of a number or word.
//
// Link actions: "Link <action> <arguments>" acts on the link of the router the exerciser plays
// (the bench file's "analyzer": "exerciser" route) at its program time, taking no time itself:
//   Link InvalidClse Lane <0|1>   an LT transaction on that lane whose CLSE is not the
//                                 complement of its LSE
//   Link SendFrames HopID <h> Length <bytes> Count <n> Crc <good|bad>
//                                 n frames into the facing lane adapter on HopID h, cut into
//                                 packets with their CRC (a bad one inverted)
//   Link SidebandSilent <On|Off>  the exerciser leaves its partner's sideband transactions
//                                 unanswered (On) or answers them again (Off)
//   Link ClxRequest <CL0s|CL1|CL2>
//                                 asks the partner to enter that low-power state; it answers
//                                 CL_ACK or CL_NACK (a trace note)
//   Link ClxEnable <CL0s|CL1|CL2> enables that state on the exerciser's own lane adapter
//   Link ClxExit                  ends the low-power state the link is in from the
//                                 exerciser's end; the partner follows back to CL0
//   Link Skew Lane <0|1>          that lane sent ahead of the other, within what a receiver
//                                 deskews
//   Link HotPlugTrainingFails     the cable out and in again, the link's trainings missing CL0
//                                 until the program ends
//   Link SidebandDle ..., Link SidebandError ...
//                                 the exerciser's own sideband transactions to its partner
//                                 (fabric/ExerciserSideband.cpp)
//   Link Train <disturbance>      a training with one of the exerciser's steps disturbed
//                                 (fabric/TrainingDisturbance.h)
//   Link ClxEntryError <CL0s|CL1|CL2>
//                                 a CLx entry request whose entry then goes wrong
//   Link SendRequest <Read|Write> a Read or Write Request up into the port the exerciser faces,
//                                 which its router must discard
// (each action is a fabric::LinkActionKind; fabric/LinkActions.h says how to add one). The
// generation hands every action to the fabric with its due time, and the fabric applies it
// when the bench clock reaches it, as a trace event; the actions still pending when a program
// is stopped are dropped. A program whose link action is unknown or has bad arguments, or that
// holds link actions on a bench that names no exerciser router, is refused when it starts,
// naming the program line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/fabric/LinkActions.h"
#include "groundwork/Clock.h"

struct ProgramStep {
    enum class Kind { Wait, Pause, LinkAction } kind;
    // Milliseconds of a wait, the tag of a pause, the program line of a link action.
    std::int64_t value;
    std::optional<fabric::LinkActionCall> action{};
};

// The settings of include files, by name.
using ExerciserSettings = std::map<std::string, std::string>;

// An include file: blank lines, comment lines starting with '#' and settings "<name> = <value>",
// "CONST" (any case) before the name allowed; blanks around the value are padding. The last
// line needs no line feed. AnalyzerError naming the file and the line for anything else.
ExerciserSettings ParseIncludeFile(std::string_view text, const std::string& path);
// The path of a file a program includes: its name taken from the program's folder, ".."
// climbing one folder (never above the drive).
std::string IncludedPath(std::string_view program, std::string_view name);

// Reads the include file a program names; empty: the program may include nothing.
using IncludeReader = std::function<ExerciserSettings(std::string_view name)>;

// How deep "If"s may nest in a program. Programs nest a few.
inline constexpr std::size_t kMaxIfNesting = 64;

// AnalyzerError naming the line when a "Wait" or "Pause" has no proper number or setting, an
// "If" has no "<name> = <value>", the "If"s and "EndIf"s do not pair or nest deeper than
// kMaxIfNesting, an include fails, or a link action is unknown or has bad arguments.
std::vector<ProgramStep> ParseExerciserProgram(std::string_view text, const IncludeReader& include = {});
// The first link action of a program, or null.
const ProgramStep* FirstLinkAction(const std::vector<ProgramStep>& program);
// "exerciser program line 3"
std::string ProgramLineText(unsigned line);

// Where a generation hands its link actions: the link of the router the exerciser plays. Times
// are the bench clock's.
class LinkActionTarget
{
public:
    virtual ~LinkActionTarget() = default;
    // The actions of a stretch of the program with their due times; an entry without a call
    // marks where the program goes on (resumes from a pause tag, or ends).
    virtual void schedule(std::vector<fabric::TimedLinkAction> actions) = 0;
    // The program's time ran ahead of the bench clock by `by`: its pending actions fall due sooner.
    virtual void hasten(Clock::duration by) = 0;
    // The program stopped: its pending actions are dropped.
    virtual void drop() = 0;
};

// One unit's generation. The model never sleeps: a wait is answered at once with the time it
// would have taken, and that time counts as passed for the program from then on.
class Generation
{
public:
    struct WaitOutcome {
        std::int64_t spentMs = 0;
        int tag = 0;
        bool done = false;
    };

    // `target` takes the program's link actions; none for a program without any.
    void start(std::vector<ProgramStep> program, std::unique_ptr<LinkActionTarget> target = {});
    void stop();
    // Goes on from a pause tag; nothing happens otherwise.
    void resume();
    WaitOutcome waitForIdle(std::int64_t budgetMs) { return waitFor(budgetMs, false); }
    WaitOutcome waitForPauseTag(std::int64_t budgetMs) { return waitFor(budgetMs, true); }

    enum class State { Idle, Running, Paused };
    State state();

private:
    using duration = Clock::duration;
    Clock::time_point analyzerNow() const { return Clock::now() + m_skew; }
    // Moves the program on to the analyzer's present.
    void advance();
    // From the segment's start to the next pause tag or the end; the index of that pause, or none.
    duration segmentLength(std::size_t& pauseIndex) const;
    WaitOutcome waitFor(std::int64_t budgetMs, bool pauseTag);
    // The program's time runs ahead of the bench clock by `by` more.
    void skewBy(duration by);
    // Hands the link actions from the segment's start to its pause tag or the program's end to
    // the target, due from now on the bench clock; `resumed` first marks that the program goes on.
    void handOverSegment(bool resumed);

    std::vector<ProgramStep> m_program;
    std::size_t m_next = 0;
    State m_state = State::Idle;
    int m_tag = 0;
    Clock::time_point m_segmentStart{};
    duration m_skew{};
    std::unique_ptr<LinkActionTarget> m_target;
};
