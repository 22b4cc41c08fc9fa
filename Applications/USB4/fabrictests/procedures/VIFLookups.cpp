#include "fabrictests/procedures/VIFLookups.h"

#include "fabrictests/procedures/VIFFieldName.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "conformkit/xml/XPathBuilders.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/DoThrow.h"

#include <string>

namespace {

constexpr const char* kRouterIndexField = "vif:USB4_Router_Index";
constexpr const char* kLane0AdapterField = "vif:USB4_Lane_0_Adapter";
constexpr std::uint64_t kProductScope = ~std::uint64_t{0};
// ROUTER_CS_8 bits 3:0: the router's VIF router index.
constexpr unsigned short kRouterCs8 = 8;
constexpr unsigned int kVifRouterIndexMask = 0xF;

// Information that is not counted, in the look of warnings, seen at Verbose.
template <typename... Args>
void Note(printf_format<Args...> format, const Args&... args)
{
    CAppState::Log()->Write(TEST_STATUS_PASS, ELogLevel::Verbose, ZelLogger::m_sBaseUngoodFormat, format.view(),
                            args...);
}

// Shown and never counted against the test.
template <typename... Args>
void ErrorNote(printf_format<Args...> format, const Args&... args)
{
    CAppState::Log()->Write(TEST_STATUS_ERROR, format.view(), args...);
}

std::optional<CVIFField> FieldUnder(const CVendorInfoFile& vif, sv_wrapper selector, pugi::xml_node node)
{
    if (!node)
        return std::nullopt;
    return vif.GetSingleField(selector, node);
}

unsigned int VifRouterIndexOf(sv_wrapper route)
{
    unsigned int cs8 = 0;
    const std::string text(route.data(), route.size());
    HALReadDwordFromUSB4ConfigurationSpace(text.c_str(), 0, "DEVICE", kRouterCs8, &cs8, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return cs8 & kVifRouterIndexMask;
}

bool IsExactlyOne(const CVendorInfoFile& vif, const char* field, pugi::xml_node node)
{
    const std::optional<std::uint64_t> value = getVIFNumericValue(vif, field, node);
    return value && *value == 1;
}

} // namespace

std::optional<std::uint64_t> getVIFNumericValue(const CVendorInfoFile& vif, sv_wrapper selector, pugi::xml_node node)
{
    const std::optional<CVIFField> field = FieldUnder(vif, selector, node);
    if (!field) {
        Note("Field %s not found:    VIF: %s\n    Node: %s\n", selector, vif.FilePath(), node.path());
        return std::nullopt;
    }
    if (!field->m_isNumeric) {
        Note("%s is not a numeric field.", selector);
        return std::nullopt;
    }
    return field->m_numericValue;
}

std::optional<CSafeString> getVIFStringValue(const CVendorInfoFile& vif, sv_wrapper selector, pugi::xml_node node)
{
    const std::optional<CVIFField> field = FieldUnder(vif, selector, node);
    if (!field) {
        Note("Field %s not found:    VIF: %s\n    Node: %s\n", selector, vif.FilePath(), node.path());
        return std::nullopt;
    }
    return field->m_value;
}

std::optional<std::uint32_t> getVIFComponentNumericValue(const CVendorInfoFile& vif, std::uint64_t component,
                                                         sv_wrapper fieldName, TEST_STATUS status)
{
    for (const pugi::xpath_node& node : vif.GetComponentFieldNodes(component)) {
        const CVIFField field(node.node());
        if (FieldHasName(field, fieldName))
            return static_cast<std::uint32_t>(field.GetNumericValue());
    }
    CAppState::Log()->Write(status, "Unable to find field in VIF component: %s", fieldName);
    return std::nullopt;
}

std::optional<std::uint16_t> getVIFNumericValueForRouter(const CVendorInfoFile& vif, std::uint16_t routerIndex,
                                                         sv_wrapper selector)
{
    if (const std::optional<CVIFField> field = FieldUnder(vif, selector, vif.GetRouter(routerIndex)))
        return static_cast<std::uint16_t>(field->GetNumericValue());
    ErrorNote("VIF Field: Unable to find Router field %s for router index %u", selector,
              static_cast<unsigned int>(routerIndex));
    return std::nullopt;
}

std::optional<std::uint16_t> getVIFNumericValueForPort(const CVendorInfoFile& vif, std::uint16_t component,
                                                       sv_wrapper selector)
{
    if (const std::optional<CVIFField> field = FieldUnder(vif, selector, vif.GetComponent(component)))
        return static_cast<std::uint16_t>(field->GetNumericValue());
    ErrorNote("VIF Field: Unable to find port field %s for index %u", selector, static_cast<unsigned int>(component));
    return std::nullopt;
}

std::optional<std::uint32_t> getVIFNumericValueForRouterPort(const CVendorInfoFile& vif, std::uint32_t routerIndex,
                                                             std::uint32_t port, sv_wrapper selector)
{
    const CSafeString condition = XPathCondition(kRouterIndexField, CSafeString("@value = " + std::to_string(routerIndex)));
    const pugi::xpath_node_set ports = vif.GetComponentList(condition);
    if (port < ports.size())
        if (const std::optional<CVIFField> field = FieldUnder(vif, selector, ports[port].node()))
            return static_cast<std::uint32_t>(field->GetNumericValue());
    ErrorNote("VIF Field: Unable to find Adapter component for router index %u port index %u while looking for field %s",
              routerIndex, port, selector);
    return std::nullopt;
}

std::optional<std::uint32_t> getVIFProductNumericValue(sv_wrapper route, const CVendorInfoFile& vif,
                                                       sv_wrapper selector, std::uint64_t scope)
{
    const unsigned int n = VifRouterIndexOf(route);
    CSafeString path("vif:Product");
    if (scope != kProductScope) {
        const CSafeString router = XPathIndex("vif:Usb4Router", n + 1ul);
        path = MakeXPath({"vif:Product", "vif:USB4RouterList", router});
    }
    const std::optional<std::uint64_t> value = getVIFNumericValue(vif, selector, vif.GetElement(path));
    if (!value)
        return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

namespace {

// The field of router n's port component with that lane-0 adapter, or nothing.
std::optional<std::uint64_t> PortFieldAt(const CVendorInfoFile& vif, unsigned int n, unsigned int lane0Adapter,
                                         sv_wrapper selector)
{
    for (const pugi::xpath_node& entry : vif.GetComponentList(sv_wrapper(""))) {
        const pugi::xml_node component = entry.node();
        const std::optional<std::uint64_t> router = getVIFNumericValue(vif, kRouterIndexField, component);
        const std::optional<std::uint64_t> adapter = getVIFNumericValue(vif, kLane0AdapterField, component);
        if (router && adapter && *router == n && *adapter == lane0Adapter)
            return getVIFNumericValue(vif, selector, component);
    }
    return std::nullopt;
}

} // namespace

std::uint32_t getVIFPortNumericValueForAdapter(sv_wrapper route, const CVendorInfoFile& vif, sv_wrapper selector,
                                               std::uint8_t lane0Adapter)
{
    const unsigned int n = VifRouterIndexOf(route);
    if (const std::optional<std::uint64_t> value = PortFieldAt(vif, n, lane0Adapter, selector))
        return static_cast<std::uint32_t>(*value);
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                 "VIF Field: %s was not found in file: %s for DEVICE routerID=%u Lane0Adapter=%u.",
                                 selector, vif.FilePath(), n, static_cast<unsigned int>(lane0Adapter));
}

std::uint32_t getVIFPortNumericValue(sv_wrapper route, const CVendorInfoFile& vif, sv_wrapper selector, std::uint64_t)
{
    const unsigned int n = VifRouterIndexOf(route);
    const std::uint8_t adapter = ConnectionManager::getConnectedRouterPort(route, false, 1, EXERCISER_NO_DELAY, nullptr);
    if (const std::optional<std::uint64_t> value = PortFieldAt(vif, n, adapter, selector))
        return static_cast<std::uint32_t>(*value);
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                 "VIF Field: %s was not found in file: %s for DEVICE routerID=%d Lane0Adapter=%d",
                                 selector, vif.FilePath(), static_cast<int>(n), static_cast<int>(adapter));
}

