#pragma once
// A USB 3 hub shows up twice in the tree: as an Enhanced SuperSpeed hub and,
// behind the USB 2 ports, as its high-speed companion (with a pair of host
// controllers, behind the second one). These find the companion by route
// string or by the BOS Container ID, and read a hub's identity.
#include "hostchecks/suite/SuiteEntryPoints.h"

#include <cstdint>
#include <list>

class CXhciHelper;
class CXhciHubDevice;

// 1 when the hub's BOS holds a Container ID (copied out), else 0 with the
// Container ID all zeros; VID and PID keep what was stored before a failure.
int GetHubID(CXhciHubDevice& hub, std::uint16_t& vid, std::uint16_t& pid, std::uint8_t (&containerId)[16]);

// The high-speed hub at the same route string (when there is exactly one),
// else the one with the same vendor and Container ID; null when none.
// Throws when the Enhanced SuperSpeed hub's BOS cannot be read.
CXhciHubDevice* FindMatchingHSHub(CXhciHubDevice* superSpeedHub, TS_HOST_COUNT hosts);
// The high-speed hub with the same Container ID, wherever it hangs; null
// (with the reason printed) when none. Never throws.
CXhciHubDevice* FindMatchingHSHubByContainerId(CXhciHelper& helper, CXhciHubDevice* superSpeedHub,
                                               TS_HOST_COUNT hosts);
CXhciHubDevice* MatchHubVendorAndContainerId(CXhciHubDevice* superSpeedHub,
                                             const std::list<CXhciHubDevice*>& candidates, TS_HOST_COUNT hosts);
CXhciHubDevice* MatchHubContainerId(CXhciHubDevice* superSpeedHub, const std::list<CXhciHubDevice*>& candidates,
                                    TS_HOST_COUNT hosts);

// Makes the first controller of a pair current again when it goes (nothing
// with one controller): a search that switched controllers leaves early safely.
class CReturnToSSHost {
public:
    explicit CReturnToSSHost(const TS_HOST_COUNT* hosts) : m_Hosts(hosts) {}
    ~CReturnToSSHost();
    CReturnToSSHost(const CReturnToSSHost&) = delete;
    CReturnToSSHost& operator=(const CReturnToSSHost&) = delete;

private:
    const TS_HOST_COUNT* m_Hosts;
};
