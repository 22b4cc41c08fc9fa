/*
 * Moves a link into CL0s, CL1 or CL2 and back out by rewriting one lane dword at each of the two
 * facing adapters. Entry first runs its checks over both ends, and a failed one logs a line and
 * returns false before the first register write, so a refused transition leaves the link as it
 * was. After the checks come the PM Secondary roles, then the enables, then a fixed wait. Exit has
 * no such checks: it clears the enables at both ends and judges the result by the downstream lane
 * alone.
 */
#include "fabrictests/procedures/CLxTransitions.h"

#include "procedures/internal/LinkFields.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <array>
#include <chrono>

using namespace linkfields;

namespace {

struct ClxRow
{
    const char* text;
    Field support;
    // The enables a transition sets: CL0s and CL1 both set CL0s and CL1 Enable.
    std::uint32_t enables;
};

// Indexed directly by CLxSTATE, so the rows must stay in the order of its values: state 2 picks
// the CL2 row, with its own support bit and three enables.
constexpr std::array<ClxRow, 3> kClxRows = {{
    {"CL0s", kCl0sSupport, kCl0sEnable.mask | kCl1Enable.mask},
    {"CL1", kCl1Support, kCl0sEnable.mask | kCl1Enable.mask},
    {"CL2", kCl2Support, kCl0sEnable.mask | kCl1Enable.mask | kCl2Enable.mask},
}};

constexpr std::uint32_t kCLxTransitionsBondedWidth = 2;
constexpr std::uint32_t kStateDisabled = 0;
constexpr std::uint32_t kStateCL0 = 2;

// One end of the link: its router, its lane-0 adapter and the name the messages give it.
struct LinkEnd
{
    std::string route;
    std::uint8_t adapter;
    const char* name;
};

// A bonded lane, or lane 1 of the port disabled.
bool SingleOrBonded(const LinkEnd& end)
{
    if (kCurrentWidth.get(ReadPort(end.route, end.adapter, LaneRegister(end.route, end.adapter, LANE_CS_1))) ==
        kCLxTransitionsBondedWidth)
        return true;
    // Lane 1 is taken as the adapter numbered right after lane 0, so the end must name lane 0:
    // adapter 3 looks at adapter 4.
    const auto lane1 = static_cast<std::uint8_t>(end.adapter + 1);
    return kAdapterState.get(ReadPort(end.route, lane1, LaneRegister(end.route, lane1, LANE_CS_1))) ==
           kStateDisabled;
}

std::uint32_t PortDword(const LinkEnd& end, std::uint16_t dword)
{
    return ReadPort(end.route, end.adapter, PortRegister(end.route, end.adapter, dword));
}

// Reads the lane dword, lets change() alter it and writes it back whole.
template <typename Change>
void RewriteLaneDword(const LinkEnd& end, Change change)
{
    // One offset serves the read and the write, so what change() leaves alone goes back to the
    // same dword with its value kept.
    const std::uint16_t offset = LaneRegister(end.route, end.adapter, LANE_CS_1);
    WritePortDword(end.route, end.adapter, offset, change(ReadPort(end.route, end.adapter, offset)));
}

} // namespace

const char* getCLXStateString(CLxSTATE state)
{
    if (state >= kClxRows.size())
        DoThrow<ZelRunTimeException>("getCLXStateString: Invalid CLx State.");
    return kClxRows[state].text;
}

