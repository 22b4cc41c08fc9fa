// TD 6.103: a USB4 2.0 host router under test clears its Host Router Reset bit
// within 500 ms, comes back with every host-interface register at its reset
// value and its topology ID invalid, yet keeps the Target Link Speed and the
// Request RS-FEC bits of its lane adapter; its port drives SBTX low in the
// reset and high after it (the verification script on the trace).
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/hal/HALRings.h"
#include "hostchecks/common/Delays.h"

#include <array>

namespace td6_103 {

constexpr auto REQ_KEPT_AND_UNENUMERATED = static_cast<EUSB4_Assertions>(936); // 6.10.6
constexpr auto REQ_REGISTER_DEFAULTS = static_cast<EUSB4_Assertions>(937);     // 6.10.7
constexpr auto REQ_RESET_BIT_CLEARED = static_cast<EUSB4_Assertions>(940);     // 6.10.10

constexpr std::uint32_t kHostInterfaceVersionRegister = 0x39640;
constexpr std::uint32_t kHostRouterResetRegister = 0x39898;
constexpr std::uint32_t kResetBit = 1;
constexpr std::uint32_t kVersionMask = 0x00FF0000;
constexpr unsigned kVersionShift = 16;
// 50 ms more than the 500 ms that the verdict on the reset bit names.
constexpr unsigned kResetWaitMs = 550;
constexpr unsigned short kRouterCs3 = 3;
constexpr std::uint32_t kTopologyValid = 0x80000000;
constexpr unsigned short kLaneControl = 1;           // from the lane adapter capability
constexpr std::uint32_t kTargetSpeedMask = 0xF;
// Value of the Target Link Speed field that stands for Gen 4.
constexpr std::uint8_t kGen4TargetSpeed = 14;
constexpr unsigned short kPortControl = 0x13;        // from the USB4 port capability
constexpr std::uint32_t kRequestRsFecGen2 = 1u << 1;
constexpr std::uint32_t kRequestRsFecGen3 = 1u << 2;

// One host-interface register field and its expected value after the reset.
struct RegisterRow
{
    std::uint32_t offset;
    const char* name;
    // Selects the field in the register. A mask of all ones means the whole word is compared.
    std::uint32_t mask;
    // Compared with the field after it has been brought down to bit 0, not with the raw register
    // value.
    std::uint32_t expected;
    // Format strings with a fixed argument order: this one takes the name, the value read and the
    // expected value, the pass text just the name and the expected value. A new row has to keep to
    // it.
    const char* failure;
    const char* pass;
};

constexpr const char* kBitFailure = "%s field is not as expected (Got %ub, Expected %ub)";
constexpr const char* kBitPass = "Verified %s field is %ub.";
constexpr const char* kWordFailure = "%s field is not as expected (Got %08Xh, Expected %08Xh)";
constexpr const char* kWordPass = "Verified %s field is %08Xh.";

constexpr std::array<RegisterRow, 6> kHostInterfaceRows{{
    {0x39640, "Host Interface Version", kVersionMask, 0x40,
     "%s field is not as expected (Got %02xh, Expected %02xh)", "Verified %s field is %02xh."},
    {0x39898, "Host Router Reset", 1u << 0, 0, kBitFailure, kBitPass},
    {0x39858, "RST", 1u << 0, 0, kBitFailure, kBitPass},
    {0x39864, "Disable ISR Auto-Clear", 1u << 17, 0, kBitFailure, kBitPass},
    {0x39880, "Host Interface CL1 Enable bits", 0xFFFFFFFF, 0, kWordFailure, kWordPass},
    {0x39884, "Host Interface CL2 Enable bits", 0xFFFFFFFF, 0, kWordFailure, kWordPass},
}};

// Takes a raw register value as well as an enumerator, so the enumeration has to number the speeds
// as the register field does.
CSafeString SpeedName(std::uint32_t speed)
{
    SetupAdapter::Names names;
    return names.m_targetLinkSpeedNames[static_cast<SetupAdapter::TargetLinkSpeed>(speed)];
}

std::uint32_t ReadPort(const CSafeString& rut, std::uint8_t adapter, unsigned short dword)
{
    std::uint32_t value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), adapter, "PORT", dword, &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

unsigned short LaneControlDword(const CSafeString& rut, std::uint8_t adapter)
{
    return static_cast<unsigned short>(findCapabilityPointer(rut.get(), adapter, LANE_CAPABILITY) + kLaneControl);
}

unsigned short PortControlDword(const CSafeString& rut, std::uint8_t adapter)
{
    return static_cast<unsigned short>(findCapabilityPointer(rut.get(), adapter, USB4_PORT_CAPABILITY) + kPortControl);
}

// Writes link settings that the reset must leave alone, and returns the speed it wrote.
// VerifyLinkSettingsAfterHostRouterReset later compares the register with that value, so the two
// functions have to cover the same fields.
SetupAdapter::TargetLinkSpeed SetLinkSettingsBeforeHostRouterReset(const CSafeString& rut, std::uint8_t adapter)
{
    const std::uint32_t current = ReadPort(rut, adapter, LaneControlDword(rut, adapter)) & kTargetSpeedMask;
    // A current value of 14 (Gen 4) gives Gen 3 as the new target, and every other value gives Gen
    // 2.
    const SetupAdapter::TargetLinkSpeed speed =
        current == kGen4TargetSpeed ? SetupAdapter::TARGET_SPEED_GEN3 : SetupAdapter::TARGET_SPEED_GEN2;
    ConfigLog().Info("Setting the new Target Link Speed to %s...", SpeedName(speed));
    setTargetLinkSpeed(rut, adapter, speed);
    ConfigLog().Info("Setting Request RS-FEC Gen 2 and Request RS-FEC Gen 3 to 0...");
    // The mask is 0x2 | 0x4 = 0x6, so just the two request bits are cleared and the rest of the
    // port control dword is kept.
    HALWriteDwordWithMaskToUSB4ConfigSpace(rut.get(), adapter, "PORT", PortControlDword(rut, adapter), 0,
                                           kRequestRsFecGen2 | kRequestRsFecGen3, false);
    FlushOutput(true);
    return speed;
}

// Has to run after the reset and before the HAL is initialized again, so that it sees what the
// reset left and not what a new initialization may write.
void VerifyHostInterfaceRegisters()
{
    ConfigLog().Info("\nVerifying Host Interface registers...");
    for (const RegisterRow& row : kHostInterfaceRows) {
        const std::uint32_t field = HALReadHostInterfaceRegister(row.offset) & row.mask;
        // Three ways to normalize a field. The version 0x00400000 shifts down to 0x40, a full-word
        // field is taken as it is, and a single bit becomes 0 or 1, so a set bit 17 (0x20000)
        // compares as 1.
        const std::uint32_t value = row.offset == kHostInterfaceVersionRegister ? field >> kVersionShift
                                    : row.mask == 0xFFFFFFFF                     ? field
                                                                                 : (field != 0 ? 1u : 0u);
        if (value != row.expected)
            LogRequirementFailure(REQ_REGISTER_DEFAULTS, row.failure, row.name, value, row.expected);
        else
            LogPass(row.pass, row.name, row.expected);
    }
    FlushOutput(true);
}

// Reads the adapter space, so the router has to be enumerated again before this is called.
void VerifyLinkSettingsAfterHostRouterReset(const CSafeString& rut, std::uint8_t adapter, SetupAdapter::TargetLinkSpeed expected)
{
    ConfigLog().Info("\nVerifying that Target Link Speed is still %s after HRR...", SpeedName(expected));
    const std::uint32_t current = ReadPort(rut, adapter, LaneControlDword(rut, adapter)) & kTargetSpeedMask;
    // The masked register value is compared directly with the enumerator that was written before
    // the reset.
    if (current == expected)
        LogPass("Verified that Target Link Speed is %s after HRR.", SpeedName(current));
    else
        LogRequirementFailure(REQ_KEPT_AND_UNENUMERATED, "Target Link Speed changed after HRR (Target Link Speed is %s, expected %s)",
                              SpeedName(current), SpeedName(expected));
    ConfigLog().Info("Verifying that Request RS-FEC Gen 2 and Request RS-FEC Gen 3 = 0b...");
    // One read serves both bits, so the two verdicts describe the same moment.
    const std::uint32_t control = ReadPort(rut, adapter, PortControlDword(rut, adapter));
    if ((control & kRequestRsFecGen2) != 0)
        LogRequirementFailure(REQ_KEPT_AND_UNENUMERATED, "Request RS-FEC Gen 2 is not 0b after HRR (Got %ub)", 1u);
    else
        LogPass("Verified that Request RS-FEC Gen 2 is %ub after HRR.", 0u);
    if ((control & kRequestRsFecGen3) != 0)
        LogRequirementFailure(REQ_KEPT_AND_UNENUMERATED, "Request RS-FEC Gen 3 is not 0b after HRR (Got %ub)", 1u);
    else
        LogPass("Verified that Request RS-FEC Gen 3 is %ub after HRR.", 0u);
    FlushOutput(true);
}

// Used before and after the reset, so both enumerations run with the same options.
void EnumerateSetup(const AnalyzerFrame& frame, CSafeString& rut, CSafeString& partner)
{
    enumerateSetup(frame.setupType, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
}

// Changes the link settings, triggers the reset and then checks in an order that matters:
// host-interface registers first, then the topology bit, and the adapter settings last. Each later
// step needs something that would spoil the earlier check, namely a new HAL initialization and
// then a new enumeration.
void RunHostRouterResetTest(AnalyzerFrame& frame)
{
    TestAnalyzer& analyzer = frame.analyzer;
    // Only an analyzer between the units records the reset. In every other case the register
    // checks run alone.
    const bool withAnalyzer = frame.usage == ANALYZER_BETWEEN_UNITS;
    if (withAnalyzer)
        frame.prepareSnapshot(ANALYZER_BETWEEN_UNITS);
    testInit(0);
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    CSafeString rut;
    CSafeString partner;
    EnumerateSetup(frame, rut, partner);
    configureLinkSpeedAndWidth(frame.setupType, rut, partner,
                               withAnalyzer ? analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY) : SetupAdapter::TARGET_SPEED_MAX_GEN,
                               SetupAdapter::TARGET_SPEED_MAX_GEN, SetupAdapter::TARGET_WIDTH_X2);
    HALClearAndAckRxRing();
    const std::array<std::uint8_t, 2> version = ConnectionManager::getRouterUSB4Version(rut);
    // First of two support checks, on the router's USB4 version. A 1.0 router is skipped without a
    // verdict, and a 2.0 router goes on.
    if (version[0] == 0 || version[0] == 1) {
        ConfigLog().Info("\nRouter does not support Host Router Reset: This is a USB4 Ver. %u.%u Router. Skipping test...",
                         unsigned(version[0]), unsigned(version[1]));
        frame.stopNow();
        return;
    }
    if (withAnalyzer) {
        ConfigLog().Info("Starting Analyzer.");
        analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_SNAPSHOT, [] { HALClearAndAckRxRing(); }, ANALYZER_PRIMARY);
    }
    ConfigLog().Info("");
    // Looked up before the reset and used again after it, so the settings are written and checked
    // on the same adapter.
    const std::uint8_t adapter = ConnectionManager::getConnectedRouterPort(rut, false, 1, EXERCISER_NO_DELAY, nullptr);
    const SetupAdapter::TargetLinkSpeed speed = SetLinkSettingsBeforeHostRouterReset(rut, adapter);
    ConfigLog().Info(PartHeadingFormat(), "\nStarting Part 1 - HRR...");
    // Second support check, on the host interface itself. A register value of 0x00400000 gives
    // version 0x40 and continues; 0 skips the test before the reset bit is touched.
    const std::uint32_t hostInterfaceVersion =
        (HALReadHostInterfaceRegister(kHostInterfaceVersionRegister) & kVersionMask) >> kVersionShift;
    if (hostInterfaceVersion == 0) {
        ConfigLog().Info("Router does not support Host Router Reset: Host Interface Version is %02xh. Skipping test...",
                         hostInterfaceVersion);
        frame.stopNow();
        return;
    }
    ConfigLog().Info("Host Interface Version is %02xh, indicating support of Host Router Reset. Continuing...",
                     hostInterfaceVersion);
    ConfigLog().Info("\nSetting the Host Router Reset bit in the Host Interface PCIe Memory BAR to 1b...");
    // Value and mask are both bit 0. From here on the router itself has to clear the bit; the test
    // never writes it back.
    HALWriteHostInterfaceRegister(kHostRouterResetRegister, kResetBit, kResetBit);
    ConfigLog().Info("Waiting %u ms...", kResetWaitMs);
    FlushOutput(true);
    delayms(kResetWaitMs);
    const std::uint32_t bit = HALReadHostInterfaceRegister(kHostRouterResetRegister) & kResetBit;
    ConfigLog().Info("Host Router Reset bit: %ub", bit);
    // A bit that is still set is recorded as a failure, but the remaining checks run all the same.
    if (bit != 0)
        LogRequirementFailure(REQ_RESET_BIT_CLEARED, "The Host Router Reset bit was not set to 0b within 500ms.");
    else
        LogPass("Verified that the Host Router Reset bit was set to 0b within 500ms.");
    VerifyHostInterfaceRegisters();

