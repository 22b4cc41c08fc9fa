/*
 * Keeps flat arrays of the hubs and devices found in the current controller's node tree and
 * answers searches over them. A rebuild first discards roots that are no longer in the tree, then
 * walks down from the array root and files nodes by type. The find-first and find-next calls share
 * cursors stored in the controller's record, so a search has state that printing or rebuilding
 * resets. Port lookups turn a device, a hub port or a route string into the port object it hangs
 * on. The arrays hold plain node pointers, so they must be rebuilt or trimmed when nodes go away.
 */
#include "hostprobe/services/XhciTestServices.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/HubPort.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/services/DevicesAndPorts.h"
#include "hostprobe/testdevice/XhciTestDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "hostprobe/tree/HostController.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"

#include <algorithm>

namespace {

using hostprobe::Print;
using hostprobe::PrintLn;

// Marks a walk whose depth is not known. It is handed down unchanged, since adding 1 to 0xFF would
// wrap to 0 and look like a real depth.
constexpr std::uint8_t kNoDepth = 0xFF;

// The node of the tree below `node` (itself included) that sits at `target`'s
// address; compares addresses only, so a freed target is never read.
const CDeviceNode* LiveAt(const CDeviceNode* node, const CDeviceNode* target)
{
    if (node == nullptr || target == nullptr)
        return nullptr;
    if (node == target)
        return node;
    CDeviceNodeList* list = node->GetDeviceNodeList();
    if (list == nullptr)
        return nullptr;
    // Top is the index of the last entry, not a count, so the bound is inclusive.
    for (std::int32_t i = 0; i <= list->Top(); ++i)
        if (const CDeviceNode* found = LiveAt(list->At(i), target))
            return found;
    return nullptr;
}

template <typename Read>
std::uint32_t Field(CXhciDevice* device, std::uint32_t unread, Read read)
{
    return device == nullptr ? unread : read(device);
}

void PrintEntry(const char* kind, CDeviceNode* node)
{
    CXhciDevice* device = node->GetDevice();
    std::uint8_t address = 0, parentPort = 0;
    // Printed as it stands when the node has no device, and so are the zero address and parent
    // port.
    ZELE_USB_DEVICE_SPEED speed = 0xFF;
    if (device != nullptr) {
        device->GetAddress(&address);
        device->GetDeviceSpeed(&speed);
        device->GetParentHubPort(&parentPort);
    }
    PrintLn(trace_level::Enumeration, "%s type: %u:", kind, static_cast<unsigned>(node->GetDeviceType()));
    PrintLn(trace_level::Enumeration, " Address: %u", static_cast<unsigned>(address));
    PrintLn(trace_level::Enumeration, " Speed: %u", static_cast<unsigned>(speed));
    PrintLn(trace_level::Enumeration, " Hub Depth: %u", Field(device, 0, [](CXhciDevice* d) { return d->GetHubDepth(); }));
    PrintLn(trace_level::Enumeration, " Rhub Port: %u", Field(device, 0, [](CXhciDevice* d) { return d->GetRootHubPort(); }));
    PrintLn(trace_level::Enumeration, " Route String: %u", Field(device, 0, [](CXhciDevice* d) { return d->GetRouteString(); }));
    PrintLn(trace_level::Enumeration, " Hub Parent Port: %u", static_cast<unsigned>(parentPort));
}

// Null when the node is null, has no device, or has a device that is not a hub object. Callers
// rely on this to cover the three cases with one test.
CXhciHubDevice* HubOf(CDeviceNode* node)
{
    return node == nullptr ? nullptr : dynamic_cast<CXhciHubDevice*>(node->GetDevice());
}

CXhciDevice* DeviceOf(CDeviceNode* node) { return node == nullptr ? nullptr : node->GetDevice(); }

bool IsMutt(CXhciDevice* device)
{
    auto* test = dynamic_cast<CXhciTestDevice*>(device);
    return test != nullptr && test->IsMUTT();
}

} // namespace

