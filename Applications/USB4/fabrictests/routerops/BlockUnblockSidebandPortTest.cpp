// TD 8.019: while the router under test blocks sideband port operations, its
// link partner still gets answers to sideband accesses, but a write of the
// port's Metadata over the link ends with an error and changes nothing; once
// unblocked, a port operation sent over the link runs.
#include "fabrictests/routerops/RouterOpChecks.h"
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/PortAccess.h"
#include "fabrictests/core/RouterAccess.h"
#include "fabrictests/core/SBAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/texts/USB4Texts.h"

#include <optional>

namespace td_8_019 {

using routerops::OpsLog;
using routerops::Req;

constexpr auto REQ_PENDING = Req(1373);         // 8.2.2.4.11
constexpr auto REQ_BLOCKED_READ_ONLY = Req(1621); // 8.3.1.4.1.1
constexpr auto REQ_BLOCK_STATUS = Req(1622);     // 8.3.1.4.1.2
constexpr auto REQ_UNBLOCK_SUPPORTED = Req(1623); // 8.3.1.4.2.1
constexpr auto REQ_UNBLOCKED_WRITABLE = Req(1624); // 8.3.1.4.2.2
constexpr auto REQ_UNBLOCK_STATUS = Req(1625);   // 8.3.1.4.2.3

// Used by the two reads and the write alike, so all three accesses hit the same register with the
// same length.
constexpr std::uint8_t kMetadataRegister = 9;
constexpr std::uint8_t kAccessLength = 4;
constexpr char kNoResponseField[] = "No Response _NR_";
constexpr char kResultCodeField[] = "Result Code _RC_";
constexpr char kPendingStillSet[] = "Sideband Access did not complete successfully. Pending bit is still set.";
constexpr char kUnverifiable[] = "Unable to verify Read Data due to Sideband Access Failures.";

// One sideband access of Metadata over the link, with its No Response and Result Code bits.
struct SidebandOutcome {
    std::uint32_t value = 0;
    std::uint8_t noResponse = 0;
    std::uint8_t resultCode = 0;
    // A stuck Pending bit is reported through the value itself, so callers test this before they
    // look at the two other fields.
    bool pendingStuck() const { return value == SB_ACCESS_FAILED; }
};

// The access is issued at the partner's port and aimed at its link partner, so it crosses the link
// to the router under test. For a write, the returned value matters just to pendingStuck().
SidebandOutcome AccessMetadata(SBAccess& sideband, WnR direction)
{
    OpsLog().Info("");
    SidebandOutcome outcome;
    outcome.value = sideband.read(kMetadataRegister, kAccessLength, PORT_CAP_TARGET_LINK_PARTNER, direction,
                                  &outcome.noResponse, &outcome.resultCode, 0);
    return outcome;
}

// The first read: false when its data cannot serve as the reference.
bool FirstRead(const SidebandOutcome& read)
{
    // Starts true and is lowered by each finding that spoils the data. Response and Result Code
    // are judged separately, so a read that fails both ways logs two findings.
    bool verifiable = true;
    if (read.pendingStuck()) {
        LogRequirementFailure(REQ_PENDING, kPendingStillSet);
        verifiable = false;
    } else {
        if (read.noResponse == 0) {
            LogPass("Verified Read Response was sent.");
        } else {
            LogRequirementFailure(REQ_BLOCKED_READ_ONLY, "Read Response was not sent. (%s = %u).", kNoResponseField,
                                  unsigned(read.noResponse));
            verifiable = false;
        }
        if (read.resultCode == 0) {
            OpsLog().Info("Recorded Read Data = 0x%x.", read.value);
        } else {
            OpsLog().Fail("Sideband Read Operation did not complete (%s = %u)", kResultCodeField,
                          unsigned(read.resultCode));
            verifiable = false;
        }
    }
    FlushOutput(true);
    return verifiable;
}

// An error is the wanted outcome here: the blocked port must still answer (noResponse 0) but
// refuse the write with Result Code 1. An accepted write, with both fields 0, passes the first
// check and fails the second. Whether the register kept its value is left to SecondRead.
void WriteAttempt(const SidebandOutcome& write)
{
    if (write.pendingStuck()) {
        LogRequirementFailure(REQ_PENDING, kPendingStillSet);
    } else {
        if (write.noResponse == 0)
            LogPass("Verified Write Response was sent.");
        else
            LogRequirementFailure(REQ_BLOCKED_READ_ONLY, "Write Response was not sent (%s = %u).", kNoResponseField,
                                  unsigned(write.noResponse));
        if (write.resultCode == 1)
            LogPass("Verified Result Code indicated Error (%s = %u)", kResultCodeField, 1u);
        else
            LogRequirementFailure(REQ_BLOCKED_READ_ONLY, "Result Code did not properly indicate Error (%s = %u).",
                                  kResultCodeField, unsigned(write.resultCode));
    }
    FlushOutput(true);
}

// Compares the data only if both reads are usable: verifiable comes in as FirstRead's verdict and
// can only be lowered here. With first = 0x10, a second read of 0x10 passes and 0x11 fails; with
// verifiable false an error line replaces the comparison.
void SecondRead(const SidebandOutcome& read, std::uint32_t first, bool verifiable)
{
    if (read.pendingStuck()) {
        LogRequirementFailure(REQ_PENDING, kPendingStillSet);
        OpsLog().Error(kUnverifiable);
        return;
    }
    if (read.noResponse == 0) {
        OpsLog().Info("Read Response was sent.");
    } else {
        OpsLog().Fail("Read Response was not sent (%s = %u).", kNoResponseField, unsigned(read.noResponse));
        // No return here, so that the Result Code is still judged; the lowered flag stops the
        // comparison further down.
        verifiable = false;
    }
    if (read.resultCode != 0) {
        OpsLog().Fail("Sideband Read Operation did not complete (%s = %u)", kResultCodeField,
                      unsigned(read.resultCode));
        OpsLog().Error(kUnverifiable);
        return;
    }
    OpsLog().Info("Recorded Read Data = 0x%x.", first);
    if (!verifiable)
        OpsLog().Error(kUnverifiable);
    else if (read.value == first)
        LogPass("Verified Read Data did not change (Read Data = 0x%x).", read.value);
    else
        LogRequirementFailure(REQ_BLOCKED_READ_ONLY, "Read Data changed between last read. (Got Read Data = 0x%x, expected 0x%x)",
                              read.value, first);
}

// False when the router does not support blocking: the test ends there, passed.
bool Block(CRouterAccess& router, const CSafeString& route, SBAccess& sideband, EUSB4Version version)
{
    hostinterface::IterationBanner("Starting Part 1 - Block Sideband...", false);
    OpsLog().Info("Initiating BLOCK_SIDEBAND_PORT Operation...");
    FlushOutput(true);
    const AccessCommand result = router.BlockSidebandPort(route.get(), 0, ALLOW_FAIL_NONE);
    // Without the command dword neither support nor status can be judged. An exception ends the
    // test, because Run would take a return of false as a normal early end.
    if (!result.m_hasCommand) {
        OpsLog().Abort("BLOCK_SIDEBAND_PORT: ROUTER_CS_26 read failed.");
        throw std::bad_optional_access();
    }
    const CSafeString name = OpcodeName(ROP_BLOCK_SIDEBAND_PORT_OPERATIONS);
    if (routerops::OperationNotSupported(result)) {
        OpsLog().Info("%s operation Not Supported (%s bit = %u)", name.get(), routerops::kOnsField, 1u);
        OpsLog().Info("Exiting test...");
        FlushOutput(true);
        return false;
    }
    OpsLog().Info("%s operation Supported (%s bit = %u). Continuing...", name.get(), routerops::kOnsField, 0u);
    routerops::CheckOperationStatus(result, ROP_BLOCK_SIDEBAND_PORT_OPERATIONS, REQ_BLOCK_STATUS);
    routerops::CheckRopCompletion(result, version);

    // The order matters: the reference is read with the block already requested, then the write is
    // tried, then the register is read again and held against the reference.
    const SidebandOutcome first = AccessMetadata(sideband, SB_READ);
    const bool verifiable = FirstRead(first);
    // The write data is loaded into the sideband object beforehand, because AccessMetadata passes
    // none of its own.
    sideband.setWriteData(0xFFFFFFFF, 0xFFFFFFFF, 0);
    WriteAttempt(AccessMetadata(sideband, SB_WRITE));
    SecondRead(AccessMetadata(sideband, SB_READ), first.value, verifiable);
    // True means that blocking is supported, not that the checks passed: their failures are
    // logged, and Run still goes on to unblock the port.
    return true;
}

// Tells three cases apart: no command dword came back, the operation succeeded, or another code
// was left. The first and the last fail the requirement, since an unblocked port has to run the
// operation.
void CheckPortOperation(const AccessCommand& result)
{
    if (!result.m_hasCommand) {
        LogRequirementFailure(REQ_UNBLOCKED_WRITABLE, "Port Operation was not executed.");
    } else if (result.m_command == PORT_OP_SUCCESS) {
        LogPass("Verified that Port Operation was executed (SB Opcode = 0x%x).", 0u);
    } else {
        // At most one of the two texts is filled in; a code that is neither of these two is
        // described by its number and name alone.
        const auto opcode = static_cast<EPortOpcode>(result.m_command);
        LogRequirementFailure(REQ_UNBLOCKED_WRITABLE, "Port Operation was not executed: %s%s (SB Opcode = 0x%x (%s))",
                              opcode == PORT_OP_NOT_SUPPORTED ? "Port Operation Not Supported" : "",
                              opcode == PORT_OP_ERR ? "Port Operation Resulted in Failure" : "", result.m_command,
                              CPortAccess::OpcodeToString(opcode).get());
    }
    FlushOutput(true);
}

// Run calls this only after Block returned true, so blocking is known to be supported. That is why
// Not Supported is a requirement failure here, while in Block it ends the test quietly. Even then
// the status checks and the port operation still follow.
void Unblock(CRouterAccess& router, const CSafeString& route, const CSafeString& partnerRoute,
             std::uint8_t partnerPort, EUSB4Version version)
{
    FlushOutput(true);
    hostinterface::IterationBanner("Starting Part 2 - Unblock Sideband...", false);
    OpsLog().Info("Initiating UNBLOCK_SIDEBAND_PORT Operation...");
    FlushOutput(true);
    const AccessCommand result = router.UnblockSidebandPort(route.get(), 0, ALLOW_FAIL_NONE);
    if (!result.m_hasCommand)
        throw std::bad_optional_access();
    const CSafeString unblock = OpcodeName(ROP_UNBLOCK_SIDEBAND_PORT_OPERATIONS);
    const CSafeString block = OpcodeName(ROP_BLOCK_SIDEBAND_PORT_OPERATIONS);
    if (routerops::OperationNotSupported(result)) {
        LogRequirementFailure(REQ_UNBLOCK_SUPPORTED, "%s operation Not Supported while %s operation Supported (%s bit = %u)",
                              unblock.get(), block.get(), routerops::kOnsField, 1u);
    } else {
        OpsLog().Info("%s operation Supported (%s bit = %u).", unblock.get(), routerops::kOnsField, 0u);
        LogPass("Verified %s operation Supported when %s operation Supported.", unblock.get(), block.get());
    }
    routerops::CheckOperationStatus(result, ROP_UNBLOCK_SIDEBAND_PORT_OPERATIONS, REQ_UNBLOCK_STATUS);
    routerops::CheckRopCompletion(result, version);

    OpsLog().Info("");
    OpsLog().Info("Initiating Port Operation READ_LANE_MARGIN_CAP...");
    FlushOutput(true);
    // Started at the partner's port and aimed at its link partner, like the sideband accesses, so
    // the router under test is the one that has to run it.
    CPortAccess port(RouteString(partnerRoute.get()), partnerPort);
    CheckPortOperation(port.ReadLaneMarginCap(PORT_CAP_TARGET_LINK_PARTNER, ALLOW_FAIL_NONE));
}

void Run(SETUP_TYPE type, AnalyzerUsageType usage)
{
    // The set-up has to come before everything else, because it yields the routes that the version
    // query and both access objects need. The partner's upstream adapter serves twice: for the
    // sideband accesses and for the port operation after unblocking.
    routerops::RouterOpsAnalyzer analyzer(usage, "TD 8.019");
    const routerops::RouterOpsRoutes routes = routerops::PrepareRouterOpsTest(type, analyzer);
    const EUSB4Version version = ConnectionManager::getUSB4Version(routes.rut);
    OpsLog().Info("\nGetting the connected downstream adapter...");
    const std::uint8_t partnerPort = routerops::UpstreamAdapterOf(routes.partner);
    OpsLog().Info("Connected Downstream Port Number: %u", unsigned(partnerPort));
    SBAccess sideband(RouteString(routes.partner.get()), partnerPort);
    CRouterAccess router(RouteString(routes.rut.get()));
    if (Block(router, routes.rut, sideband, version))
        Unblock(router, routes.rut, routes.partner, partnerPort, version);
    analyzer.backgroundCheck(type, "TD 8.019");
}

} // namespace td_8_019

extern "C" bool TD_8_019_BlockUnblockSidebandPortTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    return routerops::RunRouterOpsTest("TD 8.019 Block/Unblock Sideband Port Test", setupType, usageWord, &td_8_019::Run);
}
