// The fixture's link-speed choice, its link-mode wrapper and the preparation
// of the set-up before a test.
#include "fabrictests/core/Tests.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "tracelink/common/AnalyzerVerbose.h"

#include <algorithm>
#include <chrono>
#include <exception>

using namespace SetupAdapter;

namespace {

void Wait(unsigned ms) { Clock::sleep_for(std::chrono::milliseconds(ms)); }

const char* SpeedName(TargetLinkSpeed speed)
{
    static Names names;
    return names.m_targetLinkSpeedNames[speed].get();
}

// The VIF's speed code as a target speed: 1 Gen 3, 2 Gen 4, else Gen 2.
TargetLinkSpeed ProductSpeed(std::int32_t vifCode)
{
    return vifCode == 1 ? TARGET_SPEED_GEN3 : vifCode == 2 ? TARGET_SPEED_GEN4 : TARGET_SPEED_GEN2;
}

const char* EnumDeviceRouterText(EnumDeviceRouter value)
{
    switch (value) {
    case EnumDeviceRouter::No:
        return "EnumDeviceRouter = No";
    case EnumDeviceRouter::NoButReset:
        return "EnumDeviceRouter = NoButReset";
    default:
        return "EnumDeviceRouter = Yes";
    }
}

} // namespace

TargetLinkSpeed Tests::getMaxLinkSpeedForTest(TestSpeed policy, AnalyzerUsageType usage)
{
    const TargetLinkSpeed product = ProductSpeed(m_usb4MaxSpeed);
    TargetLinkSpeed analyzer = TARGET_SPEED_MAX_GEN;
    if (usage != USAGE_DIRECT_CONNECT) {
        if (!analyzerUsable())
            m_testAnalyzer.initializeAnalyzer(usage, REPORT_ANALYZER_FAILURE);
        if (analyzerUsable())
            analyzer = m_testAnalyzer.getAnalyzerSpeed(ANALYZER_PRIMARY);
    }
    const bool exerciser = isExerciserSetupType(m_setup.m_setupType);
    if (analyzer < TARGET_SPEED_GEN4 && product == TARGET_SPEED_GEN4) {
        if (policy == TestSpeed::MaxSupportedGen4Analyzer)
            Log().Abort("This test requires a Gen 4 capable analyzer. Test must be run with the correct equipment.");
        else if (policy == TestSpeed::MaxSupported && !exerciser)
            Log().Abort("Test should run at the max supported speed on the UUT, but analyzer does not support Gen 4 "
                        "Speed.");
    }
    TargetLinkSpeed result = TARGET_SPEED_GEN2;
    switch (policy) {
    case TestSpeed::MaxSupported:
    case TestSpeed::MaxSupportedGen4Analyzer:
        result = std::min(product, analyzer);
        if (result == TARGET_SPEED_GEN4 && exerciser) {
            Log().Info("Gen 4 Link Speed is currently not supported in exerciser tests.");
            result = TARGET_SPEED_GEN3;
        }
        break;
    case TestSpeed::Gen4Only:
        if (product != TARGET_SPEED_GEN4)
            DoThrow<ZelRunTimeException>(
                TEST_STATUS_ABORT,
                "Exiting Test: Test is only run at Gen 4 speed, but adapter only supports up to %s speed.",
                SpeedName(product));
        if (analyzer < TARGET_SPEED_GEN4)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "Test must run at Gen 4 speed, but analyzer only supports %s links.",
                                         SpeedName(analyzer));
        if (exerciser)
            DoThrow<ZelRunTimeException>("Gen 4 Link Speed is currently not supported in exerciser tests.");
        result = TARGET_SPEED_GEN4;
        break;
    case TestSpeed::Gen3Max:
        result = product == TARGET_SPEED_GEN2 ? TARGET_SPEED_GEN2 : TARGET_SPEED_GEN3;
        break;
    default:
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid Test Speed while trying to get max speed (0x%X).",
                                     static_cast<unsigned>(policy));
    }
    Log().Info("Continuing test with %s Link Speed.", SpeedName(result));
    return result;
}

