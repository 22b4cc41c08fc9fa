/*
 * Logs the VIF section of the product summary in a fixed order: product fields, USB classes,
 * router entries, then port entries. Table-driven lines look up a field under an XML node and hand
 * the value to PrintVifLine; a missing field drops its line. Two facts are compared with the
 * router itself and log a failure on mismatch: TBT3 support inside each router entry, and the lane
 * adapter count after the ports. A missing connector type, or a missing USB4 support field on a
 * Type-C port, throws, so later ports and the lane adapter check are not reached.
 */
#include "fabrictests/summary/VifSummary.h"

#include "fabrictests/summary/SummaryFormat.h"
#include "summary/internal/VifSummaryLines.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/VIFLookups.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace vifs = vifsummary;

namespace {

constexpr std::uint64_t kVifSummaryProductScope = ~std::uint64_t{0};

// Bounds-checked lookup: a value of N or more gives the fallback instead of reading past the
// table. With the three speed names, 2 gives "Gen 4 (80Gb)" and 3 gives "Reserved".
template <std::size_t N>
const char* NameOf(const std::array<const char*, N>& names, unsigned long value, const char* other)
{
    return value < N ? names[value] : other;
}

// The word pointer decides the argument type, so a table format must hold one matching conversion:
// an integer one when word is null, %s otherwise. A value that the line's condition does not name
// picks otherWord, so 2 does so for IsOne and IsZero alike.
void PrintVifLine(const vifs::Line& line, unsigned long value)
{
    ZelLogger& log = *CAppState::Log();
    if (line.word == nullptr) {
        log.Info(line.format, static_cast<unsigned>(value));
        return;
    }
    const bool first = line.when == vifs::WordWhen::IsOne ? value == 1 : value == 0;
    log.Info(line.format, first ? line.word : line.otherWord);
}

template <std::size_t N>
void PrintPresentLines(const CVendorInfoFile& vif, const std::array<vifs::Line, N>& lines, const pugi::xml_node& node)
{
    // Absence and zero differ here: a missing field leaves no line, while a present 0 is still
    // printed.
    for (const vifs::Line& line : lines)
        if (const std::optional<unsigned long> value = vif.DoGetNumericValue(line.field, node))
            PrintVifLine(line, *value);
}

// A missing field becomes empty text, so the vendor, model and TID lines appear even when the VIF
// lacks them.
CSafeString TextField(const CVendorInfoFile& vif, const char* field)
{
    const std::optional<CVIFField> found = vif.GetSingleField(field);
    return found ? found->m_value : CSafeString("");
}

void PrintProductFields(const CVendorInfoFile& vif, const std::string& topologyId)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("  Vendor Name: \t%s", TextField(vif, "vif:Vendor_Name"));
    log.Info("  Model Name: \t%s", TextField(vif, "vif:Model_Part_Number"));
    log.Info("  TID: \t\t%s", TextField(vif, "vif:TID"));
    const std::optional<CVIFField> certification = vif.GetSingleField("vif:Certification_Type");
    // The size check keeps the index inside the three-name table: 2 prints "Silicon", 3 prints
    // "Invalid Certification Type: 3".
    if (!certification || !certification->m_isNumeric)
        log.Info("  Certification Type: \t%s", "Certification Type Not Found");
    else if (certification->m_numericValue < vifs::kCertificationTypes.size())
        log.Info("  Certification Type: \t%s", vifs::kCertificationTypes[certification->m_numericValue]);
    else
        log.Info("  Certification Type: \tInvalid Certification Type: %u", unsigned(certification->m_numericValue));
    log.Info("");
    // These fields go through a lookup that also takes the topology id, which is why
    // PrintPresentLines does not serve here.
    for (const vifs::Line& line : vifs::kProductLines)
        if (const std::optional<std::uint32_t> value = getVIFProductNumericValue(topologyId, vif, line.field, kVifSummaryProductScope))
            PrintVifLine(line, *value);
}

void PrintUsbClasses(const CVendorInfoFile& vif)
{
    // The class fields count wherever they stand in the file, once.
    const pugi::xml_node root = vif.GetElement(".");
    // The loop overwrites every slot, with "" for a class that does not count, so no null pointer
    // reaches the %s conversions below.
    std::array<const char*, vifs::kUsbClasses.size()> words{};
    bool any = false;
    for (std::size_t i = 0; i < vifs::kUsbClasses.size(); ++i) {
        const std::string selector = std::string("//") + vifs::kUsbClasses[i].field;
        const bool counts = vif.DoGetNumericValue(selector, root) == 1ul;
        words[i] = counts ? vifs::kUsbClasses[i].word : "";
        any = any || counts;
    }
    // The format has ten %s and the call names words[0] to words[9], matching the size of
    // kUsbClasses; a class added to the table needs both extended. With no class set, the heading
    // is left out too.
    if (any)
        CAppState::Log()->Info("\n  Supported USB Classes over USB 3.2 or USB2:\n    %s%s%s%s%s%s%s%s%s%s", words[0],
                               words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8], words[9]);
}

