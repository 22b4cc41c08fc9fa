#include "hostchecks/helper/XhciHelper.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/FormattedString.h"
#include "groundwork/MemWrapper.h"
#include "hostchecks/checks/ClassCodeLookupTable.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostprobe/port/UsbPort.h"

#include <array>
#include <iterator>

namespace {

constexpr std::array<const char*, 16> kLinkStates = {
    "U0",       "U1",        "U2",       "U3",           "Disabled",        "RX Detect",     "Inactive",     "Polling",
    "Recovery", "Hot Reset", "Compliance Mode", "Loopback", "Reserved(12)", "Reserved(13)", "Reserved(14)", "Resume"};
constexpr std::array<const char*, 6> kNotificationTypes = {"Unknown type",
                                                           "Function Wake",
                                                           "Latency Tolerance Message",
                                                           "Bus Interval Adjustment Message",
                                                           "Host Role Request",
                                                           "Subspeed Link"};
constexpr std::array<const char*, 4> kDeviceStates = {"default", "addressed", "configured", "none"};
constexpr unsigned char kDevNotificationSubType = 6;

// The subclass and protocol names of the classes that have a table.
struct ProtocolName {
    std::uint8_t protocol;
    const char* name;
};
struct SubClassNames {
    std::uint8_t interfaceClass;
    std::uint8_t subClass;
    const char* name;
    std::array<ProtocolName, 7> protocols; // unused slots have no name
};

constexpr SubClassNames kSubClasses[] = {
    {0xE0, 1, "(Common class)", {{{1, "(Bluetooth)"}, {2, "(UWB Radio Control)"}, {3, "(Remote NDIS)"}, {4, "(BT-AMP)"}}}},
    {0xE0, 2, "(Wire Adapter)",
     {{{1, "(Host Wire Adapter Control/Data)"},
       {2, "(Device Wire Adapter Control/Data)"},
       {3, "(Device Wire Adapter Isochronous)"},
       {4, "(BT-AMP)"}}}},
    {0xEF, 1, "(Device Sync)", {{{1, "(Active Sync)"}, {2, "(Palm Sync)"}}}},
    {0xEF, 2, "(Common class)", {{{1, "(Interface Association Descriptor)"}, {2, "(Wire Adapter Multifunction Peripheral)"}}}},
    {0xEF, 3, "(Security)", {{{1, "(CBAF (Cable-based Association Framework))"}}}},
    {0xEF, 4, "(Subclass 4)",
     {{{1, "(RNDIS over Ethernet)"},
       {2, "(RNDIS over WiFi)"},
       {3, "(RNDIS over WiMAX)"},
       {4, "(RNDIS over WWAN)"},
       {5, "(RNDIS for Raw IPv4)"},
       {6, "(RNDIS for IPv6)"},
       {7, "(RNDIS for GPRS)"}}}},
    {0xEF, 5, "(Subclass 5)",
     {{{0, "(USB3 Vision Control Interface)"},
       {1, "(USB3 Vision Event Interface)"},
       {2, "(USB3 Vision Streaming Interface)"}}}},
    {0xFE, 1, "(Device Firmware Upgrade)", {{{1, "(Runtime protocol)"}, {2, "(DFU mode protocol)"}}}},
    {0xFE, 2, "(IRDA Bridge device class)", {{{0, "(IRDA Bridge device Descriptor)"}}}},
    {0xFE, 3, "(USB Test and Measurement Device)",
     {{{0, "(USB Test and Measurement Device)"}, {1, "(USB Test and Measurement Device (USBTMC USB488))"}}}},
};

bool ClassHasTable(std::uint8_t interfaceClass)
{
    for (const SubClassNames& row : kSubClasses)
        if (row.interfaceClass == interfaceClass)
            return true;
    return false;
}

const SubClassNames* SubClassOf(std::uint8_t interfaceClass, std::uint8_t subClass)
{
    for (const SubClassNames& row : kSubClasses)
        if (row.interfaceClass == interfaceClass && row.subClass == subClass)
            return &row;
    return nullptr;
}

const char* ProtocolOf(const SubClassNames* row, std::uint8_t protocol)
{
    if (row == nullptr)
        return nullptr;
    for (const ProtocolName& known : row->protocols)
        if (known.name != nullptr && known.protocol == protocol)
            return known.name;
    return nullptr;
}

constexpr std::uint8_t kReservedClass = 0x00;
constexpr std::uint8_t kVendorSpecific = 0xFF;

} // namespace