// Run before anything follows the pointers saved in the record. The order counts: the topology
// root is settled first, then the selected hub is checked against it, and last the array root,
// which falls back to the hub if one is still selected and otherwise to the live root.
void CXhciTestServices::DropFreedRoots()
{
    CDevicesAndPorts* record = CurrentRecord();
    // The index is checked before it is used on the interface table, and without an interface
    // there is no live tree to compare with, so the record stays as it is.
    if (record == nullptr || m_CurrentIndex >= kMaxControllers || !m_Interfaces[m_CurrentIndex])
        return;
    // A re-enumeration may have freed the nodes the record names; only live ones stay.
    CDeviceNode* live = GetRoot();
    // With a new root the old selection has no meaning, so the hub is deselected and the array
    // root becomes the whole tree.
    if (record->m_pTopologyRoot != live) {
        record->m_pTopologyRoot = live;
        record->SelectHubNode(nullptr);
        record->SetArrayRoot(live);
    }
    // LiveAt gives null for a node that has left the tree, so the comparison fails and the
    // selection is dropped without the old node being read.
    if (!record->SameSelectedHub(LiveAt(live, record->m_pSelectedHubNode)))
        record->SelectHubNode(nullptr);
    // A null array root stands for a selected port with nothing on it.
    if (record->m_pArrayRoot != nullptr && !record->SameArrayRoot(LiveAt(live, record->m_pArrayRoot)))
        record->SetArrayRoot(record->m_pSelectedHubNode != nullptr ? record->m_pSelectedHubNode : live);
}

// Rebuilds both arrays from the array root, which may be a hub rather than the top of the tree.
// With a null array root both arrays end up empty.
void CXhciTestServices::BuildDeviceArray()
{
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return;
    // Must come before the walk, which follows the array root and would otherwise step into a
    // freed node.
    DropFreedRoots();
    record->m_Hubs.clear();
    record->m_Devices.clear();
    AddDeviceToArray(record->m_pArrayRoot, 0);
    Print(trace_level::Enumeration, "REBUILT DEVICE ARRAY. device count: %d, hub count: %d.\n", static_cast<int>(record->m_Devices.size()),
          static_cast<int>(record->m_Hubs.size()));
    record->m_HubCursor = 0;
    record->m_DeviceCursor = 0;
    // One past the last device, which means that no endpoint search is under way.
    record->m_EndpointCursor = record->m_Devices.size();
    // Printing moves the hub and device cursors to the end, so after a rebuild a search has to
    // begin with a find-first call; find-next alone returns null.
    PrintDeviceArray();
}

// Visits a node before its children, so a hub's entry comes before those of the hubs below it. The
// root and unknown types are not filed, but their children are still visited.
void CXhciTestServices::AddDeviceToArray(CDeviceNode* node, std::uint8_t depth)
{
    CDevicesAndPorts* record = CurrentRecord();
    if (node == nullptr || record == nullptr)
        return;
    const std::uint8_t type = node->GetDeviceType();
    CXhciDevice* device = node->GetDevice();
    bool appended = false;
    if (IsDeviceType(type)) {
        Print(trace_level::Enumeration, "Adding USB device type %d to device array.  IsTestDevice = %d\n", static_cast<int>(type),
              device != nullptr && device->IsTestDevice() ? 1 : 0);
        // The node is filed even if it has no device object, so code that reads the arrays has to
        // allow for a null device.
        record->m_Devices.push_back(node);
        appended = true;
    } else if (IsHubType(type)) {
        Print(trace_level::Enumeration, "Adding USB %d hub type %d to hub array.\n", IsUsb2HubType(type) ? 2 : 3, static_cast<int>(type));
        record->m_Hubs.push_back(node);
        appended = true;
    } else if (type == TS_DEVICE_TYPE_XHCI_ROOT) {
        Print(trace_level::Enumeration, "xHCI host - don't add to device array.\n");
    } else {
        Print(trace_level::Enumeration, "Unknown device type %d, not adding to array.\n", static_cast<int>(type));
    }
    if (appended && device != nullptr) {
        std::uint8_t address = 0, parentPort = 0;
        ZELE_USB_DEVICE_SPEED speed = 0xFF;
        device->GetAddress(&address);
        device->GetDeviceSpeed(&speed);
        device->GetParentHubPort(&parentPort);
        // Counted from the array root, while the node's own hub depth printed below comes from the
        // node. The two can differ when the array starts at a hub.
        CFormattedString depthText(", depth: %u", static_cast<unsigned>(depth));
        Print(trace_level::Enumeration, "    (From Device) Address: %u, Speed: %u%s, Parent Port: %u.\n", static_cast<unsigned>(address),
              static_cast<unsigned>(speed), depth == kNoDepth ? "" : depthText.Text(), static_cast<unsigned>(parentPort));
        Print(trace_level::Enumeration, "    (From Node) Address: %u, Depth: %u, Parent Port: %u, RouteString: 0x%05X.\n",
              node->GetDeviceNodeAddress(), static_cast<unsigned>(node->GetHubDepth()), node->GetDeviceNodePort(),
              node->GetDeviceNodeRouteString());
    }
    if (CDeviceNodeList* list = node->GetDeviceNodeList()) {
        // From the root at depth 0, a hub on a root port gets 1 and a device behind that hub gets
        // 2.
        for (std::int32_t i = 0; i <= list->Top(); ++i)
            AddDeviceToArray(list->At(i), depth == kNoDepth ? kNoDepth : static_cast<std::uint8_t>(depth + 1));
    }
}

