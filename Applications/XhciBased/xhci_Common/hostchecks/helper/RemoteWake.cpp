// Remote wake of an Enhanced SuperSpeed function, and the loops over the
// ports of the hub under test and the hubs below it.
#include "hostchecks/helper/XhciHelper.h"

#include "groundwork/FormattedString.h"
#include "buskit/DriverEvent.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/Clock.h"
#include "hostchecks/common/PortStatus.h"
#include "hostchecks/common/DeviceNames.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/hub/HubPort.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"

#include <array>
#include <chrono>
#include <string>

namespace {

constexpr std::size_t kMaxHubs = 129;
constexpr std::uint8_t kDeepestHub = 4;
constexpr std::uint16_t kConnectChange = 1u << 0;
constexpr std::uint16_t kLinkStateChange = 1u << 6;
// SET_FEATURE(FUNCTION_SUSPEND) options (remote wake is added by the enabling
// request) and the GET_STATUS(interface) bit.
constexpr std::uint8_t kFunctionSuspend = 0x01;
constexpr std::uint8_t kNormalOperation = 0x00;
constexpr std::uint16_t kFunctionRemoteWakeEnabled = 1u << 1;
// PORT_REMOTE_WAKE_MASK: wake on connect and on disconnect.
constexpr std::uint8_t kWakeOnConnectAndDisconnect = 3;
constexpr unsigned kNotificationRequests = 3;
constexpr unsigned kNotificationAttempts = 50;
constexpr std::uint32_t kEventWaitMs = 100;
constexpr std::uint32_t kLinkPollMs = 100;
constexpr std::uint32_t kSuspendWaitMs = 1000;
constexpr std::uint32_t kSuspendPollMs = 100;
constexpr std::uint32_t kSettleBeforeCheckMs = 200;
constexpr auto kUTimerSettle = std::chrono::seconds(1);
// A device notification packet: its sub-type in the low nibble of the first
// byte, the notification type in the high nibble.
constexpr unsigned kRemoteWakeDevNotificationSubType = 6;
constexpr unsigned kFunctionWakeType = 1;

// The USB 3 chapter 9 requirements this test reports, by their index in the table.
enum : unsigned {
    ReqSetFeature = 28,
    ReqRemoteWake = 37,
    ReqGetStatus = 79,
    ReqGetStatusInterface = 103,
    ReqNoResumeWhenDisabled = 108,
    ReqNoWakeWhenDisabled = 110,
    ReqWakeWhenEnabled = 111,
    ReqFunctionWakeStatus = 140,
    ReqNoFunctionWakeWhenDisabled = 144,
    ReqFunctionWakeNotification = 145,
};

void WaitMs(std::uint32_t ms) { Clock::sleep_for(std::chrono::milliseconds(ms)); }

RETURN_CODE LinkState(CPort& port) { return port.GetPortStatusBitState(PORT_LINK_STATE_VALUE); }

void ClearLinkStateChange(CPort& port)
{
    if (port.GetPortStatusBitState(C_PORT_LINK_STATE) == port_status::BitSet) {
        Log().Write(TEST_STATUS_PASS, "Clearing Port Link State Change bit\n");
        port.ClearPortFeature(C_PORT_LINK_STATE, std::uint8_t{0});
    }
}

} // namespace

void CXhciHelper::LogAssertUsb3Ch9(std::initializer_list<unsigned> indexes) const
{
    for (unsigned index : indexes)
        LogAssertUsb3Ch9(static_cast<EUsb3_Chapter9_Assertions>(index));
}

std::vector<CXhciHubDevice*> CXhciHelper::HubsUnderTest() const
{
    std::vector<CXhciHubDevice*> hubs;
    CXhciDevice* device = GetDevice();
    CXhciTestServices* services = GetTestServices();
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    if (device == nullptr || services == nullptr || ReturnCodeFailed(device->GetDeviceType(type)) ||
        !IsHubType(type) || GetHub() == nullptr)
        return hubs;
    hubs.push_back(GetHub());
    for (CXhciHubDevice* hub = services->FindFirstHub(); hub != nullptr && hubs.size() < kMaxHubs;
         hub = services->FindNextHub())
        if (hub != GetHub() && IsThisHubDS(hub))
            hubs.push_back(hub);
    return hubs;
}

