#pragma once
// The last stage of TD 8.014: the router's whole DROM read and printed, its
// header (TBT3-compatible or USB4 form) checked against the router's
// configuration space, and its entries against the product's VIF. Every
// difference is logged; only a DROM that cannot be read ends the test.
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"

#include <cstdint>
#include <optional>
#include <string_view>

class CRouterAccess;
class CVendorInfoFile;

namespace routerops {

// A VIF's TID: one or more decimal digits whose value fits 32 bits; nothing otherwise.
std::optional<std::uint32_t> ParseVifTid(std::string_view text);

// Where the VID the DROM must carry comes from.
enum class VidSource
{
    Silicon,    // "vif:USB4_Silicon_VID" of the router
    EndProduct, // "vif:USB4_DROM_Vendor_ID" of the product: a hub or device certified as an end product
};
// From "vif:Certification_Type" (nothing when the VIF lacks it) and the set-up.
VidSource ChooseVidSource(std::optional<std::uint64_t> certificationType, SETUP_TYPE type);

// Hubs (set-up 7) and standalone add-in cards must carry a USB Ports Mapping entry.
bool PortMappingRequired(SETUP_TYPE type, bool addInCard);

// What TD 8.014 hands the stage.
struct DromStageInputs {
    CSafeString route;
    CRouterAccess& router;
    const CVendorInfoFile& vif;
    std::uint8_t routerIndex;
    SETUP_TYPE type;
    EUSB4Version version;
    bool addInCard;
};
void VerifyDromContents(const DromStageInputs& inputs);

} // namespace routerops
