/*
 * Takes a router's plug and unplug events one at a time and opens the control port's event
 * processing just around the handling of each. DPPlugEventReceived finds an event,
 * ProcessDPPlugEvent then handles it, and WaitForDPOutUnplugEvent repeats the two until the wanted
 * adapter has reported. ClearOutDPPlugEvents can leave processing switched on for its caller.
 */
#include "fabrictests/dptunnelling/DPPlugEvents.h"

#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRequirements.h"
#include "fabrictests/dptunnelling/DPRegisters.h"
#include "fabrictests/procedures/HotPlug.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Values.h"

#include <string>

namespace {

constexpr std::uint32_t kPlugWaitMs = 500;

} // namespace

bool DPPlugEventReceived(sv_wrapper route, bool plug, std::uint8_t& adapter)
{
    return hotPlugEventReceived(route, plug, false, 0, &adapter, kPlugWaitMs, true);
}

void ProcessDPPlugEvent()
{
    HALSetAllowPlugEventProcess(true);
    HALProcessPlugPacket(false);
    HALSetAllowPlugEventProcess(false);
}

void ClearOutDPPlugEvents(bool processingAfter)
{
    DPLog().Info("");
    DPLog().Info("Clearing out remaining Hot Plugs...");
    FlushOutput(true);
    HALSetAllowPlugEventProcess(true);
    clearOutHotPlugs(kPlugWaitMs, true);
    if (!processingAfter)
        HALSetAllowPlugEventProcess(false);
}

bool IsDPOutAdapter(sv_wrapper route, std::uint8_t adapter)
{
    // The view need not end in a null character, which the C string call below requires.
    const std::string text(route.data(), route.size());
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(text.c_str(), adapter, "PORT", dpregs::ADP_CS_2, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return dpregs::ADAPTER_TYPE.Get(value) == ADAPTER_TYPE_DP_OUT;
}

void WaitForDPOutUnplugEvent(sv_wrapper route, std::uint8_t expected)
{
    // Each event starts a new 500 ms wait.
    for (;;) {
        std::uint8_t adapter = 0;
        if (!DPPlugEventReceived(route, false, adapter)) {
            DPRequirementFailure(REQ_DP_UNPLUG_AT_SINK_COUNT_ZERO,
                                 "Did not find a Hot Plug Event Packet from DP OUT Adapter with UPG = 1b.");
            return;
        }
        // With expected 0, an event from a non-DP OUT adapter 3 is processed and passed over; one
        // from DP OUT adapter 10 sets expected to 10 and passes.
        if (expected == 0 && IsDPOutAdapter(route, adapter))
            expected = adapter;
        ProcessDPPlugEvent();
        if (adapter == expected) {
            DPPass("Found Hot Plug Event Packet from DP OUT Adapter %u with UPG = 1b.", unsigned(adapter));
            return;
        }
    }
}
