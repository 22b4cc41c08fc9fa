#include "fabricsvc/topology/TopologyManager.h"

#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/hostif/USB4Device.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <memory>

namespace {

constexpr unsigned int kGraphCapacity = 16;
constexpr std::uint32_t kLaneAdapter = 1;
constexpr std::uint32_t kLoopLink = 1;
constexpr std::uint8_t kNoSwitch = 255;

} // namespace

TopologyManager::TopologyManager(HostInterfaceAccess& access) : m_HostInterfaceAccess(access) {}

TopologyManager::~TopologyManager() { freeTopologyGraph(); }

// The records come from USB4_SWITCH::FromSwitchReport, released into the graph.
void TopologyManager::FreeRecord(USB4_SWITCH* record) { std::unique_ptr<USB4_SWITCH> owned(record); }

void TopologyManager::refreshTopologyGraph()
{
    freeTopologyGraph();
    m_TopologyGraph.assign(kGraphCapacity, nullptr);
    m_TopologyGraphCapacity = kGraphCapacity;
    m_ActualTopologyGraphSize = 0;
    m_RootSwitch = nullptr;
    m_TopologyGraphValid = true;
}

void TopologyManager::freeTopologyGraph()
{
    for (USB4_SWITCH* record : m_TopologyGraph)
        FreeRecord(record);
    m_TopologyGraph.clear();
    m_RootSwitch = nullptr;
    m_TopologyGraphCapacity = 0;
    m_ActualTopologyGraphSize = 0;
    m_TopologyGraphValid = false;
}

bool TopologyManager::addSwitchToTopologyGraph(const unsigned char* report)
{
    const auto device = std::make_shared<USB4Device>();
    // What the report replaces is freed here: the graph holds each record once.
    const std::vector<USB4_SWITCH*> before = m_TopologyGraph;
    const bool added = device->addSwitchToTopologyGraph(report, m_TopologyGraph.empty() ? nullptr : m_TopologyGraph.data(),
                                                        m_TopologyGraphCapacity);
    if (!added)
        return false;
    for (std::size_t slot = 0; slot < before.size(); ++slot) {
        if (before[slot] != m_TopologyGraph[slot]) {
            if (before[slot] == m_RootSwitch)
                m_RootSwitch = nullptr;
            // Routers that pointed at the replaced record no longer do.
            for (USB4_SWITCH* record : m_TopologyGraph)
                if (record != nullptr && record->connectedSwitches)
                    std::replace(record->connectedSwitches.get(), record->connectedSwitches.get() + record->nullPortsNum,
                                 before[slot], static_cast<USB4_SWITCH*>(nullptr));
            FreeRecord(before[slot]);
        }
    }
    ++m_ActualTopologyGraphSize;
    return true;
}

void TopologyManager::updateTopologyGraphConnections()
{
    if (!m_TopologyGraphValid)
        return;
    for (USB4_SWITCH* record : m_TopologyGraph) {
        if (record == nullptr || record->maxPort == 0)
            continue;
        for (unsigned port = 0; port <= record->maxPort; ++port) {
            const USB4_SWITCH_PORT& adapter = record->ports[port];
            if (adapter.adapterType != kLaneAdapter)
                continue;
            const unsigned position = port - record->firstNullPort;
            if (position >= record->nullPortsNum)
                DoThrow<ZelRunTimeException>("updateTopologyGraphConnections:  invalid index %d", static_cast<int>(position));
            if (adapter.connectedSwitchIndex == kNoSwitch)
                continue;
            // An index past the graph is no connection.
            record->connectedSwitches[position] = adapter.connectedSwitchIndex < m_TopologyGraph.size()
                                                      ? m_TopologyGraph[adapter.connectedSwitchIndex]
                                                      : nullptr;
        }
    }
    m_RootSwitch = m_TopologyGraph.empty() ? nullptr : m_TopologyGraph[0];
}

unsigned int TopologyManager::getActualTopologyGraphSize() const { return m_ActualTopologyGraphSize; }

