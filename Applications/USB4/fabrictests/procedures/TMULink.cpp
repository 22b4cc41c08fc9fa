/*
 * Describes a link by its routes and adapter numbers and applies time disruption and time sync to
 * its ends. Between must build the object first, since the other methods rely on the numbers it
 * looked up. With a hub, the link from the host to the hub is included.
 */
#include "internal/TMULink.h"

#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"

using CM = ConnectionManager;

namespace {

constexpr unsigned int kTMULinkUpstreamAdapterMask = 0x3F00;
constexpr unsigned kTMULinkUpstreamAdapterShift = 8;

// Clearing bit 1 before the comparison accepts exactly the values 9 and 11.
bool IsHubDfpSetup(SETUP_TYPE type) { return (static_cast<unsigned>(type) & ~2u) == 9; }

std::uint8_t PortOf(CSafeString const& route) { return CM::getConnectedRouterPort(route, false, 1, EXERCISER_NO_DELAY, nullptr); }

} // namespace

std::uint8_t UpstreamAdapterOf(CSafeString const& route)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), 0, "DEVICE", 1, &value, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    // Bits 8 to 13 hold the adapter number: 0x00020500 masks to 0x0500 and gives 5.
    return static_cast<std::uint8_t>((value & kTMULinkUpstreamAdapterMask) >> kTMULinkUpstreamAdapterShift);
}

TmuLink TmuLink::Between(SETUP_TYPE type, sv_wrapper dfpRoute, sv_wrapper ufpRoute)
{
    TmuLink link;
    link.dfp = CSafeString(std::string(dfpRoute.data(), dfpRoute.size()));
    link.ufp = CSafeString(std::string(ufpRoute.data(), ufpRoute.size()));
    link.host = kHostRouteText;
    link.hub = IsHubDfpSetup(type);
    link.dfpPort = PortOf(link.dfp);
    link.ufpUpstream = UpstreamAdapterOf(link.ufp);
    // Only here are hostPort and dfpUpstream looked up, so they may be used only when hub is true.
    if (link.hub) {
        link.hostPort = PortOf(link.host);
        link.dfpUpstream = UpstreamAdapterOf(link.dfp);
    }
    return link;
}

void TmuLink::disrupt(bool on) const
{
    CM::setTimeDisruption(ufp, on);
    CM::setTimeDisruption(dfp, on);
    if (hub)
        CM::setTimeDisruption(host, on);
}

void TmuLink::disableTimeSync() const
{
    CM::setDisableTimeSync(ufp, ufpUpstream, true);
    CM::setDisableTimeSync(dfp, dfpPort, true);
    if (hub) {
        CM::setDisableTimeSync(dfp, dfpUpstream, true);
        CM::setDisableTimeSync(host, hostPort, true);
    }
}

// Handles one link per call, so a hub set-up needs a call with false and one with true.
void TmuLink::timeSyncOn(bool hostLink) const
{
    if (hostLink) {
        CM::setDisableTimeSync(host, hostPort, false);
        CM::setDisableTimeSync(dfp, dfpUpstream, false);
        return;
    }
    CM::setDisableTimeSync(dfp, dfpPort, false);
    CM::setDisableTimeSync(ufp, ufpUpstream, false);
}
