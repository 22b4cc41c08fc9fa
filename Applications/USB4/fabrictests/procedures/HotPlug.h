#pragma once
// Waiting for, finding and acknowledging the hot-plug events that routers send
// to the control port, and asking its record whether an adapter is plugged.
// Route texts are compared as text: pass the form RouteString::ToHALFormatString
// gives. A found event is left pending in the control port for the caller to
// acknowledge (HALProcessPlugPacket(false) or clearOutHotPlugs).
#include "groundwork/SvWrapper.h"

#include <cstdint>

// Empties ring 0 first, then up to 10 intervals; events of other routers,
// adapters or kinds are acknowledged and skipped. skipPort passes over the
// port's two lane adapters (port and port + 1).
bool hotPlugEventReceived(sv_wrapper route, bool expectPlug, bool skipPort, std::uint8_t port,
                          std::uint8_t* adapterOut, std::uint32_t intervalMs, bool log);
// The same; besides, `otherOut` gets the adapter of a later event of the batch that would have
// matched too, from another adapter (left as it was without one): a router that holds its events
// back while one waits sends none.
bool hotPlugEventReceived(sv_wrapper route, bool expectPlug, bool skipPort, std::uint8_t port,
                          std::uint8_t* adapterOut, std::uint8_t* otherOut, std::uint32_t intervalMs, bool log);
// The first event of each batch, any kind; a non-matching one is
// acknowledged and its batch discarded.
bool hotPlugEventReceived(sv_wrapper route, bool skipPort, std::uint8_t port, std::uint8_t* adapterOut,
                          std::uint32_t intervalMs, bool log);
// Any hot-plug event.
bool hotPlugEventReceived(std::uint32_t intervalMs, bool log);
// Acknowledges the pending events; throws "Unable to acknowledge all Hot
// Plugs." after ten. The allow flag is put back on every way out.
void clearOutHotPlugs(std::uint32_t intervalMs, bool log);
// An event of that kind within 2000 ms.
bool waitForHotPlugEvent(bool unplug);
bool waitForHotPlugEvent(bool unplug, std::uint8_t adapter);
// The control port's record says the adapter is plugged.
bool isRouterPlugged(sv_wrapper route, std::uint8_t adapter);
