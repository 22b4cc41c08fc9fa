#pragma once
// Loopback paths from the host interface through the router under test to a
// compliance device and back: set-up hop by hop with the credits the
// flow-control mode needs, the host-interface rings at the ends, and the
// tear-down. One HopID on every link; the ring numbers are the HopIDs at the
// host interface adapter. Set-up types 0, 1, 7, 8, 9, 10 and 11 only.
#include "fabrictests/procedures/AnalyzerWords.h"
#include "fabrictests/procedures/FlowControl.h"
#include "fabrictests/setup/SetupTypes.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

// Compared as its low 8 bits: 0 computes the credits, other values force fixed ones.
enum EForceTestCredits : std::uint32_t
{
    COMPUTE_TEST_CREDITS = 0,
    FORCE_TEST_CREDITS_1 = 1,
    FORCE_TEST_CREDITS_2 = 2,
    FORCE_TEST_CREDITS_3 = 3,
};

// Compared as its low 8 bits: 0 makes set-up and tear-down enable and disable
// the transmit and receive rings; any other value leaves them to the caller.
enum CONFIGURE_HI_RINGS : std::uint32_t
{
    CONFIGURE_RINGS = 0,
    LEAVE_RINGS = 1,
};

// rut: the router that owns the port under test; far: the compliance device's
// router that turns the path round; port: the port under test; hostInterface:
// the host router's host interface adapter; hopId on every link; txRing and
// rxRing are the HopIDs entering and leaving the host router at hostInterface.
void setupHostInterfaceLoopBackPath(const CSafeString& rut, const CSafeString& far, unsigned char port,
                                    unsigned char hostInterface, SETUP_TYPE type, FLOW_CONTROL flowControl,
                                    unsigned short hopId, unsigned short txRing, unsigned short rxRing,
                                    EForceTestCredits forceCredits, bool leavePortEntryInvalid,
                                    bool counterEnable, unsigned short counterId, CONFIGURE_HI_RINGS rings);
void tearDownHostInterfaceLoopBackPath(SETUP_TYPE type, const CSafeString& rut, const CSafeString& far,
                                       unsigned char port, unsigned char hostInterface, unsigned short hopId,
                                       unsigned short txRing, unsigned short rxRing, CONFIGURE_HI_RINGS rings);
// For a path whose far end is gone: the far router is never addressed.
void tearDownHostInterfaceLoopBackPath(SETUP_TYPE type, sv_wrapper rut, unsigned char port,
                                       unsigned char hostInterface, unsigned short hopId, unsigned short txRing,
                                       unsigned short rxRing, CONFIGURE_HI_RINGS rings);
// The port of the router under test that its set-up uses; 255 when none is found.
unsigned char getConnectedRutPortFromSetupType(SETUP_TYPE type, sv_wrapper route, AnalyzerUsageType usage);
