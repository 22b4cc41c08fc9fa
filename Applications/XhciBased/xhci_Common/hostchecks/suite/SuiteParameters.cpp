#include "hostchecks/suite/SuiteParameters.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TextHelpers.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/ZelException.h"
#include "hostchecks/checks/DeviceState.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/common/OutputFormats.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/procedures/TopologyProcedures.h"
#include "hostprobe/hub/XhciHubDevice.h"

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr std::uint16_t kSuiteParametersCompound = 1u << 2;
constexpr std::size_t kMaxRemovableBytes = 4;
constexpr const char* kNoPopupVariable = "ZEL_NO_POPUP_OTHER_TESTS_TO_RUN";

// Speed selectors of ZelCommon_GetNumberOfPorts.
constexpr std::uint32_t kUsb2Speeds = 7;
constexpr std::uint32_t kSuperSpeeds = 120;
constexpr std::uint32_t kAnySpeed = 127;

const CFormatInfo kBoldFormat = ColouredFormat(ZelColor{0, 0, 0, 255}, kBoldFontWeight);
const CFormatInfo kDarkBlueFormat = ColouredFormat(ZelColor{0, 0, 95, 255}, 501);
const CFormatInfo kBoldRedFormat = ColouredFormat(ZelColor{255, 0, 0, 255}, kBoldFontWeight);

bool IsSuperSpeed(ZELE_USB_DEVICE_SPEED speed) { return speed >= usb_speed::Gen1x1 && speed <= usb_speed::Gen2x2; }
bool IsUsb2(ZELE_USB_DEVICE_SPEED speed) { return speed <= usb_speed::High; }

// The device's speed, or the debug settings' when USB traffic is not wanted.
ZELE_USB_DEVICE_SPEED SpeedOfDeviceUnderTest(CXhciHelper& helper)
{
    if (!DebugCapRequiresUsb())
        return static_cast<ZELE_USB_DEVICE_SPEED>(DebugCapGetDeviceSpeed());
    ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
    if (CXhciDevice* device = helper.GetDevice(); device != nullptr)
        device->GetDeviceSpeed(&speed);
    return speed;
}

// Whether the selector lets the hub run at its speed: the line to log and its status.
struct SpeedVerdict {
    TEST_STATUS status;
    const char* text;
};

SpeedVerdict JudgeSpeed(ZELE_USB_DEVICE_SPEED speed, std::uint32_t selector)
{
    constexpr SpeedVerdict kSuperSpeed{TEST_STATUS_PASS, "Device is operating at Enhanced SuperSpeed."};
    constexpr SpeedVerdict kUsb2{TEST_STATUS_PASS, "Device is operating at a USB 2 speed."};
    constexpr SpeedVerdict kInvalid{TEST_STATUS_ABORT, "Device is not operating at a valid speed."};
    if (IsSuperSpeed(speed)) {
        if (selector == kAnySpeed || selector == kSuperSpeeds)
            return kSuperSpeed;
        return selector == kUsb2Speeds ? SpeedVerdict{TEST_STATUS_ABORT, "Device is not operating as a USB 2 device."}
                                       : kInvalid;
    }
    if (IsUsb2(speed)) {
        if (selector == kAnySpeed || selector == kUsb2Speeds)
            return kUsb2;
        return selector == kSuperSpeeds
                   ? SpeedVerdict{TEST_STATUS_ABORT, "Device is not operating as an Enhanced SuperSpeed device."}
                   : kInvalid;
    }
    return kUsb2;
}

} // namespace

