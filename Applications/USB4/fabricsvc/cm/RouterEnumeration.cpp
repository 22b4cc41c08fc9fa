// Router enumeration: topology ID, depth, notification time-out and the
// connection manager's USB4 version, Router Ready, then protocol tunnelling
// and Configuration Ready; and the router's USB4 version.
#include "fabricsvc/cm/ConnectionManager.h"

#include "cm/internal/AdapterFields.h"
#include "cm/internal/CmAccess.h"
#include "cm/internal/RouterFields.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/packets/RouteString.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/ZelException.h"

using namespace cmregs;

namespace {

constexpr unsigned kMaxDepth = 5;
constexpr std::uint64_t kReadyTimeoutMs = 500;
constexpr unsigned long kRopCmpltTimeoutMs = 50;
// ROP_CMPLT event info of the two completions enumeration waits for.
constexpr unsigned char kRopRouterReady = 1;
constexpr unsigned char kRopConfigurationReady = 2;

const CFormatInfo& Bold()
{
    static const CFormatInfo bold = [] {
        CFormatInfo format;
        format.m_FontWeight = kBoldFontWeight;
        return format;
    }();
    return bold;
}

struct CmVersion
{
    EUSB4Version version;
    std::uint32_t field; // CM USB4 Version of ROUTER_CS_4
};

constexpr CmVersion kAsUsb4_1{USB4_VERSION_1_0, CM_USB4_VERSION_1_0};
constexpr CmVersion kAsUsb4_2{USB4_VERSION_2_0, CM_USB4_VERSION_2_0};
constexpr CmVersion kAsTbt3{USB4_VERSION_TBT3, CM_USB4_VERSION_TBT3};

[[noreturn]] void ThrowEnumeratingAs(EUSB4Version as, EUSB4Version asked)
{
    DoThrow<ZelRunTimeException>("Internal Error: Enumerating as %s (While trying to enumerate as %s)",
                                 CUSB4Helper::USB4VersionStr(as), CUSB4Helper::USB4VersionStr(asked));
}

// The version to enumerate as, from the one asked for and the router's own.
CmVersion ChooseVersion(EUSB4Version asked, EUSB4Version router, unsigned depth)
{
    switch (asked) {
    case USB4_VERSION_TBT3:
        return depth == 0 ? kAsUsb4_1 : kAsTbt3;
    case USB4_VERSION_1_0:
        return kAsUsb4_1;
    case USB4_VERSION_2_0:
        return kAsUsb4_2;
    case USB4_VERSION_SAME_AS_ROUTER:
        switch (router) {
        case USB4_VERSION_1_0:
            return kAsUsb4_1;
        case USB4_VERSION_2_0:
            return kAsUsb4_2;
        case USB4_VERSION_TBT3:
            return kAsTbt3;
        case USB4_VERSION_SAME_AS_ROUTER:
            DoThrow<ZelRunTimeException>(
                "Internal Error: Did not correctly determine CM Version based on Router's USB4 Version.");
        }
        ThrowEnumeratingAs(router, asked);
    }
    ThrowEnumeratingAs(asked, asked);
}

// Waits for the ROP_CMPLT with the given event info; false when it did not come.
bool RopCmpltArrived(unsigned char expectedInfo, EUSB4EventCode& code, unsigned char& info)
{
    info = 0;
    code = HALReadErrorPacket(ROP_CMPLT, kRopCmpltTimeoutMs, nullptr, nullptr, &info, nullptr, nullptr,
                              ACKNOWLEDGE_EVENT_PROCESS);
    return code == ROP_CMPLT && info == expectedInfo;
}

void AwaitRouterReady(char const* route, ExerciserDelay delay, bool ropCmplt)
{
    if (ropCmplt) {
        EUSB4EventCode code = NO_ERROR;
        unsigned char info = 0;
        if (!RopCmpltArrived(kRopRouterReady, code, info))
            cm::Log().Write(TEST_STATUS_PASS, "Router %s: Router Ready ROP_CMPLT Packet Polling time out occured: %s",
                            route, CUSB4Helper::EventCodeDescription(code, NOT_RESPONSE_TO_REQUEST, info));
        if (ROUTER_CS_6_RR.Get(cm::ReadRouter(route, ROUTER_CS_6)) == 0)
            DoThrow<ZelRunTimeException>("Router did not set Router Ready bit to 1 after sending ROP_CMPLT.");
        return;
    }
    if (!cm::PollRouterBit(route, ROUTER_CS_6, ROUTER_CS_6_RR, kReadyTimeoutMs, delay))
        DoThrow<ZelRunTimeException>("Router Ready bit Polling time out occured...");
}

void EnumerateSteps(char const* route, unsigned depth, std::uint64_t topologyId, bool passive, ExerciserDelay delay,
                    WaitForRouterReady wait, EUSB4Version asked, DisableTimeSyncDuringEnumeration timeSync)
{
    if (depth > kMaxDepth)
        DoThrow<ZelRunTimeException>("CM Error: Depth value, %u, exceeds specifications", depth);
    const std::uint32_t cs6 = cm::ReadRouter(route, ROUTER_CS_6, false, delay);
    const EUSB4Version routerVersion = ConnectionManager::getUSB4Version(CSafeString(route));
    const CmVersion as = ChooseVersion(asked, routerVersion, depth);
    const bool usb4 = as.version == USB4_VERSION_1_0 || as.version == USB4_VERSION_2_0;

    std::uint32_t cs[4] = {};
    for (unsigned short i = 0; i < 4; ++i)
        cs[i] = cm::ReadRouter(route, ROUTER_CS_1 + i, passive, delay);
    const bool wasValid = ROUTER_CS_3_VALID.Get(cs[2]) != 0;
    cs[0] = ROUTER_CS_1_DEPTH.Set(cs[0], depth);
    cs[1] = static_cast<std::uint32_t>(topologyId);
    // The new ID's high bits replace the old ones whole; an old ID must not survive in them.
    cs[2] = ROUTER_CS_3_VALID.Set(ROUTER_CS_3_TOPOLOGY_ID_HIGH.Set(cs[2], static_cast<std::uint32_t>(topologyId >> 32)), 1);
    cs[3] = ROUTER_CS_4_CM_USB4_VERSION.Set(ROUTER_CS_4_NOTIFICATION_TIMEOUT.Set(cs[3], ConnectionManager::NOTIFICATION_TIMEOUT),
                                            as.field);

    cm::Log().Write(TEST_STATUS_PASS, "Enumerating as %s Router.", CUSB4Helper::USB4VersionStr(as.version));
    cm::Flush();
    HALWriteRegistersToUSB4ConfigurationSpace(route, cm::kRouterAdapter, cm::kRouterSpace, ROUTER_CS_1, 4, cs,
                                              sizeof(cs), passive);
    const bool waiting = wait == WAIT_FOR_ROUTER_READY;
    if (Usb4Helper()->m_AnalyzerVerbose)
        cm::Log().Write(TEST_STATUS_PASS, Bold(), "%s wait for Router Ready = %s", route,
                        waiting ? "yes" : "no");
    if (!waiting) {
        cm::Log().Write(TEST_STATUS_PASS, "Not waiting for router ready.");
        return;
    }
    AwaitRouterReady(route, delay, !wasValid && ROUTER_CS_6_TNS.Get(cs6) == 0 && routerVersion == USB4_VERSION_2_0);
    if (timeSync == DISABLE_TIME_SYNC)
        ConnectionManager::disableTMUInRouter(route);
    if (depth > 0 && usb4)
        ConnectionManager::EnableProtocolTunneling(route, routerVersion);
}

// Tunnelling bits of ROUTER_CS_5 by upstream adapter type, in the order they are logged.
struct TunnelingBit
{
    EUSB4AdapterType type;
    BitField bit;
    char const* name;
};
constexpr TunnelingBit kTunnelingBits[] = {
    {ADAPTER_TYPE_USB3_GEN_T_UP, ROUTER_CS_5_HSGT, "Host Supports USB3 Gen T _HSGT_"},
    {ADAPTER_TYPE_USB3_GEN_X_UP, ROUTER_CS_5_UTO, "USB3 Tunneling On _UTO_"},
    {ADAPTER_TYPE_PCIE_UP, ROUTER_CS_5_PTO, "PCIe Tunneling On _PTO_"},
};

} // namespace

