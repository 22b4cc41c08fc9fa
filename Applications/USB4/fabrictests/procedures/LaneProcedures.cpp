/*
 * Reads and changes the speed, width and lane state of USB4 ports through their lane adapter
 * registers, and starts lane bonding. The register procedures turn the route into text, refuse
 * adapter 255 and then read the hardware afresh on each call, so no link state is cached here. The
 * fastest-speed answers rest on what both lanes have in common: callers pass the lane-0 adapter
 * and the code adds 1 for the other lane. Setting a target speed is only a register write; the
 * link configuration code resets the port afterwards to retrain the link. bondLanes picks the
 * links for a set-up type and sends each through BondLink to initiateLaneBonding.
 */
#include "fabrictests/procedures/LaneProcedures.h"

#include "fabrictests/procedures/DFPLanes.h"
#include "fabrictests/setup/Setup.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <algorithm>
#include <chrono>
#include <exception>

using namespace linkfields;
using namespace SetupAdapter;

namespace {

// Upper limit for the result of getOtherLane; it also catches a result that wrapped below zero.
constexpr std::uint8_t kMaxAdapterNumber = 63;
constexpr char kLaneProceduresHostRoute[] = "0 0 0 0 0 0 0";

// The map's keys are the lane-0 adapters; the map overloads below copy them out and share the
// vector versions. They come out ascending and without duplicates.
std::vector<std::uint8_t> Keys(const std::map<std::uint8_t, EPortTestState>& lanes)
{
    std::vector<std::uint8_t> keys;
    for (const auto& [adapter, state] : lanes)
        keys.push_back(adapter);
    return keys;
}

// Adapter 255 names no connected port.
void RefuseMissingPort(const std::string& route, std::uint8_t adapter)
{
    // Must run before any lane arithmetic: 255 + 1 cast to a byte wraps to 0, so lane 1 would be
    // taken for adapter 0.
    if (adapter == kNoAdapter)
        DoThrow<ZelRunTimeException>("Attempted to configure a port that is non-existent or not connected on %s.",
                                     route.c_str());
}

// Looks up the register's offset before each read. A caller that also writes, as
// setTargetLinkSpeed does, gets the offset itself and uses it for both accesses.
std::uint32_t LaneDword(const std::string& route, std::uint8_t adapter, std::uint16_t dword)
{
    return ReadPort(route, adapter, LaneRegister(route, adapter, dword));
}

// The fastest speed both lanes of the port advertise.
TargetLinkSpeed FastestOfBothLanes(const std::string& route, std::uint8_t adapter)
{
    // ANDing the two dwords keeps just the speed bits that are set on both lanes. With Gen 3 and
    // Gen 4 on lane 0 but only Gen 3 on lane 1, the Gen 4 bit drops out and the result is Gen 3.
    // Gen 2 is the fallback and is not tested.
    const std::uint32_t both =
        LaneDword(route, adapter, LANE_CS_0) & LaneDword(route, static_cast<std::uint8_t>(adapter + 1), LANE_CS_0);
    if ((both & kSupportsGen4) != 0)
        return TARGET_SPEED_GEN4;
    if ((both & kSupportsGen3) != 0)
        return TARGET_SPEED_GEN3;
    return TARGET_SPEED_GEN2;
}

// Speed codes in speed order ("Max Gen" above all).
int SpeedRank(TargetLinkSpeed speed)
{
    switch (speed) {
    case TARGET_SPEED_GEN2:
        return 0;
    case TARGET_SPEED_GEN3:
        return 1;
    case TARGET_SPEED_GEN4:
        return 2;
    // Takes in "Max Gen" and any unknown code, so Slower picks a known speed over either of them.
    default:
        return 3;
    }
}

// A tie returns a. Slower("Max Gen", Gen 3) compares ranks 3 and 1 and gives Gen 3, so "Max Gen"
// acts as "no limit".
TargetLinkSpeed Slower(TargetLinkSpeed a, TargetLinkSpeed b) { return SpeedRank(b) < SpeedRank(a) ? b : a; }

// Bonds the link at the connected port of the route. A false result is logged at abort status with
// the given text; an exception from initiateLaneBonding passes through to the caller.
void BondLink(const char* intro, const char* route, const char* failure)
{
    ZelLogger& log = *CAppState::Log();
    log.Info(intro);
    const std::uint8_t port =
        ConnectionManager::getConnectedRouterPort(route, false, 1, EXERCISER_NO_DELAY, nullptr);
    if (!initiateLaneBonding(route, port))
        log.Abort(failure);
    // The wait comes before the clearing so that packets arriving within these 300 ms are removed
    // from the receive ring too, and do not meet the next step.
    Clock::sleep_for(std::chrono::milliseconds(300));
    HALClearAndAckRxRing();
}

} // namespace

