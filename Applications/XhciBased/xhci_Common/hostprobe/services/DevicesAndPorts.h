#pragma once
// The device and hub arrays of one host controller: flat views of the device
// tree from an array root down. They point into the tree without owning it.
#include "hostprobe/device/UsbDeviceTypes.h"

#include <cstdint>
#include <vector>

class CDeviceNode;

class CDevicesAndPorts {
public:
    using Entries = std::vector<CDeviceNode*>;

    CDevicesAndPorts();
    void Initialize();

    // Endpoint search state.
    std::uint32_t m_EndpointIndex = 0;
    std::size_t m_EndpointCursor = 0;
    // Hubs and their cursor.
    Entries m_Hubs;
    std::size_t m_HubCursor = 0;
    CDeviceNode* m_pSelectedHubNode = nullptr;
    // Devices and their cursor (shared by the device and the MUTT iteration).
    Entries m_Devices;
    std::size_t m_DeviceCursor = 0;
    CDeviceNode* m_pTopologyRoot = nullptr;
    CDeviceNode* m_pArrayRoot = nullptr;
};
