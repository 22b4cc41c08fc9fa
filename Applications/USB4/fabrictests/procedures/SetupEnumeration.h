#pragma once
// Bringing the test set-up into a known topology before a test reads the
// router under test (host router, then the partner or the router under test
// one or two links below it), and the reset of the link to the router under
// test.
#include "fabrictests/setup/ConnectionManagerWords.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"

#include <cstdint>

// 0: the router under test is enumerated; any other value: it is left alone.
enum EnumerateRUT : std::uint32_t
{
    ENUMERATE_RUT = 0,
    DONT_ENUMERATE_RUT = 1,
};

// 0: the known-good or compliance router is enumerated; any other value: left alone.
enum EnumerateCompliant : std::uint32_t
{
    ENUMERATE_COMPLIANT = 0,
    DONT_ENUMERATE_COMPLIANT = 1,
};

// 1 lets resetRUT reset the host's downstream port in host set-ups.
enum EResetHostPorts : std::uint32_t
{
    DONT_RESET_HOST_PORTS = 0,
    RESET_HOST_PORTS = 1,
};

// Set-up types 0, 1, 4, 5, 7, 9, 10, 11 and 13; fills the route texts of the
// router under test and of its partner. Some failures throw the bare status
// 0x40000000.
void enumerateSetup(SETUP_TYPE type, CSafeString& rutRoute, CSafeString& partnerRoute, EnumerateRUT enumerateRut,
                    EnumerateCompliant enumerateCompliant, bool passive, bool markUSB3Valid, EUSB4Version version,
                    DisableTimeSyncDuringEnumeration disableTimeSync);
// A downstream port reset of the link to the router under test (the host's
// DFP in host set-ups) and the wait for CL0; failures become ZelRunTimeException.
void resetRUT(SETUP_TYPE type, EResetHostPorts reset);