// Drops the entries for this one node; it neither frees the node nor removes it from the tree.
// Entries for devices below a removed hub stay until they are removed themselves or the arrays are
// rebuilt.
void CXhciTestServices::RemoveDeviceFromArray(CDeviceNode* node)
{
    CDevicesAndPorts* record = CurrentRecord();
    if (node == nullptr || record == nullptr)
        return;
    // Cursors keep pointing at the entry they stood on, or the one that took its place.
    auto remove = [node](CDevicesAndPorts::Entries& entries, std::size_t& cursor) {
        // Runs from the back, so erasing an entry does not shift those still to be visited, and
        // repeated entries for the same node go too.
        for (std::size_t i = entries.size(); i-- > 0;) {
            if (entries[i] != node)
                continue;
            entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(i));
            // With the cursor on 3 and entry 1 erased, the cursor becomes 2 and still stands on
            // the same node. A cursor at the end stays at the end in the same way.
            if (cursor > i)
                --cursor;
        }
        cursor = std::min(cursor, entries.size());
    };
    remove(record->m_Hubs, record->m_HubCursor);
    remove(record->m_Devices, record->m_DeviceCursor);
    // Limited to the new size, so the "no search" position survives: with 4 devices and the cursor
    // at 4, removing one makes it 3, again one past the last.
    record->m_EndpointCursor = std::min(record->m_EndpointCursor, record->m_Devices.size());
}

// More than a report: it ends a running hub or device search, so do not call it between a
// find-first and its find-next calls.
void CXhciTestServices::PrintDeviceArray()
{
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return;
    PrintLn(trace_level::Enumeration, "===========Current Hub Array Begin===========");
    for (CDeviceNode* node : record->m_Hubs)
        if (HubOf(node) != nullptr)
            PrintEntry("Hub", node);
    PrintLn(trace_level::Enumeration, "===========Current Hub Array End===========");
    PrintLn(trace_level::Enumeration, "===========Current Device Array Begin===========");
    for (CDeviceNode* node : record->m_Devices)
        if (DeviceOf(node) != nullptr)
            PrintEntry("Device", node);
    PrintLn(trace_level::Enumeration, "===========Current Device Array End===========");
    // Both cursors go one past the last entry, where the find-next calls return null.
    record->m_HubCursor = record->m_Hubs.size();
    record->m_DeviceCursor = record->m_Devices.size();
    m_WantedType = TS_DEVICE_TYPE_ANY_DEVICE;
}