    // The reset has put the host interface back to its defaults, so the HAL's earlier set-up no
    // longer holds. It is released and initialized again before any configuration packet is sent.
    HALRelease();
    HALInit(0);
    HALClearAndAckRxRing();
    const auto transition = static_cast<unsigned>(ConnectionManager::TRANSITION_TO_CL0);
    ConfigLog().Info("\nWaiting %u ms to allow TX/RX to be fully configured...", transition);
    FlushOutput(true);
    delayms(transition);
    std::uint32_t cs3 = 0;
    // Must come before the enumeration below, which makes the topology ID valid again and would
    // hide a router that kept it. The router's own space, adapter 0, is read here and no adapter
    // space.
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", kRouterCs3, &cs3, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    const unsigned valid = (cs3 & kTopologyValid) != 0 ? 1 : 0;
    ConfigLog().Info("TopologyID Valid: %ub", valid);
    if (valid != 0)
        LogRequirementFailure(REQ_KEPT_AND_UNENUMERATED, "The TopologyID Valid bit is not 0b.");
    else
        LogPass("Verified that the TopologyID Valid bit is 0b.");
    ConfigLog().Info("\nEnumerating to access adapters on the UUT...");
    FlushOutput(true);
    // The link settings are in adapter spaces, which an unenumerated router does not answer for,
    // so the set-up is enumerated before they are checked.
    EnumerateSetup(frame, rut, partner);
    VerifyLinkSettingsAfterHostRouterReset(rut, adapter, speed);

