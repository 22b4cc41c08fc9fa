#include "hostchecks/common/PortStatus.h"

#include "conformkit/startup/LibWrapper.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "hostchecks/common/Delays.h"
#include "hostprobe/port/UsbPort.h"
#include "kernelgate/XhciRegisters.h"

#include <array>
#include <chrono>

namespace {

// Link states PORTSC reports in PLS.
constexpr std::uint32_t kPlsU3 = 3;
constexpr std::uint32_t kPlsDisabled = 4;
constexpr std::uint32_t kPlsInactive = 6;
constexpr std::uint32_t kPlsRecovery = 8;
constexpr std::uint32_t kPlsCompliance = 10;
constexpr std::uint32_t kPlsLoopback = 11;

constexpr const char* kFailure = "Host Port Status failure:  ";

std::uint64_t RemoteWakeWaiver()
{
    std::uint64_t value = 0;
    const CSafeString key = MakePath({"HKEY_LOCAL_MACHINE", "Software/Ulvar", "TestServices", "BT_RemoteWake_Waiver"},
                                     std::filesystem::path::format::generic_format);
    if (!CAppState::AppSettings()->DoGetAppSettingInt(key, value, ScopeAbsolute, 10))
        return 0;
    return value;
}

std::uint64_t NowMs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count());
}

std::string Failure(const char* what) { return std::string(kFailure) + what; }

} // namespace

RETURN_CODE ZelHelper_WaitForPortStatusBit(CPort* port, ZELE_HUB_PORT_FEATURE_SELECTOR selector,
                                           RETURN_CODE expected, std::uint32_t timeoutMs, std::uint32_t pollMs)
{
    if (RemoteWakeWaiver() == 0)
        delayms(pollMs);
    RETURN_CODE status = port->GetPortStatusBitState(selector);
    const std::uint64_t start = NowMs();
    while (status != expected) {
        if (NowMs() - start >= timeoutMs)
            return status;
        delayms(pollMs);
        status = port->GetPortStatusBitState(selector);
    }
    return 0;
}

std::optional<std::string> ZelHelper_CheckPORTSC(std::uint32_t portsc)
{
    const bool ccs = (portsc & xhci::PORTSC_CCS) != 0;
    const bool ped = (portsc & xhci::PORTSC_PED) != 0;
    const bool pr = (portsc & xhci::PORTSC_PR) != 0;
    const std::uint32_t pls = (portsc & xhci::PORTSC_PLS_MASK) >> xhci::PORTSC_PLS_SHIFT;
    if ((portsc & xhci::PORTSC_OCA) != 0)
        return Failure("OCA=1");
    if ((portsc & xhci::PORTSC_OCC) != 0)
        return Failure("OCC=1");
    if ((portsc & xhci::PORTSC_PP) == 0)
        return Failure("PP=0");
    if (pr && ped)
        return Failure("PR=1 PED=1");
    if (pr && ccs)
        return Failure("PR=1 CCS=1");
    switch (pls) {
    case kPlsDisabled: return Failure("PLS=DISABLED");
    case kPlsLoopback: return Failure("PLS=LOOPBACK");
    case kPlsCompliance: return Failure("PLS=COMPLIANCE");
    case kPlsInactive: return Failure("PLS=INACTIVE");
    default: break;
    }
    if (!ccs && ped)
        return Failure("CCS=0 PED=1");
    if (ccs && !ped)
        return Failure("CCS=1 PED=0");
    if (ccs) {
        if (pls > kPlsU3 && pls != kPlsRecovery)
            return Failure("CCS=1 but device is not in U state or recovery");
        if ((portsc & xhci::PORTSC_PRC) != 0 && pls == kPlsU3)
            return Failure("PRC=1 PLS=U3");
        return std::nullopt;
    }
    static constexpr std::array<const char*, 4> kDisconnectedInU = {"CCS=0 PLS=U0", "CCS=0 PLS=U1", "CCS=0 PLS=U2",
                                                                    "CCS=0 PLS=U3"};
    if (pls <= kPlsU3)
        return Failure(kDisconnectedInU[pls]);
    return std::nullopt;
}

void ZelHelper_IsValidSuperSpeedVersionNumber(const ZEL_USB_DEVICE_DESCRIPTOR& descriptor, bool& majorIs3,
                                              bool& minorIs20)
{
    majorIs3 = (descriptor.bcdUSB >> 8) == 0x03;
    minorIs20 = (descriptor.bcdUSB & 0xFF) == 0x20;
}