void ConnectionManager::enumerateRouter(const char* route, bool passive, ExerciserDelay delay,
                                        WaitForRouterReady wait, EUSB4Version version,
                                        DisableTimeSyncDuringEnumeration timeSync)
{
    const RouteString parsed(route);
    const std::uint64_t topologyId = parsed.ToRegister(true);
    try {
        EnumerateSteps(route, parsed.RouterDepth(), topologyId, passive, delay, wait, version, timeSync);
    } catch (TEST_STATUS const&) {
        DoThrow<ZelRunTimeException>("%s: Router Enumeration failed.", route);
    } catch (std::exception const& failure) {
        DoThrow<ZelRunTimeException>("%s: Router Enumeration failed: %s", route, failure.what());
    }
}

void ConnectionManager::EnableProtocolTunneling(sv_wrapper routeView, EUSB4Version routerVersion)
{
    const CSafeString routeText = cm::RouteText(routeView);
    char const* route = routeText.get();
    const std::uint32_t maxAdapter = ROUTER_CS_1_MAX_ADAPTER.Get(cm::ReadRouter(route, ROUTER_CS_1));
    std::uint32_t marked = 0;
    for (unsigned adapter = 1; adapter <= maxAdapter; ++adapter) {
        const cm::CodedRead type = cm::ReadCoded(route, static_cast<unsigned char>(adapter), cm::kAdapterSpace, ADP_CS_2);
        if (type.code == ERR_ADDR)
            continue;
        if (!type.ok())
            DoThrow<ZelRunTimeException>("Unable to read Adapter Type on %s Adapter %u: %s", route, adapter,
                                         cm::Description(type.code));
        for (TunnelingBit const& tunneling : kTunnelingBits)
            if (ADP_CS_2_TYPE.Get(type.value) == tunneling.type)
                marked |= tunneling.bit.Mask();
    }
    ZelLogger& log = cm::Log();
    log.Write(TEST_STATUS_PASS, "");
    for (TunnelingBit const& tunneling : kTunnelingBits) {
        if ((marked & tunneling.bit.Mask()) == 0)
            continue;
        log.Write(TEST_STATUS_PASS, "Setting %s to %ub on %s...", tunneling.name, 1u, route);
        cm::Flush();
    }
    cm::WriteMasked(route, cm::kRouterAdapter, cm::kRouterSpace, ROUTER_CS_5, marked, marked);
    log.Write(TEST_STATUS_PASS, "Setting Configuration Valid to 1b...");
    cm::Flush();
    cm::WriteMasked(route, cm::kRouterAdapter, cm::kRouterSpace, ROUTER_CS_5, ROUTER_CS_5_CV.Mask(), ROUTER_CS_5_CV.Mask());

    if (routerVersion == USB4_VERSION_2_0) {
        log.Write(TEST_STATUS_PASS, "Waiting for ROP_CMPLT Event indicating Configuration Ready...");
        EUSB4EventCode code = NO_ERROR;
        unsigned char info = 0;
        if (!RopCmpltArrived(kRopConfigurationReady, code, info))
            log.Write(TEST_STATUS_PASS, "Configuration Ready ROP_CMPLT Packet Polling time out occured: %s",
                      CUSB4Helper::EventCodeDescription(code, NOT_RESPONSE_TO_REQUEST, info));
        if (ROUTER_CS_6_CR.Get(cm::ReadRouter(route, ROUTER_CS_6)) == 0)
            DoThrow<ZelRunTimeException>("Router did not set Configuration Ready bit to 1 after sending ROP_CMPLT.");
    } else {
        log.Write(TEST_STATUS_PASS, "Polling Configuration Ready...");
        cm::Flush();
        if (!cm::PollRouterBit(route, ROUTER_CS_6, ROUTER_CS_6_CR, kReadyTimeoutMs))
            DoThrow<ZelRunTimeException>("Router did not set Configuration Ready bit to 1 after %u ms.",
                                         static_cast<unsigned>(kReadyTimeoutMs));
    }
    log.Write(TEST_STATUS_PASS, "Configuration Ready is set on %s.", route);
    cm::Flush();
}

