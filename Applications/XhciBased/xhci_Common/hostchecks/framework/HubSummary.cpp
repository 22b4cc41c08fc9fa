// The hub part of the Device Summary: characteristics, internal and external
// ports, and the maximum power of what hangs on them.
#include "hostchecks/framework/DeviceSummary.h"

#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/MemWrapper.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "internal/DeviceDescriptorRead.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::uint16_t kHubSummaryUsb3 = 0x0300;
constexpr unsigned kHubSummaryUsb2PowerUnitMa = 2;
constexpr unsigned kHubSummaryUsb3PowerUnitMa = 8;
constexpr RETURN_CODE kHubSummaryViolation = 0x80000000u;
constexpr RETURN_CODE kLastSuccess = 0x3FFFFFFFu;

// Hub descriptor fields.
constexpr std::size_t kPortCount = 2;
constexpr std::size_t kCharacteristics = 3;
constexpr std::size_t kPowerOnToGood = 5;
constexpr std::size_t kUsb2Removable = 7;
constexpr std::size_t kUsb3Removable = 10;
constexpr std::size_t kUsb3RemovableBytes = 2;
// DeviceRemovable bytes of a USB 2 hub that the power walk looks at.
constexpr std::size_t kUsb2RemovableHeld = 32;
constexpr std::uint16_t kIndividualPowerSwitching = 1u << 0;
constexpr std::uint16_t kReservedPowerSwitching = 1u << 1;
constexpr std::uint16_t kCompound = 1u << 2;
constexpr std::uint16_t kIndividualOverCurrent = 1u << 3;
constexpr std::uint16_t kNoOverCurrent = 1u << 4;
constexpr unsigned kThinkTimeShift = 5;
constexpr std::uint16_t kPortIndicators = 1u << 7;

// FS bit times of the TT think time encodings.
constexpr std::array<unsigned, 4> kThinkTimes = {8, 16, 24, 32};

std::uint16_t Characteristics(const std::uint8_t* descriptor)
{
    return static_cast<std::uint16_t>(descriptor[kCharacteristics] | descriptor[kCharacteristics + 1] << 8);
}

bool Usb3(std::uint16_t bcdUSB) { return (bcdUSB >> 8) >= 3; }

bool AnyNonRemovable(const RemovableBitmap& removable)
{
    return std::any_of(removable.bytes, removable.bytes + removable.length, [](std::uint8_t b) { return b != 0; });
}

unsigned PowerUnit(std::uint16_t bcdUSB) { return bcdUSB >= kHubSummaryUsb3 ? kHubSummaryUsb3PowerUnitMa : kHubSummaryUsb2PowerUnitMa; }

// The hub descriptor of the hub, by its bcdUSB; a short read is 0x8000400B.
RETURN_CODE ReadHubDescriptor(CXhciDevice* hub, std::uint16_t bcdUSB, ZEL_USB_20_HUB_DESCRIPTOR& descriptor)
{
    descriptor = {};
    RETURN_CODE code = 0;
    if (Usb3(bcdUSB)) {
        ZEL_USB_30_HUB_DESCRIPTOR ss{};
        code = ZelCommon_GetUsb3HubDescriptor(ss, hub, 0);
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&ss), sizeof ss, reinterpret_cast<std::uint8_t*>(&descriptor));
    } else {
        code = ZelCommon_GetUsb2HubDescriptor(descriptor, hub);
    }
    if ((code & framework::kWarningBit) == 0 && !ReturnCodeFailed(code) && code < descriptor.bLength)
        return framework::kShortRead;
    return code;
}

// Makes the device the device under test for the scope, and the hub again after.
class DeviceUnderTestScope {
public:
    DeviceUnderTestScope(CXhciHelper& helper, CXhciDevice* device) : m_Helper(helper), m_Before(helper.GetDevice())
    {
        helper.SetDevice(device);
    }
    ~DeviceUnderTestScope() { m_Helper.SetDevice(m_Before); }
    DeviceUnderTestScope(const DeviceUnderTestScope&) = delete;
    DeviceUnderTestScope& operator=(const DeviceUnderTestScope&) = delete;

private:
    CXhciHelper& m_Helper;
    CXhciDevice* m_Before;
};

} // namespace

