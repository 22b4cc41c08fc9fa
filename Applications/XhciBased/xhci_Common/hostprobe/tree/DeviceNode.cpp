#include "hostprobe/tree/DeviceNode.h"

#include "hostprobe/device/XhciDevice.h"
#include "internal/StatusCodes.h"

#include <atomic>

namespace {
std::atomic<std::uint64_t> g_NextNodeSerial{1};
}

CDeviceNode::CDeviceNode() : m_Serial(g_NextNodeSerial++) {}

CDeviceNode::~CDeviceNode()
{
    // The device first, then the nodes below it.
    DeleteDevice();
    m_pChildren.reset();
}

RETURN_CODE CDeviceNode::SetDeviceNodeAddress(std::uint32_t address)
{
    m_Address = address;
    return status::Success;
}

void CDeviceNode::SetDevice(CXhciDevice* device) { m_pDevice = device; }
CXhciDevice* CDeviceNode::GetDevice() const { return m_pDevice; }
std::uint32_t CDeviceNode::GetDeviceNodeAddress() const { return m_Address; }
std::uint32_t CDeviceNode::GetDeviceNodeRouteString() const { return m_RouteString; }
std::uint32_t CDeviceNode::GetDeviceNodePort() const { return m_Port; }

void CDeviceNode::SetDeviceNodeList(CDeviceNodeList* list) { m_pChildren.reset(list); }

void CDeviceNode::DeleteDevice()
{
    CXhciDevice* device = m_pDevice;
    m_pDevice = nullptr;
    if (device != nullptr) {
        device->SetDeviceNode(nullptr);
        delete device;
    }
}

CDeviceNodeList::CDeviceNodeList() { m_Nodes.resize(m_Capacity); }

CDeviceNodeList::~CDeviceNodeList() = default;

CDeviceNode* CDeviceNodeList::At(std::int32_t index) const
{
    return index >= 0 && index <= m_Top ? m_Nodes[static_cast<std::size_t>(index)].get() : nullptr;
}

CDeviceNode* CDeviceNodeList::First()
{
    if (m_Top < 0)
        return nullptr;
    m_Cursor = 0;
    return At(0);
}

CDeviceNode* CDeviceNodeList::Next()
{
    if (m_Cursor > m_Top)
        return nullptr;
    ++m_Cursor;
    return At(m_Cursor);
}

CDeviceNode* CDeviceNodeList::Add()
{
    const auto index = static_cast<std::uint32_t>(m_Top + 1);
    if (index >= m_Capacity) {
        m_Capacity += kGrowth;
        m_Nodes.resize(m_Capacity);
    }
    m_Nodes[index] = std::make_unique<CDeviceNode>();
    m_Top = static_cast<std::int32_t>(index);
    return m_Nodes[index].get();
}

void CDeviceNodeList::Delete(CDeviceNode* node)
{
    for (std::int32_t i = m_Top; i >= 0; --i) {
        if (m_Nodes[static_cast<std::size_t>(i)].get() != node)
            continue;
        std::unique_ptr<CDeviceNode> removed = std::move(m_Nodes[static_cast<std::size_t>(i)]);
        for (std::int32_t j = i; j < m_Top; ++j)
            m_Nodes[static_cast<std::size_t>(j)] = std::move(m_Nodes[static_cast<std::size_t>(j + 1)]);
        m_Nodes[static_cast<std::size_t>(m_Top)].reset();
        --m_Top;
        // A walk in progress goes on with the entry that moved into the freed place.
        if (m_Cursor > i)
            --m_Cursor;
        removed.reset();
        return;
    }
}

CDeviceNode* CDeviceNodeList::Locate(std::uint32_t address)
{
    for (std::int32_t i = 0; i <= m_Top; ++i)
        if (m_Nodes[static_cast<std::size_t>(i)]->GetDeviceNodeAddress() == address)
            return m_Nodes[static_cast<std::size_t>(i)].get();
    return nullptr;
}

CDeviceNode* CDeviceNodeList::Locate(std::uint8_t port)
{
    for (std::int32_t i = 0; i <= m_Top; ++i)
        if (static_cast<std::uint8_t>(m_Nodes[static_cast<std::size_t>(i)]->GetDeviceNodePort()) == port)
            return m_Nodes[static_cast<std::size_t>(i)].get();
    return nullptr;
}

CDeviceNode* CDeviceNodeList::LocateByRouteString(std::uint32_t routeString)
{
    for (std::int32_t i = 0; i <= m_Top; ++i)
        if (m_Nodes[static_cast<std::size_t>(i)]->GetDeviceNodeRouteString() == routeString)
            return m_Nodes[static_cast<std::size_t>(i)].get();
    return nullptr;
}
