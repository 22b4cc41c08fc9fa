#pragma once
// The driver-stack switcher's interface: the kinds of host controller it can
// hand to the xHCI compliance driver for a tunnelled suite, and its two calls.
#include "groundwork/SafeString.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A kind of host controller, by PCI class code (or ACPI hardware id).
enum SwitchControllerType : std::uint8_t {
    SwitchControllerOhci = 0, // class 0C0310
    SwitchControllerEhci = 1, // class 0C0320
    SwitchControllerXhci = 2, // class 0C0330, ACPI "PNP0D15"
    SwitchControllerUsb4 = 3, // class 0C0340, ACPI "ACPI0015"
};

// The identifiers of each kind: "CC_" and a PCI class code, or an ACPI hardware id.
inline const std::map<CSafeString, SwitchControllerType> map_ControllerHIDCIDs = {
    {CSafeString("CC_0C0310"), SwitchControllerOhci}, {CSafeString("CC_0C0320"), SwitchControllerEhci},
    {CSafeString("CC_0C0330"), SwitchControllerXhci}, {CSafeString("CC_0C0340"), SwitchControllerUsb4},
    {CSafeString("PNP0D15"), SwitchControllerXhci},   {CSafeString("ACPI0015"), SwitchControllerUsb4},
};

extern "C" {
// Hands the controllers of that kind to the xHCI compliance driver; true when done.
bool InitDriverflipTunneled(SwitchControllerType type);
// Gives every controller switched before back to its own stack; true when done.
bool CleanupDriverflipTunneled();
}

// One call of the switcher, as it recorded it.
struct DriverflipCall {
    std::string function;   // "InitDriverflipTunneled" or "CleanupDriverflipTunneled"
    int type = -1;          // the controller kind; -1 for the clean-up
    unsigned moved = 0;     // controllers that changed stacks (on a simulated bench)
};

// The calls since the last clear, oldest first.
std::vector<DriverflipCall> DriverflipCalls();
void ClearDriverflipCalls();
