// TD 4.014 and 4.015: the product's lane adapter enters CL0s with the
// exerciser, its link partner, and leaves it after the short exit time and
// after 30 seconds. On a downstream-facing set-up the product is the PM
// primary with CL0s enabled; on an upstream-facing one the exerciser plays the
// host. One design: the members differ by the table below.
#include "fabrictests/logical/ClxRun.h"
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <exception>

namespace cl0s {

// Each member is a constant table entry that RunCl0sMember carries through the two rows of
// kCl0sRuns. The exerciser is configured once for direction and speed, then told the test number
// and exit time before each run. A downstream-facing run starts the exerciser, sets up the
// product's adapter, resumes, validates and undoes the set-up, while an upstream-facing run is
// gated by the VIF and left to a single fixture call. The ExerciserFiles objects are shared state,
// since each run writes its own name into m_runName before using them. TD 4.015 uses the same
// script and recording names as TD 4.014.
ExerciserFiles gTd4014Dfp{"TD.4.014.vse", "TD 4.014 DFP", "TD.4.014\\TD.4.014 host.usb4g", "TD.4.014.rec", 0};
ExerciserFiles gTd4014Ufp{"TD.4.014.vse", "TD 4.014 UFP", "TD.4.014\\TD.4.014 dev.usb4g", "TD.4.014.rec", 0};
ExerciserFiles gTd4015Dfp{"TD.4.014.vse", "TD 4.015 DFP", "TD.4.014\\TD.4.014 host.usb4g", "TD.4.014.rec", 0};
ExerciserFiles gTd4015Ufp{"TD.4.014.vse", "TD 4.015 UFP", "TD.4.014\\TD.4.014 dev.usb4g", "TD.4.014.rec", 0};

// What one member of the family changes beside what every low-power member names.
struct Cl0sMember
{
    // Its file pointers lead to the globals above, which stay writable although the member itself
    // is const.
    ClxMember names;
    const char* shortExitBanner;
};

const Cl0sMember kTd4014{{"TD 4.014 Gen 2/3 CL0s Test (No Re-timers on the Link)", "TD 4.014", true, TD_4_014,
                          &gTd4014Dfp, &gTd4014Ufp, "TD 4.014 %s DFP", "TD 4.014 %s UFP"},
                         "Exit Time = 375 Symbol Time + 100 ns"};
const Cl0sMember kTd4015{{"TD 4.015 Gen 2/3 CL0s Test (Re-timers on the Link)", "TD 4.015", false, TD_4_015, &gTd4015Dfp,
                          &gTd4015Ufp, "TD 4.015 %s DFP", "TD 4.015 %s UFP"},
                         "Exit Time = Symbol Times + 100 ns"};

// The two runs: banner rule, banner, exit time, the texts in the DFP and UFP run names.
struct Cl0sRun
{
    // Printed above and below the banner; the two rows differ in length by one character.
    const char* rule;
    ExitTime exitTime;
    // Fills the %s of the run name: "TD 4.014 Symbol Time DFP" here, "TD 4.014 symbolTime UFP"
    // from the field below.
    const char* dfpText;
    const char* ufpText;
};

constexpr Cl0sRun kCl0sRuns[] = {
    {"=======================================", EXIT_TIME_SHORT, "Symbol Time", "symbolTime"},
    {"========================================", EXIT_TIME_30_SECONDS, "30 Seconds", "30 Seconds"},
};

// TD 4.015 on an upstream-facing set-up with VIF support 1 sends PUTSecondary 1, numRetimers 0,
// CLxSupported 1 and isCL0s 1. TD 4.014 leaves numRetimers out. Downstream-facing runs pass
// CLxSupported as 0 or 1, upstream-facing ones pass the VIF value as it is.
void AddCl0sParameters(VSEParamClass& params, const Cl0sMember& member, bool putSecondary, int supported)
{
    params.Add("PUTSecondary", putSecondary ? 1 : 0);
    if (!member.names.noRetimers)
        params.Add("numRetimers", 0);
    params.Add("CLxSupported", supported);
    params.Add("isCL0s", 1);
}

// clxSupported is an output the caller reads even when this returns early. Exceptions are logged
// here and go no further, so the caller still reaches its clean-up.
void runCLxDFPIteration(Tests& fixture, const Cl0sMember& member, const Cl0sRun& run, bool& clxSupported)
{
    member.names.dfpFiles->m_runName = CFormattedString(member.names.dfpRunFormat, run.dfpText).Text();
    try {
        const std::optional<ClxDfpRun> started =
            StartClxDfpRun(fixture, *member.names.dfpFiles, ClxState::CL0s, ClxRunTexts{}, clxSupported);
        if (!started)
            return;
        Router& rut = started->rut;
        // The adapter is configured between StartClxDfpRun and runExerciserResumeDFP, so the
        // exerciser resumes with CL0s already enabled on the product.
        rut.setPMSecondary(started->adapter, false);
        rut.setHiFiUnidirectionForCL0s(started->adapter, true);
        rut.setCL0sSleepState(started->adapter, true, nullptr);
        fixture.runExerciserResumeDFP();
        FlushOutput(true);
        VSEParamClass params;
        AddCl0sParameters(params, member, false, clxSupported ? 1 : 0);
        fixture.runExerciserFinishAndValidationScriptDFP(*member.names.dfpFiles, static_cast<AbortExerciser>(1), &params,
                                                         RunOnLanes::EachLane);
        HALClearAndAckRxRing();
        // Undone in the reverse order of the set-up: the sleep state goes off before the
        // unidirectional setting.
        rut.setCL0sSleepState(started->adapter, false, nullptr);
        rut.setHiFiUnidirectionForCL0s(started->adapter, false);
    } catch (const std::exception& error) {
        Log().Fail("Failure:  %s\n", error.what());
    }
}

// The upstream-facing run; false when the VIF says the product cannot take part (logged why).
bool RunUfp(Tests& fixture, const Cl0sMember& member, const Cl0sRun& run, ConfigureExerciser& configure)
{
    const std::uint32_t support = fixture.m_cl0sSupport;
    // Checked before the run name and the exerciser are touched, so a product that can't take part
    // changes neither. Both reasons are logged if both apply.
    if (support == 0 || !fixture.m_tmuSupported) {
        if (!fixture.m_tmuSupported)
            Log().Info("\nNot testing CL0s because VIF reports that PUT does not support TMU.\n");
        if (support == 0)
            Log().Info("\nNot testing CL0s because VIF reports that UUT does not support CL0s state.\n");
        return false;
    }
    member.names.ufpFiles->m_runName = CFormattedString(member.names.ufpRunFormat, run.ufpText).Text();
    // The exerciser must know the exit time before the run below; for downstream-facing set-ups
    // the caller does this.
    configure.SetIteration(member.names.testNumber, run.exitTime);
    VSEParamClass params;
    AddCl0sParameters(params, member, true, static_cast<int>(support));
    fixture.runExerciserAndValidationScriptUFPNoCM(*member.names.ufpFiles, &params, RunOnLanes::EachLane);
    return true;
}

bool RunCl0sMember(const Cl0sMember& member, CVendorInfoFile* vif, std::uint64_t componentIndex,
                   std::uint64_t setupType)
{
    return RunLogicalTest(member.names.frame(), vif, componentIndex, setupType, [&member](LogicalTest& test) {
        LogicalLayer& fixture = test.fixture;
        ZelLogger& log = Log();
        // Stopping here comes before the exerciser is configured.
        if (member.names.skipsRetimers(fixture))
            return test.stop();
        const auto checkVif = [&fixture, &log] {
            if (!(fixture.m_cl0sKnown && fixture.m_cl1Known && fixture.m_cl2Known))
                log.Fail("VIF does not contain all of the necessary CLx Support fields.");
        };
        // The two members check the VIF at different points, TD 4.014 before ConfigureExerciser is
        // built and TD 4.015 after, which fixes where a failure lands in the log. The check only
        // logs, so the test carries on.
        if (member.names.noRetimers)
            checkVif();
        ConfigureExerciser configure(isUFPSetupType(test.type) ? TEST_DIR_DEVICE : TEST_DIR_HOST,
                                     fixture.m_testAnalyzer);
        if (!member.names.noRetimers)
            checkVif();
        // Set once, as both runs use the same speed.
        configure.SetGen(fixture.getConfigSpeed(fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER)),
                         true);
        for (const Cl0sRun& run : kCl0sRuns) {
            log.Info("\n%s", run.rule);
            log.Info("%s", run.exitTime == EXIT_TIME_SHORT ? member.shortExitBanner : "Exit Time = 30 Seconds");
            log.Info("%s", run.rule);
            if (test.type == EX_HOST_DFP1 || test.type == EX_HUB_DFP1) {
                // Starts false, so a run that ends before support is established counts as
                // unsupported.
                bool supported = false;
                configure.SetIteration(member.names.testNumber, run.exitTime);
                runCLxDFPIteration(fixture, member, run, supported);
                // Comes before the support check, so the run is cleaned up even when the test
                // stops next.
                test.guard.cleanupBetweenTestIterations(member.names.shortName);
                // Only the short run can stop the test this way. After the 30-second run there is
                // nothing left to skip, and "Test Finished." is logged.
                if (!supported && run.exitTime == EXIT_TIME_SHORT)
                    return test.stop();
            } else if (test.type == EX_DEV_UFP1) {
                if (!RunUfp(fixture, member, run, configure))
                    return test.stop();
            } else {
                // An unexpected set-up type is found only here, after the first banner.
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error - bad setup type(%d)",
                                             int(test.type));
            }
            // The abort request is looked at between the two runs, not after the last.
            if (run.exitTime == EXIT_TIME_SHORT) {
                FlushOutput(false);
                if (CUIUpdate::GetUIUpdate()->AbortFunction())
                    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Test aborted by user");
            }
        }
        log.Info("Test Finished.");
    });
}

} // namespace cl0s

extern "C" bool TD_4_014_CL0sTestNoRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                            std::uint64_t setupType)
{
    return cl0s::RunCl0sMember(cl0s::kTd4014, vif, componentIndex, setupType);
}

extern "C" bool TD_4_015_CL0sTestRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    return cl0s::RunCl0sMember(cl0s::kTd4015, vif, componentIndex, setupType);
}
