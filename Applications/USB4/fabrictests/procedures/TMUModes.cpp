/*
 * Puts a link into one of the named TMU modes. setTMUMode works out the current mode from the
 * registers, refuses unsupported changes before it writes anything, and posts the host's time to
 * the lower routers if the TMU was off. It then opens a time disruption, disables time sync, lets
 * WriteMode do the change, and closes the disruption after the converge wait.
 * setLocalTimeOnTMURouter opens and closes a disruption of its own, so it has to run before that
 * sequence.
 */
#include "fabrictests/procedures/TMUModes.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "internal/TMULink.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <array>
#include <chrono>
#include <cmath>

using CM = ConnectionManager;

namespace {

// Indexed directly by the mode value, so the order must match ESupportedTMUModes.
constexpr std::array<char const*, 5> kModeTexts{"Off", "LowRes", "HiFi-Uni", "HiFi-Bi", "HiFi-EnhancedUni"};
constexpr std::uint64_t kInitialPostTime = 0xFFFFFFFF00000001ull;
constexpr std::uint64_t kLocalTimeTolerance = 100000000; // ns
// Local time counts in units of 1/65536 ns: a reading of 65536000 is 1000 ns.
constexpr double kTimeUnitsPerNs = 65536.0;
constexpr auto kPostTimeWait = std::chrono::milliseconds(1000);
// Enhanced uni-directional mode: adapter time-sync interval, DirSwitch N and the replenish values.
constexpr std::uint16_t kEnhancedInterval = 16;
constexpr std::uint8_t kEnhancedDirSwitchN = 255;
constexpr std::uint16_t kReplenishTimeout = 3125;
constexpr std::uint16_t kReplenishThreshold = 0;
constexpr std::uint8_t kReplenishN = 30;

// Enhanced uni-directional mode is deliberately outside this test, as it is switched through other
// registers and has its own branches in WriteMode.
bool IsUniMode(unsigned mode) { return mode == TMU_MODE_LOWRES || mode == TMU_MODE_HIFI_UNI; }

TmuParameters ParametersOf(unsigned mode) { return mode == TMU_MODE_LOWRES ? kLowResParameters : kHiFiParameters; }

// Only the major number decides: 1.0 throws, 2.0 passes.
void RefuseEnhanced(char const* which, std::array<std::uint8_t, 2> const& version)
{
    if (version[0] < 2)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Attempted to set TMU Enhanced Uni-Directional Mode on %s Router, which supports "
                                     "USB4 Ver. %u.%u. Minimum USB4 Ver. 2.0 Required.",
                                     which, unsigned(version[0]), unsigned(version[1]));
}

// The order of the tests matters. A set uni-directional bit settles the mode together with the
// interval of the upper router, where 16 gives HiFi-Uni and 17 gives LowRes. Otherwise a non-zero
// interval on the lower router means HiFi-Bi.
unsigned CurrentMode(TmuLink const& link, std::array<std::uint8_t, 2> const& dfpVersion)
{
    if (CM::getEnableUniDirectionalMode(link.dfp, link.dfpPort))
        return CM::getTSPacketInterval(link.dfp) < 17 ? TMU_MODE_HIFI_UNI : TMU_MODE_LOWRES;
    if (CM::getTSPacketInterval(link.ufp) != 0)
        return TMU_MODE_HIFI_BI;
    // The version test comes first so that the enhanced bit is read only from routers of major
    // version 2 or later.
    if (dfpVersion[0] >= 2 && CM::getEnableEnhancedUniDirectionalMode(link.dfp, link.dfpPort))
        return TMU_MODE_HIFI_ENHANCED_UNI;
    return TMU_MODE_OFF;
}

void EnhancedOn(sv_wrapper route, std::uint8_t adapter)
{
    CM::setAdapterTimeSyncInterval(route, adapter, kEnhancedInterval);
    CM::setEnableEnhancedUniDirectionalMode(route, adapter, true);
    CM::setDirSwitchN(route, adapter, kEnhancedDirSwitchN);
}

// DirSwitch N is left as EnhancedOn wrote it; interval and enable bit are what switch the mode
// off.
void EnhancedOff(sv_wrapper route, std::uint8_t adapter)
{
    CM::setAdapterTimeSyncInterval(route, adapter, 0);
    CM::setEnableEnhancedUniDirectionalMode(route, adapter, false);
}

void SetParameters(CSafeString const& route, TmuParameters parameters)
{
    CM::setTMUModeParameters(route, parameters.window, parameters.averaging);
}

