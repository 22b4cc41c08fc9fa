/*
 * Scans the controller's root ports and builds the tree of attached devices, going down through
 * hubs by recursion. The scan makes repeated passes over the ports; a live port gets a slot, an
 * address and a device object, and a hub then has its own ports handled the same way with the hub
 * as parent. Root port and route string identify a position, which lets later passes skip devices
 * already in the tree. Flags and counters in the interface object record what was found and,
 * together with the requested mode, decide when the passes end. A device that needs enumerating
 * again reports this through a flag that makes the port loop wait and retry.
 */
#include "hostprobe/engine/XhciTSInterface.h"

#include "buskit/DriverEvent.h"
#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "internal/PortRegisters.h"
#include "internal/SettingsPath.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"
#include "internal/Waits.h"
#include "kernelgate/KernelGate.h"
#include "kernelgate/XhciRegisters.h"

#include <array>
#include <memory>

namespace {

using hostprobe::Print;
using hostprobe::PrintLn;
using hostprobe::WaitMs;

constexpr std::uint32_t kSettleMs = 100;
constexpr std::uint32_t kShortSettleMs = 10;
// A pass ends with a wait of kSettleMs, 100 ms, so ten passes take at least one second.
constexpr std::uint32_t kPassesPerSecond = 10;
// Counted over the whole scan, not per port. The counter is compared before it is raised, so six
// recoveries go through before the limit stops the next one.
constexpr std::uint32_t kReEnumerationLimit = 5;
// With 20 ms between polls this allows about 1310 seconds, nearly 22 minutes, for a device to come
// back.
constexpr std::uint32_t kConnectChangePolls = 0xFFFF;
constexpr std::uint32_t kConnectChangePollMs = 20;
// At 10 ms per round this is at least 50 seconds, plus the time the resets take.
constexpr std::uint32_t kReattachPolls = 5000;
constexpr std::uint32_t kReattachPollMs = 10;
constexpr std::uint32_t kResetHoldMs = 50;
constexpr std::uint32_t kResetChangeSettleMs = 20;
// A port reset in progress is polled this often, this far apart, before it is given up.
constexpr std::uint32_t kResetCompletionPolls = 100;
// One hundred polls at this spacing give a reset about one second to finish after the hold time.
constexpr std::uint32_t kResetCompletionPollMs = 10;
constexpr std::uint32_t kHubRetryWaitMs = 50;
// Together with the 100 ms spacing this gives a device behind a hub about 10 seconds to reconnect.
constexpr std::uint32_t kHubConnectPolls = 100;
constexpr std::uint32_t kHubConnectPollMs = 100;
constexpr std::uint32_t kDefaultPowerSettleMs = 1000;
constexpr std::uint32_t kNotificationWaitMs = 1;
constexpr std::uint32_t kCancelWaitMs = 1000;
// Largest USB 2 hub descriptor: 7 fixed bytes and two bitmaps of up to 32 bytes. The read buffer
// has this size and so also holds the 12 byte SuperSpeed form.
constexpr std::uint16_t kUsb2HubDescriptorLength = 71;
constexpr std::uint16_t kUsb3HubDescriptorLength = 12;
constexpr std::uint8_t kEnumerationHubClass = 9;
constexpr std::uint16_t kExerciserVendor = 0x05FF;
// Must equal the value DetectDeviceConnectedToHubPort returns for a port without a usable device.
constexpr std::uint8_t kEnumerationNoSpeed = 255;

// Indexed by the numeric value of the mode, so the order of the names has to follow EnumType.
constexpr std::array<const char*, 7> kEnumTypeNames = {
    "Any Peripheral", "Device Only", "No Device", "Link", "Any SSP Tunneled Device", "SSP Tunneled Compliance Device",
    "Exerciser Tunneled Compliance Device"};

using port_register::Connected;
using port_register::ConnectedNotEnabled;
using port_register::Enabled;

// Closes the connect prompt when the scan leaves without closing it.
class ConnectPrompt {
public:
    // The pointer may be null, which is how a scan without a prompt uses this class. The input
    // object is closed here but not deleted.
    explicit ConnectPrompt(CUserInput* input) : m_Input(input) {}
    ~ConnectPrompt() { Close(); }
    ConnectPrompt(const ConnectPrompt&) = delete;
    ConnectPrompt& operator=(const ConnectPrompt&) = delete;
    bool Active() const { return m_Input != nullptr && m_Input->UserInputState() == EUserInputState::Active; }
    // Clears the pointer after closing, so a second call and the destructor do nothing more, and
    // Active() is false from then on.
    void Close()
    {
        if (m_Input != nullptr)
            m_Input->CloseUserInput(false);
        m_Input = nullptr;
    }

private:
    CUserInput* m_Input;
};

} // namespace

const char* EnumTypeName(EnumType mode)
{
    // The bound check keeps a mode beyond the table from reading past its end.
    return mode < kEnumTypeNames.size() ? kEnumTypeNames[mode] : "unknown EnumType";
}

// Has to run before a scan, because the flags and counters add up over passes and recursion levels
// and would otherwise report devices of the previous scan.
void CXHCITSInterface::ClearEnumerationState()
{
    m_PeripheralFound = m_DeviceFound = m_HubFound = false;
    m_TunneledDevices = m_TunneledComplianceDevices = m_TunneledExercisers = 0;
}

std::uint32_t CXHCITSInterface::PortSpeedToUsbSpeed(std::uint32_t portSpeedId)
{
    return port_register::UsbSpeedOfPortSpeed(portSpeedId);
}

// Two of the choices are fixed answers; what is left follows the stored setting.
bool CXHCITSInterface::PromptDuringEnum(PromptConnectType prompt) const
{
    if (prompt == PromptAlways)
        return true;
    if (prompt == PromptNever)
        return false;
    return PromptDuringConnectEnabled();
}

