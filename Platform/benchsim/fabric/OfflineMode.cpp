/*
 * Decides how a port's offline mode affects its link. HeldOffline tells whether either end keeps
 * the link from training, portLeftOffline starts training once the mode ends, and TrainsUnreported
 * tells whether a training goes without its hot plug event.
 */
#include "benchsim/fabric/OfflineMode.h"

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/SidebandPort.h"

#include <string>

namespace fabric {

const FaultSwitch kOfflinePlugEventSent{
    "router.offline.plug_event_sent",
    "A port of the router under test in offline mode still initialises its lanes, so a cable plugged while it is "
    "offline trains and raises a hot plug event, and the router offline test finds the plug event and Plugged set "
    "(8.3.2.3.1.1, 8.3.2.3.1.5)."};
const FaultSwitch kOfflineExitUnreported{
    "router.offline.exit_unreported",
    "A port of the router under test that leaves offline mode trains its link but reports no hot plug event (and "
    "keeps Plugged clear), so the router offline test misses the plug event after leaving (8.3.2.3.1.6)."};

namespace {

bool PortHeldOffline(const Adapter& lane0)
{
    const SidebandPort* sideband = lane0.sideband();
    if (!sideband || !sideband->offline())
        return false;
    const Router& router = lane0.router();
    // With the fault on, the port counts as not held although it is offline.
    return !router.fabric().faultAt(router, kOfflinePlugEventSent);
}

} // namespace

bool HeldOffline(const Link& link)
{
    return PortHeldOffline(link.downstream()) || PortHeldOffline(link.upstream());
}

bool TrainsUnreported(Link& link)
{
    SidebandPort* sideband = link.downstream().sideband();
    const bool left = sideband && sideband->takeLeftOffline();
    // takeLeftOffline is called before the fault is asked, so it runs whether the fault is on or
    // off.
    const Router& router = link.parent();
    return left && router.fabric().faultAt(router, kOfflineExitUnreported);
}

void Fabric::portLeftOffline(Adapter& lane0, Clock::time_point now)
{
    Link* link = lane0.link();
    // A link that already has upAt is left alone, so the note below is written only when training
    // is started here.
    if (!link || link->upAt() || !link->usable())
        return;
    bringUp(*link, now);
    note(lane0.router().name() + " adapter " + std::to_string(lane0.number()) + " left offline mode: link training");
}

} // namespace fabric
