/*
 * Brings the link of a set-up to a requested speed and width and then verifies both ends.
 * configureLinkSpeedAndWidth works out which router is upstream, finds the two lane-0 adapters and
 * keeps them in a LinkUnderTest that both steps share. The speed step comes before the width step,
 * because the latter chooses between bonding and symmetric configuration by the speed the link
 * runs at. Changes to target speeds or lane enables are followed by a port reset and a new
 * enumeration. For a hub set-up the function first calls itself for the link above the hub.
 */
#include "fabrictests/procedures/LinkConfiguration.h"

#include "fabrictests/procedures/AsymmetricLink.h"
#include "fabrictests/procedures/DFPLanes.h"
#include "fabrictests/procedures/LaneProcedures.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <array>
#include <string>

using namespace linkfields;
using namespace SetupAdapter;

namespace {

void LinkConfigurationFlush() { FlushOutput(true); }

// Serves as the partner route when the link above a hub is configured.
constexpr char kHost[] = "0 0 0 0 0 0 0";

// Ties the code written as target speed to the one read back as current speed. "Max Gen" has no
// row, so it must be resolved before the table is searched.
struct SpeedCode
{
    TargetLinkSpeed target;
    CurrentLinkSpeed code; // also the bit of Supported Link Speeds
};
constexpr SpeedCode kSpeedCodes[] = {
    {TARGET_SPEED_GEN2, CURRENT_SPEED_GEN2},
    {TARGET_SPEED_GEN3, CURRENT_SPEED_GEN3},
    {TARGET_SPEED_GEN4, CURRENT_SPEED_GEN4},
};

// Ties the requested width to the one VerifyLinkMode must read at the end.
struct WidthCode
{
    TargetLinkWidth target;
    CurrentLinkWidth expected;
};
constexpr WidthCode kWidthCodes[] = {
    {TARGET_WIDTH_X1, CURRENT_WIDTH_X1},
    {TARGET_WIDTH_X2, CURRENT_WIDTH_X2},
};

struct Lane
{
    std::string route;
    std::uint8_t adapter;
};

// The link from the downstream facing port dfp of router U to the upstream port ufp of router D.
struct LinkUnderTest
{
    // up and down hold the same two routes as rut and partner, sorted by position in the link.
    // Both pairs are kept: register access goes by position, while bonding and asymmetric
    // configuration go by role.
    SETUP_TYPE type;
    std::string rut;
    std::string partner;
    std::string up;
    std::string down;
    // Lane-0 adapters of the two ends; lane 1 is the next number. Both stay at kNoAdapter until
    // the routes are settled.
    std::uint8_t dfp;
    std::uint8_t ufp;

    // In the order the checks take them; a check stops at the first that fails.
    std::array<Lane, 4> lanes() const
    {
        // With dfp 1 and ufp 3 this gives adapters 1 and 2 on the upper router, then 3 and 4 on
        // the lower one.
        return {Lane{up, dfp}, Lane{up, static_cast<std::uint8_t>(dfp + 1)}, Lane{down, ufp},
                Lane{down, static_cast<std::uint8_t>(ufp + 1)}};
    }
    template <typename Check>
    bool all(Check check) const
    {
        const std::array<Lane, 4> four = lanes();
        return std::all_of(four.begin(), four.end(), [&](const Lane& lane) { return check(lane.route, lane.adapter); });
    }
    CSafeString upRoute() const { return CSafeString(up); }

