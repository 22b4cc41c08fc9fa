#pragma once
// The frame of the chapter-5 tests that only record real traffic: the test's start, its own
// analyzer with the clean-up guard, the host interface brought up again, the test's steps, the
// exception handling and the verdict. There is no fixture and no set-up switch; the steps
// initialise the analyzer as their test needs.
#include <functional>

class TestAnalyzer;
struct CTestCleanerAnalyzer;

struct AnalyzerTestInfo
{
    const char* title;
    // Names the clean-up guard's trace.
    const char* shortName;
    // The guard's flags.
    bool stopAnalyzer;
    bool stopExerciser;
    // What a thrown status is reported with.
    const char* statusThrownText = "Test aborted due to error.";
};

// Runs the test in the frame; true when its status holds neither the fail nor the abort bit.
bool RunAnalyzerTest(const AnalyzerTestInfo& info,
                     const std::function<void(TestAnalyzer& analyzer, CTestCleanerAnalyzer& guard)>& steps);