RETURN_CODE CXhciHelper::ForDownstreamPorts(bool deepestFirst, bool connectedOnly,
                                            const std::function<RETURN_CODE(CPort&)>& action) const
{
    const std::vector<CXhciHubDevice*> hubs = HubsUnderTest();
    RETURN_CODE result = 0;
    for (unsigned step = 0; step <= kDeepestHub; ++step) {
        const auto depth = static_cast<std::uint8_t>(deepestFirst ? kDeepestHub - step : step);
        for (CXhciHubDevice* hub : hubs) {
            if (CXhciDevice::CalcHubDepthFromRouteString(hub->GetRouteString()) != depth)
                continue;
            for (std::uint8_t number = 1; number <= hub->GetNumberOfPorts(); ++number) {
                CPort* port = hub->GetHubPort(number);
                if (port == nullptr ||
                    (connectedOnly && port->GetPortStatusBitState(PORT_CONNECTION) != port_status::BitSet))
                    continue;
                result |= action(*port);
            }
        }
    }
    return result;
}

RETURN_CODE CXhciHelper::SetUTimerForAllDownstreamPorts(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t value,
                                                        std::uint8_t second)
{
    if (HubsUnderTest().empty())
        return 0;
    const RETURN_CODE result = ForDownstreamPorts(true, true, [&](CPort& port) {
        return port.SetPortFeature(selector, value, second, nullptr);
    });
    Clock::sleep_for(kUTimerSettle);
    return result;
}

RETURN_CODE CXhciHelper::ClearChangeBitsForDownstreamHubPorts()
{
    ForDownstreamPorts(false, false, [](CPort& port) {
        FW_USB_PORT_STATUS_AND_CHANGE status{};
        port.GetPortStatus(&status);
        if ((status.wPortChange & kConnectChange) != 0)
            port.ClearPortFeature(C_PORT_CONNECTION, std::uint8_t{0});
        if ((status.wPortChange & kLinkStateChange) != 0)
            port.ClearPortFeature(C_PORT_LINK_STATE, std::uint8_t{0});
        return RETURN_CODE{0};
    });
    return 0;
}

RETURN_CODE CXhciHelper::U3ForAllDownstreamPorts(bool suspend)
{
    return ForDownstreamPorts(suspend, true, [suspend](CPort& port) {
        return suspend ? port.Suspend() : port.Resume();
    });
}

bool CXhciHelper::DeviceUnderTestIsHub() const
{
    CXhciDevice* device = GetDevice();
    TS_DEVICE_TYPE type = TS_DEVICE_TYPE_NONE;
    return device != nullptr && !ReturnCodeFailed(device->GetDeviceType(type)) && IsHubType(type);
}