bool isLane0(std::uint8_t adapter, const std::vector<std::uint8_t>& lanes)
{
    return std::find(lanes.begin(), lanes.end(), adapter) != lanes.end();
}

bool isLane0(std::uint8_t adapter, const std::map<std::uint8_t, EPortTestState>& lanes)
{
    return isLane0(adapter, Keys(lanes));
}

std::uint8_t getOtherLane(std::uint8_t adapter, const std::vector<std::uint8_t>& lanes)
{
    // The list alone decides the direction. With lanes {1, 3}, adapter 1 gives 2 and adapter 4
    // gives 3. An adapter 0 that is not listed gives -1, which the cast turns into 255, so the
    // range check below refuses it along with 64 and above.
    const auto other = static_cast<std::uint8_t>(isLane0(adapter, lanes) ? adapter + 1 : adapter - 1);
    if (other > kMaxAdapterNumber)
        DoThrow<ZelRunTimeException>("Invalid Adapter Number: Got Other Adapter %d", static_cast<int>(other));
    return other;
}

std::uint8_t getOtherLane(std::uint8_t adapter, const std::map<std::uint8_t, EPortTestState>& lanes)
{
    return getOtherLane(adapter, Keys(lanes));
}

bool areLanesSamePort(std::uint8_t a, std::uint8_t b, const std::vector<std::uint8_t>& lanes)
{
    // Equal adapters match before the list is consulted, so that case cannot throw. Otherwise only
    // b is looked up: with lanes {1, 3}, a = 2 and b = 1 match, while a = 3 and b = 2 do not,
    // since the other lane of 2 is 1.
    return a == b || a == getOtherLane(b, lanes);
}

bool areLanesSamePort(std::uint8_t a, std::uint8_t b, const std::map<std::uint8_t, EPortTestState>& lanes)
{
    return areLanesSamePort(a, b, Keys(lanes));
}

bool isLinkSpeedSupported(sv_wrapper route, std::uint8_t adapter, SupportedLinkSpeed speed)
{
    const std::string text = RouteText(route);
    RefuseMissingPort(text, adapter);
    // Tests this one adapter. The field is a bit mask, so a lane that supports several speeds
    // answers true for each of them.
    return (kSupportedSpeeds.get(LaneDword(text, adapter, LANE_CS_0)) & speed) != 0;
}

bool isLinkWidthSupported(sv_wrapper route, std::uint8_t adapter, SupportedLinkWidth width)
{
    const std::string text = RouteText(route);
    RefuseMissingPort(text, adapter);
    return (kSupportedWidths.get(LaneDword(text, adapter, LANE_CS_0)) & width) != 0;
}

bool isLinkSpeedEnabled(sv_wrapper route, std::uint8_t adapter, CurrentLinkSpeed speed)
{
    const std::string text = RouteText(route);
    RefuseMissingPort(text, adapter);
    const std::uint32_t dword = LaneDword(text, adapter, LANE_CS_1);
    // Both fields come from a single read. The target is tested as a mask but the current speed
    // for equality, so a lane that merely allows the speed while running at another one gives
    // false.
    return (kTargetSpeed.get(dword) & speed) != 0 && kCurrentSpeed.get(dword) == speed;
}

void setTargetLinkSpeed(sv_wrapper route, std::uint8_t adapter, TargetLinkSpeed speed)
{
    const std::string text = RouteText(route);
    RefuseMissingPort(text, adapter);
    const std::uint16_t offset = LaneRegister(text, adapter, LANE_CS_1);
    // Read, change, write: the register's other fields, lane disable among them, go back as they
    // were read. The offset is looked up once and serves both accesses.
    WritePortDword(text, adapter, offset, kTargetSpeed.put(ReadPort(text, adapter, offset), speed));
}

bool isLaneDisabled(sv_wrapper route, std::uint8_t adapter)
{
    const std::string text = RouteText(route);
    if (adapter == kNoAdapter)
        DoThrow<ZelRunTimeException>("Attempted to configure a port that is non-existent or not connected. on %s",
                                     text.c_str());
    // Answers for the given adapter only; ask again with adapter + 1 for lane 1.
    return kLaneDisable.get(LaneDword(text, adapter, LANE_CS_1)) != 0;
}

