#pragma once
// The steps TD 5.010 and TD 5.011 share: tearing a working loopback path down
// by clearing one entry's Valid bit between two marker reads of the link
// partner, and checking that the write is answered, that the entry drains and
// that the path carries nothing afterwards.
#include "fabrictests/procedures/FlowControl.h"
#include "fabrictests/transport/AnalyzerSteps.h"
#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/requirements/USB4Requirements.h"

#include <cstdint>
#include <vector>

namespace path_teardown {

inline constexpr std::uint8_t kMainHopId = 8;
inline constexpr std::uint8_t kMainRing = 1;
inline constexpr unsigned short kMainEntryDword = 2 * kMainHopId;

// The iterations of the tests: disabled and dedicated, then restricted shared
// and shared where the port under test is Shared Buffering Capable.
std::vector<FLOW_CONTROL> FlowControlIterations(bool sharedBufferingCapable);

// With usage 0: the analyzer's initialisation, its failure an abort line when
// `reportFailure`, and its recording options. Then, but with usage 3, false
// after the abort line when no analyzer is connected.
bool PrepareAnalyzer(TransportAnalyzerRun& run, bool reportFailure);

// The iteration's header, the recording started (usage 0), the host interface
// re-initialised on a version 2 host router under test, reset, enumeration and
// link configuration.
void StartIteration(TransportAnalyzerRun& run, FLOW_CONTROL mode);

// Shared Buffering Capable of the port under test.
bool SharedBufferingCapable(const TransportAnalyzerRun& run, std::uint8_t port);

// Sends packets around the main path; with `expectBack` a warning for each one
// lost, otherwise one for each that came back (and a failed send tolerated).
// Returns how many came back.
unsigned SendMainPathPackets(unsigned count, bool expectBack);

// A marker read of the link partner's ROUTER_CS_0.
void ReadPartnerMarker(const TransportAnalyzerRun& run);

// Clears the entry's Valid bit; the event code of the write (NO_ERROR when answered).
EUSB4EventCode ClearValid(const TransportAnalyzerRun& run, std::uint8_t adapter, unsigned short dword);

// The Write Response verdict (requirement 791 when the write went unanswered).
void CheckWriteResponse(EUSB4EventCode code);

// Polls the entry's Pending Packets bit for up to 500 ms; a fail line when the
// last reading came after the deadline.
void PollPendingPackets(const TransportAnalyzerRun& run, std::uint8_t adapter, unsigned short dword);

// After tTeardown, four packets on the main path; each that comes back fails the requirement once.
// `pathName` names the path in the log ("loopback Main Path", "loopback Path").
void SendPacketsAfterTearDown(EUSB4_Assertions requirement, const char* pathName);

} // namespace path_teardown
