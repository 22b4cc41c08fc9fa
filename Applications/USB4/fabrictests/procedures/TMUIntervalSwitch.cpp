/*
 * Switches the TMU of a link to a requested packet interval and direction. Switch reads the
 * present interval and direction from the host router, TransitionFor reduces old and new values to
 * one transition, and WriteTransition carries out its register writes in a fixed order. These
 * writes happen inside a time disruption and after time sync was disabled on the link's adapters,
 * and the disruption ends only after the converge wait. The public functions differ in how they
 * assign routes to the two ends of the link and in whether the tunneling variant applies.
 */
#include "fabrictests/procedures/TMUModes.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/setup/TunnelingRouter.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "internal/TMULink.h"

#include <initializer_list>

using CM = ConnectionManager;

namespace {

// The transitions of the interval switch.
enum class Transition
{
    EnableLowRes,   // from off to an interval above 16
    EnableHiFiUni,  // from off, uni-directional
    EnableHiFiBi,   // from off, bi-directional
    Disable,        // to interval 0
    Unchanged,      // bi-directional stays bi-directional
    ToUni,
    ToBi,
    HiFiToLowRes,
    LowResToHiFi,
    UniUnchanged,   // uni-directional stays in the same class of interval
};

// The limit itself belongs to HiFi: 16 is still HiFi, 17 is not.
constexpr std::uint16_t kHiFiLimit = 16;
// Going from between the two limits up to this value also counts as a change to LowRes, for
// example from 100 to 1000.
constexpr std::uint16_t kLowResLimit = 1000;

// The order of the tests matters: off is settled first, then a change of direction, and only a
// link that is and stays uni-directional is judged by the size of its interval.
Transition TransitionFor(std::uint16_t current, bool currentUni, std::uint16_t requested, bool uni)
{
    if (current == 0) {
        // Above the limit the requested direction plays no part, as the writes of EnableLowRes
        // always select uni-directional mode.
        if (requested > kHiFiLimit)
            return Transition::EnableLowRes;
        return uni ? Transition::EnableHiFiUni : Transition::EnableHiFiBi;
    }
    if (requested == 0)
        return Transition::Disable;
    // A bi-directional link that stays so yields Unchanged even for a different interval, and the
    // interval is then not rewritten.
    if (!currentUni)
        return uni ? Transition::ToUni : Transition::Unchanged;
    if (!uni)
        return Transition::ToBi;
    // Both 16 to 1000 and 100 to 1000 match here. A change from 8 to 16 matches neither this test
    // nor the next and ends as UniUnchanged.
    if ((current <= kHiFiLimit && requested > kHiFiLimit) ||
        (current > kHiFiLimit && current < kLowResLimit && requested >= kLowResLimit))
        return Transition::HiFiToLowRes;
    // For example 1000 to 16.
    if (current > kHiFiLimit && requested < kLowResLimit)
        return Transition::LowResToHiFi;
    return Transition::UniUnchanged;
}

// Holds the route by reference, so the TmuLink it comes from must outlive it.
struct Adapter
{
    CSafeString const& route;
    std::uint8_t number;
};

// This and the next helpers write in list order, so the order of the arguments in WriteTransition
// is the order on the routers.
void Uni(std::initializer_list<Adapter> adapters, bool on)
{
    for (Adapter const& a : adapters)
        CM::setEnableUniDirectionalMode(a.route, a.number, on);
}

void TimeSyncOn(std::initializer_list<Adapter> adapters)
{
    for (Adapter const& a : adapters)
        CM::setDisableTimeSync(a.route, a.number, false);
}

// Finishes one adapter before it touches the next, whereas Uni followed by TimeSyncOn goes over
// the adapters twice.
void UniAndTimeSyncOn(std::initializer_list<Adapter> adapters)
{
    for (Adapter const& a : adapters) {
        CM::setEnableUniDirectionalMode(a.route, a.number, true);
        CM::setDisableTimeSync(a.route, a.number, false);
    }
}

void Interval(std::initializer_list<CSafeString const*> routers, std::uint16_t interval)
{
    for (CSafeString const* r : routers)
        CM::setTSPacketInterval(*r, interval);
}

void Parameters(std::initializer_list<CSafeString const*> routers, TmuParameters parameters)
{
    for (CSafeString const* r : routers)
        CM::setTMUModeParameters(*r, parameters.window, parameters.averaging);
}

// The writes of one transition. tunneling: the first transition enables on
// the downstream router rather than the upstream one.
void WriteTransition(TmuLink const& l, Transition t, std::uint16_t n, bool currentUni, bool tunneling)
{
    // The router at the upper end is the one whose downstream port faces the link, hence dfp is up
    // and ufp is down.
    CSafeString const* up = &l.dfp;
    CSafeString const* down = &l.ufp;
    CSafeString const* host = &l.host;
    // These two are the facing ends of the link between up and down.
    const Adapter upPort{l.dfp, l.dfpPort}, downUp{l.ufp, l.ufpUpstream};
    // The facing ends of the link between host and hub. TmuLink::Between fills their port numbers
    // for hub set-ups only, so the branch without a hub must not use them.
    const Adapter upUp{l.dfp, l.dfpUpstream}, hostPort{l.host, l.hostPort};

    if (!l.hub) {
        switch (t) {
        case Transition::EnableLowRes:
            // The only transition in which tunneling changes the target; hub set-ups ignore the
            // flag.
            Parameters({tunneling ? down : up}, kLowResParameters);
            Interval({tunneling ? down : up}, n);
            UniAndTimeSyncOn({downUp, upPort});
            return;
        case Transition::EnableHiFiUni:
            Parameters({down}, kHiFiParameters);
            UniAndTimeSyncOn({downUp, upPort});
            // The interval comes last, once parameters, direction and time sync are in place at
            // both ends.
            Interval({up, down}, n);
            return;
        case Transition::EnableHiFiBi:
            Parameters({down}, kHiFiParameters);
            Uni({upPort, downUp}, false);
            Interval({down}, n);
            TimeSyncOn({upPort, downUp});
            return;
        // Time sync is not turned back on here, so it stays disabled on the adapters where Switch
        // disabled it.
        case Transition::Disable:
            Interval({down, up}, 0);
            if (currentUni)
                Uni({upPort, downUp}, false);
            return;
        case Transition::ToUni:
            // The lower end changes direction first and the upper end last, with interval and
            // parameters written in between. ToBi goes the other way round.
            Uni({downUp}, true);
            Interval({down}, n);
            Parameters({down}, kLowResParameters);
            Uni({upPort}, true);
            TimeSyncOn({upPort, downUp});
            return;
        case Transition::ToBi:
            Uni({upPort}, false);
            Interval({down}, n);
            Parameters({down}, kHiFiParameters);
            Uni({downUp}, false);
            TimeSyncOn({upPort, downUp});
            return;
        case Transition::HiFiToLowRes:
            // Parameters go before the interval on the way to LowRes and after it on the way back
            // to HiFi.
            Parameters({down}, kLowResParameters);
            Interval({up}, n);
            TimeSyncOn({upPort, downUp});
            return;
        case Transition::LowResToHiFi:
            Interval({up}, n);
            Parameters({down}, kHiFiParameters);
            TimeSyncOn({upPort, downUp});
            return;
        case Transition::Unchanged:
        case Transition::UniUnchanged:
            // The TMU keeps running: time sync goes back on where it was disabled.
            TimeSyncOn({upPort, downUp});
            return;
        }
        return;
    }

    // With a hub the steps cover two links, so more routers take part: HiFiToLowRes writes the
    // interval to up alone without a hub, but to host and up with one.
    switch (t) {
    case Transition::EnableLowRes:
        Parameters({host}, kLowResParameters);
        Interval({host}, n);
        Parameters({up}, kLowResParameters);
        Interval({up}, n);
        // The list starts at the lowest router and ends at the host.
        UniAndTimeSyncOn({downUp, upPort, upUp, hostPort});
        return;
    case Transition::EnableHiFiUni:
        Parameters({up, down}, kHiFiParameters);
        UniAndTimeSyncOn({downUp, upPort, upUp, hostPort});
        Interval({host, up, down}, n);
        return;
    case Transition::EnableHiFiBi:
        Parameters({up, down}, kHiFiParameters);
        Uni({hostPort, upUp, upPort, downUp}, false);
        Interval({up, down}, n);
        TimeSyncOn({hostPort, upUp, upPort, downUp});
        return;
    case Transition::Disable:
        Interval({down, up, host}, 0);
        if (currentUni)
            Uni({hostPort, upUp, upPort, downUp}, false);
        return;
    case Transition::ToUni:
        Uni({upUp, downUp}, true);
        Interval({host, up}, n);
        Parameters({up, down}, kLowResParameters);
        Uni({hostPort, upPort}, true);
        TimeSyncOn({hostPort, upUp, upPort, downUp});
        return;
    case Transition::ToBi:
        Uni({hostPort, upPort}, false);
        Interval({up, down}, n);
        Parameters({up, down}, kHiFiParameters);
        Uni({upUp, downUp}, false);
        TimeSyncOn({hostPort, upUp, upPort, downUp});
        return;
    case Transition::HiFiToLowRes:
        Parameters({up, down}, kLowResParameters);
        Interval({host, up}, n);
        TimeSyncOn({hostPort, upUp, upPort, downUp});
        return;
    case Transition::LowResToHiFi:
        Interval({host, up}, n);
        Parameters({up, down}, kHiFiParameters);
        TimeSyncOn({hostPort, upUp, upPort, downUp});
        return;
    case Transition::Unchanged:
    case Transition::UniUnchanged:
        TimeSyncOn({hostPort, upUp, upPort, downUp});
        return;
    }
}

// Returns null for the enabling transitions, which Switch logs with their values, and for the
// unchanged ones, which are not logged.
char const* MessageOf(Transition t)
{
    switch (t) {
    case Transition::Disable:
        return "Disabling TMU.";
    case Transition::ToUni:
        return "Change to TMU UniDirectional.";
    case Transition::ToBi:
        return "Change TMU to BiDirectional.";
    case Transition::HiFiToLowRes:
        return "Change TMU from Uni-HiFi to LowRes.";
    case Transition::LowResToHiFi:
        return "Change TMU from LowRes to Uni-HiFi.";
    default:
        return nullptr;
    }
}

bool IsEnabling(Transition t)
{
    return t == Transition::EnableLowRes || t == Transition::EnableHiFiUni || t == Transition::EnableHiFiBi;
}

void Switch(TmuLink link, bool uni, std::uint16_t interval, bool tunneling)
{
    // Between looks up the host port only for hubs, but the current direction is read from the
    // host in both cases.
    const std::uint8_t hostPort =
        link.hub ? link.hostPort : CM::getConnectedRouterPort(link.host, false, 1, EXERCISER_NO_DELAY, nullptr);
    if (tunneling)
        HALClearAndAckRxRing();
    // Disruption and disabled time sync must both be in force before WriteTransition runs, which
    // turns time sync back on itself where the transition calls for it.
    link.disrupt(true);
    link.disableTimeSync();
    const std::uint16_t current = CM::getTSPacketInterval(link.host);
    const bool currentUni = CM::getEnableUniDirectionalMode(link.host, hostPort);
    const Transition transition = TransitionFor(current, currentUni, interval, uni);
    if (tunneling) {
        ZelLogger& log = *CAppState::Log();
        if (IsEnabling(transition)) {
            log.Info(" ");
            log.Info("Enabling TMU, TSPacketInterval: %u, UniDirectional: %u.", unsigned(interval), unsigned(uni));
        } else if (char const* message = MessageOf(transition)) {
            log.Info(" ");
            log.Info("%s", message);
        }
    }
    WriteTransition(link, transition, interval, currentUni, tunneling);
    // The routers converge while the disruption is still flagged; lifting it earlier would
    // announce valid time too soon.
    Clock::sleep_for(kConvergeWait);
    link.disrupt(false);
}

} // namespace