TargetLinkSpeed getMaxLinkSpeedSingleRouter(sv_wrapper route, std::uint8_t adapter)
{
    const std::string text = RouteText(route);
    RefuseMissingPort(text, adapter);
    return FastestOfBothLanes(text, adapter);
}

TargetLinkSpeed getCableSupport(sv_wrapper route, std::uint8_t adapter)
{
    const std::string text = RouteText(route);
    RefuseMissingPort(text, adapter);
    // On a version 1.0 router the cable registers are not consulted and the lanes' common speed
    // stands in for the cable's.
    if (ConnectionManager::getUSB4Version(CSafeString(text.c_str())) == USB4_VERSION_1_0)
        return FastestOfBothLanes(text, adapter);
    const std::uint32_t cs18 = ReadPort(text, adapter, PortRegister(text, adapter, PORT_CS_18));
    // Tested from the fastest down, so a cable with both bits set counts as Gen 4; with neither
    // set the answer is Gen 2.
    if (kCableGen4.get(cs18) != 0)
        return TARGET_SPEED_GEN4;
    if (kCableGen3.get(cs18) != 0)
        return TARGET_SPEED_GEN3;
    return TARGET_SPEED_GEN2;
}

void ConfigureDisconnectedPort(sv_wrapper route, std::uint8_t adapter, TargetLinkSpeed speed, TargetLinkWidth width)
{
    const std::string text = RouteText(route);
    RefuseMissingPort(text, adapter);
    // "Max Gen" is a request and not a speed a lane reports, so it is resolved to a real one
    // before the target field is written.
    if (speed == TARGET_SPEED_MAX_GEN)
        speed = FastestOfBothLanes(text, adapter);
    setTargetLinkSpeed(route, adapter, speed);
    const CSafeString safeRoute(text.c_str());
    if (isLaneDisabled(route, adapter))
        enableDFPLane(safeRoute, adapter);
    const auto lane1 = static_cast<std::uint8_t>(adapter + 1);
    // Lane 1 carries the width: enabled for x2, disabled for x1. Its state is read first, so a
    // lane that is already right is left alone. An unknown width throws at the end, after the
    // speed and lane 0 have been dealt with.
    if (width == TARGET_WIDTH_X2) {
        if (isLaneDisabled(route, lane1))
            enableDFPLane(safeRoute, lane1);
    } else if (width == TARGET_WIDTH_X1) {
        if (!isLaneDisabled(route, lane1))
            disableDFPLane(safeRoute, lane1);
    } else {
        DoThrow<ZelRunTimeException>("Internal Error: Invalid Target Link Width: 0x%X", static_cast<unsigned>(width));
    }
}

TargetLinkSpeed getMaxLinkSpeed(sv_wrapper dfpRoute, sv_wrapper ufpRoute, std::uint8_t dfpAdapter,
                                std::uint8_t ufpAdapter, TargetLinkSpeed analyzerSpeed)
{
    const std::string dfp = RouteText(dfpRoute);
    const std::string ufp = RouteText(ufpRoute);
    // Checked here and not through RefuseMissingPort, so that the message tells which end of the
    // link is missing.
    if (dfpAdapter == kNoAdapter)
        DoThrow<ZelRunTimeException>("Attempted to configure a DFP port that is non-existent or not connected on %s.",
                                     dfp.c_str());
    if (ufpAdapter == kNoAdapter)
        DoThrow<ZelRunTimeException>("Attempted to configure a UFP port that is non-existent or not connected on %s.",
                                     ufp.c_str());
    const TargetLinkSpeed dfpMax = FastestOfBothLanes(dfp, dfpAdapter);
    const TargetLinkSpeed ufpMax = FastestOfBothLanes(ufp, ufpAdapter);
    ZelLogger& log = *CAppState::Log();
    // Only a second port slower than the first is reported; a faster one does not limit the first
    // port.
    if (SpeedRank(ufpMax) < SpeedRank(dfpMax))
        log.Abort("Test requires UUT to run at the max supported speed. UUT supports %s, but Compliance Device "
                  "supports %s.",
                  Setup::targetLinkSpeedString(dfpMax), Setup::targetLinkSpeedString(ufpMax));
    if (SpeedRank(dfpMax) > SpeedRank(analyzerSpeed))
        log.Abort("Test requires UUT to run at the max supported speed. UUT supports %s, but Analyzer supports %s.",
                  Setup::targetLinkSpeedString(dfpMax), Setup::targetLinkSpeedString(analyzerSpeed));
    // The limits combine in any order. With Gen 4 and Gen 3 ports and an analyzer at "Max Gen",
    // the inner call gives Gen 3 and the outer one keeps it.
    return Slower(Slower(dfpMax, ufpMax), analyzerSpeed);
}