// Restarts the hub search at entry 0. Null is returned off the owner thread, without a record,
// with no hubs listed, or when the first node does not hold a hub object.
CXhciHubDevice* CXhciTestServices::FindFirstHub()
{
    if (!OnOwnerThread("FindFirstHub", true))
        return nullptr;
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return nullptr;
    record->m_HubCursor = 0;
    return record->m_Hubs.empty() ? nullptr : HubOf(record->m_Hubs[0]);
}

CXhciHubDevice* CXhciTestServices::FindNextHub()
{
    if (!OnOwnerThread("FindNextHub", true))
        return nullptr;
    CDevicesAndPorts* record = CurrentRecord();
    // At the end the cursor is left alone, so repeated calls keep returning null instead of
    // running past the array.
    if (record == nullptr || record->m_HubCursor >= record->m_Hubs.size())
        return nullptr;
    ++record->m_HubCursor;
    return record->m_HubCursor < record->m_Hubs.size() ? HubOf(record->m_Hubs[record->m_HubCursor]) : nullptr;
}

// The first argument may name a group, the second is the concrete type, so the two cannot be
// exchanged. TS_DEVICE_TYPE_ANY_DEVICE is not handled as a group here; the searches deal with it
// before they call this.
bool CXhciTestServices::DoesDeviceTypeMatch(TS_DEVICE_TYPE wanted, TS_DEVICE_TYPE type)
{
    if (wanted == type)
        return true;
    switch (wanted) {
    case TS_DEVICE_TYPE_ANY_USB2_DEVICE:
        return type == TS_DEVICE_TYPE_HS_HUB || type == TS_DEVICE_TYPE_FS_HUB || type == TS_DEVICE_TYPE_HS_DEVICE ||
               type == TS_DEVICE_TYPE_FS_DEVICE || type == TS_DEVICE_TYPE_LS_DEVICE ||
               type == TS_DEVICE_TYPE_WINUSB_DEVICE;
    case TS_DEVICE_TYPE_ANY_SS_DEVICE:
        return type == TS_DEVICE_TYPE_SS_DEVICE || type == TS_DEVICE_TYPE_SS_HUB ||
               type == TS_DEVICE_TYPE_WINUSB_DEVICE || type == TS_DEVICE_TYPE_SSP_DEVICE ||
               type == TS_DEVICE_TYPE_SSP_HUB || type == TS_DEVICE_TYPE_SSIC_DEVICE ||
               type == TS_DEVICE_TYPE_GEN1X2_DEVICE || type == TS_DEVICE_TYPE_GEN2X2_DEVICE ||
               type == TS_DEVICE_TYPE_GEN1X2_HUB || type == TS_DEVICE_TYPE_GEN2X2_HUB;
    default:
        return false;
    }
}

// Starts a search and remembers the wanted type, which FindNextDevice reads because it takes no
// argument of its own.
CXhciDevice* CXhciTestServices::FindFirstDevice(TS_DEVICE_TYPE wanted)
{
    if (!OnOwnerThread("FindFirstDevice", true))
        return nullptr;
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return nullptr;
    m_WantedType = wanted;
    auto& devices = record->m_Devices;
    // A reference into the record, so the loop leaves the cursor standing on the match and the
    // next call goes on from there.
    std::size_t& cursor = record->m_DeviceCursor;
    cursor = 0;
    if (wanted == TS_DEVICE_TYPE_ANY_DEVICE)
        return devices.empty() ? nullptr : DeviceOf(devices[0]);
    while (cursor < devices.size() && !DoesDeviceTypeMatch(wanted, devices[cursor]->GetDeviceType()))
        ++cursor;
    return cursor < devices.size() ? DeviceOf(devices[cursor]) : nullptr;
}

CXhciDevice* CXhciTestServices::FindNextDevice()
{
    if (!OnOwnerThread("FindNextDevice", true))
        return nullptr;
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return nullptr;
    auto& devices = record->m_Devices;
    std::size_t& cursor = record->m_DeviceCursor;
    if (cursor >= devices.size())
        return nullptr;
    // Steps off the last match first; without this the same device would be found again.
    ++cursor;
    if (m_WantedType != TS_DEVICE_TYPE_ANY_DEVICE)
        while (cursor < devices.size() && !DoesDeviceTypeMatch(m_WantedType, devices[cursor]->GetDeviceType()))
            ++cursor;
    return cursor < devices.size() ? DeviceOf(devices[cursor]) : nullptr;
}