// Expects time sync to be disabled already and unsupported changes to be refused by setTMUMode.
// The uni-directional modes keep the interval on the upper router of a link and HiFi-Bi keeps it
// on the lower one, which is also where CurrentMode looks. With a hub each step is repeated for
// the link between host and hub.
void WriteMode(TmuLink const& link, unsigned current, unsigned requested)
{
    const bool hub = link.hub;
    if (current == TMU_MODE_OFF && IsUniMode(requested)) {
        const std::uint16_t interval = requested == TMU_MODE_LOWRES ? kLowResInterval : kHiFiInterval;
        // The parameters go to the lower router of the link, while the interval goes to the upper
        // one.
        SetParameters(link.ufp, ParametersOf(requested));
        CM::setTSPacketInterval(link.dfp, interval);
        CM::setEnableUniDirectionalMode(link.dfp, link.dfpPort, true);
        CM::setEnableUniDirectionalMode(link.ufp, link.ufpUpstream, true);
        // Time sync starts only after interval and direction are set at both ends. The host link
        // follows with its own writes.
        link.timeSyncOn(false);
        if (hub) {
            CM::setTSPacketInterval(link.host, interval);
            CM::setEnableUniDirectionalMode(link.host, link.hostPort, true);
            CM::setEnableUniDirectionalMode(link.dfp, link.dfpUpstream, true);
            link.timeSyncOn(true);
        }
    } else if (current == TMU_MODE_OFF && requested == TMU_MODE_HIFI_BI) {
        // HiFi-Bi takes its interval at the lower router, so for the hub link below it is written
        // to dfp rather than to the host.
        SetParameters(link.ufp, kHiFiParameters);
        CM::setEnableUniDirectionalMode(link.dfp, link.dfpPort, false);
        CM::setEnableUniDirectionalMode(link.ufp, link.ufpUpstream, false);
        CM::setTSPacketInterval(link.ufp, kHiFiInterval);
        link.timeSyncOn(false);
        if (hub) {
            CM::setEnableUniDirectionalMode(link.host, link.hostPort, false);
            CM::setEnableUniDirectionalMode(link.dfp, link.dfpUpstream, false);
            CM::setTSPacketInterval(link.dfp, kHiFiInterval);
            link.timeSyncOn(true);
        }
    } else if (current == TMU_MODE_OFF && requested == TMU_MODE_HIFI_ENHANCED_UNI) {
        SetParameters(link.ufp, kHiFiParameters);
        // Replenish values are written to the downstream port only, before the enhanced mode is
        // enabled at either end.
        CM::setTMUReplenish(link.dfp, link.dfpPort, kReplenishTimeout, kReplenishThreshold, kReplenishN);
        EnhancedOn(link.ufp, link.ufpUpstream);
        EnhancedOn(link.dfp, link.dfpPort);
        CM::setDisableTimeSync(link.ufp, link.ufpUpstream, false);
        CM::setDisableTimeSync(link.dfp, link.dfpPort, false);
        if (hub) {
            // The hub is the lower router of the host link and therefore gets the HiFi parameters
            // too.
            SetParameters(link.dfp, kHiFiParameters);
            CM::setTMUReplenish(link.host, link.hostPort, kReplenishTimeout, kReplenishThreshold, kReplenishN);
            EnhancedOn(link.dfp, link.dfpUpstream);
            EnhancedOn(link.host, link.hostPort);
            CM::setDisableTimeSync(link.dfp, link.dfpUpstream, false);
            CM::setDisableTimeSync(link.host, link.hostPort, false);
        }
    } else if (current != TMU_MODE_OFF && current != TMU_MODE_HIFI_ENHANCED_UNI && requested != TMU_MODE_OFF) {
        const bool uni = IsUniMode(requested);
        CM::setEnableUniDirectionalMode(link.dfp, link.dfpPort, uni);
        // The interval register of the mode being left is not cleared, only that of the new mode
        // is written.
        if (requested == TMU_MODE_HIFI_BI)
            CM::setTSPacketInterval(link.ufp, kHiFiInterval);
        else
            CM::setTSPacketInterval(link.dfp, requested == TMU_MODE_LOWRES ? kLowResInterval : kHiFiInterval);
        SetParameters(link.ufp, ParametersOf(requested));
        CM::setEnableUniDirectionalMode(link.ufp, link.ufpUpstream, uni);
        link.timeSyncOn(false);
        if (hub) {
            CM::setEnableUniDirectionalMode(link.host, link.hostPort, uni);
            if (requested == TMU_MODE_HIFI_BI)
                CM::setTSPacketInterval(link.dfp, kHiFiInterval);
            else
                CM::setTSPacketInterval(link.host, requested == TMU_MODE_LOWRES ? kLowResInterval : kHiFiInterval);
            SetParameters(link.dfp, ParametersOf(requested));
            CM::setEnableUniDirectionalMode(link.dfp, link.dfpUpstream, uni);
            link.timeSyncOn(true);
        }
    } else if (current == TMU_MODE_HIFI_BI) { // to off
        CM::setTSPacketInterval(link.ufp, 0);
        if (hub)
            CM::setTSPacketInterval(link.dfp, 0);
    } else if (current == TMU_MODE_HIFI_ENHANCED_UNI) { // to off
        EnhancedOff(link.ufp, link.ufpUpstream);
        EnhancedOff(link.dfp, link.dfpPort);
        if (hub) {
            EnhancedOff(link.dfp, link.dfpUpstream);
            EnhancedOff(link.host, link.hostPort);
        }
    } else if (IsUniMode(current)) { // to off
        // The interval is cleared before the direction bits. Both have to go, since a set
        // uni-directional bit alone would make CurrentMode report HiFi-Uni.
        CM::setTSPacketInterval(link.dfp, 0);
        CM::setEnableUniDirectionalMode(link.dfp, link.dfpPort, false);
        CM::setEnableUniDirectionalMode(link.ufp, link.ufpUpstream, false);
        if (hub) {
            CM::setTSPacketInterval(link.host, 0);
            CM::setEnableUniDirectionalMode(link.host, link.hostPort, false);
            CM::setEnableUniDirectionalMode(link.dfp, link.dfpUpstream, false);
        }
    }
    // Off to off: nothing further.
}

