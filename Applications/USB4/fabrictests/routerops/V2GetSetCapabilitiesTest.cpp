// TD 8.101: a version 2 router under test lists its capabilities, completes
// every Get and Set Capabilities with ROP_CMPLT, reports a hot plug whose
// training fails with ERR_PLUG only while Hot Plug Failure Indication is
// enabled, and, while the Sequence bit capability is enabled, toggles the
// Sequence bit of its ERR_HEC notifications once an Enhanced Notification
// Acknowledgement acknowledges one (an unacknowledged one it resends); disabled,
// the bit stays.
#include "fabrictests/routerops/CapabilityOperations.h"
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"
#include "fabrictests/routerops/V2CapabilityChoices.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace td_8_101 {

using namespace routerops;

constexpr char kTitle[] = "TD 8.101 V2 Get/Set Capabilities Operation Test";
constexpr char kShortName[] = "TD 8.101";
constexpr char kHotPlugScript[] = "verifyLinkTrainingFail.vse";
constexpr char kHecScript[] = "verifyHECError.vse";
constexpr char kRecording[] = "TD.8.101.rec";
constexpr char kOvField[] = "Operation Valid _OV_";
constexpr unsigned kMaxCapabilityIndexLimit = 3;
constexpr std::uint32_t kKnownListBits = ~0xFFFFFF03u; // bits 2 to 7
constexpr auto kErrHec = static_cast<EUSB4EventCode>(12);
constexpr auto kErrPlug = static_cast<EUSB4EventCode>(kErrPlugEvent);
constexpr unsigned long kErrHecWaitMs = 1000;
constexpr unsigned short kAdpCs5 = 5;
constexpr std::uint32_t kHecErrorEnable = 1u << 29;

ExerciserFiles g_part2Files{kHotPlugScript, "TD 8.101 DFP Part2", "TD.8.101\\TD.8.101 P2 host.usb4g", kRecording, 0};
ExerciserFiles g_part3Files{kHotPlugScript, "TD 8.101 DFP Part3", "TD.8.101\\TD.8.101 P3 host.usb4g", kRecording, 0};
ExerciserFiles g_part4Files{kHotPlugScript, "TD 8.101 DFP Part4", "TD.8.101\\TD.8.101 P4 host.usb4g", kRecording, 0};
ExerciserFiles g_part5Files{kHecScript, "TD 8.101 DFP Part5", "TD.8.101\\TD.8.101 P5 host.usb4g", kRecording, 0};
ExerciserFiles g_part6Files{kHecScript, "TD 8.101 DFP Part6", "TD.8.101\\TD.8.101 P6 host.usb4g", kRecording, 0};
ExerciserFiles g_part7Files{kHecScript, "TD 8.101 DFP Part7", "TD.8.101\\TD.8.101 P7 host.usb4g", kRecording, 0};

// What a capability operation does: read (Get Capabilities), or enable or disable (Set).
enum class CapabilityAction : std::uint8_t
{
    Disable = 0,
    Enable = 1,
    Read = 2,
};

[[noreturn]] void InternalError(const char* format, const CSafeString& operation)
{
    throw ZelRunTimeException(CFormattedString(format, operation.get()).Text(), TEST_STATUS_ABORT);
}