    // Every change retrains the link and enumerates the set-up again.
    void resetAndEnumerate() const
    {
        // New lane settings must already be written, since this reset is what makes the link train
        // with them.
        initiateDownstreamPortReset(upRoute(), dfp);
        // A link that did not come back shows in the enumeration or in the final verification.
        ConnectionManager::pollForCL0(up, dfp);
        // enumerateSetup needs route strings to work with; what it leaves in them is dropped and
        // the link keeps its own routes.
        CSafeString rutScratch;
        CSafeString partnerScratch;
        enumerateSetup(type, rutScratch, partnerScratch, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                       USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    }
};

void SpeedStep(const LinkUnderTest& link, TargetLinkSpeed analyzerLimit, TargetLinkSpeed speed, CurrentLinkSpeed code,
               const char* name)
{
    const auto dfp = static_cast<unsigned>(link.dfp);
    Log().Info("\nConfiguring Link on %s Adapter %u to %s Speed...", link.up.c_str(), dfp, name);
    LinkConfigurationFlush();
    // All four lanes must support the speed before any target is written, so an unsupported
    // request leaves the registers untouched.
    if (!link.all([&](const std::string& route, std::uint8_t adapter) {
            return isLinkSpeedSupported(route, adapter, static_cast<SupportedLinkSpeed>(code));
        })) {
        Log().Abort("Link on %s Adapter %u does not support %s Speed, and thus not been configured.", link.up.c_str(),
                    dfp, name);
        LinkConfigurationFlush();
        return;
    }
    if (analyzerLimit < speed) {
        Log().Abort("Analyzer does not support %s Speed, and thus the link has not been configured.", name);
        return;
    }
    // Spares a link that already runs at the speed the reset and enumeration. One lane with a
    // different target or current speed is enough to go on.
    if (link.all([&](const std::string& route, std::uint8_t adapter) { return isLinkSpeedEnabled(route, adapter, code); })) {
        Log().Info("Link on %s Adapter %u is already at %s speed.", link.up.c_str(), dfp, name);
        LinkConfigurationFlush();
        return;
    }
    // All four targets are written before the single reset, so both ends train with the same
    // target.
    for (const Lane& lane : link.lanes())
        setTargetLinkSpeed(lane.route, lane.adapter, speed);
    link.resetAndEnumerate();
}

void WidthStep(const LinkUnderTest& link, TargetLinkWidth width, const char* name)
{
    const auto dfp = static_cast<unsigned>(link.dfp);
    const auto lane1 = static_cast<std::uint8_t>(link.dfp + 1);
    Log().Info("\nSetting Link Width on %s Adapter %u to %s", link.up.c_str(), dfp, name);
    LinkConfigurationFlush();
    // Asks for x2 support even when x1 is requested: if one lane lacks it, the width is left as it
    // is.
    if (!link.all([](const std::string& route, std::uint8_t adapter) {
            return isLinkWidthSupported(route, adapter, SUPPORTED_WIDTH_X2);
        })) {
        Log().Info("Link on %s Adapter %u only supports x1 width. Link Width is not configured.", link.up.c_str(), dfp);
        LinkConfigurationFlush();
        return;
    }
    if (width == TARGET_WIDTH_X2) {
        // Lane 1 has to be enabled and the set-up enumerated again before the speeds are read and
        // the lanes joined below.
        if (isLaneDisabled(link.up, lane1)) {
            enableDFPLane(link.upRoute(), lane1);
            link.resetAndEnumerate();
        }
        if (!link.all([](const std::string& route, std::uint8_t adapter) {
                return isLinkSpeedEnabled(route, adapter, CURRENT_SPEED_GEN4);
            })) {
            // Below Gen 4, x2 comes from bonding. The set-up type decides which links take part:
            // AN_HUB_DFP1, for instance, bonds the host link as well as the one below the hub.
            bondLanes(link.type, link.rut);
        } else if (isAsymmetricLinkWidthEnabled(link.up, link.dfp, CURRENT_WIDTH_X2)) {
            Log().Info("Gen 4 Link is already at x2 Width, and is a Symmetric Link.");
            LinkConfigurationFlush();
        } else {
            // All lanes run at Gen 4 but the link is not at symmetric x2, so it is switched to
            // symmetric instead of bonded.
            configureAsymmetricLink(link.type, link.rut, link.partner, TARGET_ASYMMETRIC_SYMMETRIC);
        }
        return;
    }
    // Only x1 gets here, as the caller has refused other widths. A disabled lane 1 on the upper
    // router counts as x1 already.
    if (isLaneDisabled(link.up, lane1)) {
        Log().Info("Link on %s Adapter %u is already at %s width.", link.up.c_str(), dfp, name);
        LinkConfigurationFlush();
        return;
    }
    disableDFPLane(link.upRoute(), lane1);
    link.resetAndEnumerate();
}

} // namespace

void configureLinkSpeedAndWidth(SETUP_TYPE type, sv_wrapper rutRoute, sv_wrapper partnerRoute,
                                TargetLinkSpeed analyzerLimit, TargetLinkSpeed targetSpeed, TargetLinkWidth targetWidth)
{
    Names names;
    // An unknown width is refused before anything is written to the routers.
    const auto width = std::find_if(std::begin(kWidthCodes), std::end(kWidthCodes),
                                    [&](const WidthCode& row) { return row.target == targetWidth; });
    if (width == std::end(kWidthCodes))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: No Current Link Width for Target Link Width %s",
                                     names.m_targetLinkWidthNames[targetWidth]);

