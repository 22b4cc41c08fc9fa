#include "hostchecks/logging/DeviceInfoLog.h"

#include "buskit/DebugCapabilities.h"
#include "buskit/DescriptorLog.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/EnvSwitch.h"
#include "groundwork/MemWrapper.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/OutputFormats.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/descriptors/BOSDescriptor.h"
#include "hostchecks/descriptors/ConfigDescriptor.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostprobe/tree/DeviceNode.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <string>

namespace {

constexpr const char* kSeparator = "--------------";
constexpr std::uint16_t kDeviceInfoLogConfigurationHeaderLength = 9;
constexpr std::uint16_t kLastUsb2Release = 0x0200;

// Tree-node kinds as the topology text names them.
constexpr std::array<const char*, 27> kChainNames = {
    "No Device",          "EHCI HC (NOT SUPPORTED)", "HS Hub",      "FS Hub",       "HS Device",
    "FS Device",          "LS Device",               "Any Device",  "WUSB Device",  "WHCI HC",
    "HWA",                "DWA",                     "WUSB Test Device", "SS Device", "XHCI HC",
    "SS Hub",             "MS WinUSB HC",            "WinUSB Device", "SSP Device", "SSP Hub",
    "2.0 Device",         "Any SS Device",           "SSIC Device", "USB3 Gen1x2 Device", "USB3 Gen2x2 Device",
    "Gen 1x2 Hub",        "Gen 2x2 Hub"};

const char* ChainName(TS_DEVICE_TYPE type) { return type < kChainNames.size() ? kChainNames[type] : "Unknown"; }

void Separator(ELogLevel level) { Log().Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), level, kSectionFormat, kSeparator); }

std::string Topology(const CXhciDevice& device)
{
    std::string chain = "DUT";
    const CDeviceNode* node = device.GetDeviceNode();
    for (const CDeviceNode* parent = node != nullptr ? node->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        chain = std::string(ChainName(parent->GetDeviceType())) + " -- " + chain;
    return chain;
}

} // namespace

int ZelHelper_LogDeviceInfo()
{
    CXhciHelper& helper = *XhciHelper();
    CXhciDevice* device = helper.GetDevice();
    if (device == nullptr) {
        Log().Error("Internal error: no device selected.");
        return 0;
    }
    ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
    if (DebugCapRequiresUsb())
        device->GetDeviceSpeed(&speed);
    else
        speed = DebugCapGetDeviceSpeed();
    AddReportMeta("Device-Speed", DeviceSpeedName(speed));
    if (DebugCapRequiresUsb()) {
        const std::string chain = Topology(*device);
        AddReportMeta("Topology", chain);
        Log().Info("Topology: %s", chain.c_str());
    }
    ZelHelper_LogFullDescriptors(Verbose);
    return 0;
}

void ZelHelper_LogFullDescriptors(ELogLevel level)
{
    if (!CAppState::IsLogVerbosityLevel(level) && !CheckEnvVar("ZEL_ALWAYS_LOG_FULL_DESCRIPTORS"))
        return;
    if (UseCustomConfigDescriptor())
        return;
    CXhciHelper& helper = *XhciHelper();
    ZEL_USB_DEVICE_DESCRIPTOR device{};
    const RETURN_CODE deviceRead = helper.GetDeviceDescriptor(device);
    if (ReturnCodeFailed(deviceRead)) {
        Log().Error("Couldn't retrieve Device Descriptor. (Status = 0x%08X)", deviceRead);
        return;
    }
    // A device may claim more than the 18 bytes the record holds.
    const auto shown = static_cast<unsigned short>(std::min<std::size_t>(device.bLength, sizeof(device)));
    ZelHelper_LogDescriptor(CDescriptorRange(&device, shown), "Device Descriptor");
    Separator(level);

    CBOSDescriptor bos;
    bos.SetDevice(helper.GetDevice());
    if (ReturnCodeFailed(bos.ReadDescriptors())) {
        const std::uint16_t bcd = bos.BcdUsb().value_or(0);
        Log().Write(bcd > kLastUsb2Release ? TEST_STATUS_ERROR : TEST_STATUS_PASS,
                    "Couldn't retrieve BOS Descriptor: bcdUSB=0x%04X.", bcd);
    } else {
        ZelHelper_LogDescriptor(bos.GetRange(), "Full BOS Descriptor");
        Separator(level);
    }

    std::uint8_t count = 0;
    CountDistinctConfigurations(helper.GetDevice(), count, false);
    RETURN_CODE failure = 0;
    std::uint8_t index = 0;
    for (; index < count; ++index) {
        CConfigDescriptor reader(index, false);
        reader.SetDevice(helper.GetDevice());
        ZEL_USB_CONFIGURATION_DESCRIPTOR header{};
        failure = ZelCommon_GetConfigDescriptor(&header, kDeviceInfoLogConfigurationHeaderLength, index, helper.GetDevice(), false);
        if (ReturnCodeFailed(failure))
            break;
        ZEL_USB_CONFIGURATION_DESCRIPTOR* full = nullptr;
        if (!ReturnCodeFailed(helper.GetFullConfigDescriptor(index, &full))) {
            failure = reader.SetDescriptors(full, nullptr);
            void* block = full;
            CMemWrapper::ReleaseMemory(block);
            if (ReturnCodeFailed(failure))
                break;
        } else {
            void* block = full;
            CMemWrapper::ReleaseMemory(block);
        }
        failure = 0;
        Log().Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), level, kSectionFormat,
                    "Full Configuration Descriptor (index %u)", index);
        if (index >= device.bNumConfigurations)
            Log().Write(static_cast<LOG_TYPE>(TEST_STATUS_PASS), level, ZelLogger::m_sBaseUngoodFormat,
                        "This configuration (index = %u) is not declared in the device descriptor", index);
        ZelHelper_LogDescriptor(reader.GetRange(), "");
        Separator(level);
    }
    if (ReturnCodeFailed(failure) && index < device.bNumConfigurations)
        Log().Error("Couldn't get Configuration Descriptor for Index %u. (status=0x%08X)", index, failure);
}

void CountDistinctConfigurations(CXhciDevice* device, std::uint8_t& count, bool otherSpeed)
{
    std::bitset<256> seen;
    count = 0;
    for (unsigned index = 0; index <= 255; ++index) {
        ZEL_USB_CONFIGURATION_DESCRIPTOR header{};
        const RETURN_CODE read = ZelCommon_GetConfigDescriptor(&header, kDeviceInfoLogConfigurationHeaderLength,
                                                               static_cast<std::uint8_t>(index), device, otherSpeed);
        if (ReturnCodeFailed(read) || read < kDeviceInfoLogConfigurationHeaderLength || seen.test(header.bConfigurationValue))
            break;
        seen.set(header.bConfigurationValue);
        if (count == 255)
            break;
        ++count;
    }
}
