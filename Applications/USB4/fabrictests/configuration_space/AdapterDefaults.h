#pragma once
// What the adapter default test knows for its whole run and for the adapter
// it is on, shared by its three stages: the basic registers and reserved
// fields, and the capability registers.
#include "fabrictests/configuration_space/AdapterFieldCheck.h"

#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "groundwork/SafeString.h"

#include <array>
#include <vector>

class CVendorInfoFile;

namespace adapterdefaults {

enum RegisterSetId : std::uint8_t
{
    SET_BASIC,
    SET_TMU,
    SET_LANE,
    SET_USB4_PORT,
    SET_DP_IN,
    SET_DP_OUT,
    SET_DP_OUT_AUX,
    SET_USB3_GEN_X,
    SET_USB3_GEN_T,
    SET_GEN_T_PORT,
    SET_PCIE,
    SET_COUNT,
};

inline constexpr std::uint8_t kNoPort = 255;

// The lane adapter's values a Lane 1 adapter is compared with.
struct LaneZeroValues
{
    unsigned supportedSpeeds = 0;
    unsigned supportedWidths = 0;
    unsigned currentSpeed = 0;
    unsigned negotiatedWidth = 0;
};

struct AdapterDefaultsRun
{
    SETUP_TYPE setupType{};
    CVendorInfoFile* vif = nullptr;
    std::uint8_t component = 0;
    CSafeString rut;
    EUSB4Version version = USB4_VERSION_1_0;
    bool tbt3NotSupported = false;
    std::uint8_t hostPort = kNoPort;
    std::uint8_t upstreamAdapter = 0;
    std::uint8_t hubDfp = kNoPort;
    unsigned hostSpeed = 0;
    unsigned hostWidth = 0;
    unsigned deviceSpeed = 0;
    unsigned deviceWidth = 0;
    std::vector<std::uint8_t> dromDisabled;
    LaneZeroValues lane0;
    std::uint8_t vifPort = 0;
    std::array<RegisterSet, SET_COUNT> sets;
};

struct AdapterUnderTest
{
    std::uint8_t number = 0;
    EUSB4AdapterType type = ADAPTER_TYPE_UNSUPPORTED;
    bool lane0 = false;
    bool dromDisabled = false;
    ConfigurationSpaceAccess access;
    const unmovable_vector<USB4_CAPABILITY>* capabilities = nullptr;
};

bool IsPcie(EUSB4AdapterType type);
bool IsUsb3GenX(EUSB4AdapterType type);
bool IsUsb3GenT(EUSB4AdapterType type);

// Where a capability's registers are read: its own offset, or the first
// capability's when it is absent or first.
unsigned short CapabilityOffset(const AdapterDefaultsRun& run, const AdapterUnderTest& adapter, ECapabilityID id);

// The Negotiated Link Width a lane adapter shows for its partner's: three
// transmitters there are three receivers here and the other way round.
unsigned WidthSeenFromPartner(unsigned partnerWidth);

// The register sets at their first use: their USB4 1.0 offsets, and the 2.0 ones on a version 2 router.
void BuildRegisterSets(AdapterDefaultsRun& run);

void VerifyBasicRegisters(AdapterDefaultsRun& run, const AdapterUnderTest& adapter);
void VerifyCapabilityRegisters(AdapterDefaultsRun& run, const AdapterUnderTest& adapter);
void VerifyReservedFields(AdapterDefaultsRun& run, const AdapterUnderTest& adapter);

} // namespace adapterdefaults