EUSB4Version ConnectionManager::getUSB4Version(const CSafeString& route)
{
    try {
        switch (ROUTER_CS_4_USB4_VERSION.Get(cm::ReadRouter(route.get(), ROUTER_CS_4))) {
        case USB4_VERSION_BYTE_1_0:
            return USB4_VERSION_1_0;
        case USB4_VERSION_BYTE_2_0:
            return USB4_VERSION_2_0;
        default: {
            const std::array<std::uint8_t, 2> version = getRouterUSB4Version(route);
            DoThrow<ZelRunTimeException>("Invalid USB4 Version: %u.%u", static_cast<unsigned>(version[0]),
                                         static_cast<unsigned>(version[1]));
        }
        }
    } catch (std::exception const& failure) {
        DoThrow<ZelRunTimeException>("Failed to read the USB4 Version field in %s: %s", route, failure.what());
    }
}

std::array<std::uint8_t, 2> ConnectionManager::getRouterUSB4Version(const CSafeString& route)
{
    try {
        const std::uint32_t cs4 = cm::ReadRouter(route.get(), ROUTER_CS_4);
        return {static_cast<std::uint8_t>(ROUTER_CS_4_USB4_VERSION_MAJOR.Get(cs4)),
                static_cast<std::uint8_t>(ROUTER_CS_4_USB4_VERSION_MINOR.Get(cs4))};
    } catch (std::exception const& failure) {
        DoThrow<ZelRunTimeException>("Error while getting router version in %s: %s ", route, failure.what());
    }
}
