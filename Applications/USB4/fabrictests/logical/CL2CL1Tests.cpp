// TD 4.010 to 4.013: the product's lane adapter enters and leaves CL2 (TD
// 4.010, 4.011) or CL1 (TD 4.012, 4.013) while the exerciser, its link
// partner, requests the state first, only after the product, or never; for
// two exit times each. One design: the members differ by the table below.
#include "fabrictests/logical/ClxRun.h"
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <exception>

namespace cl2cl1 {

// Every member passes through the same six iterations, two exit times by three exerciser
// behaviours, and its ClxState picks the name, VIF field and enable method through InfoOf.
// RunMember configures the exerciser once, then gives it the exit time and behaviour before each
// iteration. A downstream-facing iteration programs both link partners between starting and
// resuming the exerciser, while an upstream-facing one depends on the VIF and a single fixture
// call. Run names are written into the shared ExerciserFiles globals just before use. Clean-up and
// an abort check separate the iterations.
ExerciserFiles gTd4010Dfp{"TD.4.010.vse", "TD 4.010 DFP", "TD.4.010\\TD.4.010 host.usb4g", "TD.4.010.rec", 0};
ExerciserFiles gTd4010Ufp{"TD.4.010.vse", "TD 4.010 UFP", "TD.4.010\\TD.4.010 dev.usb4g", "TD.4.010.rec", 0};
ExerciserFiles gTd4011Dfp{"TD.4.010.vse", "TD 4.011 DFP", "TD.4.010\\TD.4.010 host.usb4g", "TD.4.010.rec", 0};
ExerciserFiles gTd4011Ufp{"TD.4.010.vse", "TD 4.011 UFP", "TD.4.010\\TD.4.010 dev.usb4g", "TD.4.010.rec", 0};
ExerciserFiles gTd4012Dfp{"TD.4.012.vse", "TD 4.012 DFP", "TD.4.012\\TD.4.012 host.usb4g", "TD.4.012.rec", 0};
ExerciserFiles gTd4012Ufp{"TD.4.012.vse", "TD 4.012 UFP", "TD.4.012\\TD.4.012 dev.usb4g", "TD.4.012.rec", 0};
ExerciserFiles gTd4013Dfp{"TD.4.012.vse", "TD 4.013 DFP", "TD.4.012\\TD.4.012 host.usb4g", "TD.4.012.rec", 0};
ExerciserFiles gTd4013Ufp{"TD.4.012.vse", "TD 4.013 UFP", "TD.4.012\\TD.4.012 dev.usb4g", "TD.4.012.rec", 0};

// What one member of the family changes beside what every low-power member names.
struct Member
{
    ClxMember names;
    // Everything that differs between CL1 and CL2 is looked up from this, so the code below has no
    // branch on the state.
    ClxState state;
};

// The table can be constexpr because it holds only the addresses of the files objects; their
// m_runName is still rewritten for each iteration. The run formats take two texts, the exit time
// and then the behaviour.
constexpr Member kTd4010{{"TD 4.010 Gen 2/3 CL2 Test (No Re-timers on the Link)", "TD 4.010", true, TD_4_010, &gTd4010Dfp,
                          &gTd4010Ufp, "TD 4.010 %s %s DFP", "TD 4.010 %s %s UFP"},
                         ClxState::CL2};
constexpr Member kTd4011{{"TD 4.011 Gen 2/3 CL2 Test (Re-timers on the Link)", "TD 4.011", false, TD_4_011, &gTd4011Dfp,
                          &gTd4011Ufp, "TD 4.011 %s %s DFP", "TD 4.011 %s %s UFP"},
                         ClxState::CL2};
constexpr Member kTd4012{{"TD 4.012 Gen 2/3 CL1 Test (No Re-timers on the Link)", "TD 4.012", true, TD_4_012, &gTd4012Dfp,
                          &gTd4012Ufp, "TD 4.012 %s %s DFP", "TD 4.012 %s %s UFP"},
                         ClxState::CL1};
constexpr Member kTd4013{{"TD 4.013 Gen 2/3 CL1 Test (Re-timers on the Link)", "TD 4.013", false, TD_4_013, &gTd4013Dfp,
                          &gTd4013Ufp, "TD 4.013 %s %s DFP", "TD 4.013 %s %s UFP"},
                         ClxState::CL1};

const char* StateName(const Member& member) { return InfoOf(member.state).name; }

// Any value other than EXIT_TIME_TENTERLFPS1 reads as "30 Seconds", so a third exit time in
// RunMember's loop would need its own text here.
const char* ExitTimeText(ExitTime exitTime) { return exitTime == EXIT_TIME_TENTERLFPS1 ? "tEnterLFPS1" : "30 Seconds"; }

// Long wording for the log. For CL2 and CLX_REQUEST_AFTER_UUT_REQUEST it gives "Exerciser Sends
// CL2_REQ after receiving the first CL2_REQ from the UUT". The default branch serves
// CLX_REQUEST_NEVER, so a new behaviour without a case would be described as sending nothing.
CSafeString BehaviourBanner(const Member& member, CLxExerciserBehavior behaviour)
{
    const char* state = StateName(member);
    switch (behaviour) {
    case CLX_REQUEST_AFTER_PM_SECONDARY:
        return CFormattedString("Exerciser Sends %s_REQ after the PM Secondary bit is configured", state).Text();
    case CLX_REQUEST_AFTER_UUT_REQUEST:
        return CFormattedString("Exerciser Sends %s_REQ after receiving the first %s_REQ from the UUT", state, state).Text();
    default:
        return CFormattedString("Exerciser does not send %s_REQ", state).Text();
    }
}

// Short wording for run names, with the same three cases as the banner. Its results must stay
// distinct, since the behaviour is otherwise absent from the run name.
CSafeString BehaviourShort(const Member& member, CLxExerciserBehavior behaviour)
{
    const char* state = StateName(member);
    switch (behaviour) {
    case CLX_REQUEST_AFTER_PM_SECONDARY:
        return CFormattedString("%s_REQ after PM Secondary", state).Text();
    case CLX_REQUEST_AFTER_UUT_REQUEST:
        return CFormattedString("%s_REQ after UUT", state).Text();
    default:
        return CFormattedString("No %s_REQ", state).Text();
    }
}

// InfoOf supplies a pointer to a Tests member, which is applied to this fixture. Zero means
// unsupported, and the raw value is also what the script receives on upstream-facing set-ups.
std::uint32_t VifSupport(const Tests& fixture, const Member& member)
{
    return fixture.*InfoOf(member.state).vifSupport;
}

// Calls the enable method that InfoOf names for the state. The brackets around router.* are needed
// because a call binds more tightly than the member-pointer operator.
void EnableState(Router& router, std::uint8_t adapter, const Member& member, bool enable)
{
    (router.*InfoOf(member.state).enable)(adapter, enable, nullptr);
}

// The re-timer members tell the script there are none between the ports.
void AddScriptParameters(VSEParamClass& params, const Member& member, bool putSecondary, int supported)
{
    // TD 4.011 on a downstream-facing set-up with support found sends PUTSecondary 0, numRetimers
    // 0, CLxSupported 1 and isCL0s 0. On an upstream-facing one numRetimers is left out, unlike in
    // the CL0s tests, which add it for both directions.
    params.Add("PUTSecondary", putSecondary ? 1 : 0);
    if (!member.names.noRetimers && !putSecondary)
        params.Add("numRetimers", 0);
    params.Add("CLxSupported", supported);
    params.Add("isCL0s", 0);
}

// The behaviour serves only to name the run here; the exerciser must already have it from
// SetIteration. An exception is logged and swallowed, and clxSupported keeps whatever value it had
// by then.
void runCLxDFPIteration(Tests& fixture, const Member& member, ExitTime exitTime, CLxExerciserBehavior behaviour,
                        bool& clxSupported)
{
    const CSafeString shortBehaviour = BehaviourShort(member, behaviour);
    // The first iteration of TD 4.010 becomes "TD 4.010 tEnterLFPS1 CL2_REQ after PM Secondary
    // DFP".
    member.names.dfpFiles->m_runName =
        CFormattedString(member.names.dfpRunFormat, ExitTimeText(exitTime), shortBehaviour.get()).Text();
    try {
        const std::optional<ClxDfpRun> run =
            StartClxDfpRun(fixture, *member.names.dfpFiles, member.state, ClxRunTexts{}, clxSupported);
        // The caller learns about the early end through clxSupported alone.
        if (!run)
            return;
        Router& rut = run->rut;
        const std::uint8_t adapter = run->adapter;
        Router& exerciser = run->partner;
        const std::uint8_t upstream = exerciser.getUpstreamAdapter();
        // The CL0s setting is turned off at both ends of the link, as these runs are about CL1 or
        // CL2 only.
        rut.setHiFiUnidirectionForCL0s(adapter, false);
        exerciser.setHiFiUnidirectionForCL0s(upstream, false);
        // The two ends get opposite roles: the product is not the PM secondary, the exerciser's
        // upstream adapter is.
        rut.setPMSecondary(adapter, false);
        exerciser.setPMSecondary(upstream, true);
        // The partner gets the state first, so it is already enabled there when the product's
        // adapter receives it.
        EnableState(exerciser, upstream, member, true);
        EnableState(rut, adapter, member, true);
        // All the adapter settings above have to be in place before the exerciser resumes.
        fixture.runExerciserResumeDFP();
        FlushOutput(true);
        VSEParamClass params;
        AddScriptParameters(params, member, false, clxSupported ? 1 : 0);
        fixture.runExerciserFinishAndValidationScriptDFP(*member.names.dfpFiles, static_cast<AbortExerciser>(1), &params,
                                                         RunOnLanes::EachLane);
        HALClearAndAckRxRing();
        EnableState(rut, adapter, member, false);
    } catch (const std::exception& error) {
        Log().Fail("Failure:  %s\n", error.what());
    }
}

bool RunMember(const Member& member, CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    return RunLogicalTest(member.names.frame(), vif, componentIndex, setupType, [&member](LogicalTest& test) {
        LogicalLayer& fixture = test.fixture;
        const SETUP_TYPE type = test.type;
        ZelLogger& log = Log();
        if (member.names.skipsRetimers(fixture))
            return test.stop();
        // A missing field is logged as a failure, but the iterations still run.
        if (!(fixture.m_cl0sKnown && fixture.m_cl1Known && fixture.m_cl2Known))
            log.Fail("VIF does not contain all of the necessary CLx Support fields.");
        const bool ufp = isUFPSetupType(type);
        ConfigureExerciser configure(ufp ? TEST_DIR_DEVICE : TEST_DIR_HOST, fixture.m_testAnalyzer);
        configure.SetGen(fixture.getConfigSpeed(fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, USAGE_ANALYZER)),
                         true);
        // The exit time is the outer loop, so all three behaviours run with tEnterLFPS1 before any
        // runs with 30 seconds.
        for (const ExitTime exitTime : {EXIT_TIME_TENTERLFPS1, EXIT_TIME_30_SECONDS})
            for (const CLxExerciserBehavior behaviour :
                 {CLX_REQUEST_AFTER_PM_SECONDARY, CLX_REQUEST_AFTER_UUT_REQUEST, CLX_REQUEST_NEVER}) {
                const CSafeString banner = BehaviourBanner(member, behaviour);
                log.Info("\n=======================================");
                log.Info("%s\nExit Time = %s", banner.get(), ExitTimeText(exitTime));
                log.Info("=======================================");
                if (type == EX_DEV_UFP1) {
                    const std::uint32_t support = VifSupport(fixture, member);
                    // The VIF value does not depend on the iteration, so an unsupported state
                    // stops the test in the first one, after its banner.
                    if (support == 0) {
                        log.Info("\nNot testing %s because VIF reports that PUT does not support.\n", StateName(member));
                        return test.stop();
                    }
                    const CSafeString shortBehaviour = BehaviourShort(member, behaviour);
                    member.names.ufpFiles->m_runName =
                        CFormattedString(member.names.ufpRunFormat, ExitTimeText(exitTime), shortBehaviour.get()).Text();
                    // Must come before the run, which relies on the exerciser knowing this exit
                    // time and behaviour.
                    configure.SetIteration(member.names.testNumber, exitTime, behaviour);
                    VSEParamClass params;
                    AddScriptParameters(params, member, true, static_cast<int>(support));
                    fixture.runExerciserAndValidationScriptUFPNoCM(*member.names.ufpFiles, &params, RunOnLanes::EachLane);
                } else if (type == EX_HOST_DFP1 || type == EX_HUB_DFP1) {
                    configure.SetIteration(member.names.testNumber, exitTime, behaviour);
                    // False until StartClxDfpRun reports support, so a run that fails before that
                    // also stops the whole test.
                    bool supported = false;
                    runCLxDFPIteration(fixture, member, exitTime, behaviour, supported);
                    // The re-timer members clean up before they look at the flag.
                    if (!member.names.noRetimers)
                        test.guard.cleanupBetweenTestIterations(member.names.shortName);
                    // When support is missing, TD 4.010 and 4.012 stop here without the clean-up
                    // between iterations, while TD 4.011 and 4.013 have already done it.
                    if (!supported)
                        return test.stop();
                    if (member.names.noRetimers)
                        test.guard.cleanupBetweenTestIterations(member.names.shortName);
                    FlushOutput(true);
                    if (CUIUpdate::GetUIUpdate()->AbortFunction())
                        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Test aborted by user");
                    // Skips the shared tail below, which would otherwise clean up a second time.
                    continue;
                } else {
                    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error - bad setup type(%d)", int(type));
                }
                // Reached only by upstream-facing iterations.
                test.guard.cleanupBetweenTestIterations(member.names.shortName);
                FlushOutput(true);
                // Checked after the last iteration too, so an abort at that point ends the test
                // before "Test Finished." is logged.
                if (CUIUpdate::GetUIUpdate()->AbortFunction())
                    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Test aborted by user");
            }
        log.Info("Test Finished.");
    });
}

} // namespace cl2cl1

extern "C" bool TD_4_010_CL2TestNoRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    return cl2cl1::RunMember(cl2cl1::kTd4010, vif, componentIndex, setupType);
}

extern "C" bool TD_4_011_CL2TestRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    return cl2cl1::RunMember(cl2cl1::kTd4011, vif, componentIndex, setupType);
}

extern "C" bool TD_4_012_CL1TestNoRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    return cl2cl1::RunMember(cl2cl1::kTd4012, vif, componentIndex, setupType);
}

extern "C" bool TD_4_013_CL1TestRetimers(CVendorInfoFile* vif, std::uint64_t componentIndex, std::uint64_t setupType)
{
    return cl2cl1::RunMember(cl2cl1::kTd4013, vif, componentIndex, setupType);
}