// Run after a pass over the root ports, with both flags carried over from earlier passes. Found
// means the mode is satisfied, and done means that the scan need not wait any longer. Modes that
// set found alone still get one settle wait in the caller before the loop ends.
void CXHCITSInterface::EvaluateAttachedDevices(EnumType mode, bool& found, bool& done) const
{
    // For the tunneled modes a count above zero sets both flags at once.
    auto counted = [&](std::uint8_t count) {
        if (count != 0)
            found = done = true;
        else if (found)
            done = true;
    };
    switch (mode) {
    case EnumAnyPeripheral:
        if (m_PeripheralFound)
            found = true;
        break;
    case EnumDeviceOnly:
        if (m_DeviceFound)
            found = true;
        break;
    case EnumNoDevice: found = true; break;
    // Neither flag changes in link mode, so the scan runs through its passes until the time or the
    // prompt ends it.
    case EnumLink: break;
    case EnumAnySspTunneledDevice: counted(m_TunneledDevices); break;
    case EnumSspTunneledComplianceDevice: counted(m_TunneledComplianceDevices); break;
    case EnumExerciserTunneledComplianceDevice: counted(m_TunneledExercisers); break;
    }
}

// Brings the controller up and makes the root node of the tree. The node exists just after a
// successful reset; on the other ways out *root stays null, and callers use that to tell whether
// they can go on. The caller owns the node and gets the port count through the reference.
RETURN_CODE CXHCITSInterface::ControllerSetUp(std::uint32_t& portCount, CDeviceNode** root, bool scanning)
{
    *root = nullptr;
    // The previous I/O thread object is destroyed before the controller is touched again.
    m_IoThread.reset();
    bool ready = false;
    if (m_PrimitiveMode) {
        m_IoThread = std::make_unique<CXHCIIoThread>(GetKernelGate());
        if (m_Gate->SetInterruptsEnabled(true))
            return m_IoThread->StartIoThread();
    } else {
        ready = m_Gate->HCReset();
    }
    if (!ready) {
        Print(trace_level::Enumeration, "HOST INITIALIZATION FAILED.\n");
        return status::HostInitFailed;
    }
    auto top = new CDeviceNode();
    top->SetDeviceNodeAddress(0);
    top->SetDeviceType(TS_DEVICE_TYPE_XHCI_ROOT);
    GetNumberOfHCPorts(portCount);
    // A scan skips this wait because Enumerate waits after it has powered the ports.
    if (!scanning)
        WaitMs(kSettleMs);
    *root = top;
    return status::Success;
}

// Sets up the controller without looking at its ports and hands the bare root node to the caller.
// If the caller wants no node, it is deleted here; deleting null after a failed setup does
// nothing.
RETURN_CODE CXHCITSInterface::EnumerateNoEnum(std::uint32_t portCount, CDeviceNode** root, std::uint8_t*)
{
    Print(trace_level::Enumeration, "-- STARTING GLOBAL ENUMERATION --\n");
    CDeviceNode* top = nullptr;
    const RETURN_CODE result = ControllerSetUp(portCount, &top, false);
    if (root != nullptr)
        *root = top;
    else
        delete top;
    return result;
}