ConfigSpeed Tests::getConfigSpeed(TargetLinkSpeed speed)
{
    if (speed == TARGET_SPEED_MAX_GEN)
        speed = getMaxLinkSpeedForTest(TestSpeed::MaxSupported, USAGE_ANALYZER);
    return speed == TARGET_SPEED_GEN3 ? CONFIG_SPEED_GEN3
                                      : speed == TARGET_SPEED_GEN4 ? CONFIG_SPEED_GEN4 : CONFIG_SPEED_GEN2;
}

TEST_STATUS Tests::setTargetLinkMode(SETUP_ROUTER_ROLE dfpRole, SETUP_ROUTER_ROLE ufpRole, TargetLinkMode& mode,
                                     RSFECMode rsfec, bool& supported, ValidateLinkMode validate,
                                     ActiveAdapters active, EUSB4Version version, bool* asymmetric)
{
    supported = true;
    HALClearAndAckRxRing();
    FlushOutput(true);
    Wait(10);
    CUSB4Helper* helper = Usb4Helper();
    CUSB4Helper::debugTimer.startTimeMs = CUSB4Helper::NowMs();
    try {
        Router& dfp = m_setup.getRouter(dfpRole);
        Router& ufp = m_setup.getRouter(ufpRole);
        const TEST_STATUS status =
            m_setup.setTargetLinkMode(dfp, ufp, mode, rsfec, supported, validate, active, 0, version, asymmetric);
        helper->PrintDebugTimer("New Link mode finished after ");
        CUSB4Helper::debugTimer.active = false;
        if (supported)
            return status;
        const bool asym = mode.asymmetry == TARGET_ASYMMETRIC_3TX || mode.asymmetry == TARGET_ASYMMETRIC_3RX;
        Names names;
        Log().Abort("%s %s is not supported on the link between %s and %s.", SpeedName(mode.speed),
                    asym ? names.m_targetAsymmetricLinkNames[mode.asymmetry].get()
                         : names.m_targetLinkWidthNames[mode.width].get(),
                    dfp.m_topologyId.ToHALFormatString().get(), ufp.m_topologyId.ToHALFormatString().get());
        return TEST_STATUS_ABORT;
    } catch (const std::exception& error) {
        Log().Abort("Error setting link mode:  %s\n", error.what());
        helper->PrintDebugTimer(nullptr);
        CUSB4Helper::debugTimer.active = false;
        return TEST_STATUS_FAIL;
    } catch (TEST_STATUS status) {
        helper->PrintStdExceptionMessage(status, CFormattedString("Error setting link mode (0x%X)", status).Text(),
                                         false);
        helper->PrintDebugTimer(nullptr);
        throw;
    }
}

namespace {

// The steps of Tests::initSetup that every set-up type composes.
class SetupPreparation
{
public:
    SetupPreparation(Tests& tests, const TargetLinkMode& mode, ActiveAdapters active, WaitForRouterReady waitReady,
                     EUSB4Version version, DisableTimeSyncDuringEnumeration disableTimeSync)
        : m_tests(tests),
          m_mode(mode),
          m_active(active),
          m_version(version),
          m_disableTimeSync(disableTimeSync),
          m_exerciser(isExerciserSetupType(tests.m_setup.m_setupType)),
          m_waitReady(m_exerciser ? waitReady : WAIT_FOR_ROUTER_READY)
    {
    }

    void restart() const { testInit(0); }
    void resetRouterUnderTest() const { resetRUT(m_tests.m_setup.m_setupType, RESET_HOST_PORTS); }
    Router& router(SETUP_ROUTER_ROLE role) const { return m_tests.m_setup.getRouter(role); }
    void setEnumerate(SETUP_ROUTER_ROLE role, bool on) const { router(role).m_enumerate = on; }
    void resetDownstream(SETUP_ROUTER_ROLE role) const { router(role).resetDownstreamAdapters(); }

    void enumerate(ActiveAdapters active) const
    {
        m_tests.m_setup.enumerateTopology(active, m_exerciser ? EXERCISER_DELAY : EXERCISER_NO_DELAY, m_waitReady,
                                          m_version, m_disableTimeSync);
    }
    void enumerate() const { enumerate(m_active); }

