#pragma once
// The frame every exerciser test of chapters 4 and 5 runs in: the test's start in the logger,
// its fixture and analyzer clean-up guard, the exerciser's generation file, each part sent down
// the DFP or the UFP flow by the set-up type, the clean-up and abort check between parts, the
// exception handling and the verdict. A test states its identity (ExerciserTestInfo) and its own
// steps, which the frame hands an ExerciserTest to work with.
#include "fabrictests/core/ExerciserRun.h"
#include "fabrictests/core/RunOnLanes.h"
#include "fabrictests/core/TestSpeed.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SvWrapper.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVendorInfoFile;
class Tests;
class VSEParamClass;
struct CTestCleanerAnalyzer;

// What a test states of itself.
struct ExerciserTestInfo
{
    // Given to the logger's StartTest.
    const char* title;
    // Names the clean-up guard's trace.
    const char* shortName;
    // The chapter's fixture (LogicalLayer for chapter 4, Tests for chapter 5).
    std::unique_ptr<Tests> (*fixture)(SETUP_TYPE type, CVendorInfoFile* vif, std::uint64_t component);
    // The set-ups whose parts take the UFP flow; EX_HOST_DFP1 and EX_HUB_DFP1 take the DFP flow.
    std::vector<SETUP_TYPE> ufpSetups;
    TestSpeed speed = TestSpeed::MaxSupported;
    // Chapter 4: the verbose-output note opens the test.
    bool verboseNote = true;
    // The generation file's RS-FEC flag.
    bool rsfec = true;
    // The test runs only on routers of version 2.0; others get the note and the stop status.
    bool version2Only = false;
    // The CL0 transition time is raised for the exerciser before the test starts.
    bool exerciserConnectTiming = false;
};

// One exerciser run of a test.
struct ExerciserPart
{
    ExerciserFiles& files;
    // The DFP flow's start.
    SetupAdapter::TargetLinkMode mode;
    ExerciserEnumParams params;
    RunOnLanes lanes;
    VSEParamClass* scriptParams = nullptr;
    AbortExerciser abort = AbortExerciser::Yes;
    // The test's own steps between a DFP start that succeeded and the finish.
    std::function<void()> steps = {};
};

// What the frame gives a test's steps.
class ExerciserTest
{
public:
    ExerciserTest(const ExerciserTestInfo& info, Tests& fixture, CTestCleanerAnalyzer& guard,
                  ConfigureExerciser& exerciser, SetupAdapter::TargetLinkSpeed speed);

    SETUP_TYPE setupType() const;
    bool ufp() const { return isUFPSetupType(setupType()); }
    // The link mode of a DFP start at the test's speed, symmetric.
    SetupAdapter::TargetLinkMode mode(SetupAdapter::TargetLinkWidth width) const;
    // Three status-0 lines: the rule before, the title, the rule after.
    void announce(const std::string& before, const std::string& title, const std::string& after) const;
    // The DFP flow on EX_HOST_DFP1 and EX_HUB_DFP1, the UFP flow on the test's UFP set-ups, the
    // bad set-up failure on any other. False when the DFP start failed (it logged why).
    bool run(const ExerciserPart& part);
    // The status of the last UFP run (0 when it passed).
    std::uint32_t ufpStatus() const { return m_ufpStatus; }
    // What the last DFP finish returned (non-zero when its verification script did not run).
    std::uint32_t finishStatus() const { return m_finishStatus; }
    [[noreturn]] void refuseSetup() const;
    // Ends one run without ending the guard: its trace saved under the name.
    void endRun(sv_wrapper traceName);
    // The user interface's abort request ends the test with the message.
    void checkAbort(const char* message = "Test aborted by user") const;
    // Called by a part's steps: the DFP run ends without its finish and script (the analyzer
    // guard stops the exerciser when the test ends).
    void leaveRunUnfinished() { m_leaveUnfinished = true; }
    // The test ends once its steps return, with the logger's status and without "Test Finished.".
    void stop() { m_stopped = true; }
    bool stopped() const { return m_stopped; }

    Tests& fixture;
    CTestCleanerAnalyzer& guard;
    ConfigureExerciser& exerciser;
    const SetupAdapter::TargetLinkSpeed speed;

private:
    const ExerciserTestInfo& m_info;
    std::uint32_t m_ufpStatus = 0;
    std::uint32_t m_finishStatus = 0;
    bool m_leaveUnfinished = false;
    bool m_stopped = false;
};

// The nine fields of a DFP start's enumeration parameters in the order the tests list them:
// active adapters, enumerate the device router, lane bonding, wait after reset, enumerate the
// host router, wait for Router Ready, exerciser initialised, RS-FEC, when the set-up is prepared.
ExerciserEnumParams MakeEnumParams(const std::array<std::uint32_t, 9>& fields);

// The chapter-5 fixture.
std::unique_ptr<Tests> MakeTestsFixture(SETUP_TYPE type, CVendorInfoFile* vif, std::uint64_t component);

// Runs the test in the frame; true when its status holds neither the fail nor the abort bit.
bool RunExerciserTest(const ExerciserTestInfo& info, CVendorInfoFile* vif, std::uint64_t componentWord,
                      std::uint64_t setupWord, const std::function<void(ExerciserTest&)>& steps);