// Runs the whole scan. The caller owns the tree returned through root, which is handed over even
// when the final status is a failure. The early returns, for failed setup, power up or port
// status, leave *root null. Without a prompt the scan lasts about one second; with one it follows
// timeoutMs and the prompt.
RETURN_CODE CXHCITSInterface::Enumerate(std::uint32_t portCount, CDeviceNode** root, std::uint8_t* embeddedHub,
                                        EnumType mode, PromptConnectType promptType, std::uint32_t timeoutMs)
{
    Print(trace_level::Enumeration, "-- STARTING GLOBAL ENUMERATION --\n");
    ClearEnumerationState();
    PrintLn(trace_level::Enumeration, "  EnumType = %s", EnumTypeName(mode));
    if (root != nullptr)
        *root = nullptr;
    // One marker for the whole controller: set when any root port has an embedded hub.
    if (embeddedHub != nullptr)
        *embeddedHub = 0;

    CDeviceNode* rawTop = nullptr;
    const RETURN_CODE setUp = ControllerSetUp(portCount, &rawTop, true);
    // Owns the tree during the scan, so an early return frees the nodes made so far.
    std::unique_ptr<CDeviceNode> top(rawTop);
    if (!top)
        return setUp;
    // Taken after the setup, which supplies the controller's own port count.
    const std::uint32_t ports = portCount;
    // Ports are numbered from 1. One port that can't be powered ends the scan.
    for (std::uint32_t port = 1; port <= ports; ++port) {
        if (!m_Gate->RootPortControl(static_cast<std::uint8_t>(port), CKernelGate::PortPower, 0, 0)) {
            Print(trace_level::Enumeration, "Root Port #%d:  power up failed.\n", static_cast<int>(port));
            return status::PortFunctionFailed;
        }
    }
    WaitMs(kSettleMs);

    const bool prompt = PromptDuringEnum(promptType);
    std::uint32_t seconds = 1;
    std::uint32_t passes = kPassesPerSecond;
    std::uint32_t timeout = timeoutMs;
    // Rounded to the nearest second: 2500 ms gives 3 seconds and 30 passes, 2499 ms gives 2
    // seconds and 20 passes. Values up to 999 keep the 1 second default.
    if (prompt && timeoutMs > 999) {
        seconds = timeoutMs / 1000 + (timeoutMs % 1000 >= 500 ? 1 : 0);
        passes = kPassesPerSecond * seconds;
    } else if (!prompt) {
        timeout = 1000;
    }
    PrintLn(trace_level::Enumeration, "prompt=%u  timeout=%us", prompt ? 1u : 0u, seconds);
    CUserInput* input = prompt ? CAppState::UserInput() : nullptr;
    if (input != nullptr)
        input->ShowInfo(EUIMode::Modeless, timeout,
                        CFormattedString("Waiting %lu second%s for device connect.", static_cast<unsigned long>(seconds),
                                         seconds == 1 ? "" : "s"),
                        true, "Abort", EUIEmphasis::None, gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    // From here on the returns inside the loop close the prompt as well.
    ConnectPrompt connectPrompt(input);

    // Start value for a scan in which no port gets as far as EnumerateDevice; it is translated
    // after the loop.
    RETURN_CODE result = status::Failed;
    std::uint32_t pass = 0;
    std::uint32_t reenumerations = 0;
    bool found = false;
    bool done = false;
    // Passes are counted from 0 and compared at the end of a round, so a limit of 10 allows up to
    // 11 rounds.
    for (;;) {
        PrintLn(trace_level::Enumeration, "Repeat #%u", pass + 1);
        for (std::uint32_t j = 1; j <= ports && !done; ++j) {
            const auto port = static_cast<std::uint8_t>(j);
            std::uint32_t portsc = 0;
            if (!m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc))) {
                Print(trace_level::Enumeration, "Root Port #%u - failed to get port status.\n", j);
                FlushOutput(true);
                return status::PortFunctionFailed;
            }
            const std::uint32_t pls = (portsc & xhci::PORTSC_PLS_MASK) >> xhci::PORTSC_PLS_SHIFT;
            if (pls != xhci::PLS_RX_DETECT)
                Print(trace_level::Enumeration, "%u.  PLS = %u\n", j, pls);
            // Pending change bits are acknowledged first and the status is read again, so the
            // checks below see the settled port. PORTSC has bits that act when written as 1, which
            // is why the value is masked before it is written back.
            if ((portsc & xhci::PORTSC_CHANGE_MASK & ~xhci::PORTSC_CEC) != 0) {
                Print(trace_level::Enumeration, "%u.  Need Clear - PORTSC = 0x%08X\n", j, portsc);
                FlushOutput(true);
                m_Gate->RootPortControl(port, CKernelGate::PortWrite, portsc & port_register::kAcknowledgeChanges, 0);
                WaitMs(kShortSettleMs);
                m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
                Print(trace_level::Enumeration, "%u.  After clear - PORTSC = 0x%08X\n", j, portsc);
            }
            // A USB 2 device shows up connected but disabled until its port is reset. The waits
            // give the connection and then the reset time to settle.
            if (ConnectedNotEnabled(portsc)) {
                WaitMs(kSettleMs);
                m_Gate->RootPortControl(port, CKernelGate::PortReset, 0, 0);
                WaitMs(kSettleMs);
                m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
            }
            // An empty port is no error; a later pass looks at it again.
            if (!Connected(portsc))
                continue;
            Print(trace_level::Enumeration, "%u.  PortStatus.PORTSC.CurrentConnectStatus == 1\n", j);
            // Still disabled after the reset: the port is reported and skipped, and the scan goes
            // on with the next one.
            if (!Enabled(portsc)) {
                hostprobe::LogEntry(TEST_STATUS_PASS,
                                    "Warning:  Device on root port #%u is not enabled.  Unable to enumerate.", j);
                Print(trace_level::Enumeration, "Root Port #%u - no device (Connect = %d, Enabled = %d).\n", j, 1, 0);
                FlushOutput(true);
                continue;
            }
            const std::uint32_t portSpeed = port_register::PortSpeedOf(portsc);
            const ZELE_USB_DEVICE_SPEED speed = PortSpeedToUsbSpeed(portSpeed);
            std::uint32_t portli = 0;
            // The lane counts are used for the trace alone, so a failed read is replaced by 0 and
            // does not stop the port.
            if (!m_Gate->GetRootPortLinkInfo(port, &portli)) {
                Print(trace_level::Enumeration, "Root Port #%u - Failure reading PORTLI.\n", j);
                FlushOutput(true);
                portli = 0;
            }
            Print(trace_level::Enumeration, "Root Port #%u - ZEL_PORTSC.PortSpeed=%d RXLaneCount=%d TXLaneCount=%d\n", j,
                  static_cast<int>(portSpeed),
                  static_cast<int>((portli & xhci::PORTLI_RX_LANES_MASK) >> xhci::PORTLI_RX_LANES_SHIFT),
                  static_cast<int>((portli & xhci::PORTLI_TX_LANES_MASK) >> xhci::PORTLI_TX_LANES_SHIFT));
            FlushOutput(true);

            bool again = true;
            // Repeats the same port as long as its device asks to be enumerated again and the
            // limit allows it.
            while (again) {
                again = false;
                Print(trace_level::Enumeration, "Root Port #%u - has %s device.  Calling EnumerateDevice DeviceSpeed=%d\n", j,
                      SpeedName(speed), static_cast<int>(speed));
                FlushOutput(true);
                CDeviceNode* node = nullptr;
                bool reenumerate = false;
                // The root node is both the search root and the parent. A port on parent of 0
                // leaves the route string at 0 for devices directly on a root port.
                const RETURN_CODE code = EnumerateDevice(top.get(), top.get(), port, 0, 0, speed, &node, reenumerate,
                                                         DeviceStateConfigured, mode);
                // Holds the status of the port enumerated last, so a later port replaces the
                // outcome of an earlier one.
                result = code;
                // In these two modes the listed status is an expected ending: link mode stops
                // early on purpose, and the exerciser may refuse its configuration.
                const bool countsAsSuccess = (mode == EnumLink && code == status::LinkHelperFailure) ||
                                             (mode == EnumExerciserTunneledComplianceDevice &&
                                              code == status::ExerciserConfigFailed);
                if (!status::Failure(code)) {
                    if (node != nullptr) {
                        if (IsHubType(node->GetDeviceType()))
                            m_HubFound = true;
                        else
                            m_DeviceFound = true;
                    }
                    if (!reenumerate) {
                        // A high speed hub on a port whose DR bit is set, which marks the device
                        // as not removable, is taken as embedded. The marker is not reset by later
                        // ports.
                        if (embeddedHub != nullptr && speed == usb_speed::High && node != nullptr &&
                            node->GetDeviceType() == TS_DEVICE_TYPE_HS_HUB && (portsc & xhci::PORTSC_DR) != 0)
                            *embeddedHub = 1;
                        FlushOutput(true);
                        break;
                    }
                } else if (countsAsSuccess) {
                    result = status::Success;
                    if (!reenumerate)
                        break;
                } else {
                    // Modes up to EnumLink log a warning here, while the tunneled modes log a
                    // failure.
                    hostprobe::LogEntry(mode <= EnumLink ? TEST_STATUS_WARNING : TEST_STATUS_FAIL,
                                        "%s Device on root port %u failed enumeration (%08X).", SpeedName(speed), j,
                                        code);
                    Print(trace_level::Enumeration, "COULDN'T ENUMERATE DEVICE ON ROOT PORT #%u (status: 0x%08X (%s)).\n", j, code,
                          GetStatusDetail(code, "<unknown status>"));
                    FlushOutput(true);
                    break;
                }
                // The device asked to be enumerated again (new firmware): wait for it to come back.
                if (reenumerations > kReEnumerationLimit)
                    break;
                ++reenumerations;
                // The device drops off the bus and returns, so the port needs its connect change
                // handled and a new reset before the next attempt.
                RecoverReattachedRootPort(port, kConnectChangePolls, kReattachPolls, kReattachPollMs);
                again = true;
            }
        }
        EvaluateAttachedDevices(mode, found, done);
        if (found && done)
            break;
        // With a prompt, running out of passes is not enough: the loop goes on while the prompt is
        // still active.
        if (prompt) {
            if (pass >= passes && !connectPrompt.Active()) {
                done = true;
                connectPrompt.Close();
                break;
            }
        } else if (pass >= passes) {
            done = true;
        }
        // Paces the passes; their limit is worked out on the basis of this wait.
        WaitMs(kSettleMs);
        if (found || done)
            break;
        ++pass;
    }
    connectPrompt.Close();

    // Failed is the start value and also what a failed device creation returns. In link mode it
    // counts as success, in the others as no device found.
    if (result == status::Failed)
        result = mode == EnumLink ? status::Success : status::DeviceNotFound;
    if (mode == EnumLink && (result == status::DeviceNotFound || result == status::LinkHelperFailure))
        result = status::Success;
    // This mode succeeds whatever the ports held. The tunneled modes succeed once a match was
    // found, even if another port failed.
    if (mode == EnumNoDevice)
        result = status::Success;
    else if (mode >= EnumAnySspTunneledDevice && found)
        result = status::Success;
    // Gives the tree to the caller. With a null root it stays with the smart pointer and is freed
    // on return.
    if (root != nullptr)
        *root = top.release();
    return result;
}

