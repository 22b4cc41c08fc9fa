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
    // The two nodes the arrays may be narrowed to, kept with their serials so
    // that a freed node is never taken for a new one made at its address.
    void SelectHubNode(CDeviceNode* node);
    void SetArrayRoot(CDeviceNode* node);
    bool SameSelectedHub(const CDeviceNode* live) const;
    bool SameArrayRoot(const CDeviceNode* live) const;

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

private:
    std::uint64_t m_SelectedHubSerial = 0;
    std::uint64_t m_ArrayRootSerial = 0;
};
