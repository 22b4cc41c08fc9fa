// The highest Enhanced SuperSpeed signalling a device declares, the power a
// Power Delivery consumer asks for, and the start of link and Type-C tests.
#include "hostchecks/helper/XhciHelper.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "hostchecks/checks/DeviceState.h"
#include "hostchecks/descriptors/BOSDescriptor.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint8_t kSuperSpeedPlusCapability = 0x0A;
// SuperSpeedPlus capability: bmAttributes at 4 (attribute count minus one in
// bits 0-4), the sublink speed attributes as 32-bit words from byte 12.
constexpr std::size_t kSspAttributes = 4;
constexpr std::size_t kSspFirstAttribute = 12;
constexpr std::uint32_t kSspAttributeCountMask = 0x1F;
constexpr unsigned kLinkProtocolShift = 14;
constexpr std::uint32_t kLinkProtocolMask = 0x3;
constexpr std::uint32_t kCannotTell = 0xFFFFFFFFu;
constexpr RETURN_CODE kNoDevice = 0x90000000u;
// PD consumer port capability: bmCapabilities at 4, power at 12 and 16 (10 mW units).
constexpr std::size_t kConsumerCapabilities = 4;
constexpr std::size_t kMaxOperatingPower = 12;
constexpr std::size_t kMaxPeakPower = 16;
constexpr std::size_t kConsumerLength = 20;
constexpr std::uint8_t kSpeedReportsPowerDelivery = 1u << 1;
constexpr std::uint8_t kTypeCCurrent = 1u << 2;

enum : unsigned { SpeedReportsReqConfigValue = 14, SpeedReportsReqStates = 15, SpeedReportsReqReadLength = 52, SpeedReportsReqGetConfiguration = 69 };

std::uint32_t Le32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
           static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace

std::optional<std::uint32_t> CXhciHelper::HighestSublinkProtocol(const std::uint8_t* capability, std::size_t length)
{
    // Bounded by the declared count, the capability's bLength and the bytes at hand.
    if (capability == nullptr || length < kSspFirstAttribute)
        return std::nullopt;
    const std::size_t end = std::min<std::size_t>(capability[0], length);
    const std::size_t count = (capability[kSspAttributes] & kSspAttributeCountMask) + 1u;
    std::optional<std::uint32_t> highest;
    for (std::size_t i = 0; i < count && kSspFirstAttribute + 4 * (i + 1) <= end; ++i) {
        const std::uint32_t protocol =
            Le32(capability + kSspFirstAttribute + 4 * i) >> kLinkProtocolShift & kLinkProtocolMask;
        highest = std::max(highest.value_or(0), protocol);
    }
    return highest;
}

std::uint32_t CXhciHelper::GetUSB31MaxSpeedSupported(CXhciDevice* device)
{
    const std::uint16_t bcd = BCDUSBofDevice();
    if (bcd == 0x0300)
        return usb_speed::Gen1x1;
    if (bcd <= 0x02FF)
        return kCannotTell;
    CBOSDescriptor bos;
    bos.SetDevice(device != nullptr ? device : GetDevice());
    if (ReturnCodeFailed(bos.ReadDescriptors()) || bos.Count(kSuperSpeedPlusCapability) != 1)
        return kCannotTell;
    const CDescriptorRange::RangeVectPtr capabilities = bos.GetDescriptorsOfType(kSuperSpeedPlusCapability);
    if (!capabilities || capabilities->empty())
        return kCannotTell;
    const CDescriptorRange& capability = capabilities->front();
    switch (HighestSublinkProtocol(capability.Bytes(), capability.Length()).value_or(kCannotTell)) {
    case 0: return usb_speed::Gen1x1;
    case 1: return usb_speed::Gen2x1;
    default: return kCannotTell;
    }
}

RETURN_CODE CXhciHelper::DisplayPowerRequirementFromPDDescriptors()
{
    CXhciDevice* device = GetDevice();
    if (device == nullptr)
        return kNoDevice;
    if (!device->GetClassFlags().pd)
        return 0;
    CBOSDescriptor bos;
    bos.SetDevice(device);
    bos.ReadDescriptors();
    const auto* consumer = reinterpret_cast<const std::uint8_t*>(bos.GetConsumer());
    if (consumer == nullptr || consumer[0] < kConsumerLength)
        return 0;
    ZelLogger& log = Log();
    log.Write(TEST_STATUS_PASS, "\nDUT has PD Consumer Port Capability Descriptor\n");
    const std::uint8_t capabilities = consumer[kConsumerCapabilities];
    if ((capabilities & kSpeedReportsPowerDelivery) != 0)
        log.Write(TEST_STATUS_PASS, "\tConsumer port operating under USB Power Delivery\n");
    else if ((capabilities & kTypeCCurrent) != 0)
        log.Write(TEST_STATUS_PASS, "\tConsumer port operating under USB Type-C Current\n");
    else
        return 0;
    const std::uint32_t operating = Le32(consumer + kMaxOperatingPower);
    const std::uint32_t peak = Le32(consumer + kMaxPeakPower);
    log.Write(TEST_STATUS_PASS, "\tdwMaxOperatingPower = %dd in 10mW units (%d)\n", operating, operating * 10);
    log.Write(TEST_STATUS_PASS, "\tdwMaxPeakPower = %dd in 10mW units (%d)\n", peak, peak * 10);
    return 0;
}

RETURN_CODE CXhciHelper::InitializeLinkOrTypeCFunctionalTests(const char* testName)
{
    ZelLogger& log = Log();
    ValidatePointersDUTOptional(true, TEST_STATUS_ABORT);
    if (!log.InFunction())
        StartTest(testName != nullptr ? testName : "");
    if (GetDevice() == nullptr)
        return 0;
    std::uint8_t value = 0;
    const RETURN_CODE code = GetConfigValueForConfigIndex(0, &value);
    if (ReturnCodeFailed(code)) {
        log.Write(TEST_STATUS_ERROR, "Could not get Configuration Value for Configuration Index 0x00.");
        LogAssertUsb3Ch9({SpeedReportsReqConfigValue, SpeedReportsReqReadLength, SpeedReportsReqGetConfiguration});
        return code;
    }
    log.Write(TEST_STATUS_PASS, "Configuration Index 0 has a Configuration Value of %d\n", value);
    if (ReturnCodeFailed(ZelDevice_InitializeDeviceState(DeviceStateConfigured, value))) {
        log.Write(TEST_STATUS_PASS, "Failed Initializing the device to the %s state\n", "Configured");
        LogAssertUsb3Ch9({SpeedReportsReqStates});
        return RETURN_CODE_FAILED;
    }
    log.Write(TEST_STATUS_PASS, "Initializing the hub to the %s state", "Configured");
    return 0;
}
