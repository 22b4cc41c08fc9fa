#pragma once
// The speed and width of one port, given by its router's route text and its
// lane-0 adapter n (lane 1 is n + 1), read and set on the lane adapter
// capability directly: lane arithmetic over lists of lane-0 adapters,
// supported and enabled speeds and widths, target speed, lane disable, the
// fastest speed a port, a cable or a pair of ports runs, a port with nothing
// connected, the check of a link mode, and lane bonding by set-up type.
// Adapter 255 (no connected port) makes every register procedure throw.
#include "fabrictests/setup/PortsUnderTest.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>
#include <map>
#include <vector>

// The adapter is one of the lane-0 adapters.
bool isLane0(std::uint8_t adapter, const std::vector<std::uint8_t>& lanes);
bool isLane0(std::uint8_t adapter, const std::map<std::uint8_t, EPortTestState>& lanes);
// adapter + 1 for a lane-0 adapter, else adapter - 1; throws above 63.
std::uint8_t getOtherLane(std::uint8_t adapter, const std::vector<std::uint8_t>& lanes);
std::uint8_t getOtherLane(std::uint8_t adapter, const std::map<std::uint8_t, EPortTestState>& lanes);
bool areLanesSamePort(std::uint8_t a, std::uint8_t b, const std::vector<std::uint8_t>& lanes);
bool areLanesSamePort(std::uint8_t a, std::uint8_t b, const std::map<std::uint8_t, EPortTestState>& lanes);

bool isLinkSpeedSupported(sv_wrapper route, std::uint8_t adapter, SetupAdapter::SupportedLinkSpeed speed);
bool isLinkWidthSupported(sv_wrapper route, std::uint8_t adapter, SetupAdapter::SupportedLinkWidth width);
// The target speed shares a bit with the code and the current speed equals it.
bool isLinkSpeedEnabled(sv_wrapper route, std::uint8_t adapter, SetupAdapter::CurrentLinkSpeed speed);
// Writes the target speed field of that one adapter.
void setTargetLinkSpeed(sv_wrapper route, std::uint8_t adapter, SetupAdapter::TargetLinkSpeed speed);
bool isLaneDisabled(sv_wrapper route, std::uint8_t adapter);
// The fastest speed both lanes support.
SetupAdapter::TargetLinkSpeed getMaxLinkSpeedSingleRouter(sv_wrapper route, std::uint8_t adapter);
// The fastest speed the cable supports (the lanes' on a USB4 version 1 router).
SetupAdapter::TargetLinkSpeed getCableSupport(sv_wrapper route, std::uint8_t adapter);
void ConfigureDisconnectedPort(sv_wrapper route, std::uint8_t adapter, SetupAdapter::TargetLinkSpeed speed,
                               SetupAdapter::TargetLinkWidth width);
// The lowest of both ports' fastest speeds and the analyzer's; the shortfalls
// are logged at abort status.
SetupAdapter::TargetLinkSpeed getMaxLinkSpeed(sv_wrapper dfpRoute, sv_wrapper ufpRoute, std::uint8_t dfpAdapter,
                                              std::uint8_t ufpAdapter, SetupAdapter::TargetLinkSpeed analyzerSpeed);
// Logs the link's mode and a failure for a speed or width that differs.
void VerifyLinkMode(sv_wrapper route, std::uint8_t adapter, SetupAdapter::CurrentLinkSpeed speed,
                    SetupAdapter::CurrentLinkWidth width);
bool initiateLaneBonding(sv_wrapper route, std::uint8_t adapter);
// The host DFP link, the router under test's DFP link, or both, by set-up type; 0.
int bondLanes(SETUP_TYPE type, sv_wrapper rutRoute);
