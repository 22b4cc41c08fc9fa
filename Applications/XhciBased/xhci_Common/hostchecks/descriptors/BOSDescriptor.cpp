#include "hostchecks/descriptors/BOSDescriptor.h"

#include "buskit/DebugCapabilities.h"
#include "buskit/RangeSelectors.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/MemWrapper.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostchecks/common/OutputFormats.h"
#include "hostchecks/helper/XhciHelper.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint16_t kLastUsbReleaseWithoutBos = 0x0200;
constexpr std::size_t kBOSDescriptorBosHeaderLength = sizeof(ZEL_USB_BOS_DESCRIPTOR);
// Capability types with a typed pointer of their own.
constexpr std::uint8_t kUsb20Extension = 2;
constexpr std::uint8_t kSuperSpeedUsb = 3;
constexpr std::uint8_t kContainerId = 4;
constexpr std::uint8_t kPowerDelivery = 6;
constexpr std::uint8_t kBatteryInfo = 7;
constexpr std::uint8_t kPdConsumerPort = 8;
constexpr std::uint8_t kPdProviderPort = 9;
// wSpeedsSupported, byte 4: 5 Gb/s operation.
constexpr std::size_t kSpeedsSupportedOffset = 4;
constexpr std::uint8_t kSpeed5Gbps = 1u << 3;

std::uint16_t TotalLength(const void* header)
{
    const auto* bytes = static_cast<const std::uint8_t*>(header);
    return static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
}

bool IsCapability(const CDescriptorRangeIterator& it, std::uint8_t type)
{
    return it.HasField(2) && it->bDescriptorType == usb_desc_type::DeviceCapability && usb_field::Byte(*it, 2) == type;
}

} // namespace

CBOSDescriptor::CBOSDescriptor() = default;

CBOSDescriptor::~CBOSDescriptor() { ResetDescriptorPointers(); }

void CBOSDescriptor::Clear()
{
    if (m_pDevice != nullptr)
        ResetDescriptorPointers();
    m_pDevice = nullptr;
}

void CBOSDescriptor::ResetDescriptorPointers()
{
    ResetDeviceDescriptorPointer();
    ResetBOSDescriptorPointers();
}

void CBOSDescriptor::ResetDeviceDescriptorPointer()
{
    delete m_pDeviceDescriptor;
    m_pDeviceDescriptor = nullptr;
}

void CBOSDescriptor::ResetBOSDescriptorPointers()
{
    ResetCapabilityDescriptorPointers();
    void* block = m_pBOS;
    CMemWrapper::ReleaseMemory(block);
    m_pBOS = nullptr;
    m_BOSLength = 0;
    m_Range.Reset();
}

void CBOSDescriptor::ResetCapabilityDescriptorPointers()
{
    m_p20Extension = m_pContainerID = m_pPDCap = m_pBattery = m_pConsumer = m_pProvider = nullptr;
    m_pSS = nullptr;
}

RETURN_CODE CBOSDescriptor::ReadDescriptors()
{
    CXhciHelper& helper = *XhciHelper();
    ResetDescriptorPointers();
    if (m_pDevice == nullptr && !DebugCapNoUsb()) {
        Log().Error("Internal error - device pointer is NULL.");
        return RETURN_CODE_FAILED;
    }
    m_pDeviceDescriptor = new ZEL_USB_DEVICE_DESCRIPTOR{};
    RETURN_CODE result = ZelCommon_GetDeviceDescriptor(*m_pDeviceDescriptor, m_pDevice, sizeof(ZEL_USB_DEVICE_DESCRIPTOR));
    if (!ReturnCodeFailed(result) && (result & 0x40000000u) == 0 && result < sizeof(ZEL_USB_DEVICE_DESCRIPTOR))
        result = 0x8000400Bu;
    if (ReturnCodeFailed(result)) {
        ResetDescriptorPointers();
        Log().Error("Failure getting device descriptor. (Status = 0x%08X)", result);
        return result;
    }
    const std::uint16_t bcd = m_pDeviceDescriptor->bcdUSB;
    if (bcd <= kLastUsbReleaseWithoutBos) {
        Log().Write(TEST_STATUS_PASS, kDarkRedFormat, "BOS descriptors not supported for USB version %X.%02X devices.",
                    bcd >> 8, bcd & 0xFF);
        ResetBOSDescriptorPointers();
        return RETURN_CODE_FAILED;
    }
    ZEL_USB_BOS_DESCRIPTOR* block = nullptr;
    result = helper.GetFullBOSDescriptor(&block, bcd, m_pDevice, nullptr);
    if (ReturnCodeFailed(result)) {
        Log().Error("Failure getting BOS descriptor for USB version %X.%02X device. (Status = 0x%08X)", bcd >> 8,
                    bcd & 0xFF, result);
        void* freed = block;
        CMemWrapper::ReleaseMemory(freed);
        ResetBOSDescriptorPointers();
        return result;
    }
    m_pBOS = reinterpret_cast<std::uint8_t*>(block);
    // Never more than the block holds, whatever a warning result says.
    m_BOSLength = m_pBOS != nullptr ? std::min<std::uint16_t>(result & 0xFFFF, TotalLength(m_pBOS)) : 0;
    ParseBOSDescriptors();
    return result;
}

