/*
 * Brings a test set-up into a known state from the host downwards. enumerateSetup maps the set-up
 * type to a group, whose function finds the connected port, derives the child's route from it,
 * unlocks the port and enumerates the child, depending on the flags. An Enumeration object carries
 * the options of one call through these steps. resetRUT makes sure the host is enumerated, resets
 * its connected downstream port and waits for the link. enumerateSetup can fail with
 * ZelRunTimeException or with a bare TEST_STATUS, and resetRUT turns both into
 * ZelRunTimeException.
 */
#include "fabrictests/procedures/SetupEnumeration.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/DFPLanes.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/OperatorPrompts.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/cm/TBT3ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/packets/RouteString.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <string>

using namespace linkfields;

namespace {

void Flush() { FlushOutput(true); }

// The route with a 0 at each level addresses the host itself. It is also the starting value of
// both output routes.
constexpr char kSetupEnumerationHost[] = "0 0 0 0 0 0 0";
// With this identity the vendor text in the log stays empty and the host device ID becomes 0xFFFF,
// which is not in the list below.
constexpr std::uint32_t kNoHostIdentity = 0xFFFFFFFF;
// Host device identifiers enumerated as Thunderbolt 3 hosts besides the Thunderbolt 3 router IDs.
constexpr std::uint16_t kTbt3HostDeviceIds[] = {0x8A0D, 0x8A17, 0x8AA0, 0x8AA3, 0x8AB0, 0x8AB3};

constexpr std::uint16_t kDeviceIdDword = 0;
// The device ID is the upper half of dword 0, so a dword of 0x8A0D0001 yields 0x8A0D.
constexpr Field kDeviceId{0xFFFF0000, 16};
constexpr std::uint16_t kTopologyDword = 3;
constexpr Field kTopologyValid = FlagAt(31);

std::uint32_t ReadRouterDword(const std::string& route, std::uint16_t dword, bool passive)
{
    // Starting from 0 means that a read which leaves the value untouched looks like a clear
    // Topology Valid bit or a device ID of 0.
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.c_str(), 0, kDevice, dword, &value,
                                           passive ? PASSIVE_CLASSIFY_ONLY : PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return value;
}

bool TopologyValid(const std::string& route, bool passive)
{
    return kTopologyValid.get(ReadRouterDword(route, kTopologyDword, passive)) != 0;
}

std::uint16_t DeviceId(const std::string& route, bool passive)
{
    return static_cast<std::uint16_t>(kDeviceId.get(ReadRouterDword(route, kDeviceIdDword, passive)));
}

// The route of the router on adapter `port` of the router at `parent`.
std::string ChildRoute(const std::string& parent, std::uint8_t port)
{
    // The parent's own depth is the index of the slot to fill, so the levels already in the route
    // stay as they are and the hub's port lands one slot deeper than the host's port.
    RouteString route(parent.c_str());
    route.SetAdapterNumber(route.RouterDepth(), port);
    return route.ToHALFormatString().get();
}

// The hub set-ups word it without the "Error: " prefix.
[[noreturn]] void ThrowNoPortOutOfCLd(bool errorPrefix)
{
    if (errorPrefix)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error: No port out of CLd state was found at %s", kSetupEnumerationHost);
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No port out of CLd state was found at %s", kSetupEnumerationHost);
}

// What one enumeration call needs besides the routes.
struct Enumeration
{
    bool passive;
    // Version 0 also changes the waiting: below() then does not wait for the router to become
    // ready.
    EUSB4Version version;
    DisableTimeSyncDuringEnumeration timeSync;
    std::uint16_t hostDeviceId; // 0xFFFF without host identity

    // True for a device ID in either set. The result picks the way the host is enumerated and also
    // decides whether its port is unlocked, so a new host ID in the list changes both.
    bool hostIsTbt3() const
    {
        return isTBT3RouterID(hostDeviceId) ||
               std::find(std::begin(kTbt3HostDeviceIds), std::end(kTbt3HostDeviceIds), hostDeviceId) !=
                   std::end(kTbt3HostDeviceIds);
    }