bool transitionToCLxState(CLxSTATE state, sv_wrapper upstreamRoute, sv_wrapper downstreamRoute,
                          std::uint8_t upstreamAdapter, std::uint8_t downstreamAdapter)
{
    ZelLogger& log = *CAppState::Log();
    const LinkEnd up{RouteText(upstreamRoute), upstreamAdapter, "Upstream"};
    const LinkEnd down{RouteText(downstreamRoute), downstreamAdapter, "Downstream"};

    for (const LinkEnd* end : {&up, &down}) {
        if (!SingleOrBonded(*end)) {
            log.Info("Did not transition to %s State: %s Adapter is not lane bonded or Lane 1 is not disabled.",
                     getCLXStateString(state), end->name);
            return false;
        }
    }
    for (const LinkEnd* end : {&up, &down}) {
        if (kClxProtocolSupport.get(PortDword(*end, PORT_CS_18)) == 0) {
            log.Info("Did not transition to %s State: %s Adapter does not support CLx protocol.",
                     getCLXStateString(state), end->name);
            return false;
        }
    }
    // An out-of-range state throws either way: here when the checks above pass, or from
    // getCLXStateString while one of them logs its failure.
    if (state >= kClxRows.size())
        DoThrow<ZelRunTimeException>("transitionToCLxState: Invalid CLx State");
    const ClxRow& row = kClxRows[state];

    for (const LinkEnd* end : {&up, &down}) {
        // Upstream is looked at first, so when both ends lack CL2 the log names Upstream with a
        // pass status and the downstream warning is not reached.
        if (row.support.get(ReadPort(end->route, end->adapter, LaneRegister(end->route, end->adapter, LANE_CS_0))) ==
            0) {
            // Only a partner without CL2 is worth a warning.
            const TEST_STATUS status =
                (end == &down && state == CLX_STATE_CL2) ? TEST_STATUS_WARNING : TEST_STATUS_PASS;
            log.Write(status, "Did not transition to %s State: %s Adapter does not support %s State.", row.text,
                      end->name, row.text);
            return false;
        }
    }
    for (const LinkEnd* end : {&down, &up}) {
        if (kInterDomain.get(PortDword(*end, PORT_CS_19)) != 0) {
            log.Info("Did not transition to %s State: Link is currently inter-Domain.", row.text);
            return false;
        }
    }

    // Upstream gets PM Secondary 1 and downstream 0, so the two ends hold opposite roles before
    // this call sets an enable at either of them.
    RewriteLaneDword(up, [](std::uint32_t dword) { return kPmSecondary.put(dword, 1); });
    RewriteLaneDword(down, [](std::uint32_t dword) { return kPmSecondary.put(dword, 0); });
    // The OR only adds bits: asking for CL1 while CL2 Enable is still set leaves CL2 enabled too.
    // transitionFromCLxState is what clears them.
    for (const LinkEnd* end : {&up, &down})
        RewriteLaneDword(*end, [&](std::uint32_t dword) { return dword | row.enables; });
    // The state is not read back after this wait, so true means that the enables were written, not
    // that the link was seen in the low-power state.
    Clock::sleep_for(std::chrono::milliseconds(500));
    return true;
}

// Clears the enables and sets PM Secondary to 1 in a single write per end, downstream first, which
// also undoes the 0 that entry gave the downstream adapter. It works from any starting state,
// since it does not ask whether a transition was made.
bool transitionFromCLxState(sv_wrapper upstreamRoute, sv_wrapper downstreamRoute, std::uint8_t upstreamAdapter,
                            std::uint8_t downstreamAdapter)
{
    const LinkEnd up{RouteText(upstreamRoute), upstreamAdapter, "Upstream"};
    const LinkEnd down{RouteText(downstreamRoute), downstreamAdapter, "Downstream"};
    // Each end keeps its own dword: only the enables and PM Secondary change.
    for (const LinkEnd* end : {&down, &up})
        RewriteLaneDword(*end, [](std::uint32_t dword) { return kPmSecondary.put(dword & ~kClxEnables, 1); });

    // A single read with no wait before it: any state other than CL0 at this moment, even a
    // passing one, counts as a failure.
    const std::uint32_t state =
        kAdapterState.get(ReadPort(down.route, down.adapter, LaneRegister(down.route, down.adapter, LANE_CS_1)));
    if (state == kStateCL0)
        return true;
    CAppState::Log()->Warning("Transition out of low power CLx State failed");
    return false;
}
