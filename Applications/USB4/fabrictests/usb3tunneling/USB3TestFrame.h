#pragma once
// The frame every chapter 9 test (9.1 apart) runs in: the test started under its title, the
// verbose-output note, then on the entry's stack the fixture, the analyzer guard, the TMU guard
// and the path guard (undone in reverse order), the test's steps, the handlers and the verdict.
// A test's steps get a USB3TestRun with the preamble steps it picks from.
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabrictests/usb3tunneling/USB3Cleaners.h"
#include "fabrictests/usb3tunneling/USB3Tunneling.h"
#include "groundwork/SafeString.h"
#include "hostchecks/suite/TestTypes.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

class CVendorInfoFile;
class CXhciDevice;

// What a test states of itself.
struct USB3TestIdentity
{
    const char* title;
    // The test's short number: the analyzer guard saves its trace under it.
    const char* shortName;
    // A line to the operator before the fixture is built, or none.
    const char* notice = nullptr;
};

// The entry's objects and the preamble steps a test's steps pick from.
class USB3TestRun
{
public:
    USB3TestRun(USB3Tunneling& fixture, CTestCleanerAnalyzer& guard, CUSB3TMUCleaner& tmu, CUSB3PathCleaner& path,
                AnalyzerUsageType usage);

    SETUP_TYPE setupType() const { return fixture.m_setup.m_setupType; }
    // "UFP" when the port under test faces upstream, else "DFP".
    const char* side() const;
    // The host interface brought up again; the router under test reset when resetRut.
    void initialise(bool resetRut);
    // "Starting Analyzer." and, with usage 0, the analyzer initialised for initUsage and recording
    // the tunnelled USB3 traffic, or the not-connected note under its status (none: silent);
    // true when it is ready.
    bool startAnalyzer(AnalyzerUsageType initUsage, std::optional<TEST_STATUS> note);
    // The fixture's routers, then TMU on (interval 16), guarded.
    void initAndEnableTMU();
    // The USB3 path of the fixture's links, guarded.
    void setupPath();
    // The tunnelled USB 3.2 device of the type; throws the message with the abort status when there is none.
    CXhciDevice* tunneledDevice(EZelTestTypes type, const char* message) const;
    // The fixture's analyzer is connected and recording.
    bool recording() const;
    // Stops the recording and saves it under the name; true when the trace was retrieved.
    bool saveTrace(const CSafeString& name) const;

    USB3Tunneling& fixture;
    CTestCleanerAnalyzer& guard;
    CUSB3TMUCleaner& tmu;
    CUSB3PathCleaner& path;
    const AnalyzerUsageType usage;
};

// The TS packet interval the preamble switches TMU on with.
inline constexpr std::uint16_t kUSB3TestTmuInterval = 16;
// The tests' waits after a path set-up, and for the tunnelled link to settle.
inline constexpr auto kUSB3PathWait = std::chrono::milliseconds(400);
inline constexpr auto kUSB3LinkSettleTime = std::chrono::seconds(2);

// Runs the test in the frame; true when its status holds neither the fail nor the abort bit.
bool RunUSB3Test(const USB3TestIdentity& identity, SETUP_TYPE setupType, CVendorInfoFile* vif,
                 std::uint64_t componentIndex, AnalyzerUsageType usage,
                 const std::function<void(USB3TestRun&)>& steps);

// The entries' arguments: each a 64-bit word of which the test reads its width.
SETUP_TYPE USB3SetupTypeArgument(std::uint64_t word);
AnalyzerUsageType USB3UsageArgument(std::uint64_t word);