// runCapabilitiesOperation: one operation and its ROP_CMPLT.
AccessCommand RunCapabilitiesOperation(CRouterAccess& router, ERouterOpcode opcode, std::uint8_t index,
                                       const CSafeString& route, CRouterAccess::OperationData& data,
                                       CapabilityAction action)
{
    const CSafeString name = OpcodeName(opcode);
    const bool set = opcode == ROP_SET_CAPABILITIES;
    if (set && action == CapabilityAction::Read)
        InternalError("Internal Error: Did not specify to Enable or Disable Capability when using %s.", name);
    if (!set && action != CapabilityAction::Read)
        InternalError("Internal Error: Tried to use %s to Enable/Disable Capabilities.", name);
    if (set)
        OpsLog().Info("Initiating %s Operation to %s Capability with Capability Index = %u...", name.get(),
                      action == CapabilityAction::Enable ? "Enable" : "Disable", unsigned(index));
    else
        OpsLog().Info("Initiating %s Operation using Capability Index = %u...", name.get(), unsigned(index));
    data.fill(0);
    const AccessCommand result =
        set ? router.SetCapabilities(data, index, action == CapabilityAction::Enable, route.get(), 0, ALLOW_FAIL_NONE)
            : router.GetCapabilities(data, index, route.get(), 0, ALLOW_FAIL_NONE);
    JudgeRopCompletion(result, "UUT did not send a Notification Packet with Event Code = %s with Event Info 00h after "
                               "completing Router Operation");
    return result;
}

// verifyCapabilitiesResult: the metadata (as `check` asks) and the completion data.
void VerifyCapabilitiesResult(const AccessCommand& result, ERouterOpcode opcode, CapabilityCheck check,
                              std::uint8_t expectedEnabled = 0, std::uint8_t expectedIndex = 0,
                              std::uint8_t expectedSupported = 0)
{
    const CSafeString name = OpcodeName(opcode);
    const bool get = opcode == ROP_GET_CAPABILITIES;
    if (!get && check != CapabilityCheck::Completion)
        InternalError("Internal Error: Tried to verify the Metadata field in %s Operation.", name);
    if (!result.m_hasCommand) {
        OpsLog().Abort("%s: Failed to get Router Operation Completion data.", name.get());
        return;
    }
    if (get && !result.m_hasMetadata) {
        OpsLog().Abort("%s: Failed to get Router Operation Metadata.", name.get());
        return;
    }
    if (check == CapabilityCheck::Metadata) {
        const unsigned maxIndex = MaxCapabilityIndex(result);
        OpsLog().Info("%s Operation Max Capability Index = %u", name.get(), maxIndex);
        if (maxIndex <= kMaxCapabilityIndexLimit)
            LogPass("Verified that %s Operation Max Capability Index (%u) does not exceed %u.", name.get(), maxIndex,
                    kMaxCapabilityIndexLimit);
        else
            LogRequirementFailure(REQ_GET_FIELDS, "%s Operation Max Capability Index is %u, which exceeds %u",
                                  name.get(), maxIndex, kMaxCapabilityIndexLimit);
        if (CapabilityIndex(result) != expectedIndex)
            LogRequirementFailure(REQ_GET_FIELDS, "%s Operation Capability Index is %u (Expected %u).", name.get(),
                                  CapabilityIndex(result), unsigned(expectedIndex));
        else
            LogPass("Verified that %s Operation Capability Index is %u.", name.get(), CapabilityIndex(result));
        if (CapabilitySupported(result) != expectedSupported)
            LogRequirementFailure(SupportedMismatchRequirement(expectedIndex, expectedSupported),
                                  "%s Operation Capability Supported is %u (Expected %u)", name.get(),
                                  CapabilitySupported(result), unsigned(expectedSupported));
        else
            LogPass("Verified that %s Operation Supported is %u.", name.get(), CapabilitySupported(result));
    }
    if (check != CapabilityCheck::Completion) {
        if (CapabilityEnabled(result) != expectedEnabled)
            LogRequirementFailure(EnabledMismatchRequirement(check, expectedIndex, expectedEnabled),
                                  "%s Operation Capability Enabled is %u (Expected %u)", name.get(),
                                  CapabilityEnabled(result), unsigned(expectedEnabled));
        else
            LogPass("Verified that %s Operation Enabled is %u.", name.get(), CapabilityEnabled(result));
    }
    CheckCapabilityStatus(result, opcode, get ? REQ_GET_FIELDS : REQ_SET_STATUS, CapabilityWording::Version2);
    FlushOutput(true);
    if ((result.m_command & kOperationValid) != 0)
        LogRequirementFailure(REQ_OPERATION_VALID, "%s operation %s = %ub (expected %ub)", name.get(), kOvField, 1u,
                              0u);
    else
        LogPass("Verified that %s operation %s = %ub", name.get(), kOvField, 0u);
}

