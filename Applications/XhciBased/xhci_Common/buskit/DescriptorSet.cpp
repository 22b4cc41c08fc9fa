#include "buskit/DescriptorSet.h"

#include "buskit/RangeSelectors.h"

namespace {

// Device capability types of the USB specifications.
enum : unsigned char {
    kCapUsb20Extension = 2,
    kCapSuperSpeed = 3,
    kCapContainerId = 4,
    kCapPowerDelivery = 6,
    kCapBatteryInfo = 7,
    kCapPdConsumerPort = 8,
    kCapPdProviderPort = 9,
};

constexpr unsigned kSpeedsSupportedOffset = 4;
constexpr uint16_t kSpeed5Gbps = 1u << 3;

} // namespace

std::optional<unsigned short> CBOSDescriptorSet::BcdUsb() const
{
    if (!m_haveDeviceDescriptor)
        return std::nullopt;
    return m_deviceDescriptor.bcdUSB;
}

CDescriptorRange::RangeVectPtr CBOSDescriptorSet::GetDescriptorsOfType(unsigned char capabilityType) const
{
    return GetSubRanges(capability_type_selector(capabilityType));
}

ZEL_USB_COMMON_DESCRIPTOR* CBOSDescriptorSet::FirstOfType(unsigned char capabilityType) const
{
    const auto list = GetDescriptorsOfType(capabilityType);
    return list->empty() ? nullptr : list->front().Descriptors();
}

ZEL_USB_COMMON_DESCRIPTOR* CBOSDescriptorSet::Get20ExtensionDesc() const { return FirstOfType(kCapUsb20Extension); }
ZEL_USB_COMMON_DESCRIPTOR* CBOSDescriptorSet::GetSSDesc() const { return FirstOfType(kCapSuperSpeed); }
ZEL_USB_COMMON_DESCRIPTOR* CBOSDescriptorSet::GetContainer() const { return FirstOfType(kCapContainerId); }
ZEL_USB_COMMON_DESCRIPTOR* CBOSDescriptorSet::GetPDCap() const { return FirstOfType(kCapPowerDelivery); }
ZEL_USB_COMMON_DESCRIPTOR* CBOSDescriptorSet::GetBattery() const { return FirstOfType(kCapBatteryInfo); }
ZEL_USB_COMMON_DESCRIPTOR* CBOSDescriptorSet::GetConsumer() const { return FirstOfType(kCapPdConsumerPort); }
ZEL_USB_COMMON_DESCRIPTOR* CBOSDescriptorSet::GetProvider() const { return FirstOfType(kCapPdProviderPort); }

bool CBOSDescriptorSet::SupportsSuperSpeed() const
{
    const ZEL_USB_COMMON_DESCRIPTOR* capability = GetSSDesc();
    // A capability too short to hold wSpeedsSupported does not claim the speed.
    if (capability == nullptr || !usb_field::Has(*capability, kSpeedsSupportedOffset + 1))
        return false;
    return (usb_field::Le16(*capability, kSpeedsSupportedOffset) & kSpeed5Gbps) != 0;
}

CDescriptorRange::RangeVectPtr CConfigDescriptorSet::GetInterfaceList() const { return ::GetInterfaceList(*this); }

CDescriptorRange::RangeVectPtr CConfigDescriptorSet::GetFunctionList() const
{
    const function_selector selector;
    return GetSubRanges(selector);
}