const char* CXhciHelper::GetLinkStateString(ZELE_HUB_PORT_LINK_STATE state)
{
    return state < kLinkStates.size() ? kLinkStates[state] : "Unknown";
}

void CXhciHelper::PrintLinkState(ZELE_HUB_PORT_LINK_STATE state) const
{
    Log().Info("Current Link State:  %s(0x%X)\n", GetLinkStateString(state), static_cast<unsigned>(state));
}

void CXhciHelper::GetPortStatusAndPrintLinkState(CPort* port) const
{
    if (port == nullptr)
        return;
    const RETURN_CODE state = port->GetPortStatusBitState(PORT_LINK_STATE_VALUE);
    PrintLinkState(static_cast<ZELE_HUB_PORT_LINK_STATE>(state));
}

const char* CXhciHelper::GetDriverNotificationTypeString(ZEL_ENotificationType type)
{
    switch (type) {
    case NotificationDevice: return "DEV NOTIFICATION";
    case NotificationPortStatusChange: return "Port Status Change";
    default: return "Unknown notification";
    }
}

const char* CXhciHelper::GetDevNotificationSubTypeString(unsigned char subType)
{
    return subType == kDevNotificationSubType ? "DEV NOTIFICATION" : "Unknown Type";
}

const char* CXhciHelper::GetNotificationTypeString(unsigned char type)
{
    return type < kNotificationTypes.size() ? kNotificationTypes[type] : "Unknown type";
}

const char* CXhciHelper::GetDeviceStateName(EDeviceState state)
{
    return state < kDeviceStates.size() ? kDeviceStates[state] : "<unknown state>";
}

RETURN_CODE CXhciHelper::HandleInterfaceClassType(const ZEL_USB_INTERFACE_DESCRIPTOR* interface) const
{
    if (interface == nullptr)
        return RETURN_CODE_FAILED;
    const std::uint8_t interfaceClass = interface->bInterfaceClass;
    RETURN_CODE result = 0;
    if (interfaceClass == kReservedClass) {
        Log().Info("Interface descriptor bInterfaceClass 0x%02X reserved for future standardization.", interfaceClass);
    } else if (interfaceClass == kVendorSpecific) {
        Log().Info("Interface descriptor bInterfaceClass 0x%02X is vendor-specific.", interfaceClass);
    } else {
        Log().Info("Interface descriptor bInterfaceClass reserved for assignment by the Norvane : 0x%02X.",
                   interfaceClass);
        const CClassCodeLookupTable table(kInterfaceClassCodeList);
        if (table.Valid()) {
            if (const char* name = table.CheckClassCode(interfaceClass)) {
                Log().Info("Interface class code indicates [%s] Interface.", name);
                (void)HandleInterfaceSubClassAndProtocolNames(interface);
            } else {
                LogAssertUsb2Ch9(USB2_1_1_101);
                result = RETURN_CODE_FAILED;
            }
        }
    }
    if (interfaceClass == kReservedClass && interface->bInterfaceSubClass != 0) {
        Log().Error("Invalid interface subclass. Interface class : 0x%02X, bInterfaceSubClass : 0x%02X.",
                    interfaceClass, interface->bInterfaceSubClass);
        LogAssertUsb2Ch9(TEST_STATUS_FAIL, USB2_1_2_49);
        result = RETURN_CODE_FAILED;
    } else {
        Log().Info("Interface descriptor bInterfaceSubClass : 0x%02X.", interface->bInterfaceSubClass);
    }
    const std::uint8_t protocol = interface->bInterfaceProtocol;
    if (protocol == 0)
        Log().Info("Device does not use a class-specific protocol on this interface.");
    else if (protocol == 0xFF)
        Log().Info("Device uses a vendor-specific protocol 0x%02X for this interface.", protocol);
    else
        Log().Info("Interface descriptor bInterfaceProtocol assigned by the Norvane : 0x%02X.", protocol);
    return result;
}

