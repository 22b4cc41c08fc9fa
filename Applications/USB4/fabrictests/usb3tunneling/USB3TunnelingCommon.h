#pragma once
// The chapter 9 toolbox, every operation on the test's fixture: the USB 3.2 link behind the
// tunnel moved between U0, U2 and U3, warm and hot resets, the device under test brought into a
// device state, the enabled USB3 adapter of a router and the width of the tunnelled link
// (USB3LinkStates.cpp); the analyzer's verification scripts on the saved trace
// (USB3LinkScripts.cpp); the USB3 adapter's bandwidth fields, Link Valid, port link state and
// link rate (USB3AdapterChecks.cpp).
#include "fabrictests/procedures/TestAnalyzer.h"
#include "groundwork/SafeString.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostprobe/engine/EnumerationTypes.h"

#include <cstdint>

class USB3Tunneling;

class USB3TunnelingCommon
{
public:
    // Link states; true when the parent port reached the state (and, for enterU2, every step worked).
    bool exitU2(USB3Tunneling& fixture);
    bool enterU2(USB3Tunneling& fixture);
    bool enterU3(USB3Tunneling& fixture);
    bool exitU3(USB3Tunneling& fixture);
    // True when the parent port took the request.
    bool requestWarmReset(USB3Tunneling& fixture);
    bool requestHotReset(USB3Tunneling& fixture);
    bool setUSB32DeviceState(USB3Tunneling& fixture, EDeviceState state);
    // The first USB3 Down (or Up) adapter of the router with Path Enable set; 255 for none.
    std::uint8_t getEnabledUSB3Adapter(USB3Tunneling& fixture, CSafeString route, bool downstream);
    // The tunnelled USB 3.2 link below the host runs on two lanes.
    bool isUSB3DualLink(USB3Tunneling& fixture);
    // Warns when the saved trace holds fewer than 100 packets.
    void packetCountCheck(USB3Tunneling& fixture);

    // Verification scripts on the saved trace.
    bool verifyOrderedSetHandshake(USB3Tunneling& fixture, int hopId, bool dualLink);
    bool verifyLinkInitSequence(USB3Tunneling& fixture, int hopId, int tPackets, int requiredPackets);
    bool verifyUSB3HotReset(USB3Tunneling& fixture, int hopId, std::uint8_t linkWidth);
    void verifyLFPSHandshakeWarmReset(USB3Tunneling& fixture, int hopId, bool dualLink, int warmResetLinkParam);
    void verifyUSB3Loopback(USB3Tunneling& fixture, std::uint32_t hopId, std::uint8_t linkWidth,
                            std::uint8_t deviceAddress, std::uint8_t bulkOutEndpoint, std::uint8_t bulkInEndpoint);
    void verifyLinkInitLFPSHandshake(USB3Tunneling& fixture, int hopId, bool dualLink, std::uint32_t expectedTrainings);
    // The LFPS, ordered-set and link-init checks; the two later ones log requirement 9.1.1.1 when they fail.
    void runLinkInitVSEs(USB3Tunneling& fixture, std::uint32_t hopId, bool dualLink, std::uint32_t expectedTrainings);

    // USB3 adapter fields of the link under test.
    bool setCMRField(USB3Tunneling& fixture);
    bool verifyAckField(USB3Tunneling& fixture);
    bool verifyConsumedUpstreamBandwidth(USB3Tunneling& fixture);
    unsigned GetCommonMaximumSupportedLinkRate(USB3Tunneling& fixture);
    void verifyLinkValidField(USB3Tunneling& fixture);
    void verifyPortLinkState(USB3Tunneling& fixture, ZELE_HUB_PORT_LINK_STATE expected);
    void verifyActualLinkRate(USB3Tunneling& fixture);
};