// Writes a verbose entry with pass status, so progress details do not count as a warning or
// failure.
template <typename... Args>
void Detail(bool flush, char const* format, Args const&... args)
{
    Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, format, args...);
    if (flush)
        FlushOutput(true);
}

} // namespace

CSafeString getTMUModeStr(ESupportedTMUModes mode)
{
    // The bounds test lets setTMUMode pass an unknown mode here while it builds a message.
    return mode < kModeTexts.size() ? kModeTexts[mode] : "Unknown";
}

void setTMUMode(SETUP_TYPE type, sv_wrapper dfpRoute, sv_wrapper ufpRoute, ESupportedTMUModes mode)
{
    // The link and the versions are read up front, as the checks below need them and nothing may
    // be written until these have passed.
    const TmuLink link = TmuLink::Between(type, dfpRoute, ufpRoute);
    const std::array<std::uint8_t, 2> dfpVersion = CM::getRouterUSB4Version(link.dfp);
    const std::array<std::uint8_t, 2> ufpVersion = CM::getRouterUSB4Version(link.ufp);
    if (mode == TMU_MODE_HIFI_ENHANCED_UNI) {
        RefuseEnhanced("DFP", dfpVersion);
        RefuseEnhanced("UFP", ufpVersion);
        // The host counts only with a hub, where its link to the hub has to run the enhanced mode
        // as well.
        if (link.hub)
            RefuseEnhanced("Host", CM::getRouterUSB4Version(link.host));
    }

    const unsigned current = CurrentMode(link, dfpVersion);
    // The enhanced mode can be entered only from off.
    const bool toEnhancedFromOn = mode == TMU_MODE_HIFI_ENHANCED_UNI && current != TMU_MODE_OFF &&
                                  current != TMU_MODE_HIFI_ENHANCED_UNI;
    // It can be left only to off, so a request for the enhanced mode while it is already active is
    // refused too.
    const bool fromEnhanced = current == TMU_MODE_HIFI_ENHANCED_UNI && mode != TMU_MODE_OFF;
    if (toEnhancedFromOn || fromEnhanced)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Switching from %s TMU Mode to %s TMU Mode is not supported by the USB4 Spec.",
                                     getTMUModeStr(ESupportedTMUModes(current)).get(), getTMUModeStr(mode).get());
    // Refused before anything is written, so that no time disruption is left behind.
    if (mode > TMU_MODE_HIFI_ENHANCED_UNI)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unknown TMU Mode: %u", unsigned(mode));

    Log().Info("\nSwitching to TMU %s from %s...", getTMUModeStr(mode).get(),
               getTMUModeStr(ESupportedTMUModes(current)).get());
    if (current == TMU_MODE_OFF) {
        Log().Info("Setting Local Time on Device Routers...");
        // The hub gets its time before the router below it. Without a hub only the lower router is
        // set.
        if (link.hub)
            setLocalTimeOnTMURouter(link.dfp);
        setLocalTimeOnTMURouter(link.ufp);
    }
    Log().Info("Begin Time Disruption Event.");
    link.disrupt(true);
    Log().Info("Disabling TMU on all Lane Adapters in the setup...");
    link.disableTimeSync();
    // Relies on the time sync bits set by the previous call; WriteMode clears them again only when
    // the new mode is not off.
    WriteMode(link, current, mode);
    Log().Info("Waiting %u ms for TMU to converge...", unsigned(kConvergeWait.count()));
    Clock::sleep_for(kConvergeWait);
    Log().Info("Ending Time Disruption Event.");
    // Closed after the wait, so that the routers converge while time is still marked as disrupted.
    link.disrupt(false);
}

