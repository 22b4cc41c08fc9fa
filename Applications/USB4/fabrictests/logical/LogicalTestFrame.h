#pragma once
// The frame of the chapter-4 tests that run on the logical layer fixture: the test's start with
// its notes, the fixture and the analyzer clean-up guard, the test's steps, the exception
// handling and the verdict. A thrown status aborts "Test aborted due to error."; a standard
// exception is reported after the guard and the fixture have gone.
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/logical/LogicalLayer.h"

#include <cstdint>
#include <functional>
#include <optional>

class CVendorInfoFile;

// What a test states of itself.
struct LogicalTestInfo
{
    // Given to the logger's StartTest.
    const char* title;
    // Names the clean-up guard's trace.
    const char* shortName;
    // The guard's flags.
    bool stopAnalyzer = true;
    bool stopExerciser = false;
    // The note on where the analyzer's ports go follows the verbose-output note.
    bool analyzerPortsNote = true;
    // The analyzer is initialised for the set-up type before the guard exists.
    bool initAnalyzerFirst = false;
    // A standard exception is logged as a fail rather than with its own status.
    bool exceptionFails = false;
};

// What the frame gives a test's steps.
class LogicalTest
{
public:
    LogicalTest(LogicalLayer& fixture, CTestCleanerAnalyzer& guard, SETUP_TYPE type,
                std::optional<bool>& stopped);

    // Takes the verdict now, before the guard's clean-up runs; the steps return after it.
    void stop();

    LogicalLayer& fixture;
    CTestCleanerAnalyzer& guard;
    const SETUP_TYPE type;

private:
    std::optional<bool>& m_stopped;
};

// Runs the test in the frame; true when its status holds neither the fail nor the abort bit.
bool RunLogicalTest(const LogicalTestInfo& info, CVendorInfoFile* vif, std::uint64_t componentWord,
                    std::uint64_t setupWord, const std::function<void(LogicalTest&)>& steps);