// verifyHotPlugFailureIndication: the exerciser's failed hot plug, ERR_PLUG expected or not.
void VerifyHotPlugFailureIndication(Tests& fixture, SetupAdapter::TargetLinkMode mode, ExerciserFiles& files,
                                    bool expected)
{
    if (!fixture.runExerciserDFPStart(mode, files, HotPlugFailureEnumParams()))
        ExerciserFailedToStart();
    // The default state's program runs without a pause tag.
    if (&files != &g_part2Files) {
        fixture.runExerciserPauseTagDFP(1, kCapabilityPauseWaitMs);
        fixture.runExerciserResumeDFP();
    }
    OpsLog().Info("");
    if (!expected) {
        OpsLog().Info("Waiting 1 second...");
        Clock::sleep_for(std::chrono::seconds(1));
        OpsLog().Info("Verifying that the UUT does NOT send a Notification Packet with Event Code ERR_PLUG...");
    } else {
        OpsLog().Info("Verifying that the UUT sends a Notification Packet with Event Code ERR_PLUG...");
    }
    const EUSB4EventCode received =
        HALReadErrorPacket(kErrPlug, kErrPlugWaitMs, nullptr, nullptr, nullptr, nullptr, nullptr, ACKNOWLEDGE_EVENT_PROCESS);
    const CSafeString got = CUSB4Helper::EventCodeStr(received);
    if (expected && received == kErrPlug) {
        LogPass("Verified that UUT sent a Notification Packet with Event Code ERR_PLUG");
    } else if (expected) {
        OpsLog().Error("UUT did not send a Notification Packet with Event Code ERR_PLUG (Instead got %s).", got.get());
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_ERR_PLUG);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_HOT_PLUG_FAILURE_ON);
    } else if (received == kErrPlug) {
        LogRequirementFailure(REQ_ERR_PLUG, "UUT sent a Notification Packet with Event Code ERR_PLUG.");
    } else {
        LogPass("Verified that UUT did NOT send Notification Packet with Event Code ERR_PLUG (Got %s)", got.get());
    }
    HALClearAndAckRxRing();
    OpsLog().Info("Disconnecting the Exerciser...");
    fixture.runExerciserFinishAndValidationScriptDFP(files, AbortExerciser::Yes, nullptr, RunOnLanes::BothLanes);
    HALClearAndAckRxRing();
}

// One ERR_HEC notification's Sequence bit, if one came ("previous" or "new").
std::optional<unsigned> ReadSequenceBit(EAcknowledgeEventPacket acknowledge, const char* which)
{
    unsigned char sequence = 0;
    const EUSB4EventCode received =
        HALReadErrorPacket(kErrHec, kErrHecWaitMs, nullptr, nullptr, nullptr, nullptr, &sequence, acknowledge);
    if (received == kErrHec) {
        OpsLog().Info("UUT sent a Notification Packet with %s.", CUSB4Helper::EventCodeStr(kErrHec).get());
        OpsLog().Info("Recording a value of %ub for the Sequence bit in %s Notification Packet.", unsigned(sequence),
                      which);
        return sequence;
    }
    OpsLog().Fail("UUT did not send a Notification Packet with ERR_HEC (Got %s)",
                  CUSB4Helper::EventCodeStr(received).get());
    if (received == NO_ERROR)
        OpsLog().Error("Could not get a Sequence bit from the UUT, as it did not respond with a Notification Packet.");
    return std::nullopt;
}

