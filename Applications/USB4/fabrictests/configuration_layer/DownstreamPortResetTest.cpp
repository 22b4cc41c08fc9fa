// TD 6.102: set and cleared again after 10 ms, the Downstream Port Reset bit of
// the router under test's port drives the port's SBTX low for the reset and
// high after it, as the verification script finds in the trace; the link then
// comes back to CL0.
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "hostchecks/common/Delays.h"

namespace td6_102 {

constexpr unsigned short kDprDword = 0x13; // from the USB4 port capability
// Bit 0 of that dword, used both as the value and as the write mask.
constexpr std::uint32_t kDpr = 1;
constexpr unsigned kResetMs = 10;

// Configures a working link first and then pulses the reset bit while the analyzer records. The
// trace decides about SBTX; the registers are used only to start and end the reset.
void RunDownstreamPortResetTest(AnalyzerFrame& frame)
{
    TestAnalyzer& analyzer = frame.analyzer;
    frame.prepareSnapshot(frame.usage);
    testInit(0);
    resetRUT(frame.setupType, RESET_HOST_PORTS);
    CSafeString rut;
    CSafeString partner;
    enumerateSetup(frame.setupType, rut, partner, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    // The analyzer's own speed is the target, so that it can follow the link it has to record.
    configureLinkSpeedAndWidth(frame.setupType, rut, partner, analyzer.getAnalyzerSpeed(ANALYZER_PRIMARY),
                               SetupAdapter::TARGET_SPEED_MAX_GEN, SetupAdapter::TARGET_WIDTH_X2);
    HALClearAndAckRxRing();
    ConfigLog().Info("Starting Analyzer.");
    FlushOutput(true);
    // Recording starts once the link is configured and before the bit is set. The trace thus holds
    // the SBTX level before, during and after the reset.
    analyzer.startAnalyzer(AnalyzersManager::RECORDING_FILE_SNAPSHOT, [] { HALClearAndAckRxRing(); }, ANALYZER_PRIMARY);
    ConfigLog().Info("");
    ConfigLog().Info(PartHeadingFormat(), "Starting Part 1 - DPR...");
    FlushOutput(true);

    const std::uint8_t adapter = ConnectionManager::getConnectedRouterPort(rut, false, 1, EXERCISER_NO_DELAY, nullptr);
    // The adapter and this offset are worked out once, before the reset, and used for both writes.
    // With the capability at dword 0x40, for example, the target is 0x40 + 0x13 = 0x53.
    const auto dpr = static_cast<unsigned short>(findCapabilityPointer(rut.get(), adapter, USB4_PORT_CAPABILITY) + kDprDword);
    ConfigLog().Info("Setting the Downstream Port Reset bit of Adapter %u to 1b...", unsigned(adapter));
    FlushOutput(true);
    // Masked to bit 0, so the other port control bits in this dword are not disturbed.
    HALWriteDwordWithMaskToUSB4ConfigSpace(rut.get(), adapter, "PORT", dpr, kDpr, kDpr, false);
    ConfigLog().Info("Waiting for %u ms...", kResetMs);
    FlushOutput(true);
    // The bit does not clear itself in this sequence: the time between the two writes is the
    // length of the reset.
    delayms(kResetMs);
    ConfigLog().Info("Setting the Downstream Port Reset bit of Adapter %u to 0b...", unsigned(adapter));
    FlushOutput(true);
    HALWriteDwordWithMaskToUSB4ConfigSpace(rut.get(), adapter, "PORT", dpr, 0, kDpr, false);
    // The recording runs on until the link has been polled for CL0, so the recovery after the
    // reset is in the trace as well.
    ConnectionManager::pollForCL0(rut, adapter);

    const bool trace = analyzer.stopAnalyzerAndRunBackgroundCheck(frame.setupType, frame.number, true, ANALYZER_PRIMARY);
    // The stop above is made in any case. Without a primary analyzer there is no trace to expect,
    // so its absence is not an abort and the SBTX check is skipped.
    if (!frame.primaryAnalyzerInUse())
        return;
    if (!trace) {
        ConfigLog().Abort("Failed to get trace from analyzer. Unable to verify DFP reset behavior.");
        return;
    }
    ConfigLog().Info("\nVerifying PUT's SBTX behavior for a DFP reset in trace...");
    FlushOutput(true);
    // The pass is logged only when the script reports success on the primary trace.
    if (analyzer.runScriptForTest(frame.setupType, "TD.6.102.vse", nullptr, ANALYZER_PRIMARY))
        LogPass("Verified that PUT's SBTX behavior for a DFP reset was as expected.");
    FlushOutput(true);
}

} // namespace td6_102

extern "C" bool TD_6_102_DownstreamPortResetTest(std::uint64_t setupType)
{
    return RunAnalyzerTest({"TD 6.102 Downstream Port Reset (DPR) Test", "TD 6.102"}, setupType, &td6_102::RunDownstreamPortResetTest);
}
