// TD 8.012: the router under test carries out sideband register accesses the
// connection manager asks for through a lane adapter's USB4 port capability:
// a write of Metadata and its read-back on the port itself and on its link
// partner, then a read at a re-timer index nobody holds, which ends with No
// Response.
#include "fabrictests/routerops/RouterOpsFrame.h"
#include "fabrictests/routerops/RouterOpsTests.h"

#include "conformkit/input/UIUpdate.h"
#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/core/SBAccess.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabricsvc/hal/HALConfigSpace.h"

#include <array>

namespace td_8_012 {

using routerops::OpsLog;
using routerops::Req;

constexpr auto REQ_PORT_CAPABILITY = Req(1363);      // 8.2.2.4.1
constexpr auto REQ_LENGTH = Req(1367);               // 8.2.2.4.5
constexpr auto REQ_NO_RESPONSE = Req(1368);          // 8.2.2.4.6
constexpr auto REQ_RESULT_CODE = Req(1372);          // 8.2.2.4.10
constexpr auto REQ_PENDING = Req(1373);              // 8.2.2.4.11
constexpr auto REQ_READ_DATA = Req(1374);            // 8.2.2.4.12

constexpr std::uint8_t kVendorIdRegister = 0;
constexpr std::uint8_t kMetadataRegister = 9;
constexpr std::uint8_t kAccessLength = 4;
constexpr std::uint32_t kMetadata = 0x0000FFFF;
constexpr std::uint8_t kInvalidRetimerIndex = 7;
constexpr unsigned kPendingTimeoutMs = 500;

constexpr std::uint32_t kPending = 1u << 31;
constexpr std::uint32_t kResultCode = 1u << 26;
constexpr std::uint32_t kNoResponse = 1u << 25;
constexpr std::uint32_t kLengthShift = 8;
constexpr std::uint32_t kLengthMask = 0xFF;

// The texts of the Length check, which differ between the two parts in one letter.
struct LengthTexts {
    const char* pass;
    const char* fail;
};
constexpr LengthTexts kWriteLength{
    "Verified that Adapter %u returned the length specified in the Sideband access (Got %u bytes)",
    "Adapter %u did not return the length specified in the Sideband access (Got %u bytes, Expected %u bytes)"};
constexpr LengthTexts kReadLength{
    "Verified that Adapter %u returned the length specified in the Sideband Access (Got %u bytes)",
    "Adapter %u did not return the length specified in the Sideband Access (Got %u bytes, Expected %u bytes)"};

std::uint32_t ReadMailbox(const CSafeString& route, std::uint8_t adapter, std::uint16_t mailbox)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), adapter, "PORT", mailbox, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

// The four checks of the mailbox after an access; each runs whatever the others found.
void CheckMailbox(std::uint32_t mailbox, unsigned adapter, const LengthTexts& length)
{
    if ((mailbox & kPending) == 0)
        LogPass("Verified that UUT set the Pending bit to %ub after completing Sideband Access.", 0u);
    else
        LogRequirementFailure(REQ_PENDING, "Pending bit is still %ub in Adapter %u after %u ms.", 1u, adapter,
                              kPendingTimeoutMs);
    if ((mailbox & kResultCode) == 0)
        LogPass("Verified that Result Code in Adapter %u indicates success (Got %ub).", adapter, 0u);
    else
        LogRequirementFailure(REQ_RESULT_CODE,
                              "Result Code in Adapter %u does not indicate success (Got %ub, Expected %ub)", adapter,
                              1u, 0u);
    if ((mailbox & kNoResponse) == 0)
        LogPass("Verified that No Response in Adapter %u indicates that UUT got a Sideband Response (Got %ub)",
                adapter, 0u);
    else
        LogRequirementFailure(
            REQ_PORT_CAPABILITY,
            "No Response in Adapter %u indicates that UUT did not get a Sideband Response (Got %ub, Expected %ub)",
            adapter, 1u, 0u);
    const unsigned got = (mailbox >> kLengthShift) & kLengthMask;
    if (got == kAccessLength)
        LogPass(length.pass, adapter, got);
    else
        LogRequirementFailure(REQ_LENGTH, length.fail, adapter, got, unsigned(kAccessLength));
}

