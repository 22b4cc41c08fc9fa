#pragma once
// The frame every test of the configuration layer (chapter 6) and of the
// configuration-space defaults (chapter 8) runs in: the test's start in the
// logger, the verbose-output notice, the fixture with its analyzer clean-up
// guard behind it, the test's own steps, the handlers that turn what escapes
// the steps into log lines once every clean-up object has run, and the verdict:
// true when the test's status holds neither the fail nor the abort bit.
//
// Two variants: the analyzer frame (a bare TestAnalyzer; the steps reset and
// enumerate the set-up themselves) and the exerciser frame (a Tests fixture,
// the exerciser's generation file written first, only the exerciser set-ups
// accepted).
#include "fabrictests/procedures/AnalyzerWords.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/SafeString.h"
#include "groundwork/TestStatus.h"

#include <cstdint>
#include <functional>
#include <initializer_list>

class CVendorInfoFile;
class ConfigureExerciser;
class TestAnalyzer;
class Tests;
struct CTestCleanerAnalyzer;

// The engine passes every argument in a 64-bit word; a test reads the part its type needs.
inline SETUP_TYPE SetupTypeArgument(std::uint64_t word) { return static_cast<SETUP_TYPE>(static_cast<std::uint32_t>(word)); }
inline AnalyzerUsageType UsageArgument(std::uint64_t word)
{
    return static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(word));
}
inline std::uint8_t ComponentArgument(std::uint64_t word) { return static_cast<std::uint8_t>(word); }

// Black bold text on white: the part headings the tests write.
const CFormatInfo& PartHeadingFormat();
// An empty line, the 46 equal signs, the text, the equal signs again and an empty line.
void LogBanner(const char* text);

// The analyzer clean-up guard's two flags.
struct AnalyzerGuardFlags
{
    bool stopAnalyzer;
    bool stopExerciser;
};
// From a test's analyzer usage: stop the analyzer unless there is none (3), the exerciser with 1.
AnalyzerGuardFlags GuardFlagsFor(AnalyzerUsageType usage);

// What an analyzer-frame test says of itself.
struct AnalyzerTestEntry
{
    const char* title;
    // The test number: the clean-up guard's trace name ("TD 6.003").
    const char* number;
    bool verboseNotice = true;
};

// What the analyzer frame gives a test's steps.
class AnalyzerFrame
{
public:
    AnalyzerFrame(TestAnalyzer& analyzer, CTestCleanerAnalyzer& guard, SETUP_TYPE setupType,
                  AnalyzerUsageType usage, const char* number);

    // The frame's analyzer start, made only with analyzer usage 0: optionally
    // an empty line and "Starting Analyzer." first, the initialisation (its
    // failure an abort line), then the recording with these options.
    void startAnalyzer(const CSafeString& recordingOptions, bool announce);
    // The analyzer initialised with this usage (its failure an abort line) and
    // the primary unit set to record into a snapshot file.
    void prepareSnapshot(AnalyzerUsageType initUsage);
    // The frame's analyzer stop with usage 0: the recording stopped and the
    // background check run on the trace named after the test.
    void stopAnalyzer();
    // The primary analyzer is connected and in use: a trace can be judged.
    bool primaryAnalyzerInUse() const;
    // Ends the test at once, before the clean-up guard runs (the skip paths).
    void stopNow();

    TestAnalyzer& analyzer;
    CTestCleanerAnalyzer& guard;
    const SETUP_TYPE setupType;
    const AnalyzerUsageType usage;
    const char* const number;
    // Set by stopNow.
    bool stopped = false;
    bool result = false;
};

// Runs an analyzer-frame test; its result.
bool RunAnalyzerFrame(const AnalyzerTestEntry& entry, SETUP_TYPE setupType, AnalyzerUsageType usage,
                      AnalyzerGuardFlags flags, const std::function<void(AnalyzerFrame&)>& steps);
// An exported analyzer-frame test from its engine arguments: the pass format
// taken, the set-up type and usage read, the guard flags from the usage.
bool RunAnalyzerTest(const AnalyzerTestEntry& entry, std::uint64_t setupType, std::uint64_t usage,
                     const std::function<void(AnalyzerFrame&)>& steps);
// The same for a test that takes its usage from the set-up type and always
// stops the analyzer, never the exerciser.
bool RunAnalyzerTest(const AnalyzerTestEntry& entry, std::uint64_t setupType,
                     const std::function<void(AnalyzerFrame&)>& steps);

// What an exerciser-frame test says of itself.
struct ExerciserTestEntry
{
    const char* title;
    const char* number;
    std::initializer_list<SETUP_TYPE> setups;
};

// What the exerciser frame gives a test's steps.
struct ExerciserFrame
{
    Tests& fixture;
    CTestCleanerAnalyzer& guard;
    ConfigureExerciser& exerciser;
    // The frame's Tests::getMaxLinkSpeedForTest(0, 0).
    SetupAdapter::TargetLinkSpeed speed;
    SETUP_TYPE setupType;
};

// The handlers of an exerciser-frame test: the frame's own, or TD 6.005's.
enum class ExerciserHandlers
{
    Frame,
    HeldStatus,
};

// Runs an exerciser-frame test; its result.
bool RunExerciserFrame(const ExerciserTestEntry& entry, CVendorInfoFile* vif, std::uint8_t component,
                       SETUP_TYPE setupType, const std::function<void(ExerciserFrame&)>& steps,
                       ExerciserHandlers handlers = ExerciserHandlers::Frame);