// Takes the host's local time as the reference, posts it to the router and checks once, after a
// wait of one second if needed, whether Post Time went to 0. Neither a Post Time that stays
// non-zero nor a deviating clock stops the caller: both end as warnings.
void setLocalTimeOnTMURouter(sv_wrapper route)
{
    // The wrapper carries a length, so a terminated copy is made for the %s arguments.
    const std::string text(route.data(), route.size());
    char const* name = text.c_str();
    Detail(true, "\nPerforming Initial Time Posting on %s...", name);
    const double start = CM::getLocalTime(kHostRouteText);
    CM::setTimeDisruption(route, true);

    // Post Local Time is written in whole nanoseconds, so the reading is divided first: 65536000
    // units become 1000.
    const auto postLocal = static_cast<std::uint64_t>(start / kTimeUnitsPerNs);
    Detail(true, "Writing Post Local Time on %s: %#llx", name, static_cast<unsigned long long>(postLocal));
    CM::setPostLocalTime(route, postLocal);
    Detail(true, "Post Local Time on %s: %#llx ...", name,
            static_cast<unsigned long long>(CM::getPostLocalTime(route)));
    Detail(true, "Writing Post Time on %s: %#llx ", name, static_cast<unsigned long long>(kInitialPostTime));
    CM::setPostTime(route, kInitialPostTime);
    Detail(true, "Writing Post Time High on %s: 0x%x ", name, 0u);
    // Written after the low part, so both halves are in place before the first poll.
    CM::setPostTimeHigh(route, 0);

    Detail(true, "Polling on %s until Post Time = 0 (max counter = %d) ...", name, 1);
    std::uint64_t postTime = CM::getPostTime(route);
    double local = CM::getLocalTime(route);
    // A Post Time of 0 is the sign that the router has taken over the posted time. Otherwise local
    // time is read again with the second poll, so that both values belong to the same moment.
    if (postTime != 0) {
        Clock::sleep_for(kPostTimeWait);
        postTime = CM::getPostTime(route);
        local = CM::getLocalTime(route);
        Detail(true, "%d: Post Time = %#llx", 1, static_cast<unsigned long long>(postTime));
    } else {
        Detail(false, "%d: Post Time = %#llx", 1, 0ull);
    }
    Detail(false, "Current Local Time: %.0f = %#llx [ns]", local,
            static_cast<unsigned long long>(local / kTimeUnitsPerNs));
    // Ended whether or not the poll succeeded, so the router is not left in disruption when the
    // warnings below are logged.
    CM::setTimeDisruption(route, false);

    if (postTime != 0)
        Log().Write(TEST_STATUS_WARNING, "Router at %s did not set Post Time to 0 in %u attempts (Post Time is: %#llx)",
                    name, 1u, static_cast<unsigned long long>(postTime));
    // The absolute value is taken while still in floating point, so a router behind the host does
    // not wrap round in the unsigned result.
    const auto difference = static_cast<std::uint64_t>(std::fabs(local - start) / kTimeUnitsPerNs);
    if (difference > kLocalTimeTolerance)
        Log().Write(TEST_STATUS_WARNING, "Expected Local Time doesn't match. \nExpected: %#llx  <  Actual: %#llx",
                    static_cast<unsigned long long>(kLocalTimeTolerance), static_cast<unsigned long long>(difference));
    Detail(true, "");
}
