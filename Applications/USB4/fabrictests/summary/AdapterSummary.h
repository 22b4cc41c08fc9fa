#pragma once
// The adapter section of a router's summary: every adapter's heading, and for
// the usable ones their counters, buffers, HopIDs, lane link fields, USB3 and
// DisplayPort capabilities, and the sideband identity of a running lane 0.
#include <cstdint>
#include <string>

class Router;

// The router's topology ID, seven decimal adapter numbers.
std::string TopologyIdOf(const Router& router);

void printAdapterConfigurationSpace(Router& router);
void printLaneAdapterSideband(Router& router, std::uint8_t adapter);
