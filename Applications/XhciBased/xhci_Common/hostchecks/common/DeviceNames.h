#pragma once
// Names of speeds, device types and device classes, and small helpers the
// services share.
#include "buskit/UsbDescriptors.h"
#include "groundwork/MemWrapper.h"
#include "groundwork/SafeString.h"
#include "hostprobe/device/UsbDeviceTypes.h"

#include <cstdint>
#include <utility>
#include <vector>

class CXhciDevice;
class CXhciHelper;
class CXhciHubDevice;

// "Low", "Full", "High", "Gen1x1", "Gen2x1", "Gen1x2", "Gen2x2"; "Invalid" above.
const char* DeviceSpeedString(ZELE_USB_DEVICE_SPEED speed);
// "Low Speed" ... "SuperSpeedPlus Gen2x2"; "unknown speed" above.
const char* DeviceSpeedName(ZELE_USB_DEVICE_SPEED speed);
// The device-type names of messages ("HS Hub", "SS Device"...); "<internal failure>" for others.
const char* DeviceTypeName(TS_DEVICE_TYPE type);
// The short class text of a device ("PD", "HID", "Hub"...); empty when none applies.
const char* GetDeviceClassString(CXhciDevice* device);
// Hub tiers in a route string, 0 to 5.
std::uint8_t CalcHubDepthFromRouteString(std::uint32_t routeString);
// The device under test as a hub object (null when it is none), and whether it is a hub.
std::pair<CXhciHubDevice*, bool> GetDeviceUnderTestHub(const CXhciHelper& helper);
// Appends the text, at the current indentation, to the list.
void AppendOtherTestText(std::vector<CSafeString>& list, const char* text);

// Frees a CMemWrapper block held in a pointer variable at the end of a scope.
template <typename T>
class CMallocMemCleanup {
public:
    explicit CMallocMemCleanup(T** variable) : m_Variable(variable) {}
    ~CMallocMemCleanup()
    {
        void* block = *m_Variable;
        CMemWrapper::ReleaseMemory(block);
        *m_Variable = nullptr;
    }
    CMallocMemCleanup(const CMallocMemCleanup&) = delete;
    CMallocMemCleanup& operator=(const CMallocMemCleanup&) = delete;

    // Hands the block back: nothing is freed, the variable is cleared.
    T* Release() { return std::exchange(*m_Variable, nullptr); }

private:
    T** m_Variable;
};