void RunTarget(SBAccess& sideband, const CSafeString& route, std::uint8_t adapter, std::uint16_t mailbox,
               USB4_PORT_CAP_TARGET target)
{
    const CSafeString name = Usb4Helper()->PortCapTargetString(target);
    hostinterface::IterationBanner(
        CFormattedString("Starting Iteration with Target = %u (%s)", unsigned(target), name.get()).Text());
    OpsLog().Info("Sending the Sideband Channel an AT Command to ensure that it is active...");
    sideband.read(kVendorIdRegister, kAccessLength, target, SB_READ, ALLOW_FAIL_TIMEOUT);

    routerops::PartBanner("\nStarting Part 1 - Write with the %s as the Target...", name.get());
    // Only the low half changes: the upper half of the data dword stays as it was.
    sideband.setWriteData(0xFFFF, 0xFFFF, 0);
    sideband.read(kMetadataRegister, kAccessLength, target, SB_WRITE, ALLOW_FAIL_TIMEOUT);
    OpsLog().Info("Verifying that UUT completed the Sideband Access correctly...");
    FlushOutput(true);
    CheckMailbox(ReadMailbox(route, adapter, mailbox), adapter, kWriteLength);

    routerops::PartBanner("\nStarting Part 2 - Read with the %s as the Target...", name.get());
    const std::uint32_t value = sideband.read(kMetadataRegister, kAccessLength, target, SB_READ, ALLOW_FAIL_TIMEOUT);
    OpsLog().Info("Verifying that UUT completed the Sideband access correctly...");
    FlushOutput(true);
    CheckMailbox(ReadMailbox(route, adapter, mailbox), adapter, kReadLength);
    if (value == kMetadata)
        LogPass("Verified that Sideband Access returned 0x%08x, which was written to the Metadata register in Part 1",
                kMetadata);
    else
        LogRequirementFailure(REQ_READ_DATA,
                              "Sideband Access did not return the data which was written to the Metadata register in "
                              "Part 1 (Got 0x%08x, Expected 0x%08x)",
                              value, kMetadata);
    FlushOutput(true);
}

void RunInvalidRetimer(SBAccess& sideband, const CSafeString& route, std::uint8_t adapter, std::uint16_t mailbox)
{
    const CSafeString name = Usb4Helper()->PortCapTargetString(PORT_CAP_TARGET_RETIMER);
    routerops::PartBanner("\nStarting Part 3 - No Response with %s as the Target...", name.get());
    std::uint8_t noResponse = 0;
    std::uint8_t resultCode = 0;
    sideband.read(kVendorIdRegister, kAccessLength, PORT_CAP_TARGET_RETIMER, SB_READ, &noResponse, &resultCode,
                  kInvalidRetimerIndex);
    OpsLog().Info("Verifying that UUT got No Response after sending a read to invalid retimer index %u...",
                  unsigned(kInvalidRetimerIndex));
    FlushOutput(true);
    if ((ReadMailbox(route, adapter, mailbox) & kNoResponse) != 0)
        LogPass("Verified that Adapter %u indicates no Sideband Response from an invalid retimer index %u (Got %ub)",
                unsigned(adapter), unsigned(kInvalidRetimerIndex), 1u);
    else
        LogRequirementFailure(REQ_NO_RESPONSE,
                              "Adapter %u indicated that it got a Sideband Response from an invalid retimer index %u "
                              "(Got %ub, Expected %ub)",
                              unsigned(adapter), unsigned(kInvalidRetimerIndex), 0u, 1u);
    FlushOutput(true);
}

void Run(SETUP_TYPE type, AnalyzerUsageType usage)
{
    routerops::RouterOpsAnalyzer analyzer(usage, "TD 8.012");
    const routerops::RouterOpsRoutes routes = routerops::PrepareRouterOpsTest(type, analyzer);
    const std::uint8_t adapter = routerops::AdapterUnderTest(type, routes.rut);
    const auto mailbox =
        static_cast<std::uint16_t>(findCapabilityPointer(routes.rut.get(), adapter, USB4_PORT_CAPABILITY) + 1);
    SBAccess sideband(RouteString(routes.rut.get()), adapter);
    constexpr std::array<USB4_PORT_CAP_TARGET, 2> kTargets{PORT_CAP_TARGET_ROUTER, PORT_CAP_TARGET_LINK_PARTNER};
    for (const USB4_PORT_CAP_TARGET target : kTargets)
        RunTarget(sideband, routes.rut, adapter, mailbox, target);
    RunInvalidRetimer(sideband, routes.rut, adapter, mailbox);
    analyzer.backgroundCheck(type, "TD 8.012");
}

} // namespace td_8_012

extern "C" bool TD_8_012_SBRegisterReadWriteTest(std::uint64_t setupType, std::uint64_t usageWord)
{
    return routerops::RunRouterOpsTest("TD 8.012 SB Register Read/Write Test", setupType, usageWord, &td_8_012::Run);
}
