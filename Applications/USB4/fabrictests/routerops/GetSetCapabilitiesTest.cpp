// TD 8.016: a version 1 router under test lists its capabilities with Get
// Capabilities, enables Hot Plug Failure Indication with Set Capabilities and
// then, with the exerciser as its link partner, reports a hot plug whose
// training fails with ERR_PLUG; disabled again, it reports none.
#include "fabrictests/routerops/CapabilityOperations.h"
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/core/TestSpeed.h"
#include "fabrictests/core/Tests.h"
#include "fabrictests/procedures/ConfigureExerciser.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"

#include <chrono>

namespace td_8_016 {

using namespace routerops;

constexpr char kTitle[] = "TD 8.016 V1 Get/Set Capabilities Operation Test";
constexpr char kShortName[] = "TD 8.016";
constexpr char kScript[] = "verifyLinkTrainingFail.vse";
constexpr char kCommandFailed[] = "GET_CAPABILITIES: ROUTER_CS_26 read failed.";
constexpr char kMetadataFailed[] = "GET_CAPABILITIES: Metadata read failed.";
constexpr std::uint32_t kListedHotPlugFailure = 0xC; // DW 0 bits 2 and 3

// The run name changes before each finish; the last stays until the next run of the test.
ExerciserFiles g_capabilityFiles{kScript, kShortName, "TD.8.016\\TD.8.016 host.usb4g", "TD.8.016.rec", 0};

// What a run of the test keeps from one part to the next.
struct CapabilityRun {
    Tests& fixture;
    CRouterAccess& router;
    const CSafeString& route;
    SetupAdapter::TargetLinkMode mode;
    bool getSupported = false;
    unsigned recordedSupported = 0;
    unsigned recordedEnabled = 0;
};

const char* GetName() { return "Get Capabilities"; }
const char* SetName() { return "Set Capabilities"; }

AccessCommand Get(CapabilityRun& run, std::uint8_t index)
{
    CRouterAccess::OperationData data{};
    return run.router.GetCapabilities(data, index, run.route.get(), 0, ALLOW_FAIL_NONE);
}

AccessCommand Set(CapabilityRun& run, std::uint8_t index, bool enable)
{
    const CRouterAccess::OperationData data{};
    return run.router.SetCapabilities(data, index, enable, run.route.get(), 0, ALLOW_FAIL_NONE);
}

// The abort line of a read that failed; false when both dwords came back.
bool ReadFailed(const AccessCommand& result)
{
    if (!result.m_hasCommand)
        OpsLog().Abort(kCommandFailed);
    else if (!result.m_hasMetadata)
        OpsLog().Abort(kMetadataFailed);
    return !result.m_hasCommand || !result.m_hasMetadata;
}

// Capability Enabled of index 1 after enabling (1595, 1605) or disabling (1594) it.
void CheckEnabledAfterSet(const AccessCommand& result, unsigned expected)
{
    if (ReadFailed(result))
        return;
    if (CapabilityEnabled(result) == expected) {
        OpsLog().Info("%s Operation Capability Enabled (In Metadata) = %u", GetName(), expected);
        LogPass("%s:Capability Enabled (In Metadata) Verified.", GetName());
    } else if (expected != 0) {
        OpsLog().Error("%s Operation Capability Enabled (In Metadata) = %u (Expected 1)", GetName(), 0u);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_ENABLED);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_HOT_PLUG_FAILURE_ON);
    } else {
        LogRequirementFailure(REQ_DISABLED, "%s Operation Capability Enabled (In Metadata) = %u (Expected 0)", GetName(),
                              1u);
    }
    CheckCapabilityStatus(result, ROP_GET_CAPABILITIES, REQ_GET_FIELDS, CapabilityWording::Version1);
}

// A metadata field against its expected value: "<field> Verified.", or the requirement failed.
void CheckMetadataField(const char* field, unsigned value, unsigned expected, EUSB4_Assertions requirement)
{
    if (value != expected) {
        LogRequirementFailure(requirement, "%s Operation %s = %u (Expected %u)", GetName(), field, value, expected);
        return;
    }
    OpsLog().Info("%s Operation %s = %u", GetName(), field, value);
    LogPass("%s:%s Verified.", GetName(), field);
}

