/*
 * Provides what tests of the capability operations share: bringing up the set-up, the enumeration
 * settings used for hot plug failures, and the checks of an operation's result. Constructing a
 * CapabilityTestSetup prepares the link and then records the route of the router under test. The
 * check functions keep no state; they take a result or its bits and log a pass or a requirement
 * failure, in a wording chosen by the caller.
 */
#include "fabrictests/routerops/CapabilityOperations.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/core/SetupOptions.h"
#include "fabrictests/core/TestSpeed.h"
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/ZelException.h"

namespace routerops {

namespace {

SetupAdapter::TargetLinkSpeed CapabilityTestSpeed(Tests& fixture)
{
    return fixture.getMaxLinkSpeedForTest(TestSpeed::MaxSupported, ANALYZER_BETWEEN_UNITS);
}

} // namespace

// Members are initialised in the order of their declaration, not of this list. The fixture must be
// declared before the guard, the exerciser and the mode, which use it, and the mode before the
// generation, which is derived from its speed.
CapabilityTestSetup::CapabilityTestSetup(SETUP_TYPE type, CVendorInfoFile* vif, std::uint8_t component,
                                         const char* shortName)
    : fixture(type, vif, component),
      guard{&fixture.m_testAnalyzer, true, true, shortName},
      exerciser(TEST_DIR_HOST, fixture.m_testAnalyzer),
      mode{CapabilityTestSpeed(fixture), SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC},
      generation(fixture.getConfigSpeed(mode.speed))
{
    prepare();
    // Read after prepare(), so the topology ID is taken from a set-up that has been initialised.
    route = fixture.m_setup.getRUTTopologyID().ToHALFormatString();
}

void CapabilityTestSetup::prepare()
{
    // The exerciser gets its generation before initSetup, which brings up the link in the mode
    // that generation was derived from.
    exerciser.SetGen(generation, true);
    fixture.initSetup(mode, ActiveAdapters::Tolerated, EnumDeviceRouter::No, EnumHostRouter::Yes,
                      static_cast<WaitForRouterReady>(0), ExerciserInit::NotDone, static_cast<EUSB4Version>(3),
                      static_cast<DisableTimeSyncDuringEnumeration>(0));
}

// Unlike prepare(), these settings also enumerate the device router and mark the exerciser
// initialisation as done.
ExerciserEnumParams HotPlugFailureEnumParams()
{
    ExerciserEnumParams params;
    params.m_activeAdapters = ActiveAdapters::Tolerated;
    params.m_enumDeviceRouter = EnumDeviceRouter::Yes;
    params.m_laneSetting = 2;
    params.m_postResetWait = 2;
    params.m_enumHostRouter = EnumHostRouter::Yes;
    params.m_waitForRouterReady = static_cast<WaitForRouterReady>(1);
    params.m_exerciserInit = ExerciserInit::Done;
    params.m_linkFlag = true;
    params.m_initSetupWhen = 0;
    return params;
}

void ExerciserFailedToStart() { throw ZelRunTimeException("Exerciser failed to start.", TEST_STATUS_ABORT); }

void CheckCapabilityStatus(const AccessCommand& result, ERouterOpcode opcode, EUSB4_Assertions requirement,
                           CapabilityWording wording)
{
    const CSafeString name = OpcodeName(opcode);
    // The name of a status depends on the opcode, so both are passed on when the text is looked
    // up.
    const unsigned status = OperationStatus(result);
    const CSafeString statusName = CRouterAccess::RouterOpStatusName(static_cast<std::uint8_t>(status), opcode);
    if (status != 0) {
        LogRequirementFailure(requirement, "%s operation %s = %u (%s) (expected %u (%s)).", name.get(), kStatusField,
                              status, statusName.get(), 0u, CRouterAccess::RouterOpStatusName(0, opcode).get());
    } else if (wording == CapabilityWording::Version1) {
        OpsLog().Info("%s operation %s = %u (%s)", name.get(), kStatusField, status, statusName.get());
        LogPass("%s:%s field Verified.", name.get(), kStatusField);
    } else {
        LogPass("Verified that %s operation %s = %u (%s)", name.get(), kStatusField, status, statusName.get());
    }
}

// The caller must have removed the bits it knows from the dword: whatever is still set here counts
// as a failure.
void CheckOtherListBits(std::uint32_t others, CapabilityWording wording)
{
    const CSafeString name = OpcodeName(ROP_GET_CAPABILITIES);
    if (others != 0)
        LogRequirementFailure(REQ_LIST, "Other data bits in DW 0 for the %s Operation are 0x%x (Expected 0x0)",
                              name.get(), others);
    else if (wording == CapabilityWording::Version1)
        LogPass("Other data bits in DW 0 for the %s Operation are 0x%x Verified.", name.get(), others);
    else
        LogPass("Verified that other data bits in DW 0 for the %s Operation are 0x%x.", name.get(), others);
}

} // namespace routerops