    if (!withAnalyzer)
        return;
    // The recording has been running since before the reset bit was set, so the trace covers the
    // whole reset. Without a trace the SBTX behavior cannot be judged, and the test aborts; the
    // register verdicts above are already logged.
    if (!analyzer.stopAnalyzerAndRunBackgroundCheck(frame.setupType, frame.number, true, ANALYZER_PRIMARY)) {
        ConfigLog().Abort("Failed to get trace from analyzer. Unable to verify Host Router Reset behavior.");
        return;
    }
    ConfigLog().Info("\nVerifying PUT's SBTX behavior for a Host Router Reset in trace...");
    // The script judges the SBTX level in the primary trace, and its success is what logs the
    // pass.
    if (analyzer.runScriptForTest(frame.setupType, "TD.6.103.vse", nullptr, ANALYZER_PRIMARY))
        LogPass("Verified that PUT's SBTX behavior for a Host Router Reset was as expected.");
    FlushOutput(true);
}

} // namespace td6_103

extern "C" bool TD_6_103_HostRouterResetTest(std::uint64_t setupType, std::uint64_t usage)
{
    return RunAnalyzerTest({"TD 6.103 Host Router Reset Test", "TD 6.103"}, setupType, usage, &td6_103::RunHostRouterResetTest);
}