std::uint32_t getVIFNumericValueForConnectedRouterPort(sv_wrapper route, const CVendorInfoFile& vif,
                                                       std::uint32_t routerIndex, sv_wrapper selector)
{
    std::uint8_t passed = 0;
    const std::uint8_t adapter = ConnectionManager::getConnectedRouterPort(route, false, 1, EXERCISER_NO_DELAY, &passed);
    std::uint8_t port = 0;
    for (const pugi::xpath_node& entry : vif.GetComponentList(sv_wrapper(""))) {
        const pugi::xml_node component = entry.node();
        if (!IsExactlyOne(vif, "vif:USB4_Supported", component))
            continue;
        const std::optional<CVIFField> index = vif.GetSingleField(kRouterIndexField, component);
        if (!index || index->GetNumericValue() != routerIndex)
            continue;
        const std::optional<CSafeString> label = getVIFStringValue(vif, "vif:Port_Label", component);
        Note("Processing RouterIndex %u Port %u label %s", routerIndex, static_cast<unsigned int>(port),
             label ? *label : CSafeString("<Unlabeled port>"));
        if (port == passed) {
            if (const std::optional<std::uint64_t> value = getVIFNumericValue(vif, selector, component))
                return static_cast<std::uint32_t>(*value);
            break;
        }
        ++port;
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "VIF Field: Unable to find field %s for router index %u port  %u",
                                 selector, routerIndex, static_cast<unsigned int>(adapter));
}