bool CXhciHelper::HandleInterfaceSubClassAndProtocolNames(const ZEL_USB_INTERFACE_DESCRIPTOR* interface) const
{
    if (interface == nullptr)
        return false;
    const SubClassNames* row = SubClassOf(interface->bInterfaceClass, interface->bInterfaceSubClass);
    const char* protocol = ProtocolOf(row, interface->bInterfaceProtocol);
    const bool found = !ClassHasTable(interface->bInterfaceClass) || (row != nullptr && protocol != nullptr);
    Log().Info("Interface sub class : %u %s\n", interface->bInterfaceSubClass,
               row != nullptr ? row->name : "<not defined>");
    Log().Info("Interface protocol : %u %s\n", interface->bInterfaceProtocol,
               protocol != nullptr ? protocol : "<not defined>");
    if (!found)
        LogAssertUsb2Ch9(USB2_1_1_101);
    return found;
}

unsigned char CXhciHelper::SelectPortNumber(unsigned char defaultPort, unsigned char highestPort) const
{
    const CFormattedString help("Valid Range [1,%d]", highestPort);
    CUserInput& input = *CAppState::UserInput();
    std::uintptr_t value = defaultPort;
    // Outside debug mode the prompt keeps its default without asking: one
    // round then settles it, on the default when it is valid, else on port 1.
    const bool asks = CAppState::TestSuiteMode() == TestSuiteModeDebug;
    for (;;) {
        input.DebugGetInteger(EUIMode::Modal, 0xFFFFFFFFu, "Debug Mode: Please Enter Port Number", help, &value,
                              ENumericBase::Decimal, true, ~std::uintptr_t(0), 0, "", "",
                              gui::EAbortPromptState::ShowIfModalAndExecuting, "");
        if (!input.ReturnedDebugResult())
            Log().Info("User didn't select a port number in Debug Mode");
        if (value >= 1 && value <= highestPort)
            return static_cast<unsigned char>(value);
        if (!asks)
            return 1;
    }
}

RETURN_CODE CXhciHelper::GetListOfAllInterfaces(unsigned char configIndex, std::vector<unsigned char>& interfaces)
{
    ZEL_USB_CONFIGURATION_DESCRIPTOR* configuration = nullptr;
    const RETURN_CODE read = GetFullConfigDescriptor(configIndex, &configuration);
    CMallocMemCleanup cleanup(&configuration);
    if (ReturnCodeFailed(read)) {
        Log().Error("Could not get configuration descriptor\n");
        return read;
    }
    if (configuration == nullptr) {
        Log().Error("Config Descriptor is NULL.  Internal error\n");
        return 0x90000000u;
    }
    Log().Info("Finding all Interface Descriptors\n");
    bool inAssociation = false;
    unsigned expected = 0;
    unsigned first = 0;
    unsigned last = 0;
    std::uint16_t remaining = configuration->wTotalLength;
    for (void* at = configuration; (at = ZelHelper_FindNextDescriptor(at, &remaining)) != nullptr;) {
        const auto* bytes = static_cast<const std::uint8_t*>(at);
        if (remaining < 4 || bytes[0] < 4)
            continue;
        if (bytes[1] == usb_desc_type::InterfaceAssociation) {
            if (inAssociation) {
                LogAssertUsb3Ch9(USB3_9_6_4_3);
                return read;
            }
            inAssociation = true;
            first = expected = bytes[2];
            last = bytes[2] + bytes[3] - 1u;
        } else if (bytes[1] == usb_desc_type::Interface) {
            const unsigned number = bytes[2];
            const unsigned alternate = bytes[3];
            Log().Info("Found Interface Descriptor with number : %d Alternate setting : %d\n", number, alternate);
            if (alternate != 0)
                continue;
            if (inAssociation) {
                if (number != expected) {
                    LogAssertUsb3Ch9(USB3_9_6_4_3);
                    return RETURN_CODE_FAILED;
                }
                if (expected == last) {
                    Log().Info("Interface Number %d is the first interface for this function\n", first);
                    interfaces.push_back(static_cast<unsigned char>(first));
                    inAssociation = false;
                }
                ++expected;
            } else {
                Log().Info("Interface Number %d is the only interface for this function\n", number);
                interfaces.push_back(static_cast<unsigned char>(number));
            }
        }
    }
    return read;
}