void CompareSequenceBits(unsigned previous, unsigned next, bool enabled)
{
    if (enabled) {
        OpsLog().Info("\nVerifying that the new Sequence Bit value is different from the previous recorded value...");
        if (next == previous)
            OpsLog().Fail("The new Sequence Bit value (%ub) and the previous Sequence Bit value (%ub) are equal. Expected "
                          "bit to change while Sequence Bit in Notificaion Packet is enabled.",
                          next, previous);
        else
            LogPass("Verified that the new Sequence Bit value (%u) has changed from the previous Sequence Bit value "
                    "(%ub).",
                    next, previous);
        return;
    }
    OpsLog().Info("\nVerifying that the new Sequence Bit value is the equal to the previous recorded value...");
    if (next != previous)
        OpsLog().Fail("The new Sequence Bit value (%ub) is not equal to the previous Sequence Bit value (%ub). Expected "
                      "no change in the Sequence Bit.",
                      next, previous);
    else
        LogPass("Verified that the new Sequence Bit value (%u) and previous Sequence Bit value (%ub) are equal.", next,
                previous);
}

// verifySequenceBitInNotificationPacket: two ERR_HEC notifications, the first left unacknowledged
// for a Notification Timeout while the capability is enabled.
void VerifySequenceBitInNotificationPacket(Tests& fixture, SetupAdapter::TargetLinkMode mode, ExerciserFiles& files,
                                           bool enabled, const CSafeString& route)
{
    // Exerciser initialisation done: the set-up is not prepared from the start, which would reset the
    // router under test and clear the capability the part has just set.
    ExerciserEnumParams params;
    params.m_exerciserInit = ExerciserInit::Done;
    params.m_linkFlag = true;
    if (!fixture.runExerciserDFPStart(mode, files, params))
        ExerciserFailedToStart();
    fixture.runExerciserPauseTagDFP(1, kCapabilityPauseWaitMs);
    const std::uint8_t adapter = ConnectionManager::getConnectedRouterPort(route, false, 1, EXERCISER_NO_DELAY, nullptr);
    OpsLog().Info("\nSetting HEC Error Enable to 1b in Adapter %u to enable reporting of HEC errors...",
                  unsigned(adapter));
    HALWriteDwordWithMaskToUSB4ConfigSpace(route.get(), adapter, "PORT", kAdpCs5, kHecErrorEnable, kHecErrorEnable,
                                           false);
    OpsLog().Info("Instructing exerciser to generate a Transport Packet with a bad HEC value...");
    fixture.runExerciserResumeDFP();
    OpsLog().Info("Waiting for a Notificiation Packet with Event Code = ERR_HEC from the UUT...");
    const std::optional<unsigned> previous =
        ReadSequenceBit(enabled ? ACKNOWLEDGE_EVENT_CLASSIFY : ACKNOWLEDGE_EVENT_PROCESS, "previous");
    fixture.runExerciserPauseTagDFP(2, kCapabilityPauseWaitMs);
    if (enabled) {
        OpsLog().Info("\nAn Enhanced Notification Acknowledgement Packet will not be sent...");
        OpsLog().Info("Waiting %u ms for Notification Timeout to expire...", unsigned(ConnectionManager::NOTIFICATION_TIMEOUT));
        Clock::sleep_for(std::chrono::milliseconds(ConnectionManager::NOTIFICATION_TIMEOUT));
        const EUSB4EventCode resent = HALReadErrorPacket(kErrHec, kErrHecWaitMs, nullptr, nullptr, nullptr, nullptr,
                                                         nullptr, ACKNOWLEDGE_EVENT_PROCESS);
        if (resent == kErrHec)
            LogPass("UUT resent the Notification Packet with %s after timeout expired.",
                    CUSB4Helper::EventCodeStr(kErrHec).get());
        else
            OpsLog().Fail("UUT did not resend the Notification Packet with ERR_HEC after timeout expired (Got %s)",
                          CUSB4Helper::EventCodeStr(resent).get());
    }
    OpsLog().Info("Acknowledging all Notification Packets...");
    HALClearAndAckRxRing();
    OpsLog().Info("Waiting 1 second...");
    Clock::sleep_for(std::chrono::seconds(1));
    OpsLog().Info("\nInstructing exerciser to generate a Transport Packet with a bad HEC value...");
    fixture.runExerciserResumeDFP();
    const std::optional<unsigned> next = ReadSequenceBit(ACKNOWLEDGE_EVENT_PROCESS, "new");
    if (previous && next)
        CompareSequenceBits(*previous, *next, enabled);
    else
        OpsLog().Abort("Could not verify the Sequence Bit in Notification Packet Capability, as no Notification "
                       "Packets were received.");
    OpsLog().Info("Acknowledging all Notification Packets...");
    HALClearAndAckRxRing();
    OpsLog().Info("\nDisconnecting the Exerciser...");
    fixture.runExerciserPauseTagDFP(3, kCapabilityPauseWaitMs);
    fixture.runExerciserResumeDFP();
    fixture.runExerciserFinishAndValidationScriptDFP(files, AbortExerciser::Yes, nullptr, RunOnLanes::BothLanes);
    HALClearAndAckRxRing();
}

