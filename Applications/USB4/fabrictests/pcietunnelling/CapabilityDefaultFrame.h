#pragma once
// What the capability default tests of chapter 11 (11.016 LTR, 11.018 ACS,
// 11.019 FPB) share: the router under test's switch found in the host's PCI
// tree with the bridge above it, that bridge's secondary bus reset, and the
// walk of the buses below for the switch's bridges, each of whose capability
// must read 0 after its header. A member is a row of its differences.
#include "fabrictests/pcietunnelling/PCIeTestFrame.h"
#include "fabrictests/setup/PCIEPort.h"

#include "groundwork/SafeString.h"

#include <cstdint>

struct CapabilityDefaultTest
{
    const char* title;
    std::uint16_t capabilityId;
    // The device/port type a bridge must have; 0: not read.
    unsigned portType;
    // The line after the reset; null: none.
    const char* heading;
    const char* passLine;
    // With the register's value.
    const char* failureLine;
    EUSB4_Assertions requirement;
    // A second each after entering and after leaving the reset.
    bool waitsAroundReset;
    // The tree below the switch port is mapped before the bridge above it is looked for.
    bool mapsBeforeParent;
    // A switch port that is not found is thrown as the abort with its text, not written first.
    bool missingSwitchThrowsText;
    // How "No Up/Down stream PCIe switch found for 0x%08X" is written by the single-pass members.
    TEST_STATUS noSwitchStatus;
};

// Dword `dword` of a router's configuration space.
std::uint32_t RouterConfigDword(const CSafeString& route, unsigned dword);
inline constexpr unsigned ROUTER_PRODUCT_SHIFT = 16;

// A host router whose PCIe downstream adapters are root ports of the platform: it has no PCIe
// switch of its own.
bool IsRootPortHost(const CSafeString& route);

// The device ID of the router's PCIe switch ports: that of the known products' table, and for a
// router the table does not hold the device ID of the switch IDs its VIF declares (`vifSwitchIds`,
// device ID in bits 31:16), so that a product of any maker can be tested.
std::uint32_t SwitchDeviceIdOf(const CSafeString& route, std::uint32_t vifSwitchIds);

// A port the discovery needs is missing: the error line, the status 0x20000000, and the abort thrown.
[[noreturn]] void PortDiscoveryFailed(const char* text, TEST_STATUS& status);
// The device branch: the router's switch port by its device ID (`mapped`, with
// the tree below it mapped) and the bridge above it (`resetBridge`).
void DiscoverDeviceSwitch(const CapabilityDefaultTest& test, std::uint32_t switchDeviceId, PCIEPort& mapped,
                          PCIEPort& resetBridge, TEST_STATUS& status);
// The bridge's secondary bus into reset and out again, and the member's heading.
void ResetSecondaryBus(const CapabilityDefaultTest& test, const PCIEPort& resetBridge);
// The walk below the bridge; true when a bridge's capability was compared.
bool CheckCapabilityDefaults(const CapabilityDefaultTest& test, const PCIEPort& resetBridge,
                             std::uint32_t switchDeviceId, TEST_STATUS& status);
// The end of a single pass before the path comes down: the line when no
// bridge was compared (the test fails), then the recorded tree recovered.
void EndCapabilityPass(const CapabilityDefaultTest& test, const CSafeString& rutRoute, const PCIEPort& mapped,
                       bool checked, TEST_STATUS& status);
