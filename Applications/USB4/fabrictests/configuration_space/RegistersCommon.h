#pragma once
// The default-value verifiers of a router's configuration space: the basic
// configuration registers, the TMU Router Configuration Capability, the
// vendor-specific capability headers and every reserved field. Each logs a
// line per field and sets the running test's fail flag through its failures;
// none returns a verdict.
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/texts/USB4Values.h"

#include <map>

class CVendorInfoFile;

class RegistersCommon
{
public:
    RegistersCommon() = delete;

    static void verifyTMURegisters(char const* route, unsigned short tmuCapability, bool hasVendorCapabilities);
    static void verifyRsrvdFields(const unmovable_vector<USB4_CAPABILITY>& capabilities, char const* route,
                                  EUSB4Version version);
    static void verifyVendorSpecificRegisters(const unmovable_vector<USB4_CAPABILITY>& capabilities, char const* route);
    // basicData holds ROUTER_CS_0 to ROUTER_CS_26; a missing one, or an empty
    // capability list, throws the standard out-of-range error.
    static void verifyBasicConfigurationRegisters(SETUP_TYPE setupType, const std::map<unsigned int, unsigned int>& basicData,
                                                  const unmovable_vector<USB4_CAPABILITY>& capabilities,
                                                  const CVendorInfoFile* vif, unsigned char vifRouterIndex,
                                                  EUSB4Version version);
};
