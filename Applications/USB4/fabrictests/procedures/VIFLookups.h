#pragma once
// Single values read out of the vendor information file for the tests, by
// product, component, router, port and connected port, and the
// classification of the product from its components' data roles. Components
// count from 1, routers from 0. A missing field is a note and an empty
// result unless a procedure says it throws.
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"
#include "groundwork/TestStatus.h"

#include <pugixml.hpp>

#include <cstdint>
#include <optional>

class CVendorInfoFile;

// The data roles of one component; each true only when its field reads 1.
struct DataPortType
{
    bool canActAsDevice = false;
    bool canActAsHost = false;
    bool usb4Ufp = false;
    bool usb4Dfp = false;
};

// Components by role, over all components (wrapping after 255).
struct DataPortTypeCount
{
    std::uint8_t deviceOnly = 0;
    std::uint8_t hostOnly = 0;
    std::uint8_t dualRole = 0;
    std::uint8_t usb4UfpOnly = 0;
    std::uint8_t usb4DfpOnly = 0;
    std::uint8_t usb4DualRole = 0;
};

// The field the selector selects under the node.
std::optional<std::uint64_t> getVIFNumericValue(const CVendorInfoFile& vif, sv_wrapper selector,
                                                pugi::xml_node node);
std::optional<CSafeString> getVIFStringValue(const CVendorInfoFile& vif, sv_wrapper selector, pugi::xml_node node);
// The field of that exact name among the component's fields; an absent one
// is logged under status.
std::optional<std::uint32_t> getVIFComponentNumericValue(const CVendorInfoFile& vif, std::uint64_t component,
                                                         sv_wrapper fieldName, TEST_STATUS status);
std::optional<std::uint16_t> getVIFNumericValueForRouter(const CVendorInfoFile& vif, std::uint16_t routerIndex,
                                                         sv_wrapper selector);
std::optional<std::uint16_t> getVIFNumericValueForPort(const CVendorInfoFile& vif, std::uint16_t component,
                                                       sv_wrapper selector);
// The port-th (from 0) component of VIF router routerIndex.
std::optional<std::uint32_t> getVIFNumericValueForRouterPort(const CVendorInfoFile& vif, std::uint32_t routerIndex,
                                                             std::uint32_t port, sv_wrapper selector);
// Under "vif:Product" (scope all ones) or the VIF router the router names in ROUTER_CS_8.
std::optional<std::uint32_t> getVIFProductNumericValue(sv_wrapper route, const CVendorInfoFile& vif,
                                                       sv_wrapper selector, std::uint64_t scope);
// The field of the router's port component at its connected lane-0 adapter;
// the last value has no effect. Throws when absent.
std::uint32_t getVIFPortNumericValue(sv_wrapper route, const CVendorInfoFile& vif, sv_wrapper selector,
                                     std::uint64_t unused);
std::uint32_t getVIFPortNumericValueForAdapter(sv_wrapper route, const CVendorInfoFile& vif, sv_wrapper selector,
                                               std::uint8_t lane0Adapter);
std::uint32_t getVIFNumericValueForConnectedRouterPort(sv_wrapper route, const CVendorInfoFile& vif,
                                                       std::uint32_t routerIndex, sv_wrapper selector);
// The field of the first USB4 UFP-only component; throws when absent.
std::uint32_t getVIFUFPNumericValue(const CVendorInfoFile& vif, sv_wrapper selector);

DataPortType GetDataPortTypeFromVif(const CVendorInfoFile& vif, pugi::xml_node component);
DataPortType GetDataPortTypeFromVif(const CVendorInfoFile& vif, std::uint32_t component);
DataPortTypeCount GetDataPortTypeCountFromVif(const CVendorInfoFile& vif);
bool IsUsb3Usb2PeripheralPerVif(const CVendorInfoFile& vif);
bool IsUsb3Usb2HubPerVif(const CVendorInfoFile& vif);
bool IsUsb3Usb2HostPerVif(const CVendorInfoFile& vif);
bool IsUsb4PeripheralPerVif(const CVendorInfoFile& vif);
bool IsUsb4HubPerVif(const CVendorInfoFile& vif);
bool IsUsb4HostPerVif(const CVendorInfoFile& vif);
// A USB4 host with a router whose "vif:USB4_Host_Is_Standalone_AIC" reads 1.
bool IsAicPerVif(const CVendorInfoFile& vif);