// Waits for a device to reconnect on a root port, then resets the port until it is enabled. There
// is no result: the caller enumerates again and learns from that whether the port came back.
void CXHCITSInterface::RecoverReattachedRootPort(std::uint8_t port, std::uint32_t connectPolls,
                                                 std::uint32_t enablePolls, std::uint32_t pollWaitMs)
{
    std::uint32_t portsc = 0;
    for (std::uint32_t i = 0; i < connectPolls; ++i) {
        // Each round flushes the output, so an operator's abort ends this long wait.
        FlushOutput(true);
        if (m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc)) && (portsc & xhci::PORTSC_CSC) != 0)
            break;
        WaitMs(kConnectChangePollMs);
    }
    // Writing a 1 to a change bit clears it. This happens even when the wait ran out, and the
    // second loop then still looks for a connection.
    m_Gate->RootPortControl(port, CKernelGate::PortWrite,
                            (portsc & port_register::kAcknowledgeChanges) | xhci::PORTSC_CSC, 0);
    // A round without a connection, or with a reset that did not enable the port, waits and tries
    // again.
    for (std::uint32_t i = 0; i < enablePolls; ++i) {
        m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
        if (Connected(portsc)) {
            // Setting PR starts the reset; the rest of the value is masked so that no other bit
            // acts by accident.
            m_Gate->RootPortControl(port, CKernelGate::PortWrite,
                                    (portsc & port_register::kAcknowledgeChanges) | xhci::PORTSC_PR, 0);
            WaitMs(kResetHoldMs);
            // The controller clears PR when the reset is finished. If it does not within the
            // limit, the code goes on and the enabled check decides.
            for (std::uint32_t poll = 0; poll < kResetCompletionPolls; ++poll) {
                m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
                if ((portsc & xhci::PORTSC_PR) == 0)
                    break;
                WaitMs(kResetCompletionPollMs);
            }
            // The reset change is acknowledged and given time to settle before the port status is
            // judged.
            m_Gate->RootPortControl(port, CKernelGate::PortWrite,
                                    (portsc & port_register::kAcknowledgeChanges) | xhci::PORTSC_PRC, 0);
            WaitMs(kResetChangeSettleMs);
            m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
            if (Enabled(portsc)) {
                m_Gate->RootPortControl(port, CKernelGate::PortWrite,
                                        (portsc & port_register::kAcknowledgeChanges) | xhci::PORTSC_PEC, 0);
                FlushOutput(true);
                return;
            }
        }
        WaitMs(pollWaitMs);
    }
    FlushOutput(true);
}

// Looks up the node at a position in the tree, or returns null. Both values are needed, because
// devices attached directly to different root ports all have route string 0. The root node itself
// is not compared.
CDeviceNode* CXHCITSInterface::FindEnumeratedDevice(CDeviceNode* root, std::uint8_t rootPort,
                                                    std::uint32_t routeString)
{
    if (root == nullptr || root->GetDeviceNodeList() == nullptr)
        return nullptr;
    // Depth first: each child's subtree before its next sibling.
    struct Walk {
        static CDeviceNode* Below(CDeviceNode* node, std::uint8_t rootPort, std::uint32_t routeString)
        {
            CDeviceNodeList* list = node->GetDeviceNodeList();
            if (list == nullptr)
                return nullptr;
            // Top() is used as the index of the last entry, hence the inclusive comparison.
            for (std::int32_t i = 0; i <= list->Top(); ++i) {
                CDeviceNode* child = list->At(i);
                CXhciDevice* device = child->GetDevice();
                // A node without a device is passed over together with whatever is below it, so a
                // node still being set up is not taken for an enumerated one.
                if (device == nullptr)
                    continue;
                if (device->GetRootHubPort() == rootPort && child->GetDeviceNodeRouteString() == routeString)
                    return child;
                if (CDeviceNode* hit = Below(child, rootPort, routeString))
                    return hit;
            }
            return nullptr;
        }
    };
    if (CDeviceNode* hit = Walk::Below(root, rootPort, routeString)) {
        PrintLn(trace_level::Enumeration, "Device at %u %05x is already enumerated.  Skipping for this iteration.", rootPort, routeString);
        return hit;
    }
    PrintLn(trace_level::Enumeration, "Device at %u %05x is not found.  Needs to be enumerated and added.", rootPort, routeString);
    return nullptr;
}