bool TopologyManager::isValidHandle(USB4_SWITCH* record) const
{
    return m_TopologyGraphValid && record != nullptr &&
           std::find(m_TopologyGraph.begin(), m_TopologyGraph.end(), record) != m_TopologyGraph.end();
}

USB4_SWITCH* TopologyManager::getUSB4SwitchFromHandle(unsigned int handle) const
{
    if (!m_TopologyGraphValid || m_TopologyGraph.empty() || handle >= m_TopologyGraphCapacity)
        return nullptr;
    return m_TopologyGraph[handle];
}

unsigned int TopologyManager::getUSB4SwitchHandle(USB4_SWITCH* record) const
{
    if (!isValidHandle(record))
        return INVALID_HANDLE;
    return static_cast<unsigned int>(std::find(m_TopologyGraph.begin(), m_TopologyGraph.end(), record) -
                                     m_TopologyGraph.begin());
}

unsigned int TopologyManager::getUSB4RootSwitchHandle() const
{
    return m_RootSwitch != nullptr ? getUSB4SwitchHandle(m_RootSwitch) : INVALID_HANDLE;
}

USB4_SWITCH& TopologyManager::Switch(unsigned int handle, const char* invalid) const
{
    USB4_SWITCH* record = getUSB4SwitchFromHandle(handle);
    if (!isValidHandle(record))
        DoThrow<ZelRunTimeException>(sv_wrapper(invalid));
    return *record;
}

USB4_SWITCH_PORT& TopologyManager::Port(unsigned int handle, std::uint8_t port, const char* invalidPort) const
{
    USB4_SWITCH& record = Switch(handle, "Invalid USB4 switch handle");
    if (port > record.maxPort)
        DoThrow<ZelRunTimeException>(sv_wrapper(invalidPort), static_cast<int>(port), static_cast<int>(record.maxPort));
    return record.ports[port];
}

USB4_SWITCH_PORT& TopologyManager::LanePort(unsigned int handle, std::uint8_t port) const
{
    USB4_SWITCH_PORT& adapter = Port(handle, port, "Invalid USB4 switch port %d, maxPorts = %d");
    if (adapter.adapterType != kLaneAdapter)
        DoThrow<ZelRunTimeException>("Invalid USB4 swtich port type %d %s", static_cast<int>(adapter.adapterType),
                                     CUSB4Helper::AdapterTypeStr(static_cast<EUSB4AdapterType>(adapter.adapterType)));
    return adapter;
}

USB4_SWITCH*& TopologyManager::Connected(unsigned int handle, std::uint8_t port) const
{
    LanePort(handle, port);
    USB4_SWITCH& record = *getUSB4SwitchFromHandle(handle);
    const auto position = static_cast<std::uint8_t>(port - record.firstNullPort);
    if (position >= record.nullPortsNum)
        DoThrow<ZelRunTimeException>("Invalid USB4 switch port after index calculation: %d, maxPorts = %d",
                                     static_cast<int>(position), static_cast<int>(record.maxPort));
    return record.connectedSwitches[position];
}

unsigned long TopologyManager::getUSB4SwitchTopologyID(unsigned int handle) const
{
    return Switch(handle, "Invalid USB4 switch hancle").routeString.ToRegister(true);
}

const char* TopologyManager::getUSB4SwitchHALFormatRouteString(unsigned int handle)
{
    m_RouteStringText = Switch(handle, "Invalid USB4 switch handle").routeString.ToHALFormatString().get();
    return m_RouteStringText.c_str();
}

const char* TopologyManager::getUSB4SwitchRouteString(unsigned int handle)
{
    m_RouteStringText = Switch(handle, "Invalid USB4 switch handle").routeString.ToString().get();
    return m_RouteStringText.c_str();
}

std::uint8_t TopologyManager::getUSB4SwitchMaxPort(unsigned int handle) const
{
    return Switch(handle, "Invalid USB4 switch handle").maxPort;
}

std::uint8_t TopologyManager::getUSB4SwitchUpstreamPort(unsigned int handle) const
{
    return Switch(handle, "Invalid USB4 switch handle").upstreamPort;
}

std::uint8_t TopologyManager::getUSB4SwitchIndex(unsigned int handle) const
{
    return Switch(handle, "Invalid USB4 swtich handle").index;
}