    // Enumerates up to the near router, resets its downstream ports, then enumerates the far one.
    void twoPass(SETUP_ROUTER_ROLE nearRole, SETUP_ROUTER_ROLE farRole) const
    {
        setEnumerate(farRole, false);
        enumerate();
        resetDownstream(nearRole);
        setEnumerate(farRole, true);
        enumerate();
    }

    void setLinkMode(SETUP_ROUTER_ROLE dfp, SETUP_ROUTER_ROLE ufp, TargetLinkMode mode, ValidateLinkMode validate,
                     ActiveAdapters active) const
    {
        bool supported = true;
        m_tests.setTargetLinkMode(dfp, ufp, mode, RSFEC_ON, supported, validate, active, m_version, nullptr);
    }
    void setLinkMode(SETUP_ROUTER_ROLE dfp, SETUP_ROUTER_ROLE ufp, ValidateLinkMode validate,
                     ActiveAdapters active) const
    {
        setLinkMode(dfp, ufp, m_mode, validate, active);
    }
    TargetLinkMode bonded() const { return TargetLinkMode{m_mode.speed, TARGET_WIDTH_X2, m_mode.asymmetry}; }

    ActiveAdapters active() const { return m_active; }
    bool waitsForRouterReady() const { return m_waitReady == WAIT_FOR_ROUTER_READY; }

private:
    Tests& m_tests;
    TargetLinkMode m_mode;
    ActiveAdapters m_active;
    EUSB4Version m_version;
    DisableTimeSyncDuringEnumeration m_disableTimeSync;
    bool m_exerciser;
    WaitForRouterReady m_waitReady;
};

constexpr auto kNoAdapters = static_cast<ActiveAdapters>(0);

void VerboseLine(const char* text)
{
    if (AnalyzerVerbose())
        WriteAnalyzerVerbose("%s", text);
}

// The exerciser below the host under test.
void PrepareExerciserBelowHost(const SetupPreparation& prep, EnumDeviceRouter enumDevice, EnumHostRouter enumHost,
                               ExerciserInit exerciserInit)
{
    if (exerciserInit == ExerciserInit::NotDone)
        prep.restart();
    prep.router(ROLE_HOST_UUT);
    prep.router(ROLE_EXERCISER_DOWNSTREAM);
    if (exerciserInit == ExerciserInit::NotDone) {
        if (enumHost == EnumHostRouter::No) {
            Log().Info("Not enumerating host router per CTS requirement.");
            return;
        }
        prep.setEnumerate(ROLE_EXERCISER_DOWNSTREAM, false);
        prep.enumerate();
        if (AnalyzerVerbose()) {
            WriteAnalyzerVerbose("Enumerate device router = %s", enumDevice == EnumDeviceRouter::Yes ? "yes" : "no");
            VerboseLine(EnumDeviceRouterText(enumDevice));
        }
        if (enumDevice == EnumDeviceRouter::No) {
            Log().Info("Not enumerating exerciser router");
            Wait(500);
            return;
        }
        if (enumDevice == EnumDeviceRouter::NoButReset) {
            Wait(500);
            prep.resetDownstream(ROLE_HOST_UUT);
            return;
        }
    }
    prep.resetDownstream(ROLE_HOST_UUT);
    prep.setEnumerate(ROLE_EXERCISER_DOWNSTREAM, true);
    prep.enumerate();
    if (prep.waitsForRouterReady()) {
        prep.setLinkMode(ROLE_HOST_UUT, ROLE_EXERCISER_DOWNSTREAM, DONT_VALIDATE_LINK_MODE, prep.active());
        Wait(500);
    } else {
        VerboseLine("WaitForRouterReady::No - not setting target link mode.");
    }
}

// The exerciser below the hub under test.
void PrepareExerciserBelowHub(const SetupPreparation& prep, EnumDeviceRouter enumDevice, EnumHostRouter enumHost,
                              ExerciserInit exerciserInit)
{
    if (exerciserInit == ExerciserInit::NotDone)
        prep.restart();
    prep.router(ROLE_HOST_COMPLIANT);
    prep.router(ROLE_HUB_UUT);
    prep.router(ROLE_EXERCISER_DOWNSTREAM);
    constexpr unsigned kSettleMs = 15000;
    Log().Info("Waiting %u ms...", kSettleMs);
    Wait(kSettleMs);
    prep.setEnumerate(ROLE_HUB_UUT, false);
    prep.setEnumerate(ROLE_EXERCISER_DOWNSTREAM, false);
    prep.enumerate();
    if (exerciserInit == ExerciserInit::NotDone) {
        prep.setLinkMode(ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, prep.bonded(), DONT_VALIDATE_LINK_MODE, prep.active());
        if (enumHost == EnumHostRouter::No) {
            Log().Info("Not enumerating hub router per CTS requirement.");
            return;
        }
        prep.resetDownstream(ROLE_HOST_COMPLIANT);
        prep.setEnumerate(ROLE_HUB_UUT, true);
        prep.enumerate();
        VerboseLine(EnumDeviceRouterText(enumDevice));
        if (enumDevice == EnumDeviceRouter::No || enumDevice == EnumDeviceRouter::NoButReset) {
            Log().Info("Not enumerating exerciser router");
            Wait(500);
            prep.resetDownstream(ROLE_HUB_UUT);
            return;
        }
    }
    prep.resetDownstream(ROLE_HUB_UUT);
    prep.setEnumerate(ROLE_EXERCISER_DOWNSTREAM, true);
    prep.enumerate();
    if (prep.waitsForRouterReady() && prep.router(ROLE_HUB_UUT).m_enumerate)
        prep.setLinkMode(ROLE_HUB_UUT, ROLE_EXERCISER_DOWNSTREAM, DONT_VALIDATE_LINK_MODE, prep.active());
}

} // namespace

