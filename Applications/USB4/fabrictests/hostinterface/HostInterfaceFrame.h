#pragma once
// The frame every chapter 12 test shares: the start of a test, the analyzer
// objects of the tests that take an analyzer argument, enumeration, link
// configuration and the adapters of a loop-back test, one loop-back path with
// its clean-up guard, the ring programming, the waits and interrupt counters,
// and the run of an entry's body that reports what it throws.
#include "conformkit/log/Logger.h"
#include "fabrictests/hostinterface/HostInterfaceCommon.h"
#include "fabricsvc/hal/HALRings.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/SafeString.h"

#include <chrono>
#include <cstdint>
#include <exception>
#include <vector>

namespace hostinterface {

inline constexpr std::uint16_t kLoopbackHopId = 8;
inline constexpr std::uint8_t kDataEofPdf = 0xD;
inline constexpr std::uint8_t kDataSofPdf = 1;
inline constexpr char kSettingUpPath[] = "Setting up loopback path:";

inline ZelLogger& HiLog()
{
    return *CAppState::Log();
}

// The chapter's busy waits, on the system clock.
void HostInterfaceWait(std::chrono::milliseconds length);
// The title, the verbose notice and a flush.
void StartHostInterfaceTest(const char* title);
// The banner of an iteration around its line (written as information), then a flush unless not `flush`.
void IterationBanner(const CSafeString& line, bool flush = true);
const char* EnabledWord(bool enabled);

// The analyzer objects of a test with an analyzer argument, in their order of construction.
class HostInterfaceAnalyzer
{
public:
    HostInterfaceAnalyzer(AnalyzerUsageType usage, const char* shortName);
    bool recording() const noexcept { return m_usage == USAGE_ANALYZER; }
    // Usage 0: initialisation and the start of a recording. The loop-back tests report a failed
    // initialisation as a failure; ring 0's test does not look at it.
    void start(bool reportFailure = true);
    // An analyzer is connected and used: the E2E tests wait a minute for it.
    bool connected();
    // False after the failure line (an abort) when the trace could not be saved.
    bool saveTrace(const CSafeString& name, const char* failureLine);
    bool runScript(SETUP_TYPE type, const char* script, VSEParamClass* params);
    SetupAdapter::TargetLinkSpeed linkSpeed();
    TestAnalyzer& analyzer() noexcept { return m_analyzer; }

private:
    AnalyzerUsageType m_usage;
    TestAnalyzer m_analyzer;
    CTestCleanerAnalyzer m_cleaner;
};

// What a loop-back test finds before its iterations.
struct LoopbackTopology {
    CSafeString rutRoute;
    CSafeString partnerRoute;
    std::uint8_t lane = 0;
    std::uint8_t hostInterface = 0;
    std::uint16_t totalPaths = 0;
    std::uint16_t maxRing = 0;
};

// testInit, resetRUT, enumeration, the 600 ms wait and the receive ring cleared.
void EnumerateForTest(SETUP_TYPE type, CSafeString& rutRoute, CSafeString& partnerRoute);
// The loop-back set-up of the tests without an analyzer argument, with "Testing RingMax %u".
LoopbackTopology PrepareRingMaxTest(SETUP_TYPE type);
// The link at that speed (the analyzer's, or any) and width x2.
void ConfigureLoopbackLink(SETUP_TYPE type, const CSafeString& rutRoute, const CSafeString& partnerRoute,
                           SetupAdapter::TargetLinkSpeed speed);
// The link for configuration and the adapters; `analyzer` null for the tests without an analyzer argument.
LoopbackTopology PrepareLoopbackTest(SETUP_TYPE type, HostInterfaceAnalyzer* analyzer);

// One loop-back path of an iteration, torn down by its guard when the iteration ends early.
class LoopbackPath
{
public:
    LoopbackPath(const LoopbackTopology& topology, SETUP_TYPE type, std::uint16_t txRing, std::uint16_t rxRing);
    // The announcement (null for none) and the path's line, then the set-up.
    void setUp(const char* announce = kSettingUpPath);
    // Both rings disabled (the receive ring only when `rxToo`) and the path torn down.
    void tearDown(bool rxToo = true);
    // The path is gone another way (a host router reset): the guard lets it be.
    void release() noexcept { m_guard.m_active = false; }

private:
    const LoopbackTopology& m_topology;
    CTestCleanerHostInterfacePath m_guard;
};

// HALSetRingControl for the transmit and then the receive ring with the data rings' PDFs.
void ProgramRings(std::uint16_t txRing, std::uint16_t rxRing, bool raw, bool e2e, std::uint16_t e2eHopId,
                  bool txInterrupts, bool rxInterrupts);
// Loop-back step 8: the minute an analyzer needs before E2E traffic, then the continue line.
void WaitForE2eCredits(HostInterfaceAnalyzer& analyzer, bool e2e, const char* continueLine);
std::uint64_t InterruptCount(EUsb4InterruptType type, std::uint16_t ring);

// The lines of one interrupt check: its announcement, and the lines for a counter that rose and
// for one that did not (each prints the current and then the previous counter).
struct InterruptLines {
    const char* announce;
    const char* issued;
    const char* silent;
};
inline constexpr InterruptLines kTransmitDescriptorInterrupt{
    "Verifying that UUT issues an interrupt after Data Buffer completion in the Transmit Descriptor...",
    "Verified that an interrupt was issued by the UUT for the Transmit Descriptor (Current Interrupt Counter = %d, "
    "Previous Interrupt Counter = %d)",
    "Found no interrupts issued by UUT for the Transmit Descriptor. (Current Interrupt Counter = %d, Previous "
    "Interrupt Counter = %d)"};
inline constexpr InterruptLines kReceiveRingInterrupt{
    "Verifying that UUT issues an interrupt for the Receive Descriptor Ring...",
    "Verified that an interrupt was issued by the UUT for the Receive Descriptor Ring (Current Interrupt Counter = "
    "%d, Previous Interrupt Counter = %d).",
    "Found no interrupts issued by the UUT for the Receive Descriptor Ring (Current Interrupt Counter = %d, Previous "
    "Interrupt Counter = %d)."};
// Announces and flushes, then a pass line, or an error line and the requirements; then a flush.
// An interrupt counts as issued when the counter rose.
void CheckInterrupt(const InterruptLines& lines, bool expectIssued, std::uint64_t before, std::uint64_t after,
                    const std::vector<EUSB4_Assertions>& requirements);

// The ring-mode iteration: the body for each ring pair that runs, with the pair's completion
// interrupts unmasked around it when `interrupts` (an exception leaves them unmasked).
template <typename Body>
void ForEachRingPair(std::uint16_t maxRing, bool interrupts, Body&& body)
{
    for (const RingIterations mode : RingModesToRun(maxRing)) {
        const std::uint16_t tx = HostInterfaceCommon::getRingTXfromRingMode(mode, maxRing);
        const std::uint16_t rx = HostInterfaceCommon::getRingRXfromRingMode(mode, maxRing);
        if (interrupts)
            HALSetInterrupts(tx, rx, true);
        body(tx, rx);
        if (interrupts)
            HALSetInterrupts(tx, rx, false);
    }
}

// Reports a thrown status (with `abortText`) or standard exception and returns the verdict.
template <typename Body>
bool RunHostInterfaceTest(const char* title, Body&& body, const char* abortText = "Test aborted due to error.")
{
    StartHostInterfaceTest(title);
    try {
        body();
    } catch (TEST_STATUS status) {
        Usb4Helper()->PrintStdExceptionMessage(status | TEST_STATUS_ABORT, abortText, true);
    } catch (const std::exception& error) {
        Usb4Helper()->PrintStdExceptionMessage(error, true);
    }
    ZelLogger& log = HiLog();
    return log.StopTest(log.TestStatus());
}

} // namespace hostinterface
