/*
 * Changes speed, width, asymmetry and RS-FEC of one cabled link, or of the links of the whole
 * model, and checks what both ends then report. setTargetLinkMode does the work: it writes the
 * target at the downstream-facing router, resets that port, enumerates the topology again, bonds
 * the lanes or changes the asymmetry where needed, and reads both ends back. configureDFPLinkMode
 * and performLinkConfiguration walk the model and call it link by link, the first without
 * validation, the second with it. Because a change enumerates the whole topology again, the walks
 * loop over copies of the adapter and router lists. An unsupported mode shows in the supported
 * flag, not in the status.
 */
#include "fabrictests/setup/Setup.h"

#include "fabrictests/procedures/AsymmetricLink.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <algorithm>
#include <chrono>
#include <string>

using namespace SetupAdapter;
using namespace std::chrono_literals;

namespace {

// Requirements the link-mode check reports by their row.
constexpr auto kSpeedRequirement = static_cast<EUSB4_Assertions>(155);
constexpr auto kWidthRequirement = static_cast<EUSB4_Assertions>(419);
// The RS-FEC row depends on the resolved target speed: Gen2 logs this one, Gen3 the next.
constexpr auto kRsFecGen2Requirement = static_cast<EUSB4_Assertions>(158);
constexpr auto kRsFecGen3Requirement = static_cast<EUSB4_Assertions>(161);
// Logged when an end of a one-lane link still has bonding enabled; the next row covers a two-lane
// link with an end that is not bonded.
constexpr auto kSingleLaneRequirement = static_cast<EUSB4_Assertions>(151);
constexpr auto kBondedRequirement = static_cast<EUSB4_Assertions>(152);

const std::string kDashes(68, '-');

// Turns one end's view of an asymmetric link into the other end's, since three transmitters here
// are three receivers there. Symmetric and untouched read the same from both ends and pass
// through.
TargetAsymmetricLink Mirrored(TargetAsymmetricLink link)
{
    if (link == TARGET_ASYMMETRIC_3TX)
        return TARGET_ASYMMETRIC_3RX;
    if (link == TARGET_ASYMMETRIC_3RX)
        return TARGET_ASYMMETRIC_3TX;
    return link;
}

// Translates a requested asymmetry into the negotiated width an end should report. The symmetric
// case becomes two lanes, so asking a 3TX link to go symmetric is seen as a change. Untouched
// would give two lanes as well, so callers must rule it out first.
CurrentLinkWidth AsymmetricWidth(TargetAsymmetricLink link)
{
    if (link == TARGET_ASYMMETRIC_3TX)
        return CURRENT_WIDTH_3TX;
    if (link == TARGET_ASYMMETRIC_3RX)
        return CURRENT_WIDTH_3RX;
    return CURRENT_WIDTH_X2;
}

// What one end of the link reports after the change.
struct EndState
{
    // Empty braces zero the mode, a value that no speed or width enumerator has, until
    // getCurrentLinkMode fills it.
    CurrentLinkMode mode{};
    RSFECMode rsfec{};
    // Bonding Enabled and, below it, TBT3-Compatible Mode from PORT_CS_18, kept as numbers for the
    // log texts.
    unsigned int bonding = 0;
    unsigned int tbt3 = 0;
};

void LogAssert(EUSB4_Assertions requirement) { Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement); }

} // namespace