// An empty optional never equals a value, so a missing field gives false just like 0 or 2.
bool IsOne(const CVendorInfoFile& vif, const char* field, const pugi::xml_node& node)
{
    return vif.DoGetNumericValue(field, node) == 1ul;
}

void PrintUsb4Port(const CVendorInfoFile& vif, const pugi::xml_node& port)
{
    ZelLogger& log = *CAppState::Log();
    PrintPresentLines(vif, vifs::kPortPlacementLines, port);
    log.Info("");
    const std::optional<unsigned long> speed = vif.DoGetNumericValue("vif:USB4_Max_Speed", port);
    if (speed)
        log.Info("    Max Speed: %s", NameOf(vifs::kMaxSpeedNames, *speed, "Reserved"));
    // Speed 2 is the Gen 4 entry of kMaxSpeedNames. A missing speed compares unequal, so the
    // asymmetric lines are skipped then as well.
    if (speed == 2ul) {
        if (const std::optional<unsigned long> tx = vif.DoGetNumericValue("vif:USB4_Asymmetric_3_Tx_Support", port))
            log.Info("    Asymmetric 3 TX %s", SupportedWord(*tx == 1));
        if (const std::optional<unsigned long> rx = vif.DoGetNumericValue("vif:USB4_Asymmetric_3_Rx_Support", port))
            log.Info("    Asymmetric 3 RX %s", SupportedWord(*rx == 1));
    }
    if (IsOne(vif, "vif:USB4_DFP_Supported", port))
        log.Info("    DFP Supported");
    if (IsOne(vif, "vif:USB4_UFP_Supported", port))
        log.Info("    UFP Supported");
    PrintPresentLines(vif, vifs::kPortClxLines, port);
    log.Info("");
    if (IsOne(vif, "vif:USB4_USB3_Tunneling_Supported", port))
        log.Info("    USB3 Tunneling Supported");
    // The bit rate, UHBR 13.5 and lane lines are details of DP tunneling; their fields are not
    // read unless this one is 1.
    if (IsOne(vif, "vif:USB4_DP_Tunneling_Supported", port)) {
        log.Info("    DP Tunneling Supported");
        if (const std::optional<unsigned long> rate = vif.DoGetNumericValue("vif:USB4_DP_Bit_Rate", port))
            log.Info("      Main-Link DP Bit Rate: %s", NameOf(vifs::kDpBitRateNames, *rate, "Reserved"));
        if (const std::optional<unsigned long> uhbr = vif.DoGetNumericValue("vif:USB4_UHBR13_5_Supported", port))
            log.Info("      UHBR 13.5 %s", SupportedWord(*uhbr == 1));
        if (const std::optional<unsigned long> lanes = vif.DoGetNumericValue("vif:USB4_Num_DP_Lanes", port))
            log.Info("      Supports %u DP Lanes", unsigned(*lanes));
    }
    if (IsOne(vif, "vif:USB4_PCIe_Tunneling_Supported", port))
        log.Info("    PCIe Tunneling Supported");
    if (IsOne(vif, "vif:USB4_TBT3_Compatibility_Supported", port))
        log.Info("    TBT3 Compatible");
}

// Takes a component number counted from 1, as printVIFSummary passes it.
void PrintPortEntry(const CVendorInfoFile& vif, unsigned long component)
{
    ZelLogger& log = *CAppState::Log();
    log.Info("");
    log.Info(SummaryHeadingFormat(), "Port Entry %u:", unsigned(component));
    const pugi::xml_node port = vif.GetComponent(component);
    const std::optional<CVIFField> labelField = vif.GetSingleField("vif:Port_Label", port);
    // Falls back to the component number, so the messages below can name the port: the second
    // component without a label is "Port 2".
    const std::string label = labelField ? std::string(labelField->m_value.get()) : std::to_string(component);
    const std::optional<unsigned long> connector = vif.DoGetNumericValue("vif:Connector_Type", port);
    // The dereferences of connector further down rely on this throw leaving the function.
    if (!connector)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Could not get Connector Type for Port %s from VIF.",
                                     label.c_str());
    log.Info("  Port %s - %s Connector", label, NameOf(vifs::kConnectorNames, *connector, "Unknown"));
    constexpr unsigned long kTypeC = 2;
    // USB4 support is required only of Type-C ports; for other connectors the field is not read
    // and its absence is no error. Those ports, and Type-C ports whose value is not 1, reach the
    // closing "does not support USB4" line.
    if (*connector == kTypeC) {
        const std::optional<unsigned long> usb4 = vif.DoGetNumericValue("vif:USB4_Supported", port);
        if (!usb4)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Could not get USB4 Support for Port %s from VIF.",
                                         label.c_str());
        if (*usb4 == 1) {
            PrintUsb4Port(vif, port);
            return;
        }
    }
    log.Info("    Port %s does not support USB4.", label);
}

} // namespace