// A capability's two bits in the list of Part 1.
struct ListedCapability {
    std::uint8_t supported = 0;
    std::uint8_t enabled = 0;
};

// What Part 1 leaves the later parts.
struct V2CapabilityState {
    bool getSupported = false;
    unsigned getOns = 1;
    ListedCapability hotPlugFailure;
    ListedCapability sequenceBit;
};

struct V2CapabilityRun {
    CapabilityTestSetup& setup;
    CRouterAccess& router;
    V2CapabilityState state;
    CRouterAccess::OperationData data{};

    AccessCommand run(ERouterOpcode opcode, std::uint8_t index, CapabilityAction action)
    {
        return RunCapabilitiesOperation(router, opcode, index, setup.route, data, action);
    }
};

const char* SupportedText(unsigned bit) { return bit != 0 ? "supported" : "NOT supported"; }
const char* EnabledText(unsigned bit) { return bit != 0 ? "enabled" : "disabled"; }

void ReadCapabilities(V2CapabilityRun& run)
{
    LogBanner("Starting Part 1 - Read Capabilities...");
    const CSafeString get = OpcodeName(ROP_GET_CAPABILITIES);
    const AccessCommand list = run.run(ROP_GET_CAPABILITIES, 0, CapabilityAction::Read);
    const std::uint32_t listed = run.data[0];
    if (!list.m_hasCommand) {
        OpsLog().Abort("%s: Failed to get Router Operation Completion data.", get.get());
    } else if (!list.m_hasMetadata) {
        OpsLog().Abort("%s: Failed to get Router Operation Metadata.", get.get());
    } else if (OperationNotSupported(list)) {
        OpsLog().Info("%s operation Not Supported (%s bit = %u)", get.get(), kOnsField, 1u);
        OpsLog().Info("Ending Part 1, going to Part 2...");
    } else {
        V2CapabilityState& state = run.state;
        state.getSupported = true;
        state.getOns = 0;
        VerifyCapabilitiesResult(list, ROP_GET_CAPABILITIES, CapabilityCheck::Metadata, 0, 0, 0);
        state.hotPlugFailure = {static_cast<std::uint8_t>(ListedSupported(listed, kHotPlugFailureIndication)),
                                static_cast<std::uint8_t>(ListedEnabled(listed, kHotPlugFailureIndication))};
        state.sequenceBit = {static_cast<std::uint8_t>(ListedSupported(listed, kSequenceBitCapability)),
                             static_cast<std::uint8_t>(ListedEnabled(listed, kSequenceBitCapability))};
        OpsLog().Info("\nThe Hot Plug Failure Indication Capability is %s and %s.",
                      SupportedText(state.hotPlugFailure.supported), EnabledText(state.hotPlugFailure.enabled));
        OpsLog().Info("The Sequence bit in Notification Packet Capability is %s and %s.",
                      SupportedText(state.sequenceBit.supported), EnabledText(state.sequenceBit.enabled));
        CheckOtherListBits(listed & ~kKnownListBits, CapabilityWording::Version2);
    }
    const V2CapabilityState& state = run.state;
    VerifyCapabilitiesResult(run.run(ROP_GET_CAPABILITIES, kHotPlugFailureIndication, CapabilityAction::Read),
                             ROP_GET_CAPABILITIES, CapabilityCheck::Metadata, state.hotPlugFailure.enabled,
                             kHotPlugFailureIndication, state.hotPlugFailure.supported);
    if (state.hotPlugFailure.supported == 0)
        OpsLog().Info("The Hot Plug Failure Indication Capability is not supported. Parts 3 & 4 will be skipped.");
    VerifyCapabilitiesResult(run.run(ROP_GET_CAPABILITIES, kSequenceBitCapability, CapabilityAction::Read),
                             ROP_GET_CAPABILITIES, CapabilityCheck::Metadata, state.sequenceBit.enabled,
                             kSequenceBitCapability, state.sequenceBit.supported);
    if (state.sequenceBit.supported == 0)
        OpsLog().Info("The Sequence bit in Notification Packet Capability is not supported. Parts 6 & 7 will be "
                      "skipped.");
}

