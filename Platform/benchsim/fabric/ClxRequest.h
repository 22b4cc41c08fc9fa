#pragma once
// The exerciser's request that its link enter a low-power state and how the router across the link
// answered it: on the link, the handshake records (ClxRecords.h); in the bench's log, a note:
// "CLx entry request CL0s: CL_NACK from Device adapter 1".

#include <optional>
#include <string>
#include <string_view>

class FaultSwitch;

namespace fabric {

extern const FaultSwitch kClxDisturbedEntryCompleted;

enum class ClxAnswer { Ack, Nack, None };

struct ClxAnswerRecord {
    // "CL0s", "CL1" or "CL2".
    std::string state;
    ClxAnswer answer;
};

inline constexpr std::string_view kClxAnswerPrefix = "CLx entry request ";

std::string ClxAnswerText(const ClxAnswerRecord& record, const std::string& lane);

} // namespace fabric