    // The Thunderbolt 3 path takes neither the version nor the time sync choice; these reach the
    // USB4 path only, which here waits for router ready whatever the version is.
    void host() const
    {
        if (hostIsTbt3())
            TBT3ConnectionManager().enumerateTBT3Host(kSetupEnumerationHost, passive);
        else
            ConnectionManager::enumerateRouter(kSetupEnumerationHost, passive, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY, version,
                                               timeSync);
    }

    // Takes the device ID from the caller because the hub set-ups need it beforehand for their log
    // text and for the later unlock decision.
    void below(const std::string& route, std::uint16_t deviceId) const
    {
        if (isTBT3RouterID(deviceId)) {
            TBT3ConnectionManager().enumerateTBT3Device(route.c_str(), passive);
            return;
        }
        const WaitForRouterReady wait = version == 0 ? DO_NOT_WAIT_FOR_ROUTER_READY : WAIT_FOR_ROUTER_READY;
        ConnectionManager::enumerateRouter(route.c_str(), passive, EXERCISER_NO_DELAY, wait, version, timeSync);
    }

    // Reads the Device ID of the router and enumerates it below the host.
    void belowWithId(const std::string& route) const
    {
        const std::uint16_t deviceId = DeviceId(route, passive);
        Log().Info("\tAttached DeviceID = 0x%04X\n", static_cast<unsigned>(deviceId));
        below(route, deviceId);
    }

    // Both lanes of the port; Thunderbolt 3 routers keep their Lock bits.
    void unlock(const std::string& route, std::uint8_t port, bool tbt3) const
    {
        if (tbt3)
            return;
        // Expects the lower adapter number of the lane pair: port 3 clears the lock on adapters 3
        // and 4. The mask limits the write to the Lock field, so the rest of ADP_CS_4 is kept.
        for (std::uint8_t lane : {port, static_cast<std::uint8_t>(port + 1)})
            HALWriteDwordWithMaskToUSB4ConfigSpace(route.c_str(), lane, kPort, ADP_CS_4, kLock.put(0, 0), kLock.mask,
                                                   passive);
    }