// The Set ONS bit against Part 1's Get (1599).
void CompareSetOns(const V2CapabilityRun& run, const AccessCommand& set)
{
    const CSafeString setName = OpcodeName(ROP_SET_CAPABILITIES);
    const CSafeString getName = OpcodeName(ROP_GET_CAPABILITIES);
    const unsigned ons = OperationNotSupported(set) ? 1 : 0;
    if ((ons == 0) == run.state.getSupported)
        LogPass("Verified that %s Operation %s is %ub, which matches the %s Operation %s bit from Part 1.",
                setName.get(), kOnsField, ons, getName.get(), kOnsField);
    else
        LogRequirementFailure(REQ_SET_SUPPORTED, "%s Operation %s is %ub, despite %s Operation reporting that it was %s "
                                                 "(%s Operation %s = %ub)",
                              setName.get(), kOnsField, ons, getName.get(),
                              run.state.getSupported ? "Supported" : "Not Supported", getName.get(), kOnsField,
                              run.state.getOns);
}

// Set then Get of one capability: the Set's completion data, and Capability Enabled as asked.
void SetAndCheck(V2CapabilityRun& run, const AccessCommand& set, std::uint8_t index, std::uint8_t enabled)
{
    VerifyCapabilitiesResult(set, ROP_SET_CAPABILITIES, CapabilityCheck::Completion);
    VerifyCapabilitiesResult(run.run(ROP_GET_CAPABILITIES, index, CapabilityAction::Read), ROP_GET_CAPABILITIES,
                             CapabilityCheck::Enabled, enabled);
}

// Parts 3 and 4; false when Set Capabilities is not supported, which ends the test.
bool HotPlugFailureParts(V2CapabilityRun& run)
{
    Tests& fixture = run.setup.fixture;
    LogBanner("Starting Part 3 - Enable Hot Plug Failure Capability...");
    const AccessCommand enable = run.run(ROP_SET_CAPABILITIES, kHotPlugFailureIndication, CapabilityAction::Enable);
    if (!enable.m_hasCommand) {
        OpsLog().Abort("%s: Failed to get Router Operation Completion data.", OpcodeName(ROP_SET_CAPABILITIES).get());
    } else {
        CompareSetOns(run, enable);
        if (OperationNotSupported(enable)) {
            OpsLog().Info("%s Operation is Not Supported, ending test...", OpcodeName(ROP_SET_CAPABILITIES).get());
            return false;
        }
        SetAndCheck(run, enable, kHotPlugFailureIndication, 1);
        VerifyHotPlugFailureIndication(fixture, run.setup.mode, g_part3Files, true);
    }
    LogBanner("Starting Part 4 - Disable Hot Plug Failure Capability...");
    const AccessCommand disable = run.run(ROP_SET_CAPABILITIES, kHotPlugFailureIndication, CapabilityAction::Disable);
    SetAndCheck(run, disable, kHotPlugFailureIndication, 0);
    VerifyHotPlugFailureIndication(fixture, run.setup.mode, g_part4Files, false);
    return true;
}