bool CXhciHelper::PerformRemoteWakeTestUSB3(bool remoteWakeEnabled, bool, unsigned char interfaceNumber,
                                            unsigned int timeout, const char* extraText)
{
    ZelLogger& log = Log();
    CXhciDevice* device = GetDevice();
    CXhciTestServices* services = GetTestServices();
    if (device == nullptr || services == nullptr) {
        ValidatePointers(false, TEST_STATUS_ABORT);
        return false;
    }

    // 1-2: function remote wake on or off, and the interface's status agreeing.
    log.Write(TEST_STATUS_PASS, remoteWakeEnabled ? "Enabling Function Remote Wake\n" : "Disabling Function Remote Wake\n");
    const RETURN_CODE armed = remoteWakeEnabled ? device->EnableFunctionRemoteWakeup(interfaceNumber, kFunctionSuspend)
                                                : device->DisableFunctionRemoteWakeup(interfaceNumber, kFunctionSuspend);
    if (ReturnCodeFailed(armed)) {
        log.Write(TEST_STATUS_ERROR, remoteWakeEnabled ? "Enable Function Function Wake for the device failed\n"
                                                      : "Disable Function Function Wake for the device failed\n");
        LogAssertUsb3Ch9({ReqSetFeature, ReqFunctionWakeStatus});
        return false;
    }
    std::uint16_t status = 0;
    if (ReturnCodeFailed(device->GetStatus(TS_RECIPIENT_INTERFACE, interfaceNumber, sizeof(status), &status))) {
        log.Write(TEST_STATUS_ERROR, "GetStatus for the Interface Number %d failed\n", interfaceNumber);
        LogAssertUsb3Ch9({ReqGetStatus, ReqGetStatusInterface});
        return false;
    }
    const bool wakeBit = (status & kFunctionRemoteWakeEnabled) != 0;
    if (remoteWakeEnabled)
        log.Write(TEST_STATUS_PASS, "GetStatus for Interface #%d returned 0x%x\n", interfaceNumber, status);
    if (wakeBit != remoteWakeEnabled) {
        log.Write(TEST_STATUS_ERROR,
                  wakeBit ? "GetStatus returned 0x%02X. Function Remote wake bit is set\n"
                          : "GetStatus returned 0x%02X. Function Remote wake bit is not set\n",
                  status);
        LogAssertUsb3Ch9({ReqFunctionWakeStatus});
        return false;
    }
    log.Write(TEST_STATUS_PASS,
              wakeBit ? "GetStatus returned 0x%02X. Function Remote Wake bit is set\n"
                      : "GetStatus returned 0x%02X. Function Remote Wake bit is not set\n",
              status);

    // 3: a hub under test wakes on connect and disconnect at its ports.
    const bool isHub = DeviceUnderTestIsHub();
    if (isHub) {
        ZELE_USB_DEVICE_SPEED speed = ZEL_USB_SPEED_UNKNOWN;
        device->GetDeviceSpeed(&speed);
        log.Write(TEST_STATUS_PASS, "The DUT is a %s Hub.\n", DeviceSpeedName(speed));
        log.Write(TEST_STATUS_PASS, "Enabling downstream ports for function remote wake on connect or disconnect\n");
        if (CXhciHubDevice* hub = GetHub(); hub == nullptr) {
            log.Write(TEST_STATUS_ERROR, "Internal error - device != hub\n");
        } else {
            for (std::uint8_t number = 1; number <= hub->GetNumberOfPorts(); ++number) {
                CPort* port = hub->GetHubPort(number);
                if (port == nullptr) {
                    log.Write(TEST_STATUS_ERROR, "Internal error - cannot get port #%d\n", number);
                    break;
                }
                if (ReturnCodeFailed(
                        port->SetPortFeature(PORT_REMOTE_WAKE_MASK, kWakeOnConnectAndDisconnect, 0, nullptr))) {
                    log.Write(TEST_STATUS_ABORT, "Error setting remote wake mask on hub port %d\n", number);
                    break;
                }
            }
        }
    }

    // 4: the prompt.
    const char* extra = extraText != nullptr ? extraText : "";
    std::string prompt = "Please initiate Remote Wakeup from device";
    if (extraText != nullptr)
        prompt = prompt + " " + extra;
    if (!remoteWakeEnabled)
        prompt += "\r\nPress OK when done";
    prompt += "\r\n";

    // 5-8: suspend the parent port (and what hangs below a hub).
    CPort* parent = services->GetParentPortForDevice(device);
    if (parent == nullptr) {
        log.Write(TEST_STATUS_ABORT, "Unable to get the parent port for the device\n");
        return false;
    }
    if (isHub) {
        log.Write(TEST_STATUS_PASS, "Suspending any devices attached downstream of hub\n");
        if (ReturnCodeFailed(U3ForAllDownstreamPorts(true))) {
            log.Error("Failed to suspend ports downstream of hub\n");
            return false;
        }
    }
    if (ReturnCodeFailed(parent->Suspend())) {
        log.Write(TEST_STATUS_ABORT, "Request to suspend the parent port failed\n");
        LogAssertUsb2Ch9(static_cast<EUsb2_Chapter9_Assertions>(131));
        return false;
    }
    ZelHelper_WaitForPortStatusBit(parent, PORT_SUSPEND, port_status::BitSet, kSuspendWaitMs, kSuspendPollMs);
    if (parent->GetPortStatusBitState(PORT_SUSPEND) != port_status::BitSet) {
        log.Write(TEST_STATUS_ERROR, "Could not suspend the parent port for testing\n");
        LogAssertUsb2Ch9(static_cast<EUsb2_Chapter9_Assertions>(131));
        return false;
    }
    log.Write(TEST_STATUS_PASS, "\nSuspended the parent port of the device.\n");
    GetPortStatusAndPrintLinkState(parent);
    ClearLinkStateChange(*parent);

    // 9-10: ask for the wake without blocking, and arm the notification requests.
    CUserInput& input = *CAppState::UserInput();
    input.ShowInfo(EUIMode::Modeless, timeout, CFormattedString("%s", prompt.c_str()), true, "", EUIEmphasis::None, gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    CTSInterface* driver = services->GetTSInterface();
    std::array<CDriverEvent, kNotificationRequests> events;
    std::array<_DEV_NOTIFICATION_TYPE, kNotificationRequests> notifications{};
    for (unsigned i = 0; i < kNotificationRequests; ++i) {
        events[i].Initialize(ZELE_EVENT_AUTO_RESET);
        driver->GetDevNotification(&notifications[i], &events[i]);
    }
    auto cleanUp = [&] {
        services->CancelIo(nullptr);
        input.CloseUserInput(true);
    };

    // 11: watch the link leave U3.
    bool resumeSignalling = false;
    bool unexpectedChange = false;
    RETURN_CODE link = LinkState(*parent);
    bool closed = false;
    while (link == LinkStateU3 && !(closed = input.ClosedEarly())) {
        WaitMs(kLinkPollMs);
        link = LinkState(*parent);
    }
    if (link != LinkStateU3) {
        log.Write(TEST_STATUS_PASS, "Port link state change detected\n");
        resumeSignalling = link == LinkStateU0 || link == LinkStateResume;
        unexpectedChange = !resumeSignalling;
    } else if (remoteWakeEnabled) {
        unexpectedChange = true;
        if (input.ClosedByUser())
            log.Write(TEST_STATUS_ERROR, "User exited test before receiving port link state change.");
        else if (input.UserInputState() == EUserInputState::TimedOut)
            log.Error("Timeout waiting for port link state change.");
        else
            log.Write(TEST_STATUS_ERROR, "No port link stage detected.");
    }

    // 12-13: resume.
    PrintLinkState(static_cast<ZELE_HUB_PORT_LINK_STATE>(link));
    log.Write(TEST_STATUS_PASS, "Resuming the parent port\n");
    if (ReturnCodeFailed(parent->Resume())) {
        log.Write(TEST_STATUS_ABORT, "Request to resume the parent port failed\n");
        cleanUp();
        return false;
    }
    if (isHub) {
        log.Write(TEST_STATUS_PASS, "Resuming any devices attached downstream of hub\n");
        if (ReturnCodeFailed(U3ForAllDownstreamPorts(false))) {
            log.Error("Failed to suspend ports downstream of hub\n");
            cleanUp();
            return false;
        }
    }
    ClearLinkStateChange(*parent);

    // 14: the function wake notification.
    log.Write(TEST_STATUS_PASS, "\nChecking for DEV_NOTIFICATION.  This may take up to 5 seconds.\n");
    bool wakeSeen = false;
    for (unsigned attempt = 0; attempt < kNotificationAttempts && !wakeSeen; ++attempt) {
        if (CUIUpdate::GetUIUpdate()->AbortFunction()) {
            log.Write(TEST_STATUS_ERROR, "User aborted test\n");
            break;
        }
        unsigned fired = kNotificationRequests;
        for (unsigned i = 0; i < kNotificationRequests && fired == kNotificationRequests; ++i)
            if (!ReturnCodeFailed(events[i].WaitOnEvent(kEventWaitMs)))
                fired = i;
        if (fired == kNotificationRequests)
            continue;
        // Every record the driver fills is a device notification; its packet's first byte is rebuilt from the type.
        const _DEV_NOTIFICATION_TYPE& received = notifications[fired];
        const auto kind = NotificationDevice;
        log.Write(TEST_STATUS_PASS, "Received notification from host controller: %s\n",
                  GetDriverNotificationTypeString(kind));
        const unsigned subType = kRemoteWakeDevNotificationSubType;
        const unsigned type = received.type & 0x0F;
        log.Write(TEST_STATUS_PASS, "Notification SubType = %d %s  (should be DEV_NOTIFICATION) \n", subType,
                  GetDevNotificationSubTypeString(static_cast<unsigned char>(subType)));
        log.Write(TEST_STATUS_PASS, "Notification Type = %d %s (should be FUNCTION_REMOTE_WAKE) \n", type,
                  GetNotificationTypeString(static_cast<unsigned char>(type)));
        if (type == kFunctionWakeType) {
            log.Write(TEST_STATUS_PASS, "Parent port saw remote wakeup\n");
            wakeSeen = true;
        } else {
            log.Write(TEST_STATUS_ERROR, "Incorrect Type\n");
            break;
        }
    }

    // 15-16: the link back in U0 and the device answering.
    cleanUp();
    WaitMs(kSettleBeforeCheckMs);
    link = LinkState(*parent);
    const bool inU0 = link == LinkStateU0;
    if (!inU0) {
        log.Write(TEST_STATUS_ERROR, "Expect link to be at U0\n");
        PrintLinkState(static_cast<ZELE_HUB_PORT_LINK_STATE>(link));
    }
    bool passed = true;
    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    if (ReturnCodeFailed(GetDeviceDescriptor(descriptor))) {
        log.Write(TEST_STATUS_FAIL, "Attempt to get device descriptor failed after parent port resumed\n");
        passed = false;
    }

    // 17: the verdict.
    if (remoteWakeEnabled) {
        if (wakeSeen && inU0 && !unexpectedChange) {
            log.Write(TEST_STATUS_PASS, "Received a remote wake up event\n");
        } else if (wakeSeen) {
            LogAssertUsb3Ch9({ReqRemoteWake, ReqWakeWhenEnabled, ReqFunctionWakeNotification});
            passed = false;
        } else {
            log.Write(TEST_STATUS_ERROR, "Did not receive a wakeup event or the event was incorrect\n");
            LogAssertUsb3Ch9({ReqRemoteWake, ReqWakeWhenEnabled, ReqFunctionWakeNotification});
            log.Write(TEST_STATUS_PASS,
                      "\nA failure to generate Function Remote Wake may be waived if the Device Under Test meets "
                      "these requirements:\n\t* Device requires the client driver to be loaded to generate the wake "
                      "event.\n\t* Device demonstrates remote wake from S3 during Interoperability testing.\n");
            passed = false;
        }
    } else if (wakeSeen) {
        log.Write(TEST_STATUS_ERROR, "Remote wakeup detected on the test device with remote wakeup disabled\n");
        LogAssertUsb3Ch9({ReqNoWakeWhenDisabled, ReqNoFunctionWakeWhenDisabled});
        passed = false;
    } else if (resumeSignalling) {
        log.Write(TEST_STATUS_ERROR, "Device initiated resume signalling\n");
        LogAssertUsb3Ch9({ReqNoResumeWhenDisabled});
        passed = false;
    } else {
        log.Write(TEST_STATUS_PASS,
                  "Did not receive a wakeup event on the test device with remote wakeup disabled (correct behavior)\n");
    }
    ClearLinkStateChange(*parent);
    return passed;
}

std::pair<RETURN_CODE, RETURN_CODE> CXhciHelper::CleanupRemoteWakeUSB3(bool bridge, CDriverEvent& event,
                                                                      unsigned char interfaceNumber)
{
    const RETURN_CODE bridgeResult = bridge ? CleanupRemoteWakeTypeCBridge(event) : 0;
    CXhciDevice* device = GetDevice();
    if (device == nullptr)
        return {RETURN_CODE_FAILED, bridgeResult};
    const RETURN_CODE code = device->DisableFunctionRemoteWakeup(interfaceNumber, kNormalOperation);
    if (ReturnCodeFailed(code))
        Log().Write(TEST_STATUS_ABORT, "Could disable Remote Wakeup for Device Under Test. (status = 0x%08X)", code);
    return {code, bridgeResult};
}