std::uint32_t ZelCommon_GetEmbeddedMask(std::uint64_t portsArgument, std::int32_t* mask)
{
    const auto ports = static_cast<std::uint8_t>(portsArgument);
    if (mask != nullptr)
        *mask = 0;
    CXhciHelper& helper = *XhciHelper();
    if (!helper.ValidatePointers(true, TEST_STATUS_ABORT))
        return 0;
    ZelLogger& log = Log();
    const auto [hub, isHub] = GetDeviceUnderTestHub(helper);
    if (!isHub) {
        log.Info("Device Under Test is not a Hub.");
        return 1;
    }
    if (mask == nullptr) {
        log.Abort("%s: Internal error: NULL embedded mask.", "ZelCommon_GetEmbeddedMask");
        return 0;
    }
    const ZELE_USB_DEVICE_SPEED speed = SpeedOfDeviceUnderTest(helper);
    std::uint32_t declared = 0;
    bool compound = false;
    if (IsSuperSpeed(speed)) {
        ZEL_USB_30_HUB_DESCRIPTOR descriptor{};
        const RETURN_CODE read = ZelCommon_GetUsb3HubDescriptor(descriptor, hub, 0);
        if (ReturnCodeFailed(read)) {
            log.Abort("Get USB 3 Hub Descriptor failed. (Status = 0x%08X)", read);
            return 0;
        }
        declared = descriptor.DeviceRemovable;
        compound = (descriptor.wHubCharacteristics & kSuiteParametersCompound) != 0;
    } else if (IsUsb2(speed)) {
        ZEL_USB_20_HUB_DESCRIPTOR descriptor{};
        const RETURN_CODE read = ZelCommon_GetUsb2HubDescriptor(descriptor, hub);
        if (ReturnCodeFailed(read)) {
            log.Abort("Get USB 2 Hub Descriptor failed. (Status = 0x%08X)", read);
            return 0;
        }
        const std::size_t bytes = std::min<std::size_t>(descriptor.bNbrPorts / 8 + 1, kMaxRemovableBytes);
        for (std::size_t i = 0; i < bytes; ++i)
            declared |= static_cast<std::uint32_t>(descriptor.variable[i]) << (8 * i);
        compound = (descriptor.wHubCharacteristics & kSuiteParametersCompound) != 0;
    }
    log.Info(compound ? "Hub reports as a part of a compound device\n" : "Hub reports as NOT a part of a compound device\n");
    const int width = ports < 16 ? 4 : 8;
    log.Info("Hub reports inaccessible ports as %0*X\n", width, declared);

    std::vector<CSafeString> items;
    for (unsigned port = 1; port <= ports; ++port)
        items.emplace_back(CFormattedString("Port #%u:", port).Text());
    std::vector<std::int32_t>* chosen = nullptr;
    CAppState::UserInput()->SelectMultipleItems(EUIMode::Modal, kPromptNoTimeout,
                                                "Select user inaccessible host ports (ie. ports without connectors)",
                                                items, &chosen, "", "", gui::EAbortPromptState::ShowIfModalAndExecuting,
                                                "");
    std::uint32_t selected = 0;
    if (chosen != nullptr)
        for (std::int32_t index : *chosen)
            if (index >= 0 && index < 32)
                selected |= 1u << index;
    *mask = static_cast<std::int32_t>(selected);
    const std::uint32_t shifted = selected << 1;
    log.Info("User declared inaccessible ports as %0*X.", width, shifted);
    if (shifted != declared)
        log.Warning("User declared inaccessible ports don't match hub descriptor declared inaccessible ports.");
    return 1;
}

std::uint32_t ZelCommon_GetNumberOfRetimers(std::uint8_t* parent, std::uint8_t* cable, std::uint8_t* device)
{
    try {
        if (parent == nullptr || cable == nullptr || device == nullptr) {
            std::string missing;
            for (const auto& [pointer, name] : {std::pair{parent, "Nost Retimer Count"},
                                                 std::pair{cable, "Cable Retimer Count"},
                                                 std::pair{device, "Device Retimer Count"}}) {
                if (pointer != nullptr) {
                    *pointer = 0;
                    continue;
                }
                missing += (missing.empty() ? "" : ", ") + std::string(name);
            }
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "\n%s(%d): %s:\nInternal Error: NULL retimer counts: %s",
                                         "CommonHelperFunctions", __LINE__, "ZelCommon_GetNumberOfRetimers",
                                         missing.c_str());
        }
        *parent = *cable = *device = 0;
        CXhciHelper& helper = *XhciHelper();
        if (helper.GetTestServices() == nullptr || helper.GetDevice() == nullptr) {
            Log().Abort("Invalid arguments received");
            return 0;
        }
        CUserInput& input = *CAppState::UserInput();
        const struct {
            const char* question;
            std::vector<CSafeString> choices;
            std::uint8_t* out;
        } prompts[] = {
            {"Please select number of retimers in parent port", {"0", "1"}, parent},
            {"Please select number of retimers in cable", {"0", "1", "2"}, cable},
            {"Please select number of retimers in DUT", {"0", "1"}, device},
        };
        for (const auto& prompt : prompts) {
            std::int32_t chosen = 0;
            input.SelectItem(EUIMode::Modal, kPromptNoTimeout, prompt.question, prompt.choices, &chosen, "", "",
                             gui::EAbortPromptState::ShowIfModalAndExecuting, "");
            if (input.ReturnedResult() && chosen >= 0 && static_cast<std::size_t>(chosen) < prompt.choices.size())
                *prompt.out = static_cast<std::uint8_t>(chosen);
        }
        Log().Info(kBoldFormat, "Parent port retimers: %u  Cable retimers: %u  Device port retimers: %u", *parent,
                   *cable, *device);
    } catch (const std::exception& error) {
        if (XhciHelperCreated())
            XhciHelper()->PrintStdExceptionMessage(error, TEST_STATUS_ABORT, true);
    }
    return 1;
}