// Where Part 1 goes after the list of capability index 0.
enum class AfterList
{
    EndTest,
    // Get Capabilities is not supported, or its answer could not be read: Part 2 judges Set Capabilities.
    Part2,
    ReadIndex1,
};

// Part 1, capability index 0.
AfterList ReadCapabilityList(CapabilityRun& run)
{
    OpsLog().Info("Initiating GET_CAPABILITIES Operation using Capability Index = 0...");
    CRouterAccess::OperationData data{};
    const AccessCommand list = run.router.GetCapabilities(data, 0, run.route.get(), 0, ALLOW_FAIL_NONE);
    if (ReadFailed(list))
        return AfterList::Part2;
    if (OperationNotSupported(list)) {
        OpsLog().Info("%s operation Not Supported (%s bit = %u)", GetName(), kOnsField, 1u);
        OpsLog().Info("Ending Part 1, going to Part 2...");
        return AfterList::Part2;
    }
    run.getSupported = true;
    OpsLog().Info("%s operation Supported (%s bit = %u). Continuing Part 1...", GetName(), kOnsField, 0u);
    const unsigned maxIndex = MaxCapabilityIndex(list);
    OpsLog().Info("%s Operation Max Capability Index = %u", GetName(), maxIndex);
    CheckMetadataField("Capability Index", CapabilityIndex(list), 0, REQ_GET_FIELDS);
    CheckMetadataField("Capability Supported (In Metadata)", CapabilitySupported(list), 0, REQ_INDEX0_SUPPORTED);
    CheckMetadataField("Capability Enabled (In Metadata)", CapabilityEnabled(list), 0, REQ_INDEX0_ENABLED);
    CheckCapabilityStatus(list, ROP_GET_CAPABILITIES, REQ_GET_FIELDS, CapabilityWording::Version1);
    if (maxIndex == 0) {
        OpsLog().Info("Skipping GET_CAPABILITIES Operation with Index = 1 - Index 1 is not supported.");
        OpsLog().Info("UUT has %u Capabilities, ending test...", maxIndex);
        return AfterList::EndTest;
    }
    if (maxIndex > 1) {
        // The list is not looked at: index 1 must answer for itself.
        run.recordedSupported = 1;
        run.recordedEnabled = 0;
        return AfterList::ReadIndex1;
    }
    run.recordedSupported = ListedSupported(data[0], kHotPlugFailureIndication);
    run.recordedEnabled = ListedEnabled(data[0], kHotPlugFailureIndication);
    if (run.recordedSupported == 0) {
        LogRequirementFailure(REQ_SUPPORTED, "%s operation Capability Supported (In Data DW 0) = %u (expected 1).",
                              GetName(), 0u);
    } else {
        OpsLog().Info("%s operation Capability Supported (In Data DW 0) = %u", GetName(), 1u);
        LogPass("%s:Capability Supported (In Data DW 0) field Verified.", GetName());
    }
    OpsLog().Info("%s operation Capability Enabled (In Data DW 0) = %u", GetName(), run.recordedEnabled);
    CheckOtherListBits(data[0] & ~kListedHotPlugFailure, CapabilityWording::Version1);
    return AfterList::ReadIndex1;
}

// Part 1, capability index 1 against what the list recorded.
void ReadHotPlugFailureCapability(CapabilityRun& run)
{
    OpsLog().Info("Initiating GET_CAPABILITIES Operation with Capability Index = 1...");
    const AccessCommand result = Get(run, kHotPlugFailureIndication);
    if (ReadFailed(result))
        return;
    CheckMetadataField("Max Capability Index", MaxCapabilityIndex(result), 1, REQ_GET_FIELDS);
    CheckMetadataField("Capability Index", CapabilityIndex(result), 1, REQ_GET_FIELDS);
    if (CapabilitySupported(result) != run.recordedSupported) {
        OpsLog().Fail("%s Operation Capability Supported (In Metadata) = %u (Expected %u, as recorded in Step 5)",
                      GetName(), CapabilitySupported(result), run.recordedSupported);
    } else {
        OpsLog().Info("%s Operation Capability Supported (In Metadata) = %u (Same as recorded in Step 5)", GetName(),
                      run.recordedSupported);
        LogPass("%s:Capability Supported (In Metadata) Verified.", GetName());
    }
    if (CapabilityEnabled(result) != run.recordedEnabled) {
        OpsLog().Error("%s Operation Capability Enabled (In Metadata) = %u (Expected %u, as recorded in Step 5)",
                       GetName(), CapabilityEnabled(result), run.recordedEnabled);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_DISABLED);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_ENABLED);
    } else {
        OpsLog().Info("%s Operation Capability Enabled (In Metadata) = %u (Same as recorded in Step 5)", GetName(),
                      run.recordedEnabled);
        LogPass("%s:Capability Enabled (In Metadata) Verified.", GetName());
    }
    CheckCapabilityStatus(result, ROP_GET_CAPABILITIES, REQ_GET_FIELDS, CapabilityWording::Version1);
}

