#pragma once
// The exerciser's disturbed trainings: "Link Train <disturbance>" takes the link through lane
// initialisation again with one step of the exerciser's end disturbed; a step of lane bonding
// waits for the link's next lane bonding (the one the set-up makes, also after the program's
// end), which a program stopped first does not disturb. The port across the link answers as lane
// initialisation asks of it:
// - a step that comes late, within the time the port waits for it: the port waits, and its lane
//   goes on to CL0 without starting again;
// - a step that fails (no symbol lock, no TS2, no TS ordered sets or bad ones while bonding, CL0
//   not reached in time, or the lanes lost after CL0): the port does not take its lane into CL0
//   (or takes it out again) and starts lane initialisation again from phase 1, which the
//   exerciser then completes;
// - TS1 and TS2 ordered sets with reserved bits set: the port ignores the bits;
// - the exerciser's Broadcast RT Transaction before or after the port's own: the port goes on to
//   TS1/TS2 either way.
// The trace holds, between a note starting with kTrainingDisturbancePrefix and the note
// kTrainingDisturbanceOver, both ends' lane records of that training (LaneRecords.h) and the
// Broadcast RT Transactions.

#include <cstdint>
#include <optional>
#include <string_view>

class FaultSwitch;

namespace fabric {

extern const FaultSwitch kLateStepAbandoned;
extern const FaultSwitch kFailedTrainingKept;
extern const FaultSwitch kTsReservedBitsRejected;
extern const FaultSwitch kBroadcastRtFirstStalls;

enum class DisturbanceKind : std::uint8_t { Late, Fails, ReservedBits, BroadcastRtFirst, BroadcastRtLast };

struct TrainingDisturbance {
    // As programs write it: "TS1Delay".
    const char* name;
    // What the exerciser's end does: "TS1 ordered sets late".
    const char* what;
    DisturbanceKind kind;
    // The last lane initialisation phase the exerciser's end reaches before the step (4, TS1/TS2,
    // or 5, CL0 entry); for a failure at 5 the lanes leave CL0 again.
    std::uint8_t phase;
    // A step of the training that bonds the lanes.
    bool bonding;
};

// Nothing for a name no disturbance has (any case).
const TrainingDisturbance* FindTrainingDisturbance(std::string_view name);

inline constexpr std::string_view kTrainingDisturbancePrefix = "Exerciser training disturbance ";
inline constexpr std::string_view kTrainingDisturbanceOver = "Exerciser training disturbance over";
// The disturbance a trace note starts, if it starts one.
const TrainingDisturbance* TrainingDisturbanceOf(std::string_view note);

} // namespace fabric