void VerifyLinkMode(sv_wrapper route, std::uint8_t adapter, CurrentLinkSpeed speed, CurrentLinkWidth width)
{
    const std::string text = RouteText(route);
    RefuseMissingPort(text, adapter);
    // One read supplies both fields, so the speed and width that are compared belong to the same
    // moment.
    const std::uint32_t dword = LaneDword(text, adapter, LANE_CS_1);
    const auto currentSpeed = static_cast<CurrentLinkSpeed>(kCurrentSpeed.get(dword));
    const auto currentWidth = static_cast<CurrentLinkWidth>(kCurrentWidth.get(dword));
    ZelLogger& log = *CAppState::Log();
    log.Info("Link on %s Adapter %u is configured to %s %s", text.c_str(), static_cast<unsigned>(adapter),
             Setup::currentLinkSpeedString(currentSpeed), Setup::currentLinkWidthString(currentWidth));
    if (currentSpeed != speed)
        log.Fail("The Current Link Speed is %s, when %s was expected.", Setup::currentLinkSpeedString(currentSpeed),
                 Setup::currentLinkSpeedString(speed));
    if (currentWidth != width)
        log.Fail("The Current Link Width is %s, when %s was expected.", Setup::currentLinkWidthString(currentWidth),
                 Setup::currentLinkWidthString(width));
}

bool initiateLaneBonding(sv_wrapper route, std::uint8_t adapter)
{
    const std::string text = RouteText(route);
    try {
        // A false result and an exception are kept apart: false is logged with both lane states
        // and returned for the caller to judge, while an exception is rethrown below with the
        // router and port added.
        const bool bonded = ConnectionManager::laneBonding(text, adapter, LANE_BONDING_VERIFY);
        if (!bonded) {
            const EAdapterState lane0 = ConnectionManager::getLaneAdapterState(text.c_str(), adapter);
            const EAdapterState lane1 =
                ConnectionManager::getLaneAdapterState(text.c_str(), static_cast<std::uint8_t>(adapter + 1));
            CAppState::Log()->Error("Bonding lanes failed for router %s port %u, lane 0 state: %s, lane 1 state: %s.",
                                    text.c_str(), static_cast<unsigned>(adapter),
                                    CUSB4Helper::AdapterStateStr(lane0), CUSB4Helper::AdapterStateStr(lane1));
        }
        return bonded;
    } catch (const TEST_STATUS&) {
        // A TEST_STATUS carries no text to pass on, unlike the std::exception case. Neither
        // handler returns a value, so both rely on DoThrow leaving the function.
        DoThrow<ZelRunTimeException>("Error during lanes Bonding for router %s port %u", text.c_str(),
                                     static_cast<unsigned>(adapter));
    } catch (const std::exception& e) {
        DoThrow<ZelRunTimeException>("Error during lanes Bonding for router %s port %u: %s", text.c_str(),
                                     static_cast<unsigned>(adapter), e.what());
    }
}

int bondLanes(SETUP_TYPE type, sv_wrapper rutRoute)
{
    const std::string rut = RouteText(rutRoute);
    // AN_HUB_UFP1 and AN_DEV_UFP1 bond the host link alone and AN_HOST_DFP1 the router's own link
    // alone. AN_HUB_UFP2, AN_HUB_DFP1 and AN_HUB_DFP2 bond both, the host link first.
    const bool hostLink = type == AN_HUB_UFP2 || type == AN_HUB_DFP1 || type == AN_HUB_DFP2 || type == AN_HUB_UFP1 ||
                          type == AN_DEV_UFP1;
    const bool rutLink = type != AN_HUB_UFP1 && type != AN_DEV_UFP1;
    if (hostLink)
        BondLink("Trying to bond lanes for host DFP link...", kLaneProceduresHostRoute, "\nLane Bonding Failed on host DFP link.\n");
    if (rutLink)
        BondLink("Trying to bond lanes for RUT DFP link...", rut.c_str(), "\nLane Bonding Failed on RUT DFP link.\n");
    return 0;
}