// The exerciser provokes a hot plug whose training fails; ERR_PLUG must come only while enabled.
void RunExerciserStep(CapabilityRun& run, bool errPlugExpected)
{
    const char* suffix = errPlugExpected ? "enabled" : "disabled";
    if (errPlugExpected) {
        OpsLog().Info("Starting enumeration of exerciser.");
        OpsLog().Info("Running Exerciser script...");
    }
    if (!run.fixture.runExerciserDFPStart(run.mode, g_capabilityFiles, HotPlugFailureEnumParams()))
        ExerciserFailedToStart();
    run.fixture.runExerciserPauseTagDFP(1, kCapabilityPauseWaitMs);
    run.fixture.runExerciserResumeDFP();
    if (errPlugExpected) {
        OpsLog().Info("Verifying that the UUT sends a Notification Packet with Event Code ERR_PLUG...");
    } else {
        OpsLog().Info("Waiting 1 second...");
        Clock::sleep_for(std::chrono::seconds(1));
        OpsLog().Info("Verifying that the UUT does NOT send a Notification Packet with Event Code ERR_PLUG...");
    }
    const EUSB4EventCode received = HALReadErrorPacket(static_cast<EUSB4EventCode>(kErrPlugEvent), kErrPlugWaitMs,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       ACKNOWLEDGE_EVENT_PROCESS);
    const CSafeString description = CUSB4Texts::EventCodeDescription(received, NOT_RESPONSE_TO_REQUEST);
    const bool errPlug = received == static_cast<EUSB4EventCode>(kErrPlugEvent);
    if (errPlugExpected && errPlug) {
        LogPass("Verified that UUT sent a Notification Packet with Event Code ERR_PLUG");
    } else if (errPlugExpected) {
        OpsLog().Error("UUT did not send a Notification Packet with Event Code ERR_PLUG: %s.", description.get());
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_ERR_PLUG);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_HOT_PLUG_FAILURE_ON);
    } else if (errPlug) {
        LogRequirementFailure(REQ_ERR_PLUG, "UUT sent a Notification Packet with Event Code ERR_PLUG.");
    } else {
        LogPass("Verified that UUT did NOT send Notification Packet with Event Code ERR_PLUG: %s", description.get());
    }
    if (!errPlugExpected)
        OpsLog().Info("Disconnecting the Exerciser...");
    g_capabilityFiles.m_runName = CFormattedString("%s_%s", kShortName, suffix).Text();
    run.fixture.runExerciserFinishAndValidationScriptDFP(g_capabilityFiles, AbortExerciser::No, nullptr,
                                                         RunOnLanes::BothLanes);
    run.fixture.runVSEScript(Tests::ANALYZER_FILES_PATH + kScript, nullptr, RunOnLanes::BothLanes,
                             {SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2,
                              SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC},
                             SetupAdapter::RSFEC_ON);
}

