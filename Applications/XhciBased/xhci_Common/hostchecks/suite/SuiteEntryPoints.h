#pragma once
// How an xHCI-based suite opens and closes the xHCI stack: the entry points
// its initialisation and clean-up groups name, and the functions other
// libraries call directly (the USB4 test library opens the stack itself).
#include "buskit/ReturnCode.h"
#include "buskit/UsbHelper.h"
#include "driverflip/Driverflip.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/suite/TestTypes.h"
#include "hostprobe/engine/EnumerationTypes.h"

#include <cstdint>

class CTSInterface;

// How many host controllers a suite needs: 0 one, 1 an Enhanced SuperSpeed
// host and the host that carries its USB 2.0 companion ports.
enum TS_HOST_COUNT : std::uint8_t {
    HostCountOne = 0,
    HostCountPair = 1,
};

// Whether the driver-version check prints the version first (0) or checks silently.
enum EPrintDriverVersion : std::uint8_t {
    PrintDriverVersion = 0,
    SilentDriverVersion = 1,
};

// The driver version the services are written for.
inline constexpr std::uint32_t kExpectedDriverVersion = 0x0100050F;

// Opens the stack for a suite; null (after logging why) on failure.
UsbZelPointers* InitializeTestStack(TS_STACK_NAME stack, EZelTestTypes type, TS_HOST_COUNT hosts);
// A new, empty pointer record, with the framework's suite start-up and version banner.
UsbZelPointers* ZelHelper_InitializeTestSuite(EZelTestTypes type);
RETURN_CODE ZelHelper_InitializeXhciStack(UsbZelPointers* pointers, TS_HOST_COUNT hosts, EnumType mode,
                                          TS_STACK_NAME stack);
void ZelHelper_CleanupXhciStack(UsbZelPointers* pointers);
// The enumeration mode a test type opens the stack in.
EnumType EnumTypeForTestType(EZelTestTypes type);

RETURN_CODE ZelHelper_CheckDriverVersion(CTSInterface* driver, EPrintDriverVersion print);
void ZelHelper_DisplayCommonXhciDllVersions();
// Asks the driver-stack switcher to switch; type 0 asks nothing.
void InitializeTunneledDriverflip(SwitchControllerType type);

// Entry points the test-suite engine resolves by name: every argument arrives
// as a 64-bit value of which the low bits count; 1 success, 0 failure.
extern "C" {
std::uint32_t ZelCommon_InitializeTestSuite(std::uint64_t stack, std::uint64_t type, std::uint64_t skipPreselection,
                                            std::uint64_t vendorId, std::uint64_t productId, std::uint64_t hosts);
std::uint32_t ZelCommon_InitializeTestSuite_NoDevice(std::uint64_t stack, std::uint64_t type);
std::uint32_t ZelCommon_InitializeTestSuite_NoUSBHardware(std::uint64_t type);
std::uint32_t ZelCommon_InitializeTestSuiteTunneled(std::uint64_t stack, std::uint64_t type,
                                                    std::uint64_t switchType);
std::uint32_t ZelCommon_CloseTestSuite();
std::uint32_t ZelCommon_CloseTestSuiteTunneled();
}