// TEST_STATUS_FAIL comes back when dfp has no active downstream adapter, before or after the
// reset, or when an asymmetric change fails on a link that supports it. Mismatches found by the
// validation go to the log and leave the status at TEST_STATUS_PASS.
TEST_STATUS Setup::setTargetLinkMode(Router& dfp, Router& ufp, TargetLinkMode mode, RSFECMode rsfec, bool& supported,
                                     ValidateLinkMode validate, ActiveAdapters active, const std::uint8_t& adapter,
                                     EUSB4Version version, bool* asymmetric)
{
    ZelLogger& log = *CAppState::Log();
    CUSB4Helper& helper = *Usb4Helper();
    // A copy, because the returned list belongs to the connection manager and the topology is
    // enumerated again further down.
    const std::vector<std::uint8_t> dfpAdapters = dfp.getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
    if (dfpAdapters.empty()) {
        log.Info("Cannot set link mode because there are no active downstream adapters.");
        return TEST_STATUS_FAIL;
    }
    // Read before the reset, while the link is still up; the same adapter number serves the
    // support check and the final read-back.
    const std::uint8_t ufpAdapter = ufp.getUpstreamAdapter();
    // Copied into strings because the formatted route is a temporary that ends with the statement.
    const std::string dfpRoute = dfp.m_topologyId.ToHALFormatString().get();
    const std::string ufpRoute = ufp.m_topologyId.ToHALFormatString().get();
    const std::uint8_t dfpAdapter = adapter != 0 ? adapter : dfpAdapters.front();
    const bool exerciserLink = isExerciserRole(dfp.m_role) || isExerciserRole(ufp.m_role);
    // On an exerciser link the dfp's own m_rsfecMode wins over the request. For example,
    // RSFEC_UNTOUCHED with m_rsfecMode at RSFEC_ON becomes RSFEC_ON, so RS-FEC is then both set
    // and checked.
    const RSFECMode effectiveRsFec = (rsfec != dfp.m_rsfecMode && exerciserLink) ? dfp.m_rsfecMode : rsfec;

    TargetLinkSpeed speed = mode.speed;
    // The maximum is resolved from the router under test: the dfp in a DFP set-up, otherwise the
    // ufp. The first reported speed decides, and an empty list makes at(0) throw
    // std::out_of_range. From here on speed is a concrete generation, which the validation relies
    // on.
    if (speed == TARGET_SPEED_MAX_GEN) {
        std::vector<SupportedLinkSpeed> speeds;
        if (isDFPSetupType(m_setupType))
            dfp.getSupportedLinkSpeeds(dfpAdapter, speeds);
        else
            ufp.getSupportedLinkSpeeds(ufpAdapter, speeds);
        switch (speeds.at(0)) {
        case SUPPORTED_SPEED_GEN3:
            speed = TARGET_SPEED_GEN3;
            break;
        case SUPPORTED_SPEED_GEN2:
            speed = TARGET_SPEED_GEN2;
            break;
        case SUPPORTED_SPEED_GEN4:
            speed = TARGET_SPEED_GEN4;
            break;
        default:
            DoThrow<ZelRunTimeException>("Internal Error: No Target Link Speed for Supported Link Speed %s",
                                         supportedLinkSpeedString(speeds.at(0)));
        }
    }
    // The request is the router under test's view of the link.
    const TargetLinkMode dfpMode{speed, mode.width,
                                 isUFPSetupType(m_setupType) ? Mirrored(mode.asymmetry) : mode.asymmetry};
    // At most one end gets the mirrored request. For a UFP set-up asked for 3TX, ufpMode keeps 3TX
    // and dfpMode becomes 3RX; for a DFP set-up it is the other way round.
    const TargetLinkMode ufpMode{speed, mode.width,
                                 isDFPSetupType(m_setupType) ? Mirrored(mode.asymmetry) : mode.asymmetry};

    // A router with m_enumerate unset is not asked, and the value the caller put into supported
    // then stands as the ufp's answer. Callers must therefore initialise it.
    if (ufp.m_enumerate)
        supported = ufp.IsLinkModeSupported(ufpAdapter, ufpMode);
    helper.PrintDebugTimer("before DFPRouter.setTargetLinkMode");
    const bool dfpSupported = dfp.setTargetLinkMode(dfpAdapter, dfpMode, effectiveRsFec);
    // Both ends have to support the mode. A false result does not end the call: the reset and the
    // enumeration still run, and only the validation is left out.
    supported = supported && dfpSupported;
    helper.PrintDebugTimer("after DFPRouter.setTargetLinkMode");

    log.Info("\nResetting downstream adapter to apply the target link mode...\n");
    FlushOutput(true);
    helper.PrintDebugTimer("before resetDownstreamAdapters");
    // The new target takes effect when the link trains again, so the reset must follow the write
    // above and come before the enumeration.
    dfp.resetAdapter(dfpAdapter);

    log.Info("\nRe-enumerating the setup...\n");
    FlushOutput(true);
    // Stays set after this call, so the next mode change on this link asks the ufp for its support
    // too.
    ufp.m_enumerate = true;
    helper.PrintDebugTimer("before enumerateTopology");
    enumerateTopology(active, EXERCISER_NO_DELAY, DO_NOT_WAIT_FOR_ROUTER_READY, version, KEEP_TIME_SYNC);
    // The link may not have come back with the new mode, so the adapters are queried afresh
    // instead of reusing the list from the start.
    if (dfp.getActiveDownstreamAdapters(EXERCISER_NO_DELAY).empty()) {
        log.Error("Cannot set link mode because there are no active downstream adapters.");
        return TEST_STATUS_FAIL;
    }

    // Taken after the new training but before bonding and asymmetry, which both depend on the
    // speed the link really reached and not on the one requested.
    EndState before;
    dfp.getCurrentLinkMode(dfpAdapter, before.mode, before.rsfec, before.bonding, before.tbt3);
    helper.PrintDebugTimer("before laneBonding");
    const bool slowerThanGen4 =
        before.mode.speed == CURRENT_SPEED_GEN2 || before.mode.speed == CURRENT_SPEED_GEN3;
    if (mode.width == TARGET_WIDTH_X2 && slowerThanGen4) {
        std::int32_t request = 0;
        // On an exerciser link the larger m_laneBonding of the two ends is used, so
        // LANE_BONDING_NONE at either end suppresses the bonding. The inner 0 keeps the request
        // from going negative. Other links ask with 0.
        if (exerciserLink)
            request = std::max<std::int32_t>(dfp.m_laneBonding, std::max<std::int32_t>(ufp.m_laneBonding, 0));
        if (request < LANE_BONDING_NONE) {
            log.Info("\nPerforming lane bonding [%s]...\n", dfpRoute.c_str());
            ConnectionManager::laneBonding(dfpRoute, dfpAdapter, static_cast<LaneBonding>(request));
        }
    }
    helper.PrintDebugTimer("after laneBonding");

    bool asymmetricLink = false;
    if (before.mode.speed == CURRENT_SPEED_GEN4 && mode.asymmetry != TARGET_ASYMMETRIC_UNTOUCHED) {
        asymmetricLink = before.mode.width == CURRENT_WIDTH_3TX || before.mode.width == CURRENT_WIDTH_3RX;
        // The dfp's width is compared with the dfp's view of the request, so a link already in the
        // wanted shape is left alone. The call below takes the unmirrored request instead, with
        // the route of the router under test first.
        if (before.mode.width != AsymmetricWidth(dfpMode.asymmetry)) {
            const bool dfpUnderTest = isDFPSetupType(m_setupType);
            const bool changed = configureAsymmetricLink(m_setupType, dfpUnderTest ? dfpRoute : ufpRoute,
                                                         dfpUnderTest ? ufpRoute : dfpRoute, mode.asymmetry);
            // A failed change on a link that supports the mode is a failure, not a pass.
            if (!changed && supported) {
                // The output is filled on this early return as well, so the caller does not read a
                // stale value.
                if (asymmetric != nullptr)
                    *asymmetric = asymmetricLink;
                log.Fail("Asymmetric link configuration failed.");
                return TEST_STATUS_FAIL;
            }
        }
    }
    if (asymmetric != nullptr)
        *asymmetric = asymmetricLink;

    // An unsupported mode is not validated and ends in TEST_STATUS_PASS, so callers have to look
    // at supported before they take the pass as proof of the mode.
    const bool verify = validate == VALIDATE_LINK_MODE && supported;
    if (verify)
        log.Info("\nValidating link mode...\n");
    FlushOutput(true);
    // The pause and the clearing of the receive ring also run when nothing is validated, so a
    // plain change takes at least these two seconds.
    Clock::sleep_for(2s);
    HALClearAndAckRxRing();
    helper.PrintDebugTimer("after sleep");
    if (!verify)
        return TEST_STATUS_PASS;

    log.Info("\n%s", kDashes.c_str());
    // Both ends are read anew, because bonding or the asymmetric change may have altered the link
    // since the earlier reading.
    EndState down;
    EndState up;
    dfp.getCurrentLinkMode(dfpAdapter, down.mode, down.rsfec, down.bonding, down.tbt3);
    ufp.getCurrentLinkMode(ufpAdapter, up.mode, up.rsfec, up.bonding, up.tbt3);
    log.Info("%s\n", kDashes.c_str());
    FlushOutput(true);

    // Target and current speed use different encodings and cannot be compared directly: Gen3 is
    // written as 12 and read back as 4, Gen4 as 14 and 2. Only Gen2 is 8 in both.
    CurrentLinkSpeed expectedSpeed{};
    switch (speed) {
    case TARGET_SPEED_GEN3:
        expectedSpeed = CURRENT_SPEED_GEN3;
        break;
    case TARGET_SPEED_GEN4:
        expectedSpeed = CURRENT_SPEED_GEN4;
        break;
    case TARGET_SPEED_GEN2:
        expectedSpeed = CURRENT_SPEED_GEN2;
        break;
    default:
        DoThrow<ZelRunTimeException>("Internal Error: No Current Link Speed for Target Link Speed %s",
                                     targetLinkSpeedString(speed));
    }
    if (down.mode.speed != expectedSpeed) {
        log.Error("Link configuration failed - DFP Current Link Speed (%s) doesn't match the Target Link Speed (%s)",
                  currentLinkSpeedString(down.mode.speed), currentLinkSpeedString(expectedSpeed));
        LogAssert(kSpeedRequirement);
    }
    if (up.mode.speed != expectedSpeed) {
        log.Error("Link configuration failed - UFP Current Link Speed (%s) doesn't match the Target Link Speed (%s)",
                  currentLinkSpeedString(up.mode.speed), currentLinkSpeedString(expectedSpeed));
        LogAssert(kSpeedRequirement);
    }

    if (mode.asymmetry == TARGET_ASYMMETRIC_SYMMETRIC) {
        // Widths need a translation too: a two-lane target is 3, while the negotiated width reads
        // 2.
        CurrentLinkWidth expectedWidth{};
        if (mode.width == TARGET_WIDTH_X1)
            expectedWidth = CURRENT_WIDTH_X1;
        else if (mode.width == TARGET_WIDTH_X2)
            expectedWidth = CURRENT_WIDTH_X2;
        else
            DoThrow<ZelRunTimeException>("Internal Error: No Current Link Width for Target Link Width %s",
                                         targetLinkWidthString(mode.width));
        if (up.mode.width != expectedWidth) {
            log.Error("Link configuration failed - UFP Current Link Width (%s) doesn't match the Target Link Width (%s)",
                      currentLinkWidthString(up.mode.width), currentLinkWidthString(expectedWidth));
            LogAssert(kWidthRequirement);
        }
        if (down.mode.width != expectedWidth) {
            log.Error("Link configuration failed - DFP Current :ink Width (%s) doesn't match the Target Link Width (%s)",
                      currentLinkWidthString(down.mode.width), currentLinkWidthString(expectedWidth));
            LogAssert(kWidthRequirement);
        }
    } else if (mode.asymmetry != TARGET_ASYMMETRIC_UNTOUCHED && asymmetricLink) {
        const CurrentLinkWidth dfpWidth = AsymmetricWidth(dfpMode.asymmetry);
        const CurrentLinkWidth ufpWidth = AsymmetricWidth(ufpMode.asymmetry);
        if (down.mode.width != dfpWidth)
            log.Fail("Link configuration failed - DFP Current Link Width (%s) doesn't match the Target Asymmetric Link "
                     "(%s)",
                     currentLinkWidthString(down.mode.width), currentLinkWidthString(dfpWidth));
        if (up.mode.width != ufpWidth)
            log.Fail("Link configuration failed - UFP Current Link Width (%s) doesn't match the Target Asymmetric Link "
                     "(%s)",
                     currentLinkWidthString(up.mode.width), currentLinkWidthString(ufpWidth));
    }

    // RS-FEC is compared only when a definite mode was asked for and the target is below Gen4.
    if (effectiveRsFec != RSFEC_UNTOUCHED && speed != TARGET_SPEED_GEN4) {
        const auto& names = m_names.m_rsfecModeNames;
        auto text = [&](RSFECMode value) {
            // Uses find because indexing the map would insert an empty text for a value without a
            // name.
            const auto found = names.find(value);
            return found != names.end() ? found->second.get() : "";
        };
        const bool dfpDiffers = down.rsfec != effectiveRsFec;
        const bool ufpDiffers = up.rsfec != effectiveRsFec;
        if (dfpDiffers)
            log.Error("Link configuration failed - current DFP RS-FEC mode (%s) doesn't match the target (%s)",
                      text(down.rsfec), text(effectiveRsFec));
        if (ufpDiffers)
            log.Error("Link configuration failed - current UFP RS-FEC mode (%s) doesn't match the target (%s)",
                      text(up.rsfec), text(effectiveRsFec));
        // Each differing end gets its own error line, but the requirement is logged once for the
        // link.
        if (dfpDiffers || ufpDiffers)
            LogAssert(speed == TARGET_SPEED_GEN2 ? kRsFecGen2Requirement : kRsFecGen3Requirement);
    }

    // Bonding is checked below Gen4 only, matching the bonding step above, which skips Gen4 links.
    if (speed != TARGET_SPEED_GEN4) {
        if (mode.width == TARGET_WIDTH_X1) {
            for (const auto& [end, name] : {std::pair{&up, "UFP"}, std::pair{&down, "DFP"}}) {
                if (end->bonding == 1) {
                    log.Error("%s PORT_CS_18 %s is %u.  Expected 0.", name, "Bonding Enabled _BE_", end->bonding);
                    LogAssert(kSingleLaneRequirement);
                }
            }
        } else if (mode.width == TARGET_WIDTH_X2) {
            for (const EndState* end : {&up, &down})
                if (end->bonding == 0)
                    LogAssert(kBondedRequirement);
        }
    }
    // TBT3-Compatible Mode must be off at both ends unless the caller enumerated the routers as
    // TBT3.
    if (version != USB4_VERSION_TBT3) {
        for (const auto& [end, name] : {std::pair{&down, "DFP"}, std::pair{&up, "UFP"}})
            if (end->tbt3 != 0)
                log.Fail("%s PORT_CS_18 %s is %u.  Expected 0.", name, "TBT3-Compatible Mode _TCM_", end->tbt3);
    }
    FlushOutput(true);
    return TEST_STATUS_PASS;
}

