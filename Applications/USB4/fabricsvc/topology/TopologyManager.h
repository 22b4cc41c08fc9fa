#pragma once
// TopologyManager: a graph of the routers (switches) of a USB4 domain built
// from switch reports. Each report adds one USB4_SWITCH at the index it
// names; a connection pass links every router to those behind its lane
// adapters; accessors answer by handle (the router's index in the graph).
// Nothing in the system calls it yet.

#include "fabricsvc/topology/SwitchRecord.h"
#include "groundwork/SafeString.h"

#include <cstdint>
#include <string>
#include <vector>

class HostInterfaceAccess;

class TopologyManager
{
public:
    static constexpr unsigned int INVALID_HANDLE = 0xFFFFFFFF;

    explicit TopologyManager(HostInterfaceAccess& access);
    ~TopologyManager();
    TopologyManager(const TopologyManager&) = delete;
    TopologyManager& operator=(const TopologyManager&) = delete;

    // Frees the graph, then makes 16 empty slots.
    void refreshTopologyGraph();
    void freeTopologyGraph();
    // Whether the report added a record; a report for a filled slot replaces its record.
    bool addSwitchToTopologyGraph(const unsigned char* report);
    void updateTopologyGraphConnections();
    unsigned int getActualTopologyGraphSize() const;

    bool isValidHandle(USB4_SWITCH* record) const;
    USB4_SWITCH* getUSB4SwitchFromHandle(unsigned int handle) const;
    unsigned int getUSB4SwitchHandle(USB4_SWITCH* record) const;
    unsigned int getUSB4RootSwitchHandle() const;

    // Per router.
    unsigned long getUSB4SwitchTopologyID(unsigned int handle) const;
    // Both texts stay valid until the next call of either.
    const char* getUSB4SwitchHALFormatRouteString(unsigned int handle);
    const char* getUSB4SwitchRouteString(unsigned int handle);
    std::uint8_t getUSB4SwitchMaxPort(unsigned int handle) const;
    std::uint8_t getUSB4SwitchUpstreamPort(unsigned int handle) const;
    std::uint8_t getUSB4SwitchIndex(unsigned int handle) const;
    std::uint8_t getUSB4SwitchNullPortsNum(unsigned int handle) const;
    std::uint8_t getUSB4SwitchDepth(unsigned int handle) const;
    // "PORT_A", "PORT_B" or "NONE": the host router's port the router hangs on.
    const char* getConnectedRootPort(unsigned int handle) const;

    // Per adapter (port).
    std::uint32_t getUSB4SwitchPortType(unsigned int handle, std::uint8_t port) const;
    CSafeString getUSB4SwitchPortTypeStr(unsigned int handle, std::uint8_t port) const;
    bool isNullPort(unsigned int handle, std::uint8_t port) const;
    std::uint32_t getUSB4SwitchPortLinkType(unsigned int handle, std::uint8_t port) const;
    const char* getUSB4SwitchPortLinkTypeStr(unsigned int handle, std::uint8_t port) const;
    // Lane adapters only.
    std::uint32_t getUSB4SwitchPortLinkMode(unsigned int handle, std::uint8_t port) const;
    const char* getUSB4SwitchPortLinkModeStr(unsigned int handle, std::uint8_t port) const;
    std::uint8_t getUSB4SwitchNullPortIndex(unsigned int handle, std::uint8_t port) const;
    std::uint8_t getPCIEDownstreamPort(unsigned int handle, std::uint8_t port) const;
    std::uint8_t getUSB4SwitchPortOppositePort(unsigned int handle, std::uint8_t port) const;
    bool isSwitchConnectedToUSB4SwitchNullPort(unsigned int handle, std::uint8_t port) const;
    unsigned int goToUSB4Switch(unsigned int handle, std::uint8_t port) const;

private:
    // The record of a handle; throws `invalid` when the handle names none.
    USB4_SWITCH& Switch(unsigned int handle, const char* invalid) const;
    USB4_SWITCH_PORT& Port(unsigned int handle, std::uint8_t port, const char* invalidPort) const;
    USB4_SWITCH_PORT& LanePort(unsigned int handle, std::uint8_t port) const;
    // The slot in connectedSwitches of a lane adapter's router.
    USB4_SWITCH*& Connected(unsigned int handle, std::uint8_t port) const;
    static void FreeRecord(USB4_SWITCH* record);

    [[maybe_unused]] HostInterfaceAccess& m_HostInterfaceAccess; // kept, used by no operation
    USB4_SWITCH* m_RootSwitch = nullptr;
    std::vector<USB4_SWITCH*> m_TopologyGraph; // owned records by handle; empty before the first refresh
    bool m_TopologyGraphValid = false;
    unsigned int m_TopologyGraphCapacity = 0;
    unsigned int m_ActualTopologyGraphSize = 0;
    std::string m_RouteStringText;
};