RemovableBitmap RemovableOf(std::uint16_t bcdUSB, const std::uint8_t* descriptor)
{
    if (Usb3(bcdUSB))
        return {descriptor + kUsb3Removable, kUsb3RemovableBytes};
    return {descriptor + kUsb2Removable, std::min<std::size_t>(descriptor[kPortCount] / 8 + 1, kUsb2RemovableHeld)};
}

bool BitNumberSet(std::uint8_t bit, const std::uint8_t* bytes, std::size_t length)
{
    return bytes != nullptr && bit < 8 * length && (bytes[bit / 8] & (1u << (bit % 8))) != 0;
}

std::string Bitset2NumberList(const std::uint8_t* bytes, std::size_t length, std::uint8_t count, bool value)
{
    std::string list;
    for (unsigned n = 1; n <= count; ++n) {
        if (BitNumberSet(static_cast<std::uint8_t>(n), bytes, length) != value)
            continue;
        if (!list.empty())
            list += ", ";
        list += std::to_string(n);
    }
    return list;
}

void LogHubCharacteristics(std::uint16_t bcdUSB, const std::uint8_t* descriptor)
{
    ZelLogger& log = Log();
    const std::uint16_t characteristics = Characteristics(descriptor);
    const std::uint8_t powerOnToGood = descriptor[kPowerOnToGood];
    if ((characteristics & kReservedPowerSwitching) != 0)
        log.Warning("  Logical Power Switching Mode : Reserved. (Used only on 1.0 compliant hubs that do not implement "
                    "power switching)");
    else if (powerOnToGood == 0)
        log.Info("  Power Switching Not Supported.");
    else if ((characteristics & kIndividualPowerSwitching) != 0)
        log.Info("  Logical Power Switching Mode : Individual port power switching\n");
    else
        log.Info("  Logical Power Switching Mode : Ganged power switching (all port's power at once)\n");
    if (powerOnToGood != 0)
        log.Info("  Time from Power On until Power On Port is Good : %ums", powerOnToGood * 2u);

    if ((characteristics & kNoOverCurrent) != 0)
        log.Info("  Over-current Protection Mode : No Over-current Protection\n");
    else if ((characteristics & kIndividualOverCurrent) != 0)
        log.Info("  Over-current Protection Mode : Individual Port Over-current Protection\n");
    else
        log.Info("  Over-current Protection Mode : Global Over-current Protection\n");

    if ((bcdUSB >> 8) <= 2) {
        log.Info("  TT Think Time : TT requires at most %u FS bit times of inter-transaction gap on a full/low-speed "
                 "downstream bus\n",
                 kThinkTimes[characteristics >> kThinkTimeShift & 0x3]);
        log.Info((characteristics & kPortIndicators) != 0 ? "  Port Indicators : Supported\n"
                                                          : "  Port Indicators : Not Supported\n");
    }
    const bool nonRemovable = AnyNonRemovable(RemovableOf(bcdUSB, descriptor));
    const bool compound = (characteristics & kCompound) != 0;
    if (compound || nonRemovable)
        CAppState::UserInput()->ShowInfo(
            EUIMode::Modal, kPromptNoTimeout,
            compound ? "This is a compound device.  We shall also include summaries of the embedded devices"
                     : "This device has ports with embedded devices attached.  We shall also include summaries of the "
                       "embedded devices",
            true, "", EUIEmphasis::None, gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    log.Info("  Hub %sa part of a compound device\n", compound ? "IS " : "is NOT ");
    log.Info("  Hub %shaving inaccessible devices attached\n", nonRemovable ? "reports " : "does NOT report ");
    log.Info("  Number of downstream ports : %u\n", descriptor[kPortCount]);
}

void SummaryHubPortPower(CXhciHelper& helper, std::uint16_t bcdUSB, const std::uint8_t* descriptor,
                         std::vector<SummaryPort>& ports, std::uint8_t& portCount, bool& powerFailure,
                         std::uint16_t& allTotal, std::uint16_t& embeddedTotal)
{
    ZelLogger& log = Log();
    auto* hub = dynamic_cast<CXhciHubDevice*>(helper.GetDevice());
    if (hub == nullptr) {
        log.Error("Invalid Hub device (NULL)");
        return;
    }
    const RemovableBitmap removable = RemovableOf(bcdUSB, descriptor);
    const std::uint8_t count = descriptor[kPortCount];
    if (count == 0 || ((Characteristics(descriptor) & kCompound) == 0 && !AnyNonRemovable(removable)))
        return;
    ports.assign(count + 1u, SummaryPort{});
    portCount = count;
    for (unsigned n = 1; n <= count; ++n) {
        CXhciDevice* device = hub->GetDeviceOnPort(static_cast<std::uint8_t>(n));
        if (device == nullptr)
            continue;
        ports[n].device = device;
        RETURN_CODE all = 0;
        RETURN_CODE embedded = 0;
        {
            const DeviceUnderTestScope scope(helper, device);
            std::uint16_t power = 0;
            all = SummaryDeviceMaxPower(helper, power, false);
            allTotal = static_cast<std::uint16_t>(allTotal + power);
            if (all <= kLastSuccess && BitNumberSet(static_cast<std::uint8_t>(n), removable.bytes, removable.length)) {
                ports[n].embedded = true;
                std::uint16_t internal = 0;
                embedded = SummaryDeviceMaxPower(helper, internal, true);
                embeddedTotal = static_cast<std::uint16_t>(embeddedTotal + internal);
            }
        }
        if (all > kLastSuccess || embedded > kLastSuccess) {
            powerFailure = true;
            log.Warning("Couldn't get max power for device on port %u.", n);
        }
    }
    log.Info("  Internal ports: %s\n", Bitset2NumberList(removable.bytes, removable.length, count, true).c_str());
    log.Info("  External ports: %s\n", Bitset2NumberList(removable.bytes, removable.length, count, false).c_str());
}

RETURN_CODE SummaryDeviceMaxPower(CXhciHelper& helper, std::uint16_t& power, bool embeddedOnly)
{
    helper.ValidatePointers(true, TEST_STATUS_ABORT);
    CXhciDevice* device = helper.GetDevice();
    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    if (framework::Failed(framework::ReadDeviceDescriptor(descriptor, device)) || descriptor.bNumConfigurations == 0)
        return kHubSummaryViolation;
    ZEL_USB_CONFIGURATION_DESCRIPTOR* configuration = nullptr;
    const RETURN_CODE read = helper.GetFullConfigDescriptor(0, &configuration);
    if (ReturnCodeFailed(read) || configuration == nullptr) {
        void* block = configuration;
        CMemWrapper::ReleaseMemory(block);
        Log().Warning("GET_DESCRIPTOR(config, 0) failed. (Status = 0x%08X)", read);
        return 0;
    }
    power = static_cast<std::uint16_t>(configuration->bMaxPower * PowerUnit(descriptor.bcdUSB));
    void* block = configuration;
    CMemWrapper::ReleaseMemory(block);

    auto* hub = dynamic_cast<CXhciHubDevice*>(device);
    if (hub == nullptr)
        return 0;
    ZEL_USB_20_HUB_DESCRIPTOR hubDescriptor{};
    if (framework::Failed(ReadHubDescriptor(hub, descriptor.bcdUSB, hubDescriptor)) || hubDescriptor.bNbrPorts == 0)
        return kHubSummaryViolation;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&hubDescriptor);
    if ((Characteristics(bytes) & kCompound) == 0)
        return 0;
    const RemovableBitmap removable = Usb3(descriptor.bcdUSB) ? RemovableBitmap{bytes + kUsb3Removable, kUsb3RemovableBytes}
                                                        : RemovableBitmap{bytes + kUsb2Removable, kUsb2RemovableHeld};
    RETURN_CODE result = 0;
    std::uint16_t sum = 0;
    for (unsigned n = 1; n <= hubDescriptor.bNbrPorts; ++n) {
        CXhciDevice* child = hub->GetDeviceOnPort(static_cast<std::uint8_t>(n));
        if (child == nullptr)
            continue;
        const DeviceUnderTestScope scope(helper, child);
        if (!BitNumberSet(static_cast<std::uint8_t>(n), removable.bytes, removable.length) && embeddedOnly)
            continue;
        std::uint16_t childPower = 0;
        result = SummaryDeviceMaxPower(helper, childPower, embeddedOnly);
        if (result > kLastSuccess)
            return result;
        sum = static_cast<std::uint16_t>(sum + childPower);
    }
    power = static_cast<std::uint16_t>(power + sum);
    return result;
}