// Pairs the i-th child with the i-th active adapter, so both lists must be in the same order;
// surplus entries of the longer list are skipped. Each link is changed before those below it,
// since its reset also cuts off the routers behind it.
void Setup::configureDFPLinkMode(Router* router, TargetLinkMode mode, RSFECMode rsfec)
{
    const std::vector<Router*> children = router->m_connectedRouters;
    const std::vector<std::uint8_t> adapters = router->getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
    for (std::size_t i = 0; i < children.size() && i < adapters.size(); ++i) {
        // Status and support are dropped here, so the walk goes on to the remaining links when one
        // cannot take the mode.
        bool supported = false;
        setTargetLinkMode(*router, *children[i], mode, rsfec, supported, DONT_VALIDATE_LINK_MODE,
                          ActiveAdapters::Expected, adapters[i], USB4_VERSION_SAME_AS_ROUTER, nullptr);
        configureDFPLinkMode(children[i], mode, rsfec);
    }
}

void Setup::configureTopologyLinkMode(TargetLinkMode mode, RSFECMode rsfec)
{
    // Without a host router there is no root to start from, and the call does nothing.
    if (m_hostRouter != nullptr)
        configureDFPLinkMode(m_hostRouter, mode, rsfec);
}

// An unsupported link ends the walk but does not by itself make the status a failure, so the
// caller checks both results. With no links at all, supported keeps the caller's value.
TEST_STATUS Setup::performLinkConfiguration(TargetLinkSpeed speed, TargetLinkWidth width, bool& supported)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("\n---- Start of Setup Link Configuration ----\n\n");
    FlushOutput(true);
    // Every link's status counts: one failed link fails the configuration.
    TEST_STATUS status = TEST_STATUS_PASS;
    bool stop = false;
    for (std::size_t r = 0; r < m_routers.size() && !stop; ++r) {
        Router& router = *m_routers[r];
        const CSafeString route = router.m_topologyId.ToHALFormatString();
        const std::vector<std::uint8_t> adapters = router.getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
        log.Info("\nActive downstream adapters on %s:", route.get());
        for (const std::uint8_t adapter : adapters)
            log.Info("  Adapter %d", static_cast<int>(adapter));
        FlushOutput(true);
        for (Router* child : std::vector<Router*>(router.m_connectedRouters)) {
            // Adapter 0 means the parent's port is not recorded. With active adapters 3 and 5 the
            // link then uses 3; with none, 0 is passed on and setTargetLinkMode looks for an
            // adapter itself.
            std::uint8_t adapter = child->m_parentDFPAdapter;
            if (adapter == 0 && !adapters.empty())
                adapter = adapters.front();
            log.Info("\nPerforming link configuration on %s adapter %d...", route.get(), static_cast<int>(adapter));
            // RS-FEC is left alone here, except on exerciser links, where setTargetLinkMode puts
            // in the router's own mode.
            status |= setTargetLinkMode(router, *child, TargetLinkMode{speed, width, TARGET_ASYMMETRIC_SYMMETRIC},
                                        RSFEC_UNTOUCHED, supported, VALIDATE_LINK_MODE, ActiveAdapters::Expected,
                                        adapter, USB4_VERSION_SAME_AS_ROUTER, nullptr);
            if (!supported) {
                stop = true;
                break;
            }
            FlushOutput(true);
        }
    }
    log.Info("\n---- End of Setup Link Configuration ----\n\n");
    FlushOutput(true);
    return status;
}