// Finds the high speed hub that translates for a low or full speed device, giving its slot and the
// port leading to the device. For a full speed device on port 2 of a full speed hub, itself on
// port 3 of a high speed hub, the result is port 3 and the slot of the high speed hub.
void CXHCITSInterface::FindTransactionTranslator(CDeviceNode* node, std::uint8_t portOnParent,
                                                 ZELE_USB_DEVICE_SPEED speed, std::uint8_t& ttPort,
                                                 std::uint8_t& ttSlot)
{
    ttPort = ttSlot = 0;
    // High speed and faster devices need no translator and keep both values at 0. An unknown speed
    // still goes through the search.
    if (speed >= usb_speed::High && speed != ZEL_USB_SPEED_UNKNOWN)
        return;
    // Follows one step behind the climb, so at the high speed hub it is the node directly below
    // it. Without such an ancestor both results stay 0.
    CDeviceNode* below = node;
    for (CDeviceNode* ancestor = node->GetParent(); ancestor != nullptr; ancestor = ancestor->GetParent()) {
        if (ancestor->GetDeviceType() == TS_DEVICE_TYPE_HS_HUB) {
            ttSlot = ancestor->GetDevice() != nullptr ? ancestor->GetDevice()->GetSlotId() : 0;
            if (below == node)
                ttPort = portOnParent;
            else if (below->GetDevice() != nullptr)
                below->GetDevice()->GetParentHubPort(&ttPort);
            return;
        }
        below = ancestor;
    }
}

RETURN_CODE CXHCITSInterface::EnumerateSetAddress(std::uint8_t slotId, std::uint8_t* address)
{
    ZEL_XHCI_ENUMERATE record{};
    // The other fields stay zero, including blockSetAddress, so the address request does go out to
    // the device.
    record.slotId = slotId;
    if (!m_Gate->SetAddress(&record, sizeof(record))) {
        Print(trace_level::Enumeration, "  ++  SET ADDRESS FAILED!\n");
        return status::SetAddressFailed;
    }
    // The caller may pass null if it does not need the address.
    if (address != nullptr)
        *address = record.address;
    return status::Success;
}

