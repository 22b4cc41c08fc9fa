#include "hostchecks/common/DeviceNames.h"

#include "buskit/DebugCapabilities.h"
#include "groundwork/FormattedString.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/XhciHubDevice.h"

#include <array>
#include <iterator>
#include <utility>

namespace {

constexpr std::array<const char*, 7> kShortSpeeds = {"Low", "Full", "High", "Gen1x1", "Gen2x1", "Gen1x2", "Gen2x2"};
constexpr std::array<const char*, 7> kSpeedNames = {"Low Speed",
                                                    "Full Speed",
                                                    "High Speed",
                                                    "SuperSpeed",
                                                    "SuperSpeedPlus Gen2x1",
                                                    "SuperSpeedPlus Gen1x2",
                                                    "SuperSpeedPlus Gen2x2"};

constexpr std::pair<TS_DEVICE_TYPE, const char*> kDeviceNamesTypeNames[] = {
    {TS_DEVICE_TYPE_HS_HUB, "HS Hub"},
    {TS_DEVICE_TYPE_FS_HUB, "FS Hub"},
    {TS_DEVICE_TYPE_HS_DEVICE, "HS Device"},
    {TS_DEVICE_TYPE_FS_DEVICE, "FS Device"},
    {TS_DEVICE_TYPE_LS_DEVICE, "LS Device"},
    {TS_DEVICE_TYPE_ANY_DEVICE, "Any Device"},
    {TS_DEVICE_TYPE_SS_DEVICE, "SS Device"},
    {TS_DEVICE_TYPE_SS_HUB, "SS Hub"},
    {TS_DEVICE_TYPE_WINUSB_DEVICE, "WinUSB Device"},
    {TS_DEVICE_TYPE_SSP_DEVICE, "SSP Device"},
    {TS_DEVICE_TYPE_SSP_HUB, "SSP Hub"},
    {TS_DEVICE_TYPE_ANY_USB2_DEVICE, "Any 2.0 Device"},
    {TS_DEVICE_TYPE_ANY_SS_DEVICE, "Any SS GenX Device"},
    {TS_DEVICE_TYPE_SSIC_DEVICE, "SSIC Device"},
    {TS_DEVICE_TYPE_GEN1X2_DEVICE, "Gen 1x2 Device"},
    {TS_DEVICE_TYPE_GEN2X2_DEVICE, "Gen 2x2 Device"},
    {TS_DEVICE_TYPE_GEN1X2_HUB, "Gen 1x2 Hub"},
    {TS_DEVICE_TYPE_GEN2X2_HUB, "Gen 2x2 Hub"},
};

constexpr std::uint8_t kHubClass = 9;

} // namespace

const char* DeviceSpeedString(ZELE_USB_DEVICE_SPEED speed)
{
    return speed < kShortSpeeds.size() ? kShortSpeeds[speed] : "Invalid";
}

const char* DeviceSpeedName(ZELE_USB_DEVICE_SPEED speed)
{
    return speed < kSpeedNames.size() ? kSpeedNames[speed] : "unknown speed";
}

const char* DeviceTypeName(TS_DEVICE_TYPE type)
{
    for (const auto& [known, name] : kDeviceNamesTypeNames)
        if (known == type)
            return name;
    return "<internal failure>";
}

const char* GetDeviceClassString(CXhciDevice* device)
{
    if (device == nullptr)
        return "";
    const CXhciDevice::ClassFlags f = device->GetClassFlags();
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    device->GetDeviceType(type);
    // The first that applies, in this order.
    const std::pair<bool, const char*> classes[] = {
        {f.pd, "PD"},           {f.hid, "HID"},       {f.uac3, "Audio"},    {IsHubType(type), "Hub"},
        {f.otg, "OTG"},         {f.uvc, "UVC"},       {f.mscBot, "BOT"},    {f.mscUasp, "UASP"},
        {f.phdc, "PHDC"},       {f.cbaf, "CBAF"},     {f.billboard, "Billboard"}, {f.auth, "Auth"},
        {f.acb, "ACB"},         {f.bridge, "Bridge"},
    };
    for (const auto& [set, name] : classes)
        if (set)
            return name;
    return "";
}

std::uint8_t CalcHubDepthFromRouteString(std::uint32_t routeString)
{
    return CXhciDevice::CalcHubDepthFromRouteString(routeString);
}

std::pair<CXhciHubDevice*, bool> GetDeviceUnderTestHub(const CXhciHelper& helper)
{
    if (DebugCapNoUsb()) {
        const std::uint8_t* stored = GetUsbDebugCaps().GetDevDesc();
        return {helper.GetHub(), stored != nullptr && stored[4] == kHubClass};
    }
    CXhciDevice* device = helper.GetDevice();
    if (device == nullptr)
        return {nullptr, false};
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    device->GetDeviceType(type);
    return {helper.GetHub(), IsHubType(type)};
}

void AppendOtherTestText(std::vector<CSafeString>& list, const char* text)
{
    list.emplace_back(CFormattedString("%s", text).Text());
}