void setTMUMode(SETUP_TYPE type, sv_wrapper upstreamRoute, sv_wrapper downstreamRoute, bool uniDirectional,
                std::uint16_t interval)
{
    Switch(TmuLink::Between(type, upstreamRoute, downstreamRoute), uniDirectional, interval, false);
}

void setTMUModeForSetup(SETUP_TYPE type, sv_wrapper rutRoute, sv_wrapper partnerRoute, bool uniDirectional,
                        std::uint16_t interval)
{
    // With an upstream-port set-up the router under test is the lower end of the link, so the two
    // routes swap places.
    if (isUFPSetupType(type))
        setTMUMode(type, partnerRoute, rutRoute, uniDirectional, interval);
    else
        setTMUMode(type, rutRoute, partnerRoute, uniDirectional, interval);
}

void setTMUModeForTunneling(TunnelingRouter& downstream, TunnelingRouter& upstream, bool uniDirectional,
                            std::uint16_t interval)
{
    // Between already reads configuration space, so the ring is emptied before it and once more
    // inside Switch.
    HALClearAndAckRxRing();
    // No host-router extension: the set-up type of a plain link.
    const TmuLink link = TmuLink::Between(AN_HOST_DFP1, upstream.m_routeString, downstream.m_routeString);
    Switch(link, uniDirectional, interval, true);
}