    // The result can be kNoAdapter, which must be tested before it goes into a route or a port
    // write.
    std::uint8_t connectedPort(const std::string& route) const
    {
        return getConnectedRouterPortWithTimer(route.c_str(), passive,
                                               static_cast<int>(ConnectionManager::TRANSITION_TO_CL0));
    }
};

// Groups the set-up types by where the router under test sits, since that decides which flag
// governs which router and which output route is filled.
enum class SetupGroup
{
    Host,
    ExerciserHost,
    UpstreamPort,
    Hub,
    Unrecognised,
};

// A new set-up type falls into the default until it is listed here, and enumerateSetup then aborts
// with an error.
SetupGroup SetupGroupOf(SETUP_TYPE type)
{
    switch (type) {
    case AN_HOST_DFP1:
    case AN_HOST_DFP3:
        return SetupGroup::Host;
    case EX_HOST_DFP1:
        return SetupGroup::ExerciserHost;
    case AN_HUB_UFP1:
    case AN_DEV_UFP1:
        return SetupGroup::UpstreamPort;
    case AN_HUB_UFP2:
    case AN_HUB_DFP1:
    case EX_HUB_DFP1:
    case AN_HUB_DFP2:
        return SetupGroup::Hub;
    default:
        return SetupGroup::Unrecognised;
    }
}

// Host and exerciser host set-ups: the host is the router under test.
void EnumerateHostGroup(const Enumeration& e, bool exerciser, const CSafeString& vendor, CSafeString& partnerRoute,
                        EnumerateRUT enumerateRut, EnumerateCompliant enumerateCompliant)
{
    // Skipping the host does not end the procedure: if an earlier enumeration left Topology Valid
    // set, the partner is still looked for below.
    if (enumerateRut != ENUMERATE_RUT) {
        Log().Info("RUT is not enumerated, by test requirement");
    } else {
        if (exerciser)
            Log().Info("Enumerating host RUT %s...", kSetupEnumerationHost);
        else
            Log().Info("Enumerating host RUT %s%s...", vendor, kSetupEnumerationHost);
        Flush();
        e.host();
    }
    // Read with passive off whatever the caller chose; the check before the partner is enumerated
    // uses the caller's setting.
    if (!TopologyValid(kSetupEnumerationHost, false))
        return;
    if (exerciser) {
        Log().Info("Topology Valid = 1.  Finding connected port.\n");
        Flush();
    }
    const std::uint8_t port = e.connectedPort(kSetupEnumerationHost);
    // A missing partner is fatal only for the plain host set-ups. With an exerciser the function
    // returns normally and partnerRoute keeps the host route.
    if (port == kNoAdapter) {
        if (!exerciser)
            ThrowNoPortOutOfCLd(true);
        // Without a partner there is nothing more to find: the host stays enumerated.
        Log().Warning("Exerciser not found: No port out of CLd state was found at %s", kSetupEnumerationHost);
        return;
    }
    const std::string partner = ChildRoute(kSetupEnumerationHost, port);
    // Filled before the flag is examined, so the caller learns the partner's route even when the
    // partner is left alone.
    partnerRoute = CSafeString(partner);
    if (!TopologyValid(kSetupEnumerationHost, e.passive) || enumerateCompliant != ENUMERATE_COMPLIANT)
        return;
    Log().Info("Enumerating Compliant Router %s ...", partner.c_str());
    Flush();
    // Must precede belowWithId, whose first step reads the partner's device ID through this very
    // port.
    e.unlock(kSetupEnumerationHost, port, e.hostIsTbt3());
    e.belowWithId(partner);
}

// The router under test on a port of a known-good host.
void EnumerateUpstreamPortGroup(const Enumeration& e, CSafeString& rutRoute, EnumerateRUT enumerateRut,
                                EnumerateCompliant enumerateCompliant)
{
    // Here the host is the known-good router, so the compliance flag governs it and the RUT flag
    // governs the device below.
    if (enumerateCompliant == ENUMERATE_COMPLIANT) {
        Log().Info("Enumerating KG host %s...", kSetupEnumerationHost);
        Flush();
        e.host();
    }
    // The search runs even if the host was not enumerated in this call, and finding no port always
    // aborts because there is then no route to the router under test.
    const std::uint8_t port = e.connectedPort(kSetupEnumerationHost);
    if (port == kNoAdapter)
        ThrowNoPortOutOfCLd(true);
    const std::string rut = ChildRoute(kSetupEnumerationHost, port);
    // Set before the early return below, so a test that enumerates the router itself still gets
    // its route. The port is unlocked by then as well.
    rutRoute = CSafeString(rut);
    e.unlock(kSetupEnumerationHost, port, e.hostIsTbt3());
    if (enumerateRut != ENUMERATE_RUT) {
        Log().Info("RUT is not enumerated, by test requirement");
        return;
    }
    Log().Info("Enumerating device RUT %s...", rut.c_str());
    Flush();
    e.belowWithId(rut);
}

// A hub on a port of the host, the partner on a port of the hub.
void EnumerateHubGroup(const Enumeration& e, SETUP_TYPE type, CSafeString& rutRoute, CSafeString& partnerRoute,
                       EnumerateRUT enumerateRut, EnumerateCompliant enumerateCompliant)
{
    Log().Info("Enumerating KG host %s...", kSetupEnumerationHost);
    Flush();
    // The host is enumerated regardless of both flags, unlike in the other groups, as both the hub
    // and the partner are reached through it.
    e.host();
    const std::uint8_t hostPort = ConnectionManager::getConnectedRouterPort(kSetupEnumerationHost, e.passive, 1, EXERCISER_NO_DELAY,
                                                                            nullptr);
    if (hostPort == kNoAdapter)
        ThrowNoPortOutOfCLd(false);
    const std::string hub = ChildRoute(kSetupEnumerationHost, hostPort);
    rutRoute = CSafeString(hub);
    e.unlock(kSetupEnumerationHost, hostPort, e.hostIsTbt3());

    // A hub left alone counts as no Thunderbolt 3 router.
    std::uint16_t hubId = 0;
    if (enumerateRut != ENUMERATE_RUT) {
        Log().Info("RUT is not enumerated.");
    } else {
        // Read once and reused for the log, the enumeration and the tbt3Hub decision below.
        hubId = DeviceId(hub, e.passive);
        Log().Info("Enumerating %s...", isTBT3RouterID(hubId) ? "KG TBT3 Hub" : "hub RUT");
        Log().Info("\tAttached DeviceID = 0x%04X\n", static_cast<unsigned>(hubId));
        Flush();
        e.below(hub, hubId);
    }
    const bool tbt3Hub = isTBT3RouterID(hubId);
    // A hub that was left alone may still be enumerated from before, in which case the partner is
    // searched. Otherwise the function ends quietly and partnerRoute still holds the host route.
    if (!TopologyValid(hub, e.passive))
        return;
    const std::uint8_t hubPort = e.connectedPort(hub);
    // Both set-up kinds abort here; only the severity and the wording of the log entry differ. The
    // bare status is not a std::exception, so callers need a handler for TEST_STATUS too.
    if (hubPort == kNoAdapter) {
        if (type == EX_HUB_DFP1)
            Log().Warning("Exerciser not found: No port out of CLd state was found at %s", hub.c_str());
        else
            Log().Error("Error: No port out of CLd state was found at %s", hub.c_str());
        throw TEST_STATUS_ABORT;
    }
    const std::string partner = ChildRoute(hub, hubPort);
    partnerRoute = CSafeString(partner);
    // A Thunderbolt 3 hub keeps its Lock bits, so this call does nothing for it.
    e.unlock(hub, hubPort, tbt3Hub);
    if (enumerateCompliant != ENUMERATE_COMPLIANT)
        return;
    // Below a Thunderbolt 3 hub the log calls the partner the RUT, yet rutRoute still holds the
    // hub and partnerRoute the router below it.
    Log().Info("Enumerating %s under %shub %s...", tbt3Hub ? "RUT" : "Compliant Router", tbt3Hub ? "TBT3 " : "",
               partner.c_str());
    Flush();
    e.belowWithId(partner);
    Flush();
}

// Does the work of resetRUT and may throw either kind of failure. Host set-ups reset the port only
// on request and tolerate a link that does not come back; the others always try the reset and
// abort on a timeout.
void ResetRutBody(SETUP_TYPE type, EResetHostPorts reset)
{
    HALClearAndAckRxRing();
    if (isHostDFPSetupType(type)) {
        if (reset != RESET_HOST_PORTS)
            return;
        if (!TopologyValid(kSetupEnumerationHost, false)) {
            Log().Info("Enumerating Host for DFP access...");
            Flush();
            CSafeString rut;
            CSafeString partner;
            // The two routes are needed only to satisfy the signature and are dropped.
            // DONT_ENUMERATE_COMPLIANT stops the procedure before it touches the partner.
            enumerateSetup(AN_HOST_DFP1, rut, partner, ENUMERATE_RUT, DONT_ENUMERATE_COMPLIANT, false, false,
                           USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
        }
        Log().Info("Resetting Host DFP...");
        Flush();
        // connectedPort uses only the passive member, so the device ID of 0 has no effect here.
        const std::uint8_t port = Enumeration{false, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC, 0}.connectedPort(kSetupEnumerationHost);
        if (port == kNoAdapter)
            return;
        initiateDownstreamPortReset(CSafeString(kSetupEnumerationHost), port);
        // Host set-ups look at the link later, when they enumerate.
        ConnectionManager::pollForCL0(kSetupEnumerationHost, port);
        return;
    }
    Log().Info("RUT reset started...");
    Flush();
    if (!TopologyValid(kSetupEnumerationHost, false)) {
        Log().Info("Enumerating Host for DFP access...");
        Flush();
        ConnectionManager::enumerateRouter(kSetupEnumerationHost, false, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                                           USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    }
    // Looked up after the host has been enumerated, as the reset needs the port number. Without a
    // connected port no reset is sent and no error is raised.
    const std::uint8_t port = Enumeration{false, USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC, 0}.connectedPort(kSetupEnumerationHost);
    if (port != kNoAdapter) {
        initiateDownstreamPortReset(CSafeString(kSetupEnumerationHost), port);
        if (!ConnectionManager::pollForCL0(kSetupEnumerationHost, port)) {
            Log().Error("Lane initialization timed out after resetting RUT.");
            Flush();
            throw TEST_STATUS_ABORT;
        }
    }
    Log().Info("RUT Reset Completed.");
}

} // namespace

void enumerateSetup(SETUP_TYPE type, CSafeString& rutRoute, CSafeString& partnerRoute, EnumerateRUT enumerateRut,
                    EnumerateCompliant enumerateCompliant, bool passive, bool markUSB3Valid, EUSB4Version version,
                    DisableTimeSyncDuringEnumeration disableTimeSync)
{
    Log().Info("Starting Test Setup Enumeration...");
    // Packs the vendor into the low half and the device into the high half: 0x8A0D1234 is vendor
    // 0x1234, device 0x8A0D.
    const std::uint32_t identity = core::getSelectedHostDeviceVendorID();
    const bool known = identity != kNoHostIdentity;
    const CSafeString vendor =
        known ? CSafeString(CFormattedString("(Vendor 0x%x Device 0x%x) ", identity & 0xFFFFu, identity >> 16).Text())
              : CSafeString("");
    // Both outputs are defined before anything can throw or return early. A route that still
    // equals the host route means that no router was located for it, or that the host is the
    // router under test.
    rutRoute = CSafeString(kSetupEnumerationHost);
    partnerRoute = CSafeString(kSetupEnumerationHost);
    HALClearAndAckRxRing();

    const Enumeration e{passive, version, disableTimeSync,
                        static_cast<std::uint16_t>(known ? identity >> 16 : 0xFFFFu)};
    switch (SetupGroupOf(type)) {
    case SetupGroup::Host:
    case SetupGroup::ExerciserHost:
        EnumerateHostGroup(e, SetupGroupOf(type) == SetupGroup::ExerciserHost, vendor, partnerRoute, enumerateRut,
                           enumerateCompliant);
        break;
    case SetupGroup::UpstreamPort:
        EnumerateUpstreamPortGroup(e, rutRoute, enumerateRut, enumerateCompliant);
        break;
    case SetupGroup::Hub:
        EnumerateHubGroup(e, type, rutRoute, partnerRoute, enumerateRut, enumerateCompliant);
        break;
    case SetupGroup::Unrecognised:
        Log().Error("Error: unrecognized setup identifier in TestCommon::enumerateSetup(...) %d",
                    static_cast<int>(type));
        throw TEST_STATUS_ABORT;
    }
    // Reached only when the group function returned without throwing. The bit is read again
    // because the host may have been left alone.
    if (TopologyValid(kSetupEnumerationHost, false) && markUSB3Valid)
        setUSB3Valid(CSafeString(kSetupEnumerationHost), 1);
    Flush();
}

void resetRUT(SETUP_TYPE type, EResetHostPorts reset)
{
    // Callers thus have one exception type to handle for these failures. The bare status comes
    // from the lane timeout above or from enumerateSetup, and its value survives only in the
    // message text.
    try {
        ResetRutBody(type, reset);
    } catch (const std::exception& error) {
        Log().Abort("Unable to reset RUT:\n    %s", error.what());
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", error.what());
    } catch (const TEST_STATUS& status) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Reset RUT failed (0x%x)", status);
    }
}
