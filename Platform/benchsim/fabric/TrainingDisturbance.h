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
//   (or takes it out again) and starts lane initialisation again from phase 1, as does the
//   exerciser;
// - TS1 and TS2 ordered sets with reserved bits set: the port ignores the bits;
// - the exerciser's Broadcast RT Transaction before or after the port's own: the port goes on to
//   TS1/TS2 either way.
// The trace holds what a capture of the link shows: both ends' lane records of that training, each
// at its time (a late step comes later at the exerciser's end than at the port's), the steps the
// exerciser's end sends and what its ordered sets carry, and the Broadcast RT Transactions in their
// order. The scripts recognise the disturbance from them (RecogniseTrainingDisturbance).

#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string_view>

#include "benchsim/fabric/LaneRecords.h"
#include "groundwork/Clock.h"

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
    // Late: the step that comes late. Fails in phase 4: the last step the exerciser's end sends
    // (None: not one). Otherwise None.
    LaneStep step;
    // Its TS ordered sets are not those lane bonding asks for.
    bool badTs = false;
};

// How late the exerciser's late step comes: well within the time a port waits for its partner.
inline constexpr std::chrono::milliseconds kLateStepDelay{5};
// An end starts lane initialisation again this long after its last record of a failed training.
inline constexpr std::chrono::milliseconds kRestartAfter{1};

// Nothing for a name no disturbance has (any case).
const TrainingDisturbance* FindTrainingDisturbance(std::string_view name);

// What one end of a link did in a training, as its lane records show it: the steps it reached, their
// times, what its ordered sets carried.
struct EndTrainingSeen {
    bool bonding = false;
    // The highest phase it reached, its phase 4 steps by their times, none where it sent none.
    std::uint8_t reached = 0;
    std::optional<Clock::time_point> steps[std::size(kLaneSteps)];
    std::optional<Clock::time_point> cl0;
    // Its lanes left CL0 as they reached it.
    bool lostAtCl0 = false;
    bool reservedBits = false;
    bool badTs = false;
};
// The disturbance the exerciser's end shows against the port's in one training, with `exerciserFirst`
// when the exerciser's Broadcast RT Transaction came first (nothing when the trace holds none);
// nothing when the training is undisturbed.
const TrainingDisturbance* RecogniseTrainingDisturbance(const EndTrainingSeen& exerciser, const EndTrainingSeen& port,
                                                        std::optional<bool> exerciserFirst);

} // namespace fabric