// Uses the same cursor as the device search, so the two cannot be interleaved: starting one moves
// the other. The wanted type is not changed.
CXhciTestDevice* CXhciTestServices::FindFirstMUTT()
{
    if (!OnOwnerThread("FindFirstMUTT", true))
        return nullptr;
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return nullptr;
    auto& devices = record->m_Devices;
    for (record->m_DeviceCursor = 0; record->m_DeviceCursor < devices.size(); ++record->m_DeviceCursor)
        if (IsMutt(DeviceOf(devices[record->m_DeviceCursor])))
            return dynamic_cast<CXhciTestDevice*>(DeviceOf(devices[record->m_DeviceCursor]));
    return nullptr;
}

CXhciTestDevice* CXhciTestServices::FindNextMUTT()
{
    if (!OnOwnerThread("FindNextMUTT", true))
        return nullptr;
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr || record->m_DeviceCursor >= record->m_Devices.size())
        return nullptr;
    auto& devices = record->m_Devices;
    // The increment comes before the test, so the entry returned last is not examined again.
    while (++record->m_DeviceCursor < devices.size())
        if (IsMutt(DeviceOf(devices[record->m_DeviceCursor])))
            return dynamic_cast<CXhciTestDevice*>(DeviceOf(devices[record->m_DeviceCursor]));
    return nullptr;
}

// Looks through the hubs before the devices and returns the first match on all three numbers. The
// cursors are not touched, so it can be called in the middle of a search.
CXhciDevice* CXhciTestServices::FindDevice(std::uint16_t vid, std::uint16_t pid, std::uint16_t serialIndex)
{
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return nullptr;
    for (const auto* entries : {&record->m_Hubs, &record->m_Devices}) {
        for (CDeviceNode* node : *entries) {
            CXhciDevice* device = DeviceOf(node);
            if (device == nullptr)
                break;
            std::uint16_t v = 0, p = 0, s = 0;
            device->GetVidPidSerialNumber(&v, &p, &s);
            if (v == vid && p == pid && s == serialIndex)
                return device;
        }
    }
    return nullptr;
}

// A route string is unique just below one root port, so both values must match. Devices attached
// straight to different root ports all have route string 0.
CXhciDevice* CXhciTestServices::FindDevice(std::uint8_t rootPort, std::uint32_t routeString)
{
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return nullptr;
    Print(trace_level::Enumeration, "TARGET:  host port: 0x%X, route string: 0x%06X\n", static_cast<unsigned>(rootPort), routeString);
    auto walk = [&](const CDevicesAndPorts::Entries& entries) -> CXhciDevice* {
        for (CDeviceNode* node : entries) {
            CXhciDevice* device = DeviceOf(node);
            if (device == nullptr)
                return nullptr;
            Print(trace_level::Enumeration, "    Found:  host port: 0x%X, route string: %06X\n",
                  static_cast<unsigned>(device->GetRootHubPort()), device->GetRouteString());
            if (device->GetRootHubPort() == rootPort && device->GetRouteString() == routeString) {
                hostprobe::LogEntry(TEST_STATUS_PASS, "    Found device!\n");
                return device;
            }
        }
        return nullptr;
    };
    hostprobe::LogEntry(TEST_STATUS_PASS, "  Looking at Hub Array:");
    if (CXhciDevice* hit = walk(record->m_Hubs))
        return hit;
    hostprobe::LogEntry(TEST_STATUS_PASS, "  Looking at device Array:\n");
    if (CXhciDevice* hit = walk(record->m_Devices))
        return hit;
    hostprobe::LogEntry(TEST_STATUS_PASS, "    Couldn't find device!\n");
    return nullptr;
}