// Part 2 up to the exerciser: false when Set Capabilities ends the test.
bool EnableHotPlugFailure(CapabilityRun& run)
{
    LogBanner("Starting Part 2 - Enable Hot Plug Failure Capability...");
    OpsLog().Info("Initiating SET_CAPABILITIES Operation to Enable Capability with Capability Index = 1...");
    const AccessCommand set = Set(run, kHotPlugFailureIndication, true);
    if (!set.m_hasCommand) {
        OpsLog().Abort("SET_CAPABILITIES: ROUTER_CS_26 read failed.");
        OpsLog().Info("Cannot verify if %s Operation is supported, ending test...", SetName());
        return false;
    }
    const bool setOns = OperationNotSupported(set);
    if (run.getSupported && setOns) {
        OpsLog().Error("%s Operation is NOT supported while %s Operation is supported (%s bit = %u)", SetName(),
                       GetName(), kOnsField, 1u);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_SET_WITH_GET);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_SET_SUPPORTED);
        OpsLog().Info("%s Operation is NOT supported, ending test...", SetName());
        return false;
    }
    if (!run.getSupported && !setOns) {
        OpsLog().Error("%s Operation is supported while %s Operation is NOT supported (%s bit = %u)", SetName(),
                       GetName(), kOnsField, 0u);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_DEPRECATED);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_SET_NOT_SUPPORTED);
        OpsLog().Info("%s Operation is NOT supported, ending test...", GetName());
        return false;
    }
    if (!run.getSupported) {
        OpsLog().Info("%s Operation is NOT supported while %s Operation is NOT supported (%s bit = %u)", SetName(),
                      GetName(), kOnsField, 1u);
        OpsLog().Info("%s and %s Operations are NOT supported, ending test...", GetName(), SetName());
        return false;
    }
    OpsLog().Info("%s Operation is supported while %s Operation is supported (%s bit = %u)", SetName(), GetName(),
                  kOnsField, 0u);
    CheckCapabilityStatus(set, ROP_SET_CAPABILITIES, REQ_SET_STATUS, CapabilityWording::Version1);
    OpsLog().Info("Initiating GET_CAPABILITIES Operation with Capability Index = 1...");
    CheckEnabledAfterSet(Get(run, kHotPlugFailureIndication), 1);
    return true;
}

void DisableHotPlugFailure(CapabilityRun& run)
{
    LogBanner("Starting Part 3 - Disable Hot Plug Failure Capability...");
    OpsLog().Info("Initiating SET_CAPABILITIES Operation to Enable Capability with Capability Index = 1 (Due to "
                  "reset)...");
    (void)Set(run, kHotPlugFailureIndication, true);
    OpsLog().Info("Initiating SET_CAPABILITIES Operation to Disable Capability with Capability Index = 1...");
    const AccessCommand set = Set(run, kHotPlugFailureIndication, false);
    if (!set.m_hasCommand)
        OpsLog().Abort("SET_CAPABILITIES: ROUTER_CS_26 read failed.");
    else
        CheckCapabilityStatus(set, ROP_SET_CAPABILITIES, REQ_SET_STATUS, CapabilityWording::Version1);
    OpsLog().Info("Initiating GET_CAPABILITIES Operation with Capability Index = 1...");
    CheckEnabledAfterSet(Get(run, kHotPlugFailureIndication), 0);
    RunExerciserStep(run, false);
}

void RunCapabilityTest(SETUP_TYPE type, CVendorInfoFile* vif, std::uint8_t component)
{
    CapabilityTestSetup setup(type, vif, component, kShortName);
    const CSafeString& route = setup.route;
    if (ConnectionManager::getRouterUSB4Version(route)[0] > 1) {
        OpsLog().Info("TD 8.016 is only run on V1 Routers. Exiting...");
        FlushOutput(true);
        return;
    }
    CRouterAccess router{RouteString(route.get())};
    CapabilityRun run{setup.fixture, router, route, setup.mode};

    LogBanner("Starting Part 1 - Read Capabilities...");
    const AfterList next = ReadCapabilityList(run);
    if (next == AfterList::EndTest)
        return;
    if (next == AfterList::ReadIndex1) {
        ReadHotPlugFailureCapability(run);
        if (run.recordedSupported == 0) {
            OpsLog().Info("Capability Supported is %u, ending test...", 0u);
            return;
        }
    }
    if (!EnableHotPlugFailure(run))
        return;
    RunExerciserStep(run, true);
    setup.guard.cleanupBetweenTestIterations(g_capabilityFiles.m_runName);
    Usb4Helper()->CheckForAbortAndThrowException();
    FlushOutput(true);
    setup.prepare();
    DisableHotPlugFailure(run);
}

} // namespace td_8_016

extern "C" bool TD_8_016_GetSetCapabilitiesOperationTest(CVendorInfoFile* vif, std::uint64_t component,
                                                         std::uint64_t setupType)
{
    return routerops::RunRouterOpsTest(td_8_016::kTitle, [&] {
        td_8_016::RunCapabilityTest(SetupTypeArgument(setupType), vif, ComponentArgument(component));
    });
}
