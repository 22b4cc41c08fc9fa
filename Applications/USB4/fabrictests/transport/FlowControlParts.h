#pragma once
// The steps TD 5.007 and TD 5.008 share: the start that finds the port under
// test, the four flow-control parts with their headers, the preparation that
// resets and enumerates the set-up again before Parts 2 to 4, the host-interface
// loopback path of HopID 8 through the port under test, and the burst of 140
// packets around it.
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/FlowControl.h"
#include "fabrictests/procedures/HostInterfaceLoopback.h"
#include "fabrictests/transport/AnalyzerSteps.h"

#include <cstdint>
#include <functional>

namespace flow_control {

inline constexpr unsigned short kHopId = 8;
inline constexpr unsigned short kRing = 1;
inline constexpr unsigned kBurst = 140;

struct FlowControlRun {
    TransportAnalyzerRun& run;
    std::uint8_t port = 0;
    std::uint8_t hostInterface = 0;
    // Decided in Part 2: the host interface re-initialised before each later part.
    bool reinitialise = false;
};

// The parts in their order; Parts 3 and 4 only where the port is Shared Buffering Capable.
struct Part {
    unsigned number;
    FLOW_CONTROL mode;
    const char* title;
};
inline constexpr Part kParts[] = {
    {1, FLOW_CONTROL_DISABLED, "Part 1 - Flow Control Disabled."},
    {2, FLOW_CONTROL_DEDICATED, "Part 2 - Dedicated Flow Control."},
    {3, FLOW_CONTROL_RESTRICTED_SHARED, "Part 3 - Restricted Shared Flow Control."},
    {4, FLOW_CONTROL_SHARED, "Part 4 - Shared Flow Control."},
};

// testInit, the analyzer prepared for the set-up and recording (its absence an abort line),
// the reset, enumeration and link configuration (`quietReset`: no empty lines around the reset),
// then "\nRetrieving UUT data...": the port under test (the upstream adapter on UFP set-ups, else
// the first connected downstream one, its absence thrown) and the host interface adapter.
void StartFlowControlTest(FlowControlRun& fc, bool quietReset);
// Reads a dword of the port under test.
std::uint32_t PortDword(const FlowControlRun& fc, const char* space, unsigned short dword);
// The part's header of equals signs round its title.
void PartHeader(const Part& part);
// Parts 2 to 4: the analyzer started again, the re-initialisation decided in Part 2, reset,
// enumeration, the wait and the link configuration.
void PreparePart(FlowControlRun& fc, const Part& part);
// The loopback path of HopID 8 with the mode and test credits.
void SetUpLoopback(const FlowControlRun& fc, FLOW_CONTROL mode, EForceTestCredits credits);
// The announcement, the tear-down and the guard disarmed.
void TearDownLoopback(const FlowControlRun& fc, const char* announcement, CTestCleanerHostInterfacePath& guard);
// "\nSending %u Host Interface Tunneled Packets..." and the burst; how many came back.
unsigned SendBurst();
// A read of the link partner's router space at `dword`, which the credit checks take as a marker.
void ReadPartnerMarker(const FlowControlRun& fc, unsigned short dword);
// Stops the recording under "<short name> Part <n>" and runs the part's checks on the trace, or
// writes the abort line `noTrace` when there is none.
void CheckPartTrace(const FlowControlRun& fc, const Part& part, const char* noTrace,
                    const std::function<void()>& checks);
// The parts in order, the shared ones only where the port is Shared Buffering Capable (`skipped`
// runs instead of them otherwise).
void RunParts(FlowControlRun& fc, bool sharedBufferingCapable, const std::function<void()>& skipped,
              const std::function<void(FlowControlRun&, const Part&)>& runPart);

} // namespace flow_control