std::uint32_t ZelCommon_GetNumberOfPorts(std::uint8_t* count, std::uint64_t selectorArgument)
{
    const auto selector = static_cast<std::uint32_t>(selectorArgument);
    try {
        if (count != nullptr)
            *count = 0;
        CXhciHelper& helper = *XhciHelper();
        if (!helper.ValidatePointers(true, TEST_STATUS_ABORT))
            return 0;
        ZelLogger& log = Log();
        const auto [hub, isHub] = GetDeviceUnderTestHub(helper);
        if (!isHub) {
            log.Info("Device Under Test is not a Hub.");
            return 1;
        }
        if (count == nullptr) {
            log.Abort("Number Of Ports : NULL pointer.");
            return 0;
        }
        const SpeedVerdict verdict = JudgeSpeed(SpeedOfDeviceUnderTest(helper), selector);
        log.Write(verdict.status, "%s", verdict.text);
        if (verdict.status != TEST_STATUS_PASS)
            return 0;
        if (DebugCapRequiresUsb()) {
            std::uint8_t value = 0;
            if (ReturnCodeFailed(helper.GetConfigValueForConfigIndex(0, &value))) {
                log.Abort("Could not get Configuration Value for Configuration Index 0\n");
                return 0;
            }
            if (ReturnCodeFailed(ZelDevice_InitializeDeviceState(DeviceStateConfigured, value))) {
                log.Abort("Failed Initializing the device to the Configured state.");
                return 0;
            }
        }
        const auto [ports, status] = GetPortCount(hub, nullptr);
        *count = ports;
        if (ReturnCodeFailed(status))
            log.Abort("Couldn't get number of ports from Device.");
        else
            log.Info("Number Of Ports : %u", ports);
        return 1;
    } catch (const std::exception& error) {
        if (!XhciHelperCreated())
            InitXhciHelper(nullptr);
        XhciHelper()->PrintStdExceptionMessage(error, TEST_STATUS_ABORT, true);
        return 0;
    }
}

std::uint32_t ZelCommon_DisplayOtherTestsToRun()
{
    try {
        if (!XhciHelperCreated())
            InitXhciHelper(nullptr);
        CXhciHelper& helper = *XhciHelper();
        ZelLogger& log = Log();
        CXhciDevice* device = helper.GetDevice();
        if (device == nullptr) {
            log.Info(kBoldRedFormat, "The Device Under Test was not found.");
            return 1;
        }
        ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
        device->GetDeviceSpeed(&speed);
        const char* noPopup = std::getenv(kNoPopupVariable);
        const bool popup = noPopup == nullptr || noPopup[0] == '\0' || noPopup[0] == '0';
        if (!popup)
            log.Info(ZelLogger::m_sSurpriseFormat,
                     "Pop-up dialog notifications have been disabled.  To turn them back on, unset environent variable "
                     "%s or set it to '0'.",
                     kNoPopupVariable);

        TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
        device->GetDeviceType(type);
        const CXhciDevice::ClassFlags flags = device->GetClassFlags();
        const std::pair<bool, const char*> suites[] = {
            {true, "Connector Type"},     {IsHubType(type), "Hub"},       {flags.hid, "HID"},
            {flags.uac3, "Audio 3.0"},    {flags.otg, "OTG"},             {flags.uvc, "UVC"},
            {flags.phdc, "PHDC"},         {flags.mscBot, "MSC/BOT"},      {flags.mscUasp, "MSC/UASP"},
            {flags.billboard, "Billboard"}, {flags.auth, "Type-C\u2122 Auth"}, {flags.bridge, "Type-C\u2122 Bridge"},
        };
        std::vector<CSafeString> list;
        for (const auto& [wanted, name] : suites)
            if (wanted)
                AppendOtherTestText(list, name);

        auto bold = [](const char* text) { return std::string(RichText(kBoldFormat, text, true).get()); };
        std::string advice;
        if (IsSuperSpeed(speed))
            advice = "Please run " + bold("Chapter 9 Tests ") + "on the Device Under Test as a USB 2.0 device at " +
                     bold("all supported USB 2.0 speeds") + ".";
        else if (speed != usb_speed::Low)
            advice = "If the Device Under Test supports an " + bold("Other USB2 speed") + ", please run " +
                     bold("Chapter 9") + " tests for that speed.";
        log.Info("If the Device Under Test supports an Other USB2 Speed, please run Chapter 9 tests for that speed.");
        const char* runThem = "Please run the following class test suites on this device.  Run them at ";
        log.Info("%sall supported speeds:", runThem);
        if (!advice.empty())
            advice += "\n\n";
        advice += std::string(runThem) + bold("all supported") + " speeds:" +
                  std::string(BulletList(list, kDarkBlueFormat).get());
        for (const CSafeString& item : list)
            log.Info(kBoldFormat, " * %s", item.get());
        if (popup)
            CAppState::UserInput()->ShowInfo(EUIMode::Modal, kPromptNoTimeout, RichText(advice.c_str(), true).get(), true, "",
                                             EUIEmphasis::None, gui::EAbortPromptState::Hide, "");
    } catch (const std::exception& error) {
        if (XhciHelperCreated())
            XhciHelper()->PrintStdExceptionMessage(error, TEST_STATUS_ABORT, true);
    }
    return 1;
}
