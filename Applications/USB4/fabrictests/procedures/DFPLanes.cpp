/*
 * Resets downstream ports, switches their lanes on and off, moves a port between one lane and two,
 * and counts the re-timers on a link. initiateDownstreamPortReset only pulses the reset; waiting
 * for the lanes is a separate step, done by ResetAndWait for the single-lane functions and by a
 * poll in disableSetupDFPLanes. The steps that change a link end by clearing the receive ring, so
 * that its notifications are not left for the next request. Lane 1 is reached as the adapter
 * number after lane 0, so the single-lane functions must be given lane 0.
 */
#include "fabrictests/procedures/DFPLanes.h"

#include "procedures/internal/LinkFields.h"

#include "fabrictests/core/SBAccess.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <chrono>

using namespace linkfields;
using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kBondedWidth = 2;
// Re-timers are counted by reading the sideband Metadata register of each index in turn.
constexpr std::uint8_t kSbMetadataRegister = 9;
constexpr std::uint8_t kMaxRetimers = 6;

// A bare status thrown inside names the procedure it came out of.
template <typename Body>
void NamingFailures(const char* text, Body body)
{
    try {
        body();
    } catch (const TEST_STATUS&) {
        // Only a bare status is replaced. A nested procedure that has already named itself throws
        // another type, which passes through, so the innermost name is the one reported.
        DoThrow<ZelRunTimeException>("%s", text);
    }
}

void LaneSwitch(const CSafeString& route, std::uint8_t adapter, bool disable)
{
    const std::string text(route.get());
    const int offset = LaneCapabilityOrFirst(text, adapter);
    if (disable)
        ConnectionManager::disableLaneDownstream(route, adapter, offset);
    else
        ConnectionManager::enableLaneDownstream(route, adapter, offset);
    HALClearAndAckRxRing();
    CAppState::Log()->Info(disable ? "Lane %u disabled." : "Lane %u enabled.", static_cast<unsigned>(adapter));
}

// Resets the port and waits for lane 0 in CL0; a lane that does not come back throws the bare abort status.
void ResetAndWait(const CSafeString& route, std::uint8_t adapter, const char* timeoutText)
{
    // The pulse returns before the lanes are trained, hence the poll after it.
    initiateDownstreamPortReset(route, adapter);
    if (!ConnectionManager::pollForCL0(route.get(), adapter)) {
        CAppState::Log()->Error(timeoutText);
        throw TEST_STATUS_ABORT;
    }
    // The pause comes before the clearing, so notifications that arrive shortly after CL0 are
    // dropped as well.
    Clock::sleep_for(150ms);
    HALClearAndAckRxRing();
}

EAdapterState LaneState(const CSafeString& route, std::uint8_t adapter)
{
    return ConnectionManager::getLaneAdapterState(route.get(), adapter);
}

} // namespace

std::uint8_t getNumRetimers(SBAccess& access)
{
    // Indexes are asked from 1 upwards and the first silent one ends the count: if 1 and 2 answer
    // and 3 does not, the result is 2. Silence at index 1 gives 0, and six answers give 6 without
    // asking further.
    for (std::uint8_t index = 1; index <= kMaxRetimers; ++index) {
        std::uint8_t noResponse = 0;
        std::uint8_t resultCode = 0;
        const std::uint32_t value =
            access.read(kSbMetadataRegister, 4, PORT_CAP_TARGET_RETIMER, SB_READ, &noResponse, &resultCode, index);
        // Tested before the failure value, because no response is the normal end of the chain,
        // while a failed access with a response is an error.
        if (noResponse == 1)
            return static_cast<std::uint8_t>(index - 1);
        if (value == SB_ACCESS_FAILED)
            DoThrow<ZelRunTimeException>("Unable to check for retimers on the link. SB Access failed.");
    }
    return kMaxRetimers;
}

void initiateDownstreamPortReset(const CSafeString& route, std::uint8_t adapter)
{
    NamingFailures("In testCommon::initiateDownstreamPortReset(...)", [&] {
        const std::string text(route.get());
        ZelLogger& log = *CAppState::Log();
        log.Info("Initiate Downstream Port Reset, Adapter %u", static_cast<unsigned>(adapter));
        const unsigned char port = findCapabilityPointer(text.c_str(), adapter, USB4_PORT_CAPABILITY);
        // For an adapter that is not the primary one of its port, nothing is reset and no warning
        // is logged; only the ring is cleared.
        if (ConfigurationSpaceAccess::isPrimaryPort(adapter, text.c_str(), EXERCISER_NO_DELAY)) {
            if (port != 0) {
                const auto cs19 = static_cast<std::uint16_t>(port + PORT_CS_19);
                log.Info("Set DPR bit value to 1.");
                WritePortField(text, adapter, cs19, kDownstreamPortReset, 1);
                log.Info("Wait 10ms...");
                Clock::sleep_for(10ms);
                log.Info("Set DPR bit value to 0.");
                WritePortField(text, adapter, cs19, kDownstreamPortReset, 0);
            } else {
                log.Warning("Capability %u was not found in port %u, router %s.",
                            static_cast<unsigned>(USB4_PORT_CAPABILITY), static_cast<unsigned>(adapter), text.c_str());
            }
        }
        HALClearAndAckRxRing();
    });
}

void disableDFPLane(const CSafeString& route, std::uint8_t adapter)
{
    NamingFailures("In testCommon::disableDFPLane(...)", [&] { LaneSwitch(route, adapter, true); });
}

void enableDFPLane(const CSafeString& route, std::uint8_t adapter)
{
    NamingFailures("In testCommon::enableDFPLane(...)", [&] { LaneSwitch(route, adapter, false); });
}