std::uint8_t TopologyManager::getUSB4SwitchNullPortsNum(unsigned int handle) const
{
    return Switch(handle, "Invalid USB4 switch handle").nullPortsNum;
}

std::uint8_t TopologyManager::getUSB4SwitchDepth(unsigned int handle) const
{
    return Switch(handle, "Invalid USB4 switch handle").depth;
}

const char* TopologyManager::getConnectedRootPort(unsigned int handle) const
{
    const CSafeString text = Switch(handle, "Invalid switch handle").routeString.ToString();
    const char last = text.size() > 0 ? text.get()[text.size() - 1] : '\0';
    switch (last) {
    case '1':
    case '2':
        return "PORT_A";
    case '3':
    case '4':
        return "PORT_B";
    case '0':
        return "NONE";
    default:
        DoThrow<ZelRunTimeException>("Invalid switch parameter options");
    }
}

std::uint32_t TopologyManager::getUSB4SwitchPortType(unsigned int handle, std::uint8_t port) const
{
    return Port(handle, port, "Invalid USB4 switch port %d, maxPorts = %d").adapterType;
}

CSafeString TopologyManager::getUSB4SwitchPortTypeStr(unsigned int handle, std::uint8_t port) const
{
    return CUSB4Helper::AdapterTypeStr(static_cast<EUSB4AdapterType>(getUSB4SwitchPortType(handle, port)));
}

bool TopologyManager::isNullPort(unsigned int handle, std::uint8_t port) const
{
    return getUSB4SwitchPortType(handle, port) == kLaneAdapter && port != 0;
}

std::uint32_t TopologyManager::getUSB4SwitchPortLinkType(unsigned int handle, std::uint8_t port) const
{
    return Port(handle, port, "Invalid USB4 switch port number %d maxPorts=%d").linkType;
}

const char* TopologyManager::getUSB4SwitchPortLinkTypeStr(unsigned int handle, std::uint8_t port) const
{
    return LinkTypeStr(Port(handle, port, "Invalid USB4 switch port %d, maxPorts = %d").linkType);
}

std::uint32_t TopologyManager::getUSB4SwitchPortLinkMode(unsigned int handle, std::uint8_t port) const
{
    return LanePort(handle, port).linkMode;
}

const char* TopologyManager::getUSB4SwitchPortLinkModeStr(unsigned int handle, std::uint8_t port) const
{
    return LinkModeStr(LanePort(handle, port).linkMode);
}

std::uint8_t TopologyManager::getUSB4SwitchNullPortIndex(unsigned int handle, std::uint8_t port) const
{
    return LanePort(handle, port).connectedSwitchIndex;
}

std::uint8_t TopologyManager::getPCIEDownstreamPort(unsigned int handle, std::uint8_t port) const
{
    return LanePort(handle, port).pcieDownstreamPort;
}

std::uint8_t TopologyManager::getUSB4SwitchPortOppositePort(unsigned int handle, std::uint8_t port) const
{
    const USB4_SWITCH_PORT& adapter = Port(handle, port, "Invalid USB4 switch port number %d maxPorts=%d");
    if (adapter.adapterType != kLaneAdapter)
        LanePort(handle, port);
    if (adapter.linkType != kLoopLink)
        DoThrow<ZelRunTimeException>("Invalid link type (%d) for port %d", static_cast<int>(adapter.linkType),
                                     static_cast<int>(port));
    return adapter.oppositePort;
}

bool TopologyManager::isSwitchConnectedToUSB4SwitchNullPort(unsigned int handle, std::uint8_t port) const
{
    return Connected(handle, port) != nullptr;
}

unsigned int TopologyManager::goToUSB4Switch(unsigned int handle, std::uint8_t port) const
{
    USB4_SWITCH* connected = Connected(handle, port);
    if (connected == nullptr)
        DoThrow<ZelRunTimeException>("No connected USB4 switches on port %d",
                                     static_cast<int>(static_cast<std::uint8_t>(port - getUSB4SwitchFromHandle(handle)->firstNullPort)));
    return getUSB4SwitchHandle(connected);
}