// Finds the port itself, whether or not a device is attached. The last hop of the route names the
// port, and the hops before it name the hub that owns it.
CPort* CXhciTestServices::FindPort(std::uint32_t rootPort, std::uint32_t routeString)
{
    // An empty route means that no hub lies in between, so the port is the root port.
    if (routeString == 0)
        return GetCurrentHostController()->GetHostPort(rootPort);
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return nullptr;
    unsigned shift = 0;
    // The route holds one port number per hub tier in 4-bit steps, with the tier nearest the root
    // lowest, so the last nonzero step is the deepest. For 0x321 the shift ends at 8.
    for (unsigned s = 0; s < 32; s += 4)
        if (((routeString >> s) & 0xF) != 0)
            shift = s;
    // Clearing the deepest step leaves the route of the parent hub: 0x321 becomes 0x021, and the
    // port asked for on that hub is 0x321 >> 8 = 3.
    const std::uint32_t parentRoute = routeString & ~(0xFu << shift);
    const auto port = static_cast<std::uint8_t>(routeString >> shift);
    for (CDeviceNode* node : record->m_Hubs) {
        CXhciHubDevice* hub = HubOf(node);
        if (hub != nullptr && hub->GetRouteString() == parentRoute && hub->GetRootHubPort() == rootPort)
            return hub->GetHubPort(port);
    }
    return nullptr;
}

// Returns the port the device is plugged into. Null is returned if the device has no node, the
// node has no parent, or the parent does not hold a hub object.
CPort* CXhciTestServices::GetParentPortForDevice(CXhciDevice* device)
{
    if (device == nullptr || device->GetDeviceNode() == nullptr || device->GetDeviceNode()->GetParent() == nullptr)
        return nullptr;
    std::uint8_t port = 0;
    device->GetPhysicalParentHubPort(&port);
    CDeviceNode* parent = device->GetDeviceNode()->GetParent();
    // A parent address of 0 is taken as the controller's own node, so the number is that of a root
    // port rather than a hub port.
    if (parent->GetDeviceNodeAddress() == 0)
        return GetCurrentHostController()->GetHostPort(port);
    CXhciHubDevice* hub = HubOf(parent);
    return hub == nullptr ? nullptr : hub->GetHubPort(port);
}

// Climbs one parent per round until the parent is the controller. For a device on port 4 of a hub
// on root port 2, the first round moves up to the hub and the second returns root port 2.
CPort* CXhciTestServices::GetRootPortForDevice(CXhciDevice* device)
{
    while (device != nullptr) {
        CDeviceNode* node = device->GetDeviceNode();
        // A chain that ends before it reaches the controller gives null, and so does a parent
        // without a device, which ends the loop.
        if (node == nullptr || node->GetParent() == nullptr)
            return nullptr;
        std::uint8_t port = 0;
        device->GetPhysicalParentHubPort(&port);
        CDeviceNode* parent = node->GetParent();
        if (parent->GetDeviceNodeAddress() == 0)
            return GetCurrentHostController()->GetHostPort(port);
        device = parent->GetDevice();
    }
    return nullptr;
}

// A root port is its own answer. For a hub port the climb starts from the hub it belongs to, so an
// empty port works too.
CPort* CXhciTestServices::GetRootPortForPort(CPort* port)
{
    if (port == nullptr)
        return nullptr;
    if (dynamic_cast<CHostPort*>(port) != nullptr)
        return port;
    if (auto* hubPort = dynamic_cast<CHubPort*>(port))
        return GetRootPortForDevice(hubPort->GetHub());
    return nullptr;
}

// Counts what the arrays hold now, not what is attached: hubs are left out, and a device that
// appeared since the last rebuild is missing. Without a record the count is 0.
std::uint32_t CXhciTestServices::GetDeviceCount() const
{
    const CDevicesAndPorts* record = CurrentRecord();
    return record == nullptr ? 0 : static_cast<std::uint32_t>(record->m_Devices.size());
}

std::uint32_t CXhciTestServices::GetHubCount() const
{
    const CDevicesAndPorts* record = CurrentRecord();
    return record == nullptr ? 0 : static_cast<std::uint32_t>(record->m_Hubs.size());
}
