#pragma once
// The device tree below a host controller: a node holds one device and, for
// a hub, the list of the nodes on its ports.
#include "buskit/ReturnCode.h"
#include "hostprobe/device/UsbDeviceTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDeviceNodeList;
class CXhciDevice;

class CDeviceNode {
public:
    CDeviceNode();
    virtual ~CDeviceNode();
    CDeviceNode(const CDeviceNode&) = delete;
    CDeviceNode& operator=(const CDeviceNode&) = delete;

    virtual RETURN_CODE SetDeviceNodeAddress(std::uint32_t address);
    // Only stores the pointer; the node owns the device from then on.
    virtual void SetDevice(CXhciDevice* device);
    virtual CXhciDevice* GetDevice() const;
    virtual std::uint32_t GetDeviceNodeAddress() const;
    virtual std::uint32_t GetDeviceNodeRouteString() const;
    virtual std::uint32_t GetDeviceNodePort() const;

    CDeviceNodeList* GetDeviceNodeList() const { return m_pChildren.get(); }
    void SetDeviceNodeList(CDeviceNodeList* list);

    void SetDeviceNodePort(std::uint32_t port) { m_Port = port; }
    std::uint8_t GetHubDepth() const { return m_HubDepth; }
    void SetHubDepth(std::uint8_t depth) { m_HubDepth = depth; }
    void SetDeviceNodeRouteString(std::uint32_t routeString) { m_RouteString = routeString; }
    TS_DEVICE_TYPE GetDeviceType() const { return m_DeviceType; }
    void SetDeviceType(TS_DEVICE_TYPE type) { m_DeviceType = type; }
    CDeviceNode* GetParent() const { return m_pParent; }
    void SetParent(CDeviceNode* parent) { m_pParent = parent; }
    // Deletes the device and clears the pointer.
    void DeleteDevice();
    // Tells this node from one made later at the same address.
    std::uint64_t Serial() const { return m_Serial; }

    static constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;

private:
    const std::uint64_t m_Serial;
    std::uint32_t m_Address = kNoAddress;
    std::uint32_t m_Port = 0;
    std::uint8_t m_HubDepth = 0;
    std::uint32_t m_RouteString = 0;
    CXhciDevice* m_pDevice = nullptr;
    TS_DEVICE_TYPE m_DeviceType = TS_DEVICE_TYPE_NONE;
    CDeviceNode* m_pParent = nullptr;
    std::unique_ptr<CDeviceNodeList> m_pChildren;
};

// The nodes on a hub's ports, in the order they were added.
class CDeviceNodeList {
public:
    CDeviceNodeList();
    virtual ~CDeviceNodeList();
    CDeviceNodeList(const CDeviceNodeList&) = delete;
    CDeviceNodeList& operator=(const CDeviceNodeList&) = delete;

    virtual CDeviceNode* First();
    virtual CDeviceNode* Next();
    // A new empty node at the end; null when none can be made.
    virtual CDeviceNode* Add();
    // Deletes the node with its device and everything below; an unknown node is ignored.
    virtual void Delete(CDeviceNode* node);
    virtual CDeviceNode* Locate(std::uint32_t address);
    virtual CDeviceNode* Locate(std::uint8_t port);
    virtual CDeviceNode* LocateByRouteString(std::uint32_t routeString);

    std::uint32_t Capacity() const { return m_Capacity; }
    std::int32_t Top() const { return m_Top; }
    CDeviceNode* At(std::int32_t index) const;

    static constexpr std::uint32_t kGrowth = 16;

private:
    std::vector<std::unique_ptr<CDeviceNode>> m_Nodes;
    std::uint32_t m_Capacity = kGrowth;
    std::int32_t m_Cursor = 0;
    std::int32_t m_Top = -1;
};