// Enumerates one device below parent and, for a configured hub, the devices behind it. It makes
// the node, enables a slot, reads the descriptor in the default state, assigns the address and has
// the device object created. On success *node is the new or already known node. With reenumerate
// set, the node has been deleted, *node is null and the caller should retry after the device
// reconnects.
RETURN_CODE CXHCITSInterface::EnumerateDevice(CDeviceNode* searchRoot, CDeviceNode* parent, std::uint8_t rootPort,
                                              std::uint8_t parentHubAddress, std::uint8_t portOnParent,
                                              ZELE_USB_DEVICE_SPEED speed, CDeviceNode** node, bool& reenumerate,
                                              EDeviceState state, EnumType mode)
{
    WaitMs(kSettleMs);
    *node = nullptr;
    if (parent == nullptr)
        return status::NullPointer;
    // The list is made on demand, so a parent gets one with its first child.
    if (parent->GetDeviceNodeList() == nullptr)
        parent->SetDeviceNodeList(new CDeviceNodeList());
    // The route string has 4 bits per hub tier. A parent with route 0x3 at depth 1 and a device on
    // its port 2 give 0x3 | (2 << 4) = 0x23. The mask keeps the shift at 28 or less.
    const std::uint32_t routeString =
        parent->GetDeviceNodeRouteString() |
        (static_cast<std::uint32_t>(portOnParent) << (4 * (parent->GetHubDepth() & 7u)));

    if (searchRoot != nullptr) {
        if (CDeviceNode* existing = FindEnumeratedDevice(searchRoot, rootPort, routeString)) {
            // A known hub is walked again to pick up devices plugged in since the last pass; other
            // known devices are returned as they are.
            if (IsHubType(existing->GetDeviceType()))
                return RunHubWalk(searchRoot, existing, false, nullptr, rootPort, speed, node, reenumerate, state,
                                  mode);
            *node = existing;
            return status::Success;
        }
    }

    CDeviceNodeList* siblings = parent->GetDeviceNodeList();
    // The node joins the tree before the device is known to work, so the failure paths that follow
    // take it out again.
    CDeviceNode* newNode = siblings->Add();
    if (newNode == nullptr)
        return status::NoMemory;
    ZEL_XHCI_ENUMERATE record{};
    record.rootPort = rootPort;
    record.speed = static_cast<std::uint8_t>(speed);
    // A starting value based on speed, corrected below once the device has reported its own.
    record.maxPacketSize0 = usb_speed::DefaultMaxPacketSize0(speed);
    // Devices behind hubs are addressed by their route string.
    record.routeString = routeString;
    const bool onRoot = parent->GetDeviceType() == TS_DEVICE_TYPE_XHCI_ROOT;
    // On the root the port is the root port number; behind a hub it is the number on that hub.
    const std::uint8_t port = onRoot ? rootPort : portOnParent;
    newNode->SetDeviceNodePort(port);
    newNode->SetParent(parent);
    // Depth rises by one below a hub. It positions the port number in the route string and is also
    // sent to SuperSpeed hubs.
    newNode->SetHubDepth(static_cast<std::uint8_t>(parent->GetHubDepth() + (IsHubType(parent->GetDeviceType()) ? 1 : 0)));
    newNode->SetDeviceNodeRouteString(routeString);
    Print(trace_level::Enumeration, "RouteString = 0x%x\n", routeString);
    std::uint8_t ttPort = 0;
    // Needs the parent link set above, because the search climbs from the new node.
    FindTransactionTranslator(newNode, portOnParent, speed, ttPort, record.ttHubSlotId);
    record.ttHubPort = ttPort;

    // Cleanup for the time before a slot exists; the next one also frees the slot.
    auto dropNode = [&] { siblings->Delete(newNode); };
    auto dropNodeAndSlot = [&] {
        siblings->Delete(newNode);
        DeleteSlot(record.slotId);
    };
    // The order matters: the record gets its slot id here, and the following requests work on that
    // slot.
    if (!m_Gate->EnableSlot(&record, sizeof(record))) {
        dropNode();
        return status::NoSlot;
    }
    if (!m_Gate->InitializeInputContext(&record, sizeof(record))) {
        dropNodeAndSlot();
        return status::InputContextFailed;
    }
    if (!m_Gate->SetupDefaultEndpoint(&record, sizeof(record))) {
        dropNodeAndSlot();
        return status::DefaultEndpointFailed;
    }
    // With this flag the controller prepares endpoint 0 without sending SET_ADDRESS. The device
    // stays in its default state, so its real packet size can be read before it is addressed.
    record.blockSetAddress = 1;
    if (!m_Gate->SetAddress(&record, sizeof(record))) {
        dropNodeAndSlot();
        Print(trace_level::Enumeration, "  ++ Address Device to default state FAILED!\n");
        return status::SetAddressFailed;
    }
    newNode->SetDeviceNodeAddress(record.address);
    void* handle = OpenEndPointHandleXHCI(record.slotId, port, 0, 0, TS_ENDPOINT_CONTROL, record.maxPacketSize0, 0, 0,
                                          0, 0, 0, 0, 3);
    if (handle == nullptr) {
        dropNodeAndSlot();
        return status::DefaultEndpointFailed;
    }

    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    // A full speed device is asked for 8 bytes, which is enough to reach bMaxPacketSize0 whatever
    // its packet size is.
    const RETURN_CODE read = USB_XHCI_GetDescriptor(handle, usb_desc_type::Device, 0,
                                                    speed == usb_speed::Full ? 8 : sizeof(descriptor), &descriptor);
    if (status::Failure(read)) {
        if (mode == EnumExerciserTunneledComplianceDevice)
            return status::ExerciserConfigFailed;
        dropNodeAndSlot();
        return mode == EnumLink ? status::LinkHelperFailure : status::DeviceDescriptorFailed;
    }
    // SuperSpeed devices report the size as a power of two, so 9 stands for 512; other values,
    // such as 64, are the size itself. The context is updated just when the result differs from
    // the starting value.
    const std::uint16_t expected = descriptor.bMaxPacketSize0 == 9 ? 512 : descriptor.bMaxPacketSize0;
    if (expected != record.maxPacketSize0 &&
        status::Failure(EvaluateContext(handle, descriptor.bMaxPacketSize0))) {
        dropNodeAndSlot();
        return status::EvaluateContextFailed;
    }
    // Link mode needs nothing more from a device that is not a hub, and its callers turn this
    // status into success. Hubs go on so that the devices behind them are reached.
    if (mode == EnumLink && descriptor.bDeviceClass != kEnumerationHubClass) {
        Print(trace_level::Enumeration, "EnumerateDevice bLinkTestExerciser = ZEL_TRUE, skipping remainder of enumeration\n");
        dropNodeAndSlot();
        return status::LinkHelperFailure;
    }
    record.maxPacketSize0 = descriptor.bMaxPacketSize0;
    if (descriptor.bDeviceClass == kEnumerationHubClass) {
        record.isHub = 1;
        std::array<std::uint8_t, kUsb2HubDescriptorLength> hub{};
        // Decides the descriptor type and length, since SuperSpeed hubs use a different hub
        // descriptor from USB 2 hubs.
        const bool superSpeed = speed >= usb_speed::Gen1x1 && speed != ZEL_USB_SPEED_UNKNOWN;
        const RETURN_CODE hubRead =
            USB_XHCI_GetHubDescriptor(handle, superSpeed ? usb_desc_type::SuperSpeedHub : usb_desc_type::Hub, 0,
                                      superSpeed ? kUsb3HubDescriptorLength : kUsb2HubDescriptorLength, hub.data());
        if (status::Failure(hubRead)) {
            DeleteSlot(record.slotId);
            return status::HubDescriptorFailed;
        }
        // Byte 2 is the number of ports in both forms of the hub descriptor.
        record.numberOfHubPorts = hub[2];
    }

    const bool superSpeed = speed >= usb_speed::Gen1x1 && speed != ZEL_USB_SPEED_UNKNOWN;
    CDriverEvent notificationEvent;
    _DEV_NOTIFICATION_TYPE notification{};
    // The notification request is placed before the address is assigned, so a notification sent by
    // the device right after that is not missed.
    if (superSpeed) {
        notificationEvent.Initialize(ZELE_EVENT_AUTO_RESET);
        if (status::Failure(GetDevNotification(&notification, &notificationEvent))) {
            DeleteSlot(record.slotId);
            return status::NotificationFailed;
        }
    }
    // Second address request, this time with SET_ADDRESS sent to the device, which moves it to the
    // addressed state.
    record.blockSetAddress = 0;
    if (!m_Gate->SetAddress(&record, sizeof(record))) {
        DeleteSlot(record.slotId);
        if (superSpeed) {
            // The event and the notification buffer are local variables, so the pending request is
            // cancelled and waited for before the function returns.
            CancelIo(&notificationEvent);
            notificationEvent.WaitOnEvent(kCancelWaitMs);
        }
        Print(trace_level::Enumeration, "  ++  SET ADDRESS FAILED!\n");
        return status::SetAddressFailed;
    }
    if (superSpeed) {
        // No notification within the short wait is not an error. The request is cancelled in the
        // same way and enumeration goes on.
        if (status::Failure(notificationEvent.WaitOnEvent(kNotificationWaitMs))) {
            CancelIo(&notificationEvent);
            notificationEvent.WaitOnEvent(kCancelWaitMs);
        } else {
            Print(trace_level::Enumeration, "Got sublink speed dev notifications\n");
        }
    }
    Print(trace_level::Enumeration, "Device has been assigned address: %u.\n", record.address);
    WaitMs(kShortSettleMs);
    newNode->SetDeviceNodeAddress(record.address);
    if (record.isHub != 0) {
        // The controller needs to know that the slot is a hub and how many ports it has before
        // devices behind it are addressed.
        SetHubParameters(&record);
        Print(trace_level::Enumeration, "  SetHubParams SlotID=%d IsHub=%d NumHubPorts=%d\n", record.slotId, record.isHub,
              record.numberOfHubPorts);
    }

    // Creation sets this to null if it deletes the node, so the code after it works with this
    // pointer and not with newNode.
    CDeviceNode* created = newNode;
    RETURN_CODE createdStatus;
    // The adjusted class 0xDC and the vendor id lead CreateDevice to a CXhciTestDevice, whatever
    // subclass and protocol the device reports.
    if (descriptor.idVendor == kExerciserVendor && mode == EnumExerciserTunneledComplianceDevice) {
        descriptor.bcdUSB = 0x0320;
        descriptor.bDeviceClass = 0xDC;
        createdStatus = ConfigureAndCreateDeviceExerciser(descriptor, parent, record.slotId, &created, routeString,
                                                          rootPort, parentHubAddress, ttPort, speed, handle, state,
                                                          record.address, mode);
    } else {
        createdStatus = ConfigureAndCreateDevice(parent, record.slotId, &created, routeString, rootPort,
                                                 parentHubAddress, ttPort, speed, handle, state, record.address, mode);
    }
    if (status::Failure(createdStatus)) {
        Print(trace_level::Enumeration, "  ConfigureAndCreateDevice FAILED!\n");
        // A device that was made owns its endpoint and slot and frees them itself.
        if (created == nullptr || created->GetDevice() == nullptr) {
            CloseEndPointHandle(handle, 0, TS_ENDPOINT_CONTROL);
            DeleteSlot(record.slotId);
        }
        return createdStatus;
    }

    CXhciDevice* device = created->GetDevice();
    const std::uint8_t type = created->GetDeviceType();
    // All three branches set the peripheral flag; hubs set the hub flag in place of the device
    // flag, so EnumDeviceOnly is not satisfied by a hub.
    if (type > kLastDeviceType) {
        m_PeripheralFound = m_DeviceFound = true;
    } else if (IsHubType(type)) {
        m_HubFound = m_PeripheralFound = true;
    } else {
        m_DeviceFound = m_PeripheralFound = true;
    }
    // Sorts finds for the tunneled modes. Up to Gen1x1 just test devices count, as tunneled
    // devices. Above that, ordinary devices and hubs count as tunneled devices, test devices with
    // the exerciser vendor as exercisers, and other test devices as compliance devices.
    if (mode >= EnumAnySspTunneledDevice && device != nullptr) {
        if (speed <= usb_speed::Gen1x1) {
            if (device->IsTestDevice()) {
                const char* name = speed == usb_speed::High    ? "HS"
                                   : speed == usb_speed::Gen1x1 ? "SS"
                                   : speed == usb_speed::Full   ? "FS"
                                                                : "LS";
                hostprobe::LogEntry(TEST_STATUS_PASS, "Found USB3 %s compliance device at Route String 0x%04X root port %u",
                                    name, created->GetDeviceNodeRouteString(), rootPort);
                ++m_TunneledDevices;
            }
        } else if (!device->IsTestDevice()) {
            hostprobe::LogEntry(TEST_STATUS_PASS, "Found USB3 Gen2 %s at Route String 0x%04X root port %u",
                                IsHubType(type) ? "hub" : "device", created->GetDeviceNodeRouteString(), rootPort);
            ++m_TunneledDevices;
        } else if (device->GetVendorId() == kExerciserVendor) {
            ++m_TunneledExercisers;
        } else {
            ++m_TunneledComplianceDevices;
        }
    }
    // A hub's result is that of its walk, which also sets *node.
    if (IsHubType(type) && state == DeviceStateConfigured)
        return RunHubWalk(searchRoot, created, true, handle, rootPort, speed, node, reenumerate, state, mode);
    // The device will return in another form, so its node is removed and the retry starts from a
    // fresh one.
    if (device != nullptr && device->NeedsReEnumeration()) {
        Print(trace_level::Enumeration, "  Needs reenumeration:  deleting node!\n");
        siblings->Delete(created);
        reenumerate = true;
        return createdStatus;
    }
    reenumerate = false;
    *node = created;
    return createdStatus;
}

