#pragma once
// The bench topologies of the time-synchronisation set-up types, drawn where
// each is declared.
#include "benchsim/BenchBuilder.h"

// The router TMU capability of the bench's routers starts at this dword.
inline constexpr unsigned kRouterTmu = 0x40;

// Set-up 43 (single endpoint):
//   [Host] version hostVersion (router under test)
//     1 |
//   [Device] version deviceVersion
BenchBuilder SingleEndpointBench(unsigned hostVersion = 2, unsigned deviceVersion = 2);
// Set-up 47 (multiple endpoint):
//   [Host] (router under test)
//     1 |        3 |
//   [Device]   [Device 2]
BenchBuilder MultipleEndpointBench();
// Set-ups 50 and 51 (hub 2nd hop):
//   [Host]
//     1 |
//   [Hub] hubVersion (router under test)
//     3 |
//   [Device] deviceVersion
BenchBuilder HubSecondHopBench(unsigned hubVersion = 2, unsigned deviceVersion = 2);
// Set-ups 52 and 53 (hub 3rd hop):
//   [Host] -1- [Device] -3- [Hub] (router under test) -3- [Device 2]
BenchBuilder HubThirdHopBench();
// Set-up 57 (device 2nd hop):
//   [Host]
//     1 |
//   [Device] (router under test)
BenchBuilder DeviceSecondHopBench();
// Set-up 58 (device 3rd hop):
//   [Host] -1- [Device] -3- [Device] (router under test)
BenchBuilder DeviceThirdHopBench();
