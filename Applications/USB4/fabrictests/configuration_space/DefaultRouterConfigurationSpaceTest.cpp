// TD 8.001: a router no connection manager has configured shows the default
// router configuration space: a vendor ID the vendor list knows, a capability
// list of the TMU capability first and vendor capabilities after it, and
// default values everywhere RegistersCommon looks.
#include "fabrictests/configuration_space/ConfigurationSpaceTests.h"
#include "fabrictests/configuration_space/FieldCheck.h"
#include "fabrictests/configuration_space/RegistersCommon.h"
#include "fabrictests/configuration_space/FrameAnalyzer.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"
#include "fabrictests/configuration_layer/TestEntryFrame.h"

#include "buskit/VendorList.h"
#include "conformkit/input/UIUpdate.h"
#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TestAnalyzer.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/texts/USB4Texts.h"
#include "tracelink/manager/AnalyzersManager.h"

#include <array>
#include <map>

namespace td8_001 {

constexpr auto REQ_VENDOR_ID_LISTED = cfgspace::Requirement(1131); // 8.2.1.1.2
constexpr auto REQ_HAS_TMU = cfgspace::Requirement(1127);          // 8.2.1.2
constexpr auto REQ_CAPABILITY_ORDER = cfgspace::Requirement(1129); // 8.2.1.4
constexpr unsigned kBasicDwords = 27; // ROUTER_CS_0 to ROUTER_CS_26
constexpr std::size_t kVendorNameSize = 1000;

void CheckVendorListed(const CSafeString& rut)
{
    ConfigLog().Info("");
    ConfigLog().Info("Verifying Vendor ID with norvane.json list...");
    FlushOutput(true);
    unsigned int cs0 = 0;
    HALReadDwordFromUSB4ConfigurationSpace(rut.get(), 0, "DEVICE", 0, &cs0, PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    const unsigned vendorId = cs0 & 0xFFFF;
    std::array<char, kVendorNameSize> name{};
    if (static_cast<std::int32_t>(GetVendorName(static_cast<int>(vendorId), name.data(), int(name.size()))) < 0)
        LogRequirementFailure(REQ_VENDOR_ID_LISTED, "Failed to find VendorID in norvane.json file: 0x%04X.", vendorId);
    else
        LogPass("Verified VendorID found in norvane.json: 0x%04X (%s)", vendorId, name.data());
}

// Lists the capabilities; true when a vendor-specific one is among them.
bool ListCapabilities(const unmovable_vector<USB4_CAPABILITY>& capabilities)
{
    bool vendor = false;
    std::uint8_t number = 0;
    for (const USB4_CAPABILITY& capability : capabilities) {
        ++number;
        if (capability.capabilityId == TMU_CAPABILITY) {
            ConfigLog().Info("\t%u. TMU Capability", unsigned(number));
        } else if (capability.capabilityId == VENDOR_SPECIFIC_CAPABILITY) {
            ConfigLog().Info("\t%u. Vendor Specific%s %u Capability", unsigned(number),
                             capability.extendedVsec ? " Extended" : "", unsigned(capability.vsecId));
            vendor = true;
        } else {
            ConfigLog().Info("\t%u. Unknown Capability (Capability ID = %02xh)", unsigned(number),
                             unsigned(capability.capabilityId));
        }
    }
    return vendor;
}

void CheckCapabilityList(const ConfigurationSpaceAccess& access, const unmovable_vector<USB4_CAPABILITY>& capabilities,
                         const std::optional<std::uint32_t>& tmuIndex)
{
    constexpr const char* kNotFirst = "The TMU Router Configuration Capability is not the first Capability.";
    if (!tmuIndex) {
        LogRequirementFailure(REQ_HAS_TMU, "UUT does not have a TMU Router Configuration Capability.");
        FlushOutput(true);
        LogRequirementFailure(REQ_CAPABILITY_ORDER, kNotFirst);
    } else {
        LogPass("Verified that UUT has a TMU Router Configuration Capability.");
        FlushOutput(true);
        if (*tmuIndex == 0)
            LogPass("Verified that the TMU Router Configuration capability is the first Capability.");
        else
            LogRequirementFailure(REQ_CAPABILITY_ORDER, kNotFirst);
    }
    FlushOutput(true);
    if (access.verifyVSECCapabilityOrder())
        LogPass("Verified that the order of all capabilities is correct (TMU, then VSC, then VSEC).");
    else
        LogRequirementFailure(REQ_CAPABILITY_ORDER, "A Vendor Specific Extended Capability was found before a Vendor "
                                                    "Specific Capability.");
    FlushOutput(true);
    ConfigLog().Info("Verifying that UUT does not have any Undefined Capabilities...");
    FlushOutput(true);
    bool undefined = false;
    for (const USB4_CAPABILITY& capability : capabilities) {
        if (capability.capabilityId == TMU_CAPABILITY || capability.capabilityId == VENDOR_SPECIFIC_CAPABILITY)
            continue;
        LogRequirementFailure(REQ_CAPABILITY_ORDER, "Undefined Capability ID found; ID = %02xh",
                              unsigned(capability.capabilityId));
        undefined = true;
    }
    if (!undefined)
        LogPass("Verified that UUT does not have any Undefined Capabilities");
}

void RunDefaultRouterConfigurationSpaceTest(AnalyzerFrame& frame, CVendorInfoFile* vif, std::uint8_t component)
{
    testInit(0);
    configspace::StartFrameAnalyzer(frame);
    CSafeString rut;
    CSafeString partner;
    std::map<unsigned int, unsigned int> basicData;
    for (unsigned dword = 0; dword < kBasicDwords; ++dword)
        basicData[dword] = 0;
    ConfigurationSpaceAccess access;
    HALClearAndAckRxRing();
    resetRUT(frame.setupType, DONT_RESET_HOST_PORTS);
    enumerateSetup(frame.setupType, rut, partner, DONT_ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    CheckVendorListed(rut);

    ConfigLog().Info("Retrieving Router Configuration Space Data...");
    CUIUpdate::DoUpdate(true);
    ConfigurationSpaceAccess::getConfigSpaceBasicData(rut.get(), 0, "DEVICE", basicData);
    ConfigLog().Info("Retrieving Router Configuration Space Capabilities:");
    CUIUpdate::DoUpdate(true);
    const unmovable_vector<USB4_CAPABILITY>& capabilities =
        access.getCapabilities(rut.get(), 0, "DEVICE", static_cast<unsigned short>(basicData.at(1) & 0xFF));
    const bool hasVendorCapabilities = ListCapabilities(capabilities);
    FlushOutput(true);
    ConfigLog().Info("");
    ConfigLog().Info("Verifying Capabilities...");
    FlushOutput(true);
    const std::optional<std::uint32_t> tmuIndex = access.getTMUCapabilityIndex();
    CheckCapabilityList(access, capabilities, tmuIndex);

    ConfigLog().Info("");
    ConfigLog().Info("Verifying Basic Configuration Registers...");
    const EUSB4Version version = ConnectionManager::getUSB4Version(rut);
    ConfigLog().Info("UUT is a %s Router.", CUSB4Texts::USB4VersionStr(version));
    RegistersCommon::verifyBasicConfigurationRegisters(frame.setupType, basicData, capabilities, vif, component, version);
    FlushOutput(true);
    if (tmuIndex) {
        ConfigLog().Info("\nVerifying TMU router configuration space registers...");
        RegistersCommon::verifyTMURegisters(rut.get(), capabilities.at(*tmuIndex).offset, hasVendorCapabilities);
    } else {
        ConfigLog().Info("\nUUT does not have a TMU Router Configuration Capability, skipping TMU Router "
                         "Configuration Capability verification...");
    }
    FlushOutput(true);
    ConfigLog().Info("");
    ConfigLog().Info("Verifying vendor capabilities...");
    FlushOutput(true);
    RegistersCommon::verifyVendorSpecificRegisters(capabilities, rut.get());
    ConfigLog().Info("");
    ConfigLog().Info("Verifying router configuration space reserved fields...");
    FlushOutput(true);
    RegistersCommon::verifyRsrvdFields(capabilities, rut.get(), version);
    ConfigLog().Info("");
    if (frame.usage == ANALYZER_BETWEEN_UNITS)
        frame.analyzer.stopAnalyzerAndRunBackgroundCheck(frame.setupType, frame.number, false, ANALYZER_PRIMARY);
}

} // namespace td8_001

extern "C" bool TD_8_1_DefaultRouterConfigurationSpaceTest(std::uint64_t setupType, CVendorInfoFile* vif,
                                                           std::uint64_t vifComponentIndex, std::uint64_t analyzerUsage)
{
    const std::uint8_t component = ComponentArgument(vifComponentIndex);
    return RunAnalyzerTest({"TD 8.001 Default Router Configuration Space Test", "TD 8.001"}, setupType, analyzerUsage,
                           [vif, component](AnalyzerFrame& frame) {
                               td8_001::RunDefaultRouterConfigurationSpaceTest(frame, vif, component);
                           });
}
