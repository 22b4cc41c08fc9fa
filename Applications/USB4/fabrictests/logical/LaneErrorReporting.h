#pragma once
// What TD 4.040 to 4.042 share between the exerciser's pauses on DFP set-ups: LANE_ADP_CS_2 of
// the router under test's lane adapter linked to the exerciser, and the ERR_LINK notifications
// an injected error draws (or must not draw) with the error's bit read after it.
#include "fabricsvc/requirements/USB4Requirements.h"

#include <cstdint>
#include <string>

class ExerciserTest;
class Tests;

constexpr unsigned kLaneErrorPauseTimeoutMs = 60000;
// The exerciser's pause tags: before the injection with reporting disabled, then enabled.
constexpr int kFirstInjectionTag = 1;
constexpr int kSecondInjectionTag = 2;
constexpr const char* kOseName = "Logical Layer Errors OSE";
// 41 equals signs: the rules of the iteration and part banners.
constexpr const char* kLaneErrorRule = "=========================================\n";
constexpr unsigned kErrLinkWaitMs = 1000;
constexpr unsigned kErrLinkFlushMs = 500;

// LANE_ADP_CS_2 of one lane adapter of the router under test.
struct LaneErrorRegister
{
    std::string route;
    std::uint8_t adapter;
    std::uint16_t offset;

    std::uint32_t read() const;
    // A masked write of the enable field (bits 22:16) from the value given.
    void writeEnables(std::uint32_t value) const;
    LaneErrorRegister of(std::uint8_t other) const { return {route, other, offset}; }
};

// The lane 0 adapter of the port linked to the exerciser (the router lookup throws without one).
LaneErrorRegister FindLaneErrorRegister(Tests& fixture);

// Waits for an ERR_LINK notification, acknowledging it; true when one came.
bool ReceivedErrLink(unsigned timeoutMs);
// With the enable bit at 0: an ERR_LINK is an error line and the requirement.
void CheckNoErrLink(const char* passFormat, EUSB4_Assertions requirement);
// With the enable bit at 1: a missing ERR_LINK is an error line and the requirement.
void CheckErrLink(EUSB4_Assertions requirement);
// The error bit after an injection: read and logged with valueFormat ("... lane %u = 0x%08X"),
// a 0 an error line with missingFormat (the field's name, the lane) and the requirement. The
// value read.
std::uint32_t CheckErrorRecorded(const LaneErrorRegister& reg, std::uint32_t errorMask, const char* name,
                                 const char* valueFormat, const char* missingFormat, EUSB4_Assertions requirement);
// Acknowledges the router's notifications and takes one more that may still come.
void FlushErrLink(const LaneErrorRegister& reg);
// The second pause tag, and a read of the exerciser's router that marks it in the trace.
void AwaitSecondInjection(Tests& fixture);
// OSE reporting enabled over the value read after the first injection (enableLine logged with
// lane 0), the second injection resumed; a missing ERR_LINK fails errLinkRequirement, a missing
// OSE bit bitRequirement; every error case disabled after.
void CheckOseReportedWhenEnabled(Tests& fixture, const LaneErrorRegister& reg, std::uint32_t value,
                                 const char* enableLine, EUSB4_Assertions errLinkRequirement,
                                 EUSB4_Assertions bitRequirement);
// The generation number in run names and iteration lines: 2 at Gen 2, 3 otherwise.
int LaneErrorGeneration(const ExerciserTest& test);
// The iteration's line between its two rules.
void AnnounceLaneErrorIteration(const ExerciserTest& test, const char* line);
// The part's banner between its two rules.
void LaneErrorBanner(const std::string& line);