// Prepares a new hub if necessary, then enumerates what is attached to its ports. EnumerateDevice
// and this method call each other, one level deeper per hub. On success *node is the hub, and the
// status is that of the child enumerated last, or Success if there was none. Outside link mode a
// child that fails takes the hub's node with it.
RETURN_CODE CXHCITSInterface::RunHubWalk(CDeviceNode* searchRoot, CDeviceNode* hubNode, bool newHub, void* handle,
                                         std::uint8_t rootPort, ZELE_USB_DEVICE_SPEED speed, CDeviceNode** node,
                                         bool& reenumerate, EDeviceState state, EnumType mode)
{
    PrintLn(trace_level::Enumeration, "  Enumerating hub begin - root port %u\n", rootPort);
    // The cast gives null both for a node without a device and for a device that is not a hub.
    auto* hub = dynamic_cast<CXhciHubDevice*>(hubNode->GetDevice());
    if (hub == nullptr) {
        PrintLn(trace_level::Enumeration, "    Hub device not found\n");
        hubNode->DeleteDevice();
        return status::EnumerationFailure;
    }
    // A known hub brings its own endpoint handle, and its stored speed is preferred to the one
    // passed in. It is already powered and set up, so the next part is skipped.
    if (!newHub) {
        handle = hub->GetEP0Handle();
        if (handle == nullptr) {
            PrintLn(trace_level::Enumeration, "    Unable to get EP0 handle for already enumerated hub.\n");
            return status::DefaultEndpointFailed;
        }
        ZELE_USB_DEVICE_SPEED hubSpeed = 0;
        if (!status::Failure(hub->GetDeviceSpeed(&hubSpeed)))
            speed = hubSpeed;
    }
    const std::uint8_t ports = hub->GetNumberOfPorts();
    std::uint8_t hubAddress = 0;
    hub->GetAddress(&hubAddress);
    std::uint16_t hubPacketSize = 0;
    hub->GetMaxPacketSize0(&hubPacketSize);

    if (newHub) {
        // A SuperSpeed hub must know its depth to pick its 4 bits from the route string, so this
        // comes before any child is addressed.
        if (usb_speed::IsSuperSpeed(speed) && state == DeviceStateConfigured) {
            const RETURN_CODE depth = USB_XHCI_SetHubDepth(handle, hubNode->GetHubDepth());
            if (status::Failure(depth)) {
                Print(trace_level::Enumeration, "    Set Hub Depth failed:  deleting node!\n");
                hubNode->DeleteDevice();
                return depth;
            }
        }
        // Sent if the option is on and the hub reports several translators, and before its ports
        // are powered.
        if (m_MultiTTEnumeration && hub->MultipleTT()) {
            const RETURN_CODE set = USB_XHCI_SetInterface(handle, 1, 0);
            if (status::Failure(set)) {
                Print(trace_level::Enumeration, "    SetInterface failed:  deleting node!\n");
                hubNode->DeleteDevice();
                return set;
            }
        }
        // The extra test matters for 255 ports: p wraps from 255 to 0, which would otherwise
        // satisfy p <= ports and loop forever.
        for (std::uint8_t p = 1; p <= ports && p != 0; ++p)
            USB_XHCI_SetPortFeature(handle, PORT_POWER, p);
        std::uint64_t settle = kDefaultPowerSettleMs;
        // The stored value replaces the default of 1000 ms; if it can't be read, the default is
        // put back.
        if (!CAppState::AppSettings()->DoGetAppSettingInt(hostprobe::TestServicesSetting("PromptDuringConnect"),
                                                          settle, ScopeSystemApplication, 10))
            settle = kDefaultPowerSettleMs;
        WaitMs(static_cast<std::uint32_t>(settle));
    }

    RETURN_CODE result = status::Success;
    // A known hub goes through the same loop, and the search in EnumerateDevice keeps its existing
    // children from being added twice.
    for (std::uint8_t p = 1; p <= ports && p != 0; ++p) {
        bool retried = false;
        for (;;) {
            const std::uint8_t childSpeed = DetectDeviceConnectedToHubPort(handle, p, speed);
            // An empty port leaves the status as it is and the walk moves on.
            if (childSpeed == kEnumerationNoSpeed) {
                reenumerate = false;
                break;
            }
            Print(trace_level::Enumeration, "    Hub Port #%u - has %s device.\n", p, SpeedName(childSpeed));
            CDeviceNode* child = nullptr;
            // The hub becomes the parent, and p becomes the next 4 bits of the route string. The
            // root port stays the same for the whole branch.
            const RETURN_CODE code = EnumerateDevice(searchRoot, hubNode, rootPort, hubAddress, p, childSpeed, &child,
                                                     reenumerate, state, mode);
            result = code;
            if (status::Failure(code)) {
                if (mode == EnumLink) {
                    // Expected in link mode for a device that is not a hub. Other failures there
                    // stay in the status, but the walk still goes on to the next port.
                    if (code == status::LinkHelperFailure)
                        result = status::Success;
                } else {
                    Print(trace_level::Enumeration, "    COULDN'T ENUMERATE DEVICE ON HUB PORT #%u (Status: 0x%08X (%s)): Deleting node.\n",
                          p, code, GetStatusDetail(code, "<unknown status>"));
                    // The device goes first and the node after it. The hub's node must not be used
                    // once it has left the list, so the method returns at once.
                    hubNode->DeleteDevice();
                    if (CDeviceNode* hubParent = hubNode->GetParent(); hubParent != nullptr &&
                                                                        hubParent->GetDeviceNodeList() != nullptr)
                        hubParent->GetDeviceNodeList()->Delete(hubNode);
                    return code;
                }
            }
            FlushOutput(true);
            if (!reenumerate)
                break;
            // Cleared here because the retry is handled at this level; left set, it would make the
            // caller treat the hub itself as the device to enumerate again.
            reenumerate = false;
            // One retry per port, so a device that keeps asking can't hold up the walk.
            if (retried)
                break;
            WaitMs(kHubRetryWaitMs);
            // Drops the old connect change, then polls the connect bit until the device is back or
            // about 10 seconds have passed.
            USB_XHCI_ClearPortFeature(handle, C_PORT_CONNECTION, p);
            bool connected = false;
            for (std::uint32_t i = 0; i < kHubConnectPolls && !connected; ++i) {
                WaitMs(kHubConnectPollMs);
                std::uint32_t portStatus = 0;
                if (!status::Failure(USB_XHCI_GetPortStatus(handle, p, sizeof(portStatus), &portStatus)))
                    connected = (portStatus & 1u) != 0;
            }
            // The device did not return, so its port is given up and the walk goes on with the
            // next one.
            if (!connected)
                break;
            retried = true;
        }
    }
    PrintLn(trace_level::Enumeration, "  Enumerating hub end\n");
    *node = hubNode;
    return result;
}