bool Tests::initSetup(TargetLinkMode mode, ActiveAdapters active, EnumDeviceRouter enumDevice,
                      EnumHostRouter enumHost, WaitForRouterReady waitReady, ExerciserInit exerciserInit,
                      EUSB4Version version, DisableTimeSyncDuringEnumeration disableTimeSync)
{
    const SetupPreparation prep(*this, mode, active, waitReady, version, disableTimeSync);
    switch (m_setup.m_setupType) {
    case AN_HOST_DFP1:
        prep.restart();
        prep.resetRouterUnderTest();
        prep.twoPass(ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT);
        prep.setLinkMode(ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, VALIDATE_LINK_MODE, kNoAdapters);
        break;
    case AN_HUB_UFP1:
    case AN_DEV_UFP1: {
        const SETUP_ROUTER_ROLE far = m_setup.m_setupType == AN_HUB_UFP1 ? ROLE_HUB_UUT : ROLE_DEVICE_UUT;
        prep.restart();
        prep.resetRouterUnderTest();
        prep.twoPass(ROLE_HOST_COMPLIANT, far);
        prep.setLinkMode(ROLE_HOST_COMPLIANT, far, VALIDATE_LINK_MODE, kNoAdapters);
        break;
    }
    case AN_HUB_DFP1:
    case AN_HUB_DFP2:
        prep.restart();
        prep.resetRouterUnderTest();
        prep.setEnumerate(ROLE_HUB_UUT, false);
        prep.setEnumerate(ROLE_DEVICE_COMPLIANT, false);
        prep.enumerate(kNoAdapters);
        prep.resetDownstream(ROLE_HOST_COMPLIANT);
        prep.setEnumerate(ROLE_HUB_UUT, true);
        prep.enumerate();
        prep.setLinkMode(ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, prep.bonded(), VALIDATE_LINK_MODE, kNoAdapters);
        prep.resetDownstream(ROLE_HUB_UUT);
        prep.setEnumerate(ROLE_DEVICE_COMPLIANT, true);
        prep.enumerate();
        prep.setLinkMode(ROLE_HUB_UUT, ROLE_DEVICE_COMPLIANT, DONT_VALIDATE_LINK_MODE, active);
        break;
    case EX_HOST_DFP1:
        PrepareExerciserBelowHost(prep, enumDevice, enumHost, exerciserInit);
        break;
    case EX_HUB_DFP1:
        PrepareExerciserBelowHub(prep, enumDevice, enumHost, exerciserInit);
        break;
    case EX_HUB_UFP2:
    case EX_DEV_UFP1:
        break;
    default:
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  not handling setup type %d\n",
                                     static_cast<int>(m_setup.m_setupType));
    }
    FlushOutput(true);
    Wait(1000);
    return true;
}