void printVIFRouterEntry(const CVendorInfoFile& vif, std::uint8_t routerIndex, bool configTbt3NotSupported)
{
    ZelLogger& log = *CAppState::Log();
    const pugi::xml_node router = vif.GetRouter(routerIndex);
    const std::optional<unsigned long> id = vif.DoGetNumericValue("vif:USB4_Router_ID", router);
    const std::optional<unsigned long> spec = vif.DoGetNumericValue("vif:USB4_Spec_Version", router);
    // An ID of -1 marks a missing field. A missing or zero spec version prints as 1.0, any other
    // value as 2.0.
    log.Info("  Router %d - %s", id ? static_cast<int>(*id) : -1,
             spec && *spec != 0 ? "USB4 Version 2.0" : "USB4 Version 1.0");
    if (const std::optional<unsigned long> vid = vif.DoGetNumericValue("vif:USB4_Silicon_VID", router))
        log.Info("    Silicon VID: 0x%x", unsigned(*vid));
    if (const std::optional<unsigned long> aic = vif.DoGetNumericValue("vif:USB4_Host_Is_Standalone_AIC", router))
        log.Info("    Host is %sa Standalone Add-In Card (AIC)", *aic == 1 ? "" : "NOT ");
    // An empty optional is unequal to 0, so a missing field counts as not supported; only an
    // explicit 0 means TBT3 is supported.
    const bool vifTbt3NotSupported = vif.DoGetNumericValue("vif:USB4_TBT3_Not_Supported", router) != 0ul;
    log.Info("    TBT3 %sSupported", vifTbt3NotSupported ? "NOT " : "");
    if (!vifTbt3NotSupported)
        if (const std::optional<unsigned long> vid = vif.DoGetNumericValue("vif:USB4_TBT3_VID", router))
            log.Info("    TBT3 VID: 0x%x", unsigned(*vid));
    PrintPresentLines(vif, vifs::kRouterCapabilityLines, router);
    log.Info("");
    log.Info("    Number of:");
    PrintPresentLines(vif, vifs::kRouterCounts, router);
    // Both flags are negative, so they can be compared directly. VIF value 0 with a true
    // configuration flag logs "is supported" against "is NOT supported".
    if (vifTbt3NotSupported != configTbt3NotSupported)
        log.Fail("\nVIF indicates that TBT3 %s supported, while Configuration Space indicates that TBT3 %s supported.",
                 vifTbt3NotSupported ? "is NOT" : "is", configTbt3NotSupported ? "is NOT" : "is");
    log.Info("");
    PrintPresentLines(vif, vifs::kRouterPcieLines, router);
    const unsigned long endpoints = vif.PcieEndpointIdsCount(routerIndex);
    // Endpoints count from 1 although routerIndex counts from 0. The bound is the number of
    // endpoint entries, not the USB4_Num_PCIe_Endpoints value printed above.
    for (unsigned long endpoint = 1; endpoint <= endpoints; ++endpoint) {
        log.Info("\n    PCIe Endpoint %u", unsigned(endpoint));
        PrintPresentLines(vif, vifs::kEndpointLines, vif.GetPcieEndpointId(routerIndex, endpoint));
    }
}

void printVIFSummary(const CVendorInfoFile& vif, const std::string& topologyId, bool configTbt3NotSupported)
{
    ZelLogger& log = *CAppState::Log();
    LogSummarySection("VIF Summary");
    PrintProductFields(vif, topologyId);
    PrintUsbClasses(vif);
    std::vector<unsigned long> laneCounts;
    const unsigned long routers = vif.Usb4RouterCount();
    for (unsigned long router = 0; router < routers; ++router) {
        log.Info("");
        log.Info(SummaryHeadingFormat(), "Router Entry %u:", unsigned(router));
        printVIFRouterEntry(vif, static_cast<std::uint8_t>(router), configTbt3NotSupported);
        // Gathered for the check at the end; a router without the field adds nothing.
        if (const std::optional<unsigned long> lanes =
                vif.DoGetNumericValue("vif:USB4_Num_Lane_Adapters", vif.GetRouter(router)))
            laneCounts.push_back(*lanes);
    }
    const unsigned long components = vif.ComponentCount();
    // Components are numbered from 1, unlike the routers above.
    for (unsigned long component = 1; component <= components; ++component)
        PrintPortEntry(vif, component);
    const std::vector<AdapterListEntry> adapters = getAdapterList(topologyId, false, false);
    const auto lanes = static_cast<unsigned long>(std::count_if(
        adapters.begin(), adapters.end(), [](const AdapterListEntry& entry) { return entry.m_type == ADAPTER_TYPE_LANE; }));
    // One matching router entry is enough: entries with 2 and 4 accept a router with 4 lane
    // adapters and fail one with 3. With no counts gathered the check fails whatever the router
    // has.
    if (std::find(laneCounts.begin(), laneCounts.end(), lanes) == laneCounts.end()) {
        log.Info("");
        log.Fail("Could not find Router in VIF which has %u Lane Adapters.", unsigned(lanes));
    }
}
