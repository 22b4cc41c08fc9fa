/*
 * Takes one exerciser part from its title to its end, with the set-up type choosing the branch. On
 * the DFP side the exerciser is started and paused, TMU and then the USB3 path are brought up, the
 * test gets its run time, and the exerciser is resumed and judged only once both are down again.
 * Scope guards hold whatever has been switched on, so an exception on the way still undoes it. The
 * end of a part stops the instruments first and turns a user's abort request into an exception
 * last.
 */
#include "fabrictests/usb3tunneling/USB3ExerciserPart.h"

#include "usb3tunneling/internal/USB3AdapterFields.h"
#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/usb3tunneling/USB3Cleaners.h"
#include "fabrictests/usb3tunneling/USB3TestFrame.h"
#include "fabrictests/usb3tunneling/USB3Tunneling.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>

namespace {

constexpr int kPauseTag = 1;
constexpr unsigned kPauseTimeLimitMs = 60000;
constexpr unsigned kRunTimeMs = 1000;
constexpr const char* kRule = "========================================";

// The DFP branch: the exerciser paused while the product's path and TMU are up.
void RunDfpBranch(USB3Tunneling& fixture, const USB3ExerciserPart& part)
{
    // A refused start returns quietly; the caller still goes on to the part end.
    if (!fixture.runExerciserDFPforUSB3Test(part.files))
        return;
    fixture.runExerciserPauseTagDFP(kPauseTag, kPauseTimeLimitMs);
    {
        // Destroyed in reverse order, so after an exception TMU goes off before the path is torn
        // down.
        CUSB3PathCleaner path{&fixture, false};
        CUSB3TMUCleaner tmu{0, &fixture, false};
        fixture.setTMUMode(false, kUSB3TestTmuInterval);
        // Noted only once the call has returned: if it throws, the interval stays 0 and the guard
        // has nothing to undo.
        tmu.m_tmuInterval = kUSB3TestTmuInterval;
        HALClearAndAckRxRing();
        fixture.setupUSB3Path(true);
        path.m_armed = true;
        FlushOutput(true);
        if (part.linkStateStep)
            part.linkStateStep();
        USB3Log().Info("Allowing %u ms for test to run...", kRunTimeMs);
        FlushOutput(true);
        Clock::sleep_for(std::chrono::milliseconds(kRunTimeMs));
        fixture.tearDownUSB3Path();
        // Disarmed after the teardown, so one that throws is tried once more by the guard.
        path.m_armed = false;
    }
    // Outside the block on purpose of order: the TMU guard has switched TMU off by the time the
    // exerciser resumes.
    fixture.runExerciserResumeDFP();
    VSEParamClass params;
    params.Add("hopID", fixture.m_usb3LaneHopID);
    fixture.runExerciserFinishAndValidationScriptDFP(part.files, AbortExerciser::Yes, &params, RunOnLanes::BothLanes);
}

} // namespace

void ConfigureUSB3Exerciser(USB3Tunneling& fixture, TestDir dir)
{
    ConfigureExerciser exerciser(dir, fixture.m_testAnalyzer);
    exerciser.SetGen(fixture.getConfigSpeed(fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER)), true);
}

void AnnounceUSB3Part(const char* title, bool shortRule)
{
    const char* rule = shortRule ? kRule + 1 : kRule;
    USB3Log().Info("\n%s", rule);
    USB3Log().Info("%s", title);
    USB3Log().Info("%s", rule);
}

void RunUSB3ExerciserPart(USB3Tunneling& fixture, CTestCleanerAnalyzer& guard, const USB3ExerciserPart& part)
{
    AnnounceUSB3Part(part.title);
    const SETUP_TYPE type = fixture.m_setup.m_setupType;
    const bool dfp = type == EX_HOST_DFP1 || type == EX_HUB_DFP1;
    // Any takes the DFP branch even on EX_DEV_UFP1, while DfpOnly on that type falls through to
    // the refusal, which throws before the part end is reached.
    if (part.setups == USB3ExerciserPart::Setups::Any || dfp) {
        RunDfpBranch(fixture, part);
    } else if (part.setups == USB3ExerciserPart::Setups::DfpAndUfp && type == EX_DEV_UFP1) {
        VSEParamClass params;
        params.Add("hopID", usb3fields::kAdapterHopId);
        fixture.runExerciserAndValidationScriptUFPNoCM(part.files, &params, RunOnLanes::BothLanes);
    } else {
        RefuseUSB3Setup(type);
    }
    if (part.partEnd)
        EndUSB3Part(guard, part.files.m_runName);
}

void EndUSB3Part(CTestCleanerAnalyzer& guard, const CSafeString& runName)
{
    // Comes before the abort check, so the instruments are already stopped when the exception
    // leaves.
    guard.cleanupBetweenTestIterations(runName.get());
    CUIUpdate::DoUpdate(true);
    if (CUIUpdate::GetUIUpdate()->AbortFunction())
        throw ZelRunTimeException("Test aborted by user", TEST_STATUS_ABORT);
}

void RefuseUSB3Setup(SETUP_TYPE type)
{
    DoThrow<ZelRunTimeException>("Internal error - bad setup type(%d)", static_cast<int>(type));
}