RETURN_CODE CBOSDescriptor::SetDescriptors(const void* bos, const ZEL_USB_DEVICE_DESCRIPTOR* deviceDescriptor)
{
    (void)XhciHelper();
    ResetDescriptorPointers();
    if (deviceDescriptor != nullptr)
        m_pDeviceDescriptor = new ZEL_USB_DEVICE_DESCRIPTOR(*deviceDescriptor);
    if (bos == nullptr)
        return RETURN_CODE_FAILED;
    const std::uint16_t total = TotalLength(bos);
    m_pBOS = static_cast<std::uint8_t*>(CMemWrapper::AllocateMemory(total, true));
    if (m_pBOS != nullptr)
        std::memcpy(m_pBOS, bos, total);
    m_BOSLength = total;
    ParseBOSDescriptors();
    return 0;
}

void CBOSDescriptor::ParseBOSDescriptors()
{
    m_Range.Reset(m_pBOS, m_BOSLength);
    if (m_pBOS == nullptr || m_BOSLength < kBOSDescriptorBosHeaderLength)
        return;
    std::uint16_t remaining = std::min(TotalLength(m_pBOS), m_BOSLength);
    void* at = m_pBOS;
    while (remaining > 0 && (at = ZelHelper_FindDescriptorType(usb_desc_type::DeviceCapability, at, &remaining))) {
        const auto* capability = static_cast<const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR*>(at);
        if (remaining < 3 || capability->bLength < 3)
            continue;
        const auto take = [capability](const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR*& slot) {
            if (slot == nullptr)
                slot = capability;
        };
        switch (capability->bDevCapabilityType) {
        case kUsb20Extension: take(m_p20Extension); break;
        case kSuperSpeedUsb:
            if (m_pSS == nullptr)
                m_pSS = reinterpret_cast<const ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR*>(capability);
            break;
        case kContainerId: take(m_pContainerID); break;
        case kPowerDelivery: take(m_pPDCap); break;
        case kBatteryInfo: take(m_pBattery); break;
        case kPdConsumerPort: take(m_pConsumer); break;
        case kPdProviderPort: take(m_pProvider); break;
        default: break;
        }
    }
}

std::optional<std::uint16_t> CBOSDescriptor::BcdUsb() const
{
    if (m_pDeviceDescriptor == nullptr)
        return std::nullopt;
    return m_pDeviceDescriptor->bcdUSB;
}

bool CBOSDescriptor::SupportsSuperSpeed() const
{
    if (m_pSS == nullptr)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(m_pSS);
    // The byte must lie inside the capability and the copy.
    const bool inside = m_pSS->bLength > kSpeedsSupportedOffset &&
                        bytes + kSpeedsSupportedOffset < m_pBOS + m_BOSLength;
    return inside && (bytes[kSpeedsSupportedOffset] & kSpeed5Gbps) != 0;
}

std::uint8_t CBOSDescriptor::Count(std::uint8_t capabilityType) const
{
    return static_cast<std::uint8_t>(GetDescriptorsOfType(capabilityType)->size());
}

CDescriptorRangeIterator CBOSDescriptor::FindFirst(std::uint8_t capabilityType) const
{
    return FindNext(m_Range.begin(), capabilityType);
}

CDescriptorRangeIterator CBOSDescriptor::FindNext(CDescriptorRangeIterator position, std::uint8_t capabilityType) const
{
    const CDescriptorRangeIterator last = m_Range.end();
    const CDescriptorRangeIterator valid = m_Range.ValidUntil();
    // Nothing is read past the first malformed descriptor.
    if (position == last || position.Position() >= valid.Position())
        return last;
    CDescriptorRangeIterator it = position;
    if (IsCapability(it, capabilityType))
        ++it;
    for (; it != valid; ++it)
        if (IsCapability(it, capabilityType))
            return it;
    return last;
}

CDescriptorRange::RangeVectPtr CBOSDescriptor::GetDescriptorsOfType(std::uint8_t capabilityType) const
{
    return m_Range.GetSubRanges(capability_type_selector(capabilityType));
}
