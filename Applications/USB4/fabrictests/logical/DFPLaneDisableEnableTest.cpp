// TD 4.006: the connection manager disables and enables the lanes of a
// downstream facing port of the router under test, lane 1 alone and then
// both; the port's lane adapters report Plugged, their state and hot plug
// events as they go, and the link fields are back at their defaults after
// the link went down.
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/LogicalTestFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/core/LinkModeName.h"
#include "fabrictests/core/TestCleaners.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "procedures/internal/LinkFields.h"

#include <chrono>
#include <vector>

namespace td_4_006 {

using namespace std::chrono_literals;

// These are logged only after a check has failed. REQ_DEFAULTS_RELOADED serves several checks: the
// disabled state of both lanes in Part 2, and the credits, width and bonding fields in Part 3.
constexpr auto REQ_DISABLED_NOT_PLUGGED = static_cast<EUSB4_Assertions>(194);
constexpr auto REQ_LANE1_DISABLED = static_cast<EUSB4_Assertions>(193);
constexpr auto REQ_LANE0_STAYS_CL0 = static_cast<EUSB4_Assertions>(427);
constexpr auto REQ_PLUG_EVENT = static_cast<EUSB4_Assertions>(225);
constexpr auto REQ_UNPLUG_EVENT = static_cast<EUSB4_Assertions>(561);
constexpr auto REQ_DEFAULTS_RELOADED = static_cast<EUSB4_Assertions>(562);
constexpr auto REQ_IDTI_RELOADED = static_cast<EUSB4_Assertions>(565);

constexpr const char* kShortName = "TD 4.006";
constexpr std::uint16_t ADP_CS_4 = 4;
constexpr std::uint16_t ADP_CS_5 = 5;
// Read from ADP_CS_4, and the credits below from ADP_CS_5. Width, bonding and state share one
// dword of the lane adapter capability, the same one that holds the Lane Disable bit.
constexpr linkfields::Field kPlugged = linkfields::FlagAt(30);
constexpr linkfields::Field kLinkCredits{0x1FC00000, 22};
constexpr linkfields::Field kTargetWidth{0x000003F0, 4};
constexpr linkfields::Field kLaneBonding = linkfields::FlagAt(15);
// Covers bits 26 to 29, so a dword of 0x08000000 holds state 2, which is CL0, and a dword with
// these bits clear holds state 0, disabled.
constexpr linkfields::Field kAdapterState{0x3C000000, 26};
constexpr std::uint32_t kLaneDisable = 1u << 14;
constexpr std::uint32_t kStateDisabled = 0;
constexpr std::uint32_t kStateCL0 = 2;
// With a pause of 1 ms after each reread that still finds the bit set, the bit gets about 10 ms to
// clear.
constexpr int kPluggedRereads = 10;

// The port under test: its lane adapters and their lane adapter capability's dword 1.
struct DfpLanes
{
    CSafeString route;
    std::uint8_t lane0;
    std::uint8_t lane1;
    // Taken from lane 0's capability but also used to reach lane 1, so it relies on both adapters
    // having the capability at the same offset. Part 3 looks the offset up for each adapter
    // instead.
    std::uint16_t cs1;
};

// Lane 1 is taken to be the adapter number after lane 0, so lane 0 on adapter 1 gives lane 1 on
// adapter 2. The capability's offset plus 1 gives its dword 1. Each part calls this again instead
// of passing the result on.
DfpLanes FindDfpLanes(LogicalLayer& fixture, Router& rut)
{
    const std::uint8_t lane0 = fixture.m_setup.getAdapterNumberForConnectedRouter(rut);
    RouteString route = rut.m_topologyId;
    return {route.ToHALFormatString(), lane0, static_cast<std::uint8_t>(lane0 + 1),
            static_cast<std::uint16_t>(rut.getAdapterCapabilityOffset(lane0, LANE_CAPABILITY) + 1)};
}

// The offset counts dwords within the adapter's port space, so 4 reads ADP_CS_4.
std::uint32_t ReadPort(const DfpLanes& port, std::uint8_t adapter, std::uint16_t offset)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(port.route.get(), adapter, "PORT", offset, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

// `ringClearedFirst`: receive ring 0 is cleared between the read and the write.
void SetLaneDisable(const DfpLanes& port, std::uint8_t adapter, bool disable, bool ringClearedFirst = false)
{
    // Read first, so that the other fields of the dword keep their values: 0x08000010 becomes
    // 0x08004010 for a disable. The mask passed to the write names bit 14 alone as the one to
    // change.
    std::uint32_t value = ReadPort(port, adapter, port.cs1);
    // Drops what ring 0 received before the write, so that older packets are not mixed with those
    // the enabled lane causes.
    if (ringClearedFirst)
        HALClearRxRing(0);
    value = disable ? value | kLaneDisable : value & ~kLaneDisable;
    HALWriteDwordWithMaskToUSB4ConfigSpace(port.route.get(), adapter, "PORT", port.cs1, value, kLaneDisable, false);
}

CSafeString StateName(std::uint32_t state)
{
    return CUSB4Helper::AdapterStateStr(static_cast<EAdapterState>(state));
}

// Callers log the readable line first, with error status, and then this requirement with fail
// status.
void LogRequirement(EUSB4_Assertions requirement)
{
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
}

// The state check of one lane adapter. A null requirement makes a mismatch a
// plain fail line; the passed and failed texts differ by lane as the lines do.
void CheckState(const DfpLanes& port, unsigned lane, std::uint32_t expected, const EUSB4_Assertions* requirement)
{
    const std::uint8_t adapter = lane == 0 ? port.lane0 : port.lane1;
    const CSafeString wanted = StateName(expected);
    Log().Info("Verifying that Lane %u Adapter %u State is %s...", lane, unsigned(adapter), wanted.get());
    // Read once, without polling, so the caller has to let the link settle before it asks for a
    // state.
    const std::uint32_t state = kAdapterState.get(ReadPort(port, adapter, port.cs1));
    const char* newlinePass = lane == 0 ? "Verified that %s field for Lane 0 Adapter %u is %s.\n"
                                        : "Verified that %s field for Lane 1 Adapter %u is %s.";
    if (state == expected) {
        Log().Info(GoodCheckFormat(), newlinePass, "Adapter State", unsigned(adapter), wanted.get());
        return;
    }
    const char* failText = lane == 0 ? "Adapter State for Lane 0 Adapter %u is %s.  Expected %s."
                                     : "Adapter State for Lane 1 Adapter %u is %s.  Expected %s.\n";
    const CSafeString got = StateName(state);
    if (requirement == nullptr) {
        Log().Write(TEST_STATUS_FAIL, failText, unsigned(adapter), got.get(), wanted.get());
        return;
    }
    Log().Write(TEST_STATUS_ERROR, failText, unsigned(adapter), got.get(), wanted.get());
    LogRequirement(*requirement);
}

// Takes the bit's value instead of reading it, because the callers read differently: Part 1 reads
// once after the reset, Part 2 rereads until the bit clears.
void CheckPluggedClear(const DfpLanes& port, unsigned lane, std::uint32_t plugged)
{
    const std::uint8_t adapter = lane == 0 ? port.lane0 : port.lane1;
    if (plugged != 0) {
        // The field is one bit wide, so a value other than 0 can only be 1, and the text prints
        // that constant.
        Log().Write(TEST_STATUS_ERROR,
                    lane == 0 ? "The Plugged bit is not 0b for Lane 0 Adapter %u (Got %ub)"
                              : "The Plugged bit is not 0b for Lane 1 Adapter %u (Got %ub)",
                    unsigned(adapter), 1u);
        LogRequirement(REQ_DISABLED_NOT_PLUGGED);
        return;
    }
    Log().Info(GoodCheckFormat(), "Verified that the Plugged bit is %ub for Lane %u Adapter %u.", 0u, lane,
               unsigned(adapter));
}

// Asks once and does not wait. EnableLaneAndCheck therefore resets the port, enumerates the
// partner again and services the receive ring before it calls this.
void CheckPlugEvent(const DfpLanes& port, unsigned lane)
{
    const std::uint8_t adapter = lane == 0 ? port.lane0 : port.lane1;
    if (isRouterPlugged(port.route.get(), adapter)) {
        Log().Info(GoodCheckFormat(), "\nVerified that a Hot Plug Event with UPG = 0 (Plug) was received for Lane %u Adapter %u.",
                   lane, unsigned(adapter));
        return;
    }
    Log().Write(TEST_STATUS_ERROR, "\nDid not receive a Hot Plug Event with UPG = 0 (Plug) for %s Lane %u Adapter %u.",
                port.route.get(), lane, unsigned(adapter));
    LogRequirement(REQ_PLUG_EVENT);
}

// Makes a changed Lane Disable bit take effect on the whole port. The reset goes to lane 0's
// adapter whichever lane was changed, and the partner is enumerated again because the reset
// interrupts its link. `settle` is false where the caller has already waited after the write.
void ResetAndReEnumerate(LogicalLayer& fixture, Router& rut, Router& partner, const DfpLanes& port, bool settle)
{
    if (settle)
        Clock::sleep_for(500ms);
    rut.resetAdapter(port.lane0);
    fixture.m_setup.reEnumerateChildRouter(&rut, &partner);
}

// Lane Disable cleared on one lane, the port reset and the partner re-enumerated: the lane's plug
// event came, lane 0 (and lane 1 when `bothLanes`) are in CL0.
void EnableLaneAndCheck(LogicalLayer& fixture, Router& rut, Router& partner, const DfpLanes& port, unsigned lane,
                        bool bothLanes, bool ringClearedFirst = false)
{
    const std::uint8_t adapter = lane == 0 ? port.lane0 : port.lane1;
    Log().Info("\nSetting the Lane Disable bit of Lane %u Adapter %u to 0b...", lane, unsigned(adapter));
    FlushOutput(true);
    // The bit is cleared before the port is reset, so that the link comes up again with the lane
    // enabled.
    SetLaneDisable(port, adapter, false, ringClearedFirst);
    Log().Info("Resetting PUT and re-enumerating KG Device Router.");
    ResetAndReEnumerate(fixture, rut, partner, port, true);
    // Comes after the re-enumeration and before the plug check, so that what arrived during the
    // bring-up has been handled when the event is looked for.
    HALClearAndAckRxRing();
    CheckPlugEvent(port, lane);
    CheckState(port, 0, kStateCL0, nullptr);
    // Left out when lane 0 is enabled while lane 1 is still disabled, as in Part 2, since lane 1
    // cannot be in CL0 then.
    if (bothLanes)
        CheckState(port, 1, kStateCL0, nullptr);
}

// Part 1: lane 1 alone disabled, then enabled again.
void testDFPLane1DisableEnable(LogicalLayer& fixture, Router& rut, Router& partner)
{
    const DfpLanes port = FindDfpLanes(fixture, rut);
    Log().Info("Setting the Lane Disable bit of Lane 1 adapter %u to 1b...\n", unsigned(port.lane1));
    FlushOutput(true);
    SetLaneDisable(port, port.lane1, true);
    Log().Info("Resetting PUT and re-enumerating KG Device Router.\n");
    ResetAndReEnumerate(fixture, rut, partner, port, true);
    Log().Info("\nReading the Plugged bit in Adapter Configuration Space of Lane 1 Adapter %u...", unsigned(port.lane1));
    // Read after the reset and the re-enumeration, so the bit is judged on the link that came up
    // without lane 1.
    CheckPluggedClear(port, 1, kPlugged.get(ReadPort(port, port.lane1, ADP_CS_4)));
    // Disabling lane 1 must not take lane 0 down with it. A mismatch here is tied to a
    // requirement, unlike the CL0 checks after an enable, which log a plain failure.
    CheckState(port, 0, kStateCL0, &REQ_LANE0_STAYS_CL0);
    CheckState(port, 1, kStateDisabled, &REQ_LANE1_DISABLED);
    // Brings lane 1 back and checks both lanes, because Part 2 starts by disabling lane 1 again
    // and needs it enabled before that.
    EnableLaneAndCheck(fixture, rut, partner, port, 1, true);
    FlushOutput(true);
}

// Part 2: lane 1, then lane 0 disabled; lane 0, then lane 1 enabled again.
void testDFPBothLanesDisableEnable(LogicalLayer& fixture, Router& rut, Router& partner)
{
    const DfpLanes port = FindDfpLanes(fixture, rut);
    Log().Info("\nSetting the Lane Disable bit of Lane 1 Adapter %u to 1b...", unsigned(port.lane1));
    FlushOutput(true);
    SetLaneDisable(port, port.lane1, true);
    // The unplug event needs time to arrive, and the ring has to be serviced before the plug
    // record is asked for. This wait also covers the settling time that the reset below then
    // leaves out.
    Clock::sleep_for(500ms);
    HALClearAndAckRxRing();
    // Nothing recorded passes too: a silent lane 1 already failed its plug check.
    if (isRouterPlugged(port.route.get(), port.lane1)) {
        Log().Write(TEST_STATUS_ERROR, "\nDid not receive a Hot Plug Event with UPG = 1 (Unplug) for %s Lane 1 Adapter %u.",
                    port.route.get(), unsigned(port.lane1));
        LogRequirement(REQ_UNPLUG_EVENT);
    } else {
        Log().Info(GoodCheckFormat(), "Verified that a Hot Plug Event with UPG = 1 (Unplug) was received for Lane 1 Adapter %u.",
                   unsigned(port.lane1));
    }
    // Clears the ring again before the reset, so that packets from the disable are not left among
    // those of the new bring-up.
    HALClearAndAckRxRing();
    Log().Info("Resetting PUT and re-enumerating KG Device Router.");
    ResetAndReEnumerate(fixture, rut, partner, port, false);
    Log().Info("\nSetting the Lane Disable bit of Lane 0 Adapter to 1b...");
    FlushOutput(true);
    // Lane 0 goes last because the resets and the partner's enumeration run through it. From here
    // to its enable there is no reset, as both lanes are down.
    SetLaneDisable(port, port.lane0, true);
    Log().Info("Reading the Plugged bit in Adapter Configuration Space of Lane 0 Adapter %u... ", unsigned(port.lane0));
    FlushOutput(true);
    std::uint32_t plugged = kPlugged.get(ReadPort(port, port.lane0, ADP_CS_4));
    // The bit is read right after the write, without a settling time, so it may still be set. If
    // the first read gives 1, the first reread 1 and the second 0, the loop sleeps once for 1 ms
    // and ends with 0. If it stays set for ten rereads, the check below reports the failure.
    for (int reread = 0; plugged != 0 && reread < kPluggedRereads; ++reread) {
        plugged = kPlugged.get(ReadPort(port, port.lane0, ADP_CS_4));
        if (plugged != 0)
            Clock::sleep_for(1ms);
    }
    CheckPluggedClear(port, 0, plugged);
    // Both lanes have to be disabled now: lane 0 from the write above, lane 1 from the start of
    // this part.
    CheckState(port, 0, kStateDisabled, &REQ_DEFAULTS_RELOADED);
    CheckState(port, 1, kStateDisabled, &REQ_DEFAULTS_RELOADED);
    // Lane 0 comes back first, since the partner is enumerated through it. Lane 1 is still
    // disabled, so only lane 0 is checked for CL0.
    EnableLaneAndCheck(fixture, rut, partner, port, 0, false);
    // The last argument clears receive ring 0 before the write, so that packets from lane 0's
    // bring-up do not stand in for those of lane 1. After this both lanes are enabled and Part 3
    // can read them.
    EnableLaneAndCheck(fixture, rut, partner, port, 1, true, true);
    FlushOutput(true);
}

// One field of Part 3: its value, the default it must be back at, how it is printed.
void CheckDefault(unsigned lane, std::uint8_t adapter, const char* field, std::uint32_t got, std::uint32_t expected,
                  bool bit, EUSB4_Assertions requirement)
{
    // `bit` affects only the wording, by adding a "b" to the values; the comparison is the same
    // for each field.
    if (got == expected) {
        Log().Info(GoodCheckFormat(), bit ? "Verified that Lane %u Adapter %u field %s is %ub."
                                          : "Verified that Lane %u Adapter %u field %s is %u.",
                   lane, unsigned(adapter), field, got);
        return;
    }
    // The first match wins. Target Link Width is recognised by its text, since it shares its
    // requirement with other fields. Credits of 2 where 0 is expected fall through to the last
    // format and print "is not 0. (Got 2)".
    Log().Write(TEST_STATUS_ERROR, field == std::string_view("Target Link Width") ? "Lane %u Adapter %u field %s is not %u (Got %u)."
                                   : bit && requirement == REQ_IDTI_RELOADED   ? "Lane %u Adapter %u field %s is not %ub (Got %ub)."
                                   : bit                                        ? "Lane %u Adapter %u field %s is not %ub. (Got %ub)"
                                                                                : "Lane %u Adapter %u field %s is not %u. (Got %u)",
                lane, unsigned(adapter), field, expected, got);
    LogRequirement(requirement);
}

// Part 3: the fields the router reloads when the link goes down are at their defaults.
void validateDFPLaneConfiguration(LogicalLayer& fixture, Router& rut)
{
    const DfpLanes port = FindDfpLanes(fixture, rut);
    for (unsigned i = 0; i < 2; ++i) {
        const auto adapter = static_cast<std::uint8_t>(port.lane0 + i);
        Log().Info("");
        // RunLinkMode set the credits to 2 and the time initiator to 1 before the lanes went down,
        // so reading 0 for both here shows that the router reloaded them and did not merely keep
        // them.
        CheckDefault(i, adapter, "Link Credits Allocated", kLinkCredits.get(ReadPort(port, adapter, ADP_CS_5)), 0,
                     false, REQ_DEFAULTS_RELOADED);
        std::uint32_t initiator = 0;
        ConnectionManager::getInterDomainTimeInitiator(port.route.get(), adapter, initiator);
        CheckDefault(i, adapter, "Inter-Domain Time Initiator _IDTI_", initiator, 0, true, REQ_IDTI_RELOADED);
        // Looked up for this adapter, so the width and bonding fields are read through its own
        // capability.
        const auto cs1 = static_cast<std::uint16_t>(rut.getAdapterCapabilityOffset(adapter, LANE_CAPABILITY) + 1);
        const std::uint32_t control = ReadPort(port, adapter, cs1);
        CheckDefault(i, adapter, "Target Link Width", kTargetWidth.get(control), 1, false, REQ_DEFAULTS_RELOADED);
        CheckDefault(i, adapter, "Lane Bonding _LB_", kLaneBonding.get(control), 0, true, REQ_DEFAULTS_RELOADED);
    }
    FlushOutput(true);
}

// Takes one link mode through the set-up and the three parts. The order matters: the set-up plants
// values that are not defaults, Part 2 takes both lanes down, and Part 3 checks that the planted
// values are gone. With the analyzer in use, the trace spans the whole sequence and is judged at
// the end.
void RunLinkMode(LogicalLayer& fixture, Router& rut, Router& partner, SetupAdapter::TargetLinkMode mode,
                 AnalyzerUsageType usage)
{
    const CSafeString recording = Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE;
    // Started before the link mode is set, so that the change of mode is recorded as well.
    if (usage == USAGE_ANALYZER)
        fixture.startAnalyzer(recording);
    const CSafeString name = NameStr(mode.speed, mode.width, SetupAdapter::RSFEC_ON, mode.asymmetry);
    Log().Info("\n==============================================\n");
    Log().Info("Iteration %s\n", name.get());
    Log().Info("==============================================\n");
    Log().Info("Part 0 - Setup.\n");
    Log().Info("==============================================\n");
    HALClearAndAckRxRing();
    Clock::sleep_for(10ms);
    bool supported = false;
    fixture.setTargetLinkMode(fixture.m_dfpRole, fixture.m_ufpRole, mode, SetupAdapter::RSFEC_ON, supported,
                              VALIDATE_LINK_MODE, static_cast<ActiveAdapters>(0),
                              USB4_VERSION_SAME_AS_ROUTER, nullptr);
    // Gives the link time to settle in the new mode before its adapters are looked up and written.
    Clock::sleep_for(500ms);
    Log().Info("");
    const DfpLanes port = FindDfpLanes(fixture, rut);
    // Plants values that differ from the defaults of 0 on both lanes. Without them Part 3 could
    // not tell a reloaded field from one that was not touched.
    for (const std::uint8_t adapter : {port.lane0, port.lane1}) {
        ConnectionManager::setLinkCredits(port.route.get(), adapter, 2);
        ConnectionManager::setInterDomainTimeInitiator(port.route.get(), adapter, 1);
    }
    // The port goes through a reset and a new enumeration once before Part 1, so the lane tests
    // start from a freshly enumerated partner.
    rut.resetAdapter(port.lane0);
    fixture.m_setup.reEnumerateChildRouter(&rut, &partner);
    Log().Info("\n==============================================");
    Log().Info("Part 1 - Lane 1 Adapter Disabled then Enabled.");
    Log().Info("==============================================");
    Log().Info("");
    testDFPLane1DisableEnable(fixture, rut, partner);
    Log().Info("\n==========================================");
    Log().Info("Part 2 - Both Lanes Disabled, then Enabled.");
    Log().Info("===========================================");
    testDFPBothLanesDisableEnable(fixture, rut, partner);
    Log().Info("\n========================================\n");
    Log().Info("Part 3 - Configuration Space Validation.\n");
    Log().Info("========================================\n");
    validateDFPLaneConfiguration(fixture, rut);
    // Only a run with the analyzer has a trace to stop and check; the other usages end with the
    // configuration space checks.
    if (usage != USAGE_ANALYZER)
        return;
    Log().Info("");
    Log().Info("Stopping analyzer and running Lane 0/Lane 1 Background Check...");
    FlushOutput(true);
    const CFormattedString traceName("%s_%s", kShortName, name.get());
    fixture.stopAnalyzerAndRunScript(mode, SetupAdapter::RSFEC_ON, "runLane0Lane1BackgroundCheck.vse",
                                     traceName.Text(), RunOnLanes::BothLanes, nullptr);
}

} // namespace td_4_006

extern "C" bool TD_4_6_DFPLaneDisableEnableTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                std::uint64_t setupType, std::uint64_t usageWord)
{
    using namespace td_4_006;
    // Only the low byte of the word counts: 0x0102 is read as usage 2.
    const auto usage = static_cast<AnalyzerUsageType>(static_cast<std::uint8_t>(usageWord));
    LogicalTestInfo info{"TD 4.006 DFP Lane Disable-Enable Test", kShortName};
    // The clean-up follows the usage: the analyzer is stopped for each one except direct connect,
    // the exerciser only when it was the equipment in use.
    info.stopAnalyzer = usage != USAGE_DIRECT_CONNECT;
    info.stopExerciser = usage == USAGE_EXERCISER;
    info.analyzerPortsNote = false;
    return RunLogicalTest(info, vif, componentIndex, setupType, [usage](LogicalTest& test) {
        LogicalLayer& fixture = test.fixture;
        if (usage == USAGE_ANALYZER) {
            // The analyzer gets its recording options before the set-up is initialised, since
            // RunLinkMode starts the recording later without setting them again.
            fixture.initAnalyzer(USAGE_ANALYZER);
            fixture.applyRecordingOptions(Tests::ANALYZER_FILES_PATH + Tests::ANALYZER_REC_OPTIONS_FILE);
        }
        const SetupAdapter::TargetLinkSpeed max = fixture.getMaxLinkSpeedForTest(TestSpeed::Gen3Max, usage);
        // Gen 2 is tested in each case and Gen 3 is added only when the speed limit for this test
        // is Gen 3, so a slower product gets one iteration and a Gen 3 product two.
        std::vector<SetupAdapter::TargetLinkMode> modes{
            {SetupAdapter::TARGET_SPEED_GEN2, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC}};
        if (max == SetupAdapter::TARGET_SPEED_GEN3)
            modes.push_back(
                {SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC});
        // Brings the routers up once, at the highest speed to be tested. RunLinkMode then changes
        // the mode for each iteration, and both router references obtained below are used for all
        // of them.
        fixture.initSetup({max, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC},
                          static_cast<ActiveAdapters>(0), EnumDeviceRouter::Yes, EnumHostRouter::Yes,
                          WAIT_FOR_ROUTER_READY, ExerciserInit::NotDone, USB4_VERSION_SAME_AS_ROUTER,
                          DISABLE_TIME_SYNC);
        Router& rut = fixture.m_setup.getRouter(fixture.m_setup.getRouterTypeUnderTest());
        Router& partner = fixture.m_setup.getRouter(ROLE_DEVICE_COMPLIANT);
        for (const SetupAdapter::TargetLinkMode& mode : modes)
            RunLinkMode(fixture, rut, partner, mode, usage);
    });
}
