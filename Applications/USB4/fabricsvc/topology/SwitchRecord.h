#pragma once
// The records of the topology graph: one USB4_SWITCH per router and one
// USB4_SWITCH_PORT per adapter of it, as a switch report describes them.

#include "fabricsvc/packets/RouteString.h"

#include <cstddef>
#include <cstdint>
#include <memory>

struct USB4_SWITCH_PORT
{
    std::uint32_t adapterType = 0;             // EUSB4AdapterType; 1 is a lane adapter
    std::uint8_t connectedSwitchIndex = 0;     // the router at the far end of a lane adapter's link, 255 for none
    std::uint32_t linkType = 0;                // see LinkTypeStr
    std::uint8_t oppositePort = 0;             // a loop link's other adapter of the same router
    std::uint8_t pcieDownstreamPort = 0;
    std::uint8_t linkFlag11 = 0;
    std::uint8_t linkFlag15 = 0;
    std::uint32_t linkMode = 0;                // see LinkModeStr
};

// Owns its ports and its table of connected routers, not the routers themselves.
struct USB4_SWITCH
{
    RouteString routeString;
    std::uint8_t index = 0;                    // the router's handle in the graph, 0 to 13
    std::uint8_t depth = 0;
    std::uint8_t maxPort = 0;                  // ports has maxPort + 1 entries
    std::unique_ptr<USB4_SWITCH_PORT[]> ports;
    std::uint8_t nullPortsNum = 0;             // lane adapters among the ports
    std::uint8_t firstNullPort = 0;            // the first lane adapter, 0 when there is none
    std::uint8_t upstreamPort = 0;
    // Per lane adapter from firstNullPort on: the router connected there, or null; null when there are none.
    std::unique_ptr<USB4_SWITCH*[]> connectedSwitches;

    // The record a switch report describes (the report's valid bit is not looked at);
    // a report shorter than SWITCH_REPORT_LENGTH is refused.
    static std::unique_ptr<USB4_SWITCH> FromSwitchReport(unsigned char const* report, std::size_t length);
    // Bit 0 of the report's descriptor dword.
    static bool SwitchReportValid(unsigned char const* report, std::size_t length);

    static constexpr std::size_t SWITCH_REPORT_LENGTH = 212;
};

// "USB4 LINK", "LOOP LINK", "IM LINK", "PENDING STATUS LINK".
char const* LinkTypeStr(std::uint32_t linkType);
// "SINGLE MODE", "DUAL MODE", else "UNKNOWN LINK MODE".
char const* LinkModeStr(std::uint32_t linkMode);