    LinkUnderTest link{type, RouteText(rutRoute), RouteText(partnerRoute), {}, {}, kNoAdapter, kNoAdapter};
    // The host as router under test is the upper end; a hub or device tested on its upstream port
    // is the lower end, with the partner above it.
    if (type == AN_HOST_DFP1) {
        link.up = link.rut;
        link.down = link.partner;
    } else if (type == AN_HUB_UFP1 || type == AN_DEV_UFP1) {
        link.up = link.partner;
        link.down = link.rut;
    } else {
        // A hub set-up: the host-to-hub link first, then the link below the hub.
        configureLinkSpeedAndWidth(AN_HUB_UFP1, rutRoute, sv_wrapper(kHost), analyzerLimit, targetSpeed, targetWidth);
        Log().Info("\nSetting up for Configuration of Downstream Link...");
        // The nested call left the routers enumerated as AN_HUB_UFP1. They are reset and
        // enumerated for the real type before the adapters are looked up.
        resetRUT(type, RESET_HOST_PORTS);
        CSafeString rutScratch;
        CSafeString partnerScratch;
        enumerateSetup(type, rutScratch, partnerScratch, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                       USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
        link.up = link.rut;
        link.down = link.partner;
    }
    link.dfp = ConnectionManager::getConnectedRouterPort(link.up, false, 1, EXERCISER_NO_DELAY, nullptr);
    // The lower router reports its own upstream adapter, so this read needs the router to be
    // enumerated at its route.
    link.ufp = static_cast<std::uint8_t>(kUpstreamAdapter.get(ReadRouter(link.down, ROUTER_CS_1)));

    if (targetSpeed == TARGET_SPEED_MAX_GEN) {
        // getMaxLinkSpeed takes the router under test first, whichever end it is. For AN_HUB_UFP1
        // that router is the lower end, so its adapter is ufp and the partner's is dfp.
        const auto adapterOf = [&](const std::string& route) { return route == link.up ? link.dfp : link.ufp; };
        targetSpeed = getMaxLinkSpeed(link.rut, link.partner, adapterOf(link.rut), adapterOf(link.partner), analyzerLimit);
    }
    const auto speed = std::find_if(std::begin(kSpeedCodes), std::end(kSpeedCodes),
                                    [&](const SpeedCode& row) { return row.target == targetSpeed; });
    if (speed == std::end(kSpeedCodes))
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Internal Error: No Supported Link Speed for Target Link Speed %s",
                                     names.m_targetLinkSpeedNames[targetSpeed]);

    SpeedStep(link, analyzerLimit, targetSpeed, speed->code, names.m_targetLinkSpeedNames[targetSpeed].get());
    WidthStep(link, targetWidth, names.m_targetLinkWidthNames[targetWidth].get());

    Log().Info("");
    // Also reached when a step returned early without a change. A link left at x1 because a lane
    // lacks x2 support is then logged as a failure against a requested x2.
    VerifyLinkMode(link.up, link.dfp, speed->code, width->expected);
    VerifyLinkMode(link.down, link.ufp, speed->code, width->expected);
}
