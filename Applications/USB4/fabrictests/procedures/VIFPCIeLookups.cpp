/*
 * Reads a router's PCIe switch and first endpoint out of the VIF through the lookups of
 * VIFLookups, packs each ID pair into one dword and logs the result. The two procedures are
 * independent of each other and hand their values back through reference parameters, with the
 * returned bool telling whether the VIF gave enough to use.
 */
#include "fabrictests/procedures/VIFPCIeLookups.h"

#include "fabrictests/procedures/VIFLookups.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "conformkit/vif/VendorInfoFile.h"

namespace {

constexpr std::uint16_t kFirstEndpoint = 1;

// A field of the endpoint, or a note that it is missing.
std::optional<std::uint64_t> EndpointField(const CVendorInfoFile& vif, const char* field, pugi::xml_node endpoint,
                                           std::uint16_t endpointNumber)
{
    std::optional<std::uint64_t> value = getVIFNumericValue(vif, field, endpoint);
    if (!value)
        CAppState::Log()->Info(ZelLogger::m_sBaseUngoodFormat, "Field %s not found in PCIe Endpoint %u.", field,
                               static_cast<unsigned int>(endpointNumber));
    return value;
}

} // namespace

bool getVIFPCIeVars(const CVendorInfoFile& vif, std::uint16_t componentNumber, std::uint16_t routerIndex,
                    std::uint16_t& tunnelingSupport, std::uint32_t& deviceVendorId)
{
    tunnelingSupport =
        getVIFNumericValueForPort(vif, componentNumber, "vif:USB4_PCIe_Tunneling_Supported").value_or(0);
    const std::uint32_t device = getVIFNumericValueForRouter(vif, routerIndex, "vif:USB4_PCIe_Switch_Device_ID").value_or(0);
    const std::uint32_t vendor = getVIFNumericValueForRouter(vif, routerIndex, "vif:USB4_PCIe_Switch_Vendor_ID").value_or(0);
    // Both IDs come back as 16-bit values, so the halves can't overlap: device 0x1234 and vendor
    // 0xABCD give 0x1234ABCD. An absent ID counts as 0.
    deviceVendorId = (device << 16) | vendor;
    ZelLogger& log = *CAppState::Log();
    log.Info("\tVIF PCIe tunneling support:  %u", static_cast<unsigned int>(tunnelingSupport));
    log.Info("\tVIF PCIe Device ID/Vendor ID:  %08X", deviceVendorId);
    return tunnelingSupport != 0 && deviceVendorId != 0;
}

bool getVIFPCIeEP(const CVendorInfoFile& vif, std::uint16_t routerIndex, std::uint16_t& endpointCount,
                  std::uint16_t& endpointNumber, std::uint32_t& deviceVendorId, std::uint16_t& classCode)
{
    const std::optional<std::uint16_t> count =
        getVIFNumericValueForRouter(vif, routerIndex, "vif:USB4_Num_PCIe_Endpoints");
    // A missing count is treated like a count of 0. This is success with none of the four outputs
    // written, so the caller's initial values remain.
    if (!count || *count == 0)
        return true;
    endpointCount = *count;
    endpointNumber = kFirstEndpoint;
    const pugi::xml_node endpoint = vif.GetPcieEndpointId(routerIndex, kFirstEndpoint);
    if (!endpoint)
        return false;

    const std::optional<std::uint64_t> vendor =
        EndpointField(vif, "vif:USB4_PCIe_Endpoint_Vendor_ID", endpoint, endpointNumber);
    const std::optional<std::uint64_t> device =
        EndpointField(vif, "vif:USB4_PCIe_Endpoint_Device_ID", endpoint, endpointNumber);
    // The lookups return 64-bit values here, so the vendor is masked to keep it out of the device
    // half; device bits above 15 are lost in the shift.
    deviceVendorId = (static_cast<std::uint32_t>(device.value_or(0)) << 16) |
                     (static_cast<std::uint32_t>(vendor.value_or(0)) & 0xFFFF);
    const std::optional<std::uint64_t> code =
        EndpointField(vif, "vif:USB4_PCIe_Endpoint_Class_Code", endpoint, endpointNumber);
    if (!code)
        return false;
    classCode = static_cast<std::uint16_t>(*code);
    // Checked only after all three lookups, so that each missing field gets its own note and
    // classCode is stored even when an ID is absent.
    if (!vendor || !device)
        return false;

    ZelLogger& log = *CAppState::Log();
    log.Info("\tVIF PCIe EPs:  %u", static_cast<unsigned int>(endpointCount));
    log.Info("\tVIF PCIe EP number %u Device ID/Vendor ID:  %08X", static_cast<unsigned int>(endpointNumber),
             deviceVendorId);
    log.Info("\tVIF PCIe EP number %u Class Code:  %04X", static_cast<unsigned int>(endpointNumber),
             static_cast<unsigned int>(classCode));
    return true;
}
