#include "fabrictests/procedures/OperatorPrompts.h"

#include "fabrictests/setup/Setup.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/log/TestSuiteLog.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "groundwork/FormattedString.h"
#include "groundwork/UIEnums.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostchecks/helper/XhciHelper.h"
#include "hostchecks/logging/DeviceInfoLog.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/tree/DeviceNode.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

namespace {

constexpr std::uint32_t kNoTimeout = 0xFFFFFFFF;

// Thunderbolt 3 routers: their enumeration and lane handling differ from a USB4 router's.
constexpr std::array<std::uint16_t, 15> kTbt3RouterIds = {0x1575, 0x1576, 0x1577, 0x1578, 0x15B5,
                                                          0x15B6, 0x15BF, 0x15C0, 0x15D2, 0x15D3,
                                                          0x15D9, 0x15DA, 0x15E7, 0x15E8, 0x15EA};

constexpr std::array<const char*, 27> kNodeKindNames = {
    "No Device",    "EHCI HC",      "HS Hub",         "FS Hub",        "HS Device",     "FS Device",
    "LS Device",    "Any Device",   "WUSB Device",    "WHCI HC",       "HWA",           "DWA",
    "WUSB Test Device", "SS Device", "XHCI HC",       "SS Hub",        "MS WinUSB HC",  "WinUSB Device",
    "SSP Device",   "SSP Hub",      "Any 2.0 Device", "Any SS Device", "SSIC Device",   "Gen1x2 Device",
    "Gen2x2 Device", "Gen1x2 Hub",  "Gen2x2 Hub"};

// Kinds past the table are named, not read past its end.
const char* NodeKindName(unsigned kind)
{
    return kind < kNodeKindNames.size() ? kNodeKindNames[kind] : "Unknown Device";
}

// The kinds from the root down to the device's parent, then "DUT".
std::string TopologyText(const CDeviceNode* node)
{
    std::string text = "DUT";
    for (const CDeviceNode* up = node ? node->GetParent() : nullptr; up != nullptr; up = up->GetParent())
        text = std::string(NodeKindName(up->GetDeviceType())) + " -- " + text;
    return text;
}

} // namespace

void showMessageWindow(sv_wrapper message, sv_wrapper buttonText)
{
    FlushOutput(true);
    CAppState::UserInput()->ShowInfo(EUIMode::Modal, kNoTimeout, message, true, buttonText, EUIEmphasis::None,
                                     gui::EAbortPromptState::ShowIfModalAndExecuting, sv_wrapper());
    FlushOutput(true);
}

bool showPassFailWindow(sv_wrapper question, sv_wrapper trueText, sv_wrapper falseText)
{
    bool answer = false;
    FlushOutput(true);
    CAppState::UserInput()->BooleanChoice(EUIMode::Modal, kNoTimeout, question, &answer, trueText, falseText,
                                          gui::EAbortPromptState::ShowIfModalAndExecuting, sv_wrapper());
    FlushOutput(true);
    return answer;
}

void PromptForSetup(SETUP_TYPE type, AnalyzerUsageType usage)
{
    const CFormattedString text("Ensure that the compliance device is connected to a Downstream "
                                                 "Facing Port of the Product Under Test as described in the Test "
                                                 "Specification for %s.",
                                                 Setup::SetupTypeString(type, usage));
    showMessageWindow(text, "Continue");
}

void sleepForOneMinute()
{
    CAppState::Log()->Info("Waiting 1 minute...");
    FlushOutput(true);
    for (int second = 0; second < 60; ++second) {
        CAppState::Log()->DoWritePrintOnly(0, ".");
        FlushOutput(true);
        Clock::sleep_for(std::chrono::seconds(1));
    }
}

bool isTBT3RouterID(unsigned int deviceId)
{
    return std::find(kTbt3RouterIds.begin(), kTbt3RouterIds.end(), deviceId) != kTbt3RouterIds.end();
}

void LogDeviceInfo()
{
    CXhciHelper* helper = XhciHelper();
    CXhciDevice* device = helper->GetDevice();
    const bool usbRequired = DebugCapRequiresUsb();
    // Without a device under test there is no speed to ask and no tree to walk.
    if (usbRequired && device == nullptr) {
        CAppState::Log()->Warning("No device under test.");
        ZelHelper_LogFullDescriptors(Verbose);
        return;
    }

    std::uint32_t speed = 0;
    if (usbRequired) {
        ZELE_USB_DEVICE_SPEED deviceSpeed{};
        device->GetDeviceSpeed(&deviceSpeed);
        speed = static_cast<std::uint32_t>(deviceSpeed);
    } else {
        speed = DebugCapGetDeviceSpeed();
    }
    // Outside a suite run there is no report to add the entries to.
    CTestSuiteLog* report = CAppState::TestSuiteLog();
    if (report != nullptr)
        report->AddMeta("Device-Speed", DeviceSpeedName(static_cast<ZELE_USB_DEVICE_SPEED>(speed)));

    if (usbRequired) {
        const std::string topology = TopologyText(device->GetDeviceNode());
        if (report != nullptr)
            report->AddMeta("Topology", topology);
        CAppState::Log()->Info("Topology: %s", topology.c_str());
    }
    ZelHelper_LogFullDescriptors(Verbose);
}