std::uint32_t getVIFUFPNumericValue(const CVendorInfoFile& vif, sv_wrapper selector)
{
    const unsigned long count = vif.ComponentCount();
    for (unsigned long n = 1; n <= count; ++n) {
        const pugi::xml_node component = vif.GetComponent(n);
        if (!component)
            break;
        const DataPortType type = GetDataPortTypeFromVif(vif, component);
        if (type.usb4Dfp && type.usb4Ufp)
            DoThrow<ZelRunTimeException>(
                TEST_STATUS_ABORT,
                "Port is both a USB4 UFP and USB4 DFP.  Product is not a USB4 Hub or USB4 Peripheral.");
        if (!type.usb4Ufp)
            continue;
        if (const std::optional<std::uint64_t> value = getVIFNumericValue(vif, selector, component))
            return static_cast<std::uint32_t>(*value);
        break;
    }
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Couldn't find %s field on Upstream Facing Port.\n    VIF: %s",
                                 selector, vif.FilePath());
}

DataPortType GetDataPortTypeFromVif(const CVendorInfoFile& vif, pugi::xml_node component)
{
    DataPortType type;
    if (!component)
        return type;
    type.canActAsDevice = IsExactlyOne(vif, "vif:Type_C_Can_Act_As_Device", component);
    type.canActAsHost = IsExactlyOne(vif, "vif:Type_C_Can_Act_As_Host", component);
    type.usb4Ufp = IsExactlyOne(vif, "vif:USB4_UFP_Supported", component);
    type.usb4Dfp = IsExactlyOne(vif, "vif:USB4_DFP_Supported", component);
    return type;
}

DataPortType GetDataPortTypeFromVif(const CVendorInfoFile& vif, std::uint32_t component)
{
    return GetDataPortTypeFromVif(vif, vif.GetComponent(component));
}

DataPortTypeCount GetDataPortTypeCountFromVif(const CVendorInfoFile& vif)
{
    DataPortTypeCount count;
    for (const pugi::xpath_node& entry : vif.GetComponentList(sv_wrapper(""))) {
        const DataPortType type = GetDataPortTypeFromVif(vif, entry.node());
        if (type.canActAsHost && type.canActAsDevice)
            ++count.dualRole;
        else if (type.canActAsHost)
            ++count.hostOnly;
        else if (type.canActAsDevice)
            ++count.deviceOnly;
        if (type.usb4Dfp && type.usb4Ufp)
            ++count.usb4DualRole;
        else if (type.usb4Dfp)
            ++count.usb4DfpOnly;
        else if (type.usb4Ufp)
            ++count.usb4UfpOnly;
    }
    return count;
}

bool IsUsb3Usb2PeripheralPerVif(const CVendorInfoFile& vif)
{
    const DataPortTypeCount c = GetDataPortTypeCountFromVif(vif);
    return c.deviceOnly == 1 && c.hostOnly == 0 && c.dualRole == 0;
}

bool IsUsb3Usb2HubPerVif(const CVendorInfoFile& vif)
{
    const DataPortTypeCount c = GetDataPortTypeCountFromVif(vif);
    return c.deviceOnly == 1 && c.hostOnly != 0 && c.dualRole == 0;
}

bool IsUsb3Usb2HostPerVif(const CVendorInfoFile& vif)
{
    const DataPortTypeCount c = GetDataPortTypeCountFromVif(vif);
    return c.deviceOnly == 0 && c.hostOnly + c.dualRole != 0;
}

bool IsUsb4PeripheralPerVif(const CVendorInfoFile& vif)
{
    const DataPortTypeCount c = GetDataPortTypeCountFromVif(vif);
    return c.usb4UfpOnly == 1 && c.usb4DfpOnly == 0 && c.usb4DualRole == 0;
}

bool IsUsb4HubPerVif(const CVendorInfoFile& vif)
{
    const DataPortTypeCount c = GetDataPortTypeCountFromVif(vif);
    return c.usb4UfpOnly == 1 && c.usb4DfpOnly != 0 && c.usb4DualRole == 0;
}

bool IsUsb4HostPerVif(const CVendorInfoFile& vif)
{
    const DataPortTypeCount c = GetDataPortTypeCountFromVif(vif);
    return c.usb4UfpOnly == 0 && c.usb4DfpOnly + c.usb4DualRole != 0;
}

bool IsAicPerVif(const CVendorInfoFile& vif)
{
    if (!IsUsb4HostPerVif(vif))
        return false;
    for (const pugi::xpath_node& router : vif.GetRouterList(sv_wrapper("")))
        if (IsExactlyOne(vif, "vif:USB4_Host_Is_Standalone_AIC", router.node()))
            return true;
    return false;
}