void disableSetupDFPLanes(const CSafeString& route)
{
    const std::string text(route.get());
    const std::uint32_t cs1 = ReadRouter(text, ROUTER_CS_1);
    const auto upstream = static_cast<int>(kUpstreamAdapter.get(cs1));
    const auto maxAdapter = static_cast<int>(kMaxAdapter.get(cs1));
    if (maxAdapter == 0)
        return;
    NamingFailures("In testCommon::disableSetupDFPLanes(...)", [&] {
        ZelLogger& log = *CAppState::Log();
        // Going down from the highest number meets lane 1 of a port before lane 0, so a bonded
        // pair is dealt with while lane 0 is still enabled. The counter is signed because the
        // extra decrement below may take it under zero.
        for (int i = maxAdapter; i >= 1; --i) {
            const auto adapter = static_cast<std::uint8_t>(i);
            unsigned int type = 0;
            EUSB4EventCode code = NO_ERROR;
            HALReadDwordFromUSB4ConfigurationSpace(text.c_str(), adapter, kPort, ADP_CS_2, &type, ALLOW_FAIL_ANY,
                                                   &code, nullptr);
            // An address error means that no adapter answers to this number, so the walk goes on;
            // any other error ends it.
            if (code == ERR_ADDR)
                continue;
            if (code != NO_ERROR) {
                log.Error("HAL Error: Failed to read from: route %s, cs PORT, port %u, offset %u", text.c_str(),
                          static_cast<unsigned>(adapter), static_cast<unsigned>(ADP_CS_2));
                throw TEST_STATUS_ABORT;
            }
            if (kAdapterType.get(type) != kLaneAdapterType)
                continue;
            // The upstream port and the adapter below it are spared.
            if (i == upstream || i == upstream + 1) {
                // Steps over the partner lane too. With upstream 3, the match at 4 lowers the
                // counter to 3 and the loop then goes on at 2.
                --i;
                continue;
            }
            const int offset = LaneCapabilityOrFirst(text, adapter);
            const bool lane1 = !ConfigurationSpaceAccess::isPrimaryPort(adapter, text.c_str(), EXERCISER_NO_DELAY);
            // A lane 1 that is still bonded is not disabled straight away: the port is reset
            // through lane 0, the number below, and lane 1 has to reach CL0 first. When the walk
            // comes to lane 0, this branch is not taken.
            if (lane1 && kCurrentWidth.get(ReadPort(text, adapter, static_cast<std::uint16_t>(offset + LANE_CS_1))) ==
                             kBondedWidth) {
                initiateDownstreamPortReset(route, static_cast<std::uint8_t>(adapter - 1));
                if (!ConnectionManager::pollForCL0(text, adapter)) {
                    log.Error("Lane initialization timed out while disabling DFP lanes.");
                    throw TEST_STATUS_ABORT;
                }
            }
            Clock::sleep_for(200ms);
            ConnectionManager::disableLaneDownstream(route, adapter, offset);
            // Leaves time for the notifications of the disabled lane to arrive before the ring is
            // cleared.
            Clock::sleep_for(200ms);
            HALClearAndAckRxRing();
        }
    });
}

// Whatever the starting state, the way out is lane 0 in CL0 and lane 1 disabled. Both lanes up
// need a reset only when they are bonded; a lane 0 that is not in CL0 has the whole port brought
// up again first; and a lane 0 in CL0 with lane 1 in some other state goes straight to disabling
// lane 1. A timeout leaves as the bare abort status, since this function does not use
// NamingFailures.
void enterOneSingleLaneMode(const CSafeString& route, std::uint8_t adapter)
{
    const auto lane1 = static_cast<std::uint8_t>(adapter + 1);
    const EAdapterState s0 = LaneState(route, adapter);
    const EAdapterState s1 = LaneState(route, lane1);
    if (s0 == ADAPTER_STATE_CL0 && s1 == ADAPTER_STATE_DISABLED) {
        CAppState::Log()->Info("One Single Lane Mode Already Established.");
        return;
    }
    if (s0 == ADAPTER_STATE_CL0 && s1 == ADAPTER_STATE_CL0) {
        const std::string text(route.get());
        if (kCurrentWidth.get(ReadPort(text, adapter, LaneRegister(text, adapter, LANE_CS_1))) == kBondedWidth)
            ResetAndWait(route, adapter, "Lane initialization timed out while entering single-lane mode.");
    } else if (s0 != ADAPTER_STATE_CL0) {
        // Lane 1 is up without lane 0 here, so it is taken down before both lanes are enabled and
        // reset together.
        if (s1 == ADAPTER_STATE_CL0)
            disableDFPLane(route, lane1);
        enableDFPLane(route, adapter);
        enableDFPLane(route, lane1);
        ResetAndWait(route, adapter, "Lane initialization timed out while waiting for enabled lanes to come to CL0.");
    }
    disableDFPLane(route, lane1);
    Clock::sleep_for(150ms);
    HALClearAndAckRxRing();
}

void exitOneSingleLaneMode(const CSafeString& route, std::uint8_t adapter)
{
    const auto lane1 = static_cast<std::uint8_t>(adapter + 1);
    // Only the two states count, not the width, so two lanes in CL0 that are not bonded are
    // already out of single-lane mode.
    if (LaneState(route, adapter) == ADAPTER_STATE_CL0 && LaneState(route, lane1) == ADAPTER_STATE_CL0) {
        CAppState::Log()->Info("Port is out of Single Lane Mode.");
        return;
    }
    // Only lane 1 is switched on, as lane 0 is expected to be enabled already. The wait afterwards
    // polls lane 0, so returning does not show that lane 1 has reached CL0.
    enableDFPLane(route, lane1);
    ResetAndWait(route, adapter, "Lane initialization timed out.");
}