// Part 6 (enable) or 7 (disable): the host's enhanced acknowledgements follow a successful Set.
void SequenceBitPart(V2CapabilityRun& run, bool enable, ExerciserFiles& files)
{
    const AccessCommand set = run.run(ROP_SET_CAPABILITIES, kSequenceBitCapability,
                                      enable ? CapabilityAction::Enable : CapabilityAction::Disable);
    if (set.m_hasCommand) {
        CompareSetOns(run, set);
        if (!OperationNotSupported(set) && OperationStatus(set) == 0)
            HALSetSendEnhancedNotificationAcks(enable);
    } else {
        OpsLog().Abort("%s: Failed to get Router Operation Completion data.", OpcodeName(ROP_SET_CAPABILITIES).get());
    }
    SetAndCheck(run, set, kSequenceBitCapability, enable ? 1 : 0);
    VerifySequenceBitInNotificationPacket(run.setup.fixture, run.setup.mode, files, enable, run.setup.route);
}

void RunV2CapabilityTest(SETUP_TYPE type, CVendorInfoFile* vif, std::uint8_t component)
{
    CapabilityTestSetup setup(type, vif, component, kShortName);
    if (ConnectionManager::getRouterUSB4Version(setup.route)[0] < 2) {
        OpsLog().Info("TD 8.101 is only run on V2 Routers. Exiting...");
        FlushOutput(true);
        return;
    }
    CRouterAccess router{RouteString(setup.route.get())};
    V2CapabilityRun run{setup, router, {}};
    ReadCapabilities(run);
    const std::vector<unsigned> parts =
        V2CapabilityParts(run.state.hotPlugFailure.supported != 0, run.state.sequenceBit.supported != 0);
    const auto runs = [&](unsigned part) { return std::find(parts.begin(), parts.end(), part) != parts.end(); };

    LogBanner("Starting Part 2 - Hot Plug Failure Capability in default state...");
    VerifyHotPlugFailureIndication(setup.fixture, setup.mode, g_part2Files, false);
    if (runs(3)) {
        if (!HotPlugFailureParts(run))
            return;
    } else {
        OpsLog().Info("\nThe Hot Plug Failure Indication Capability is Not Supported, skipping Part 3...");
        OpsLog().Info("\nThe Hot Plug Failure Indication Capability is Not Supported, skipping Part 4...");
    }
    LogBanner("Starting Part 5 - Sequence Bit in Notification Packet Capability in default state...");
    VerifySequenceBitInNotificationPacket(setup.fixture, setup.mode, g_part5Files, false, setup.route);
    if (!runs(6)) {
        OpsLog().Info("\nThe Sequence Bit in Notification Packet Capability is Not Supported, skipping Part 6...");
        OpsLog().Info("\nThe Sequence Bit in Notification Packet Capability is Not Supported, skipping Part 7...");
        return;
    }
    LogBanner("Starting Part 6 - Enable Sequence Bit in Notification Packet Capability...");
    SequenceBitPart(run, true, g_part6Files);
    LogBanner("Starting Part 7 - Disable Sequence Bit in Notification Packet Capability...");
    SequenceBitPart(run, false, g_part7Files);
}

} // namespace td_8_101

extern "C" bool TD_8_101_V2GetSetCapabilitiesOperationTest(CVendorInfoFile* vif, std::uint64_t component,
                                                           std::uint64_t setupType)
{
    return routerops::RunRouterOpsTest(
        td_8_101::kTitle,
        [&] { td_8_101::RunV2CapabilityTest(SetupTypeArgument(setupType), vif, ComponentArgument(component)); },
        "Test failed: did not complete.");
}
