#include "hostprobe/engine/XhciTSInterface.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/HubPort.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "internal/PortRegisters.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"
#include "internal/Waits.h"
#include "kernelgate/KernelGate.h"
#include "kernelgate/XhciRegisters.h"

#include <memory>

namespace {

using hostprobe::Print;
using hostprobe::WaitMs;

constexpr std::uint32_t kPollsWithPrompt = 150;
constexpr std::uint32_t kPolls = 10;
constexpr std::uint32_t kPollMs = 100;
constexpr std::uint32_t kWarmResetSettleMs = 110;
constexpr std::uint32_t kResetSettleMs = 100;
constexpr std::uint32_t kChangeSettleMs = 10;
constexpr std::uint32_t kReEnumerationSettleMs = 100;
constexpr std::uint32_t kReEnumerationConnectChangePolls = 0xFFFFFF;
constexpr std::uint32_t kReEnumerationReattachPolls = 1000;
constexpr std::uint32_t kReEnumerationReattachPollMs = 1;
constexpr std::uint8_t kReEnumerationNoSpeed = 255;
constexpr std::uint8_t kStopAfterDescriptor = 1;
constexpr std::uint8_t kStopAfterAddress = 2;

using port_register::ConnectedAndEnabled;
using port_register::ConnectedNotEnabled;

// Resets a root port, lets the reset settle and reads the port again.
void ResetRootPort(CKernelGate& gate, std::uint8_t port, std::uint32_t& portsc)
{
    gate.RootPortControl(port, CKernelGate::PortReset, 0, 0);
    WaitMs(kResetSettleMs);
    gate.GetRootPortStatus(port, &portsc, sizeof(portsc));
}

// What a hub must tell of itself before one of its ports is worked on (its
// default packet size is read too, as a check that it still answers).
RETURN_CODE ReadHubIdentity(CXhciHubDevice& hub, std::uint8_t& address, ZELE_USB_DEVICE_SPEED& speed)
{
    std::uint16_t packetSize = 0;
    RETURN_CODE read = hub.GetAddress(&address);
    if (!status::Failure(read))
        read = hub.GetMaxPacketSize0(&packetSize);
    if (!status::Failure(read))
        read = hub.GetDeviceSpeed(&speed);
    return read;
}

} // namespace

RETURN_CODE CXHCITSInterface::ReEnumerateHostPort(CDeviceNode* rootNode, std::uint8_t port, EDeviceState state,
                                                  CDeviceNode** node, bool noReset, bool warmReset)
{
    if (node != nullptr)
        *node = nullptr;
    if (rootNode == nullptr || node == nullptr)
        return status::NullPointer;
    if (!noReset)
        m_Gate->RootPortControl(port, warmReset ? CKernelGate::PortWarmReset : CKernelGate::PortReset, 0, 0);
    const std::uint32_t polls = PromptDuringConnectEnabled() ? kPollsWithPrompt : kPolls;
    RETURN_CODE pending = status::NotConnected;
    std::uint32_t portsc = 0;
    for (std::uint32_t i = 0;; ++i) {
        if (!m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc))) {
            pending = status::PortStatusFailed;
        } else {
            const std::uint32_t pls = (portsc & xhci::PORTSC_PLS_MASK) >> xhci::PORTSC_PLS_SHIFT;
            if ((portsc & xhci::PORTSC_PLC) != 0 && pls == xhci::PLS_INACTIVE) {
                Print(trace_level::Enumeration, "Root Port #%u - Issuing warm reissuing warm port reset for Inactive root port.\n", port);
                m_Gate->RootPortControl(port, CKernelGate::PortWarmReset, 0, 0);
                WaitMs(kWarmResetSettleMs);
                m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
            }
            if (ConnectedNotEnabled(portsc)) {
                ResetRootPort(*m_Gate, port, portsc);
                if (!ConnectedAndEnabled(portsc))
                    return status::NotConnected;
                break;
            }
            if (ConnectedAndEnabled(portsc))
                break;
            pending = status::NotConnected;
        }
        if (i == polls)
            return pending;
        WaitMs(kPollMs);
    }
    m_Gate->RootPortControl(port, CKernelGate::PortWrite, portsc & port_register::kAcknowledgeChanges, 0);
    WaitMs(kChangeSettleMs);
    m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
    const ZELE_USB_DEVICE_SPEED speed = PortSpeedToUsbSpeed(port_register::PortSpeedOf(portsc));
    bool reenumerate = false;
    const RETURN_CODE result =
        EnumerateDevice(nullptr, rootNode, port, 0, 0, speed, node, reenumerate, state, EnumAnyPeripheral);
    if (!status::Failure(result) && reenumerate)
        RecoverReattachedRootPort(port, kReEnumerationConnectChangePolls, kReEnumerationReattachPolls, kReEnumerationReattachPollMs);
    return result;
}

RETURN_CODE CXHCITSInterface::ReEnumerateHubPort(CDeviceNode* hubNode, std::uint8_t port, EDeviceState state,
                                                 CDeviceNode** node, bool noReset, bool warmReset)
{
    if (node != nullptr)
        *node = nullptr;
    if (hubNode == nullptr || node == nullptr)
        return status::NullPointer;
    auto* hub = dynamic_cast<CXhciHubDevice*>(hubNode->GetDevice());
    if (hub == nullptr)
        return status::WrongType;
    void* handle = hub->GetEP0Handle();
    if (handle == nullptr)
        return status::DefaultEndpointFailed;
    std::uint8_t address = 0;
    ZELE_USB_DEVICE_SPEED speed = 0;
    if (const RETURN_CODE read = ReadHubIdentity(*hub, address, speed); status::Failure(read)) {
        // A hub that cannot tell its own identity is taken out of the tree.
        hubNode->DeleteDevice();
        return read;
    }
    if (!noReset) {
        if (warmReset) {
            Print(trace_level::Enumeration, "Issue warm reset on port #%d.\n", static_cast<int>(port));
            USB_XHCI_SetPortFeature(handle, BH_PORT_RESET, port);
        } else {
            Print(trace_level::Enumeration, "Issue hot reset on port #%d.\n", static_cast<int>(port));
            USB_XHCI_SetPortFeature(handle, PORT_RESET, port);
        }
    }
    USB_XHCI_SetPortFeature(handle, PORT_POWER, port);
    const std::uint32_t polls = PromptDuringConnectEnabled() ? kPollsWithPrompt : kPolls;
    for (std::uint32_t i = 0;; ++i) {
        const std::uint8_t childSpeed = DetectDeviceConnectedToHubPort(handle, port, speed);
        if (childSpeed != kReEnumerationNoSpeed) {
            bool reenumerate = false;
            return EnumerateDevice(nullptr, hubNode, hub->GetRootHubPort(), address, port, childSpeed, node,
                                   reenumerate, state, EnumAnyPeripheral);
        }
        Print(trace_level::Enumeration, "No device detected on port #%d after reenumeration!\n", static_cast<int>(port));
        if (i == polls)
            return status::DeviceNotFound;
        WaitMs(kPollMs);
    }
}

RETURN_CODE CXHCITSInterface::EnumerateDeviceForResetTest(CPort* port, std::uint8_t rootPort, std::uint8_t portNumber,
                                                          ZELE_USB_DEVICE_SPEED speed, std::uint8_t stopAfter,
                                                          std::uint16_t& bcdUSB, std::uint32_t routeString,
                                                          UCharArrayPtr& bos)
{
    WaitMs(kReEnumerationSettleMs);
    ZEL_XHCI_ENUMERATE record{};
    record.rootPort = rootPort;
    record.speed = static_cast<std::uint8_t>(speed);
    record.maxPacketSize0 = usb_speed::DefaultMaxPacketSize0(speed);
    auto* hubPort = dynamic_cast<CHubPort*>(port);
    if (hubPort != nullptr) {
        record.routeString = routeString;
        if ((speed == usb_speed::Low || speed == usb_speed::Full) && hubPort->GetHub() != nullptr) {
            record.ttHubPort = portNumber;
            record.ttHubSlotId = hubPort->GetHub()->GetSlotId();
        }
    }
    void* handle = nullptr;
    bool slot = false;
    // Every exit releases the default endpoint and the slot again.
    auto end = [&](RETURN_CODE result) {
        if (handle != nullptr)
            CloseEndPointHandle(handle, 0, TS_ENDPOINT_CONTROL);
        if (slot)
            DeleteSlot(record.slotId);
        return result;
    };
    if (!m_Gate->EnableSlot(&record, sizeof(record)))
        return end(status::NoSlot);
    slot = true;
    if (!m_Gate->InitializeInputContext(&record, sizeof(record)))
        return end(status::InputContextFailed);
    if (!m_Gate->SetupDefaultEndpoint(&record, sizeof(record)))
        return end(status::DefaultEndpointFailed);
    record.blockSetAddress = 1;
    if (!m_Gate->SetAddress(&record, sizeof(record))) {
        Print(trace_level::Enumeration, "  ++  SET ADDRESS FAILED!\n");
        return end(status::SetAddressFailed);
    }
    handle = OpenEndPointHandleXHCI(record.slotId, hubPort != nullptr ? portNumber : rootPort, 0, 0,
                                    TS_ENDPOINT_CONTROL, 8, 0, 0, 0, 0, 0, 0, 3);
    if (handle == nullptr)
        return end(status::DefaultEndpointFailed);
    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    const RETURN_CODE first = USB_XHCI_GetDescriptor(handle, usb_desc_type::Device, 0, 8, &descriptor);
    if (status::Failure(first) || stopAfter == kStopAfterDescriptor)
        return end(status::Failure(first) ? first : status::Success);
    record.blockSetAddress = 0;
    record.maxPacketSize0 = descriptor.bMaxPacketSize0 == 9 ? 512 : descriptor.bMaxPacketSize0;
    if (!m_Gate->SetAddress(&record, sizeof(record))) {
        Print(trace_level::Enumeration, "  ++  SET ADDRESS FAILED!\n");
        return end(status::SetAddressFailed);
    }
    if (stopAfter == kStopAfterAddress)
        return end(first);
    WaitMs(kChangeSettleMs);
    if (speed == usb_speed::Full) {
        const RETURN_CODE evaluated = EvaluateContext(handle, descriptor.bMaxPacketSize0);
        if (status::Failure(evaluated))
            return end(evaluated);
    }
    RETURN_CODE result = USB_XHCI_GetDescriptor(handle, usb_desc_type::Device, 0, sizeof(descriptor), &descriptor);
    if (status::Failure(result))
        return end(result);
    bcdUSB = descriptor.bcdUSB;
    ZEL_USB_CONFIGURATION_DESCRIPTOR configuration{};
    result = USB_XHCI_GetDescriptor(handle, usb_desc_type::Configuration, 0, sizeof(configuration), &configuration);
    if (status::Failure(result))
        return end(result);
    result = USB_XHCI_SetConfiguration(handle, configuration.bConfigurationValue);
    if (status::Failure(result))
        return end(result);
    ZEL_USB_BOS_DESCRIPTOR header{};
    result = USB_XHCI_GetDescriptor(handle, usb_desc_type::Bos, 0, sizeof(header), &header);
    if (status::Negative(result))
        return end(result);
    bos = UCharArrayPtr(new std::uint8_t[header.wTotalLength](), UCharArrayDeleter);
    result = USB_XHCI_GetDescriptor(handle, usb_desc_type::Bos, 0, header.wTotalLength, bos.get());
    if (!status::Negative(result) && (result & 0xFFFFFF) < header.wTotalLength)
        result = status::InsufficientData;
    return end(result);
}

namespace {

// The descriptor-only read on a node made for it: the node and its device
// stay when the read could run, and go again when the default pipe could not be set up.
RETURN_CODE ReadLinkPartner(CXHCITSInterface& iface, SingleStepEnum& step, CDeviceNode* parent)
{
    CXhciDevice* device = nullptr;
    const RETURN_CODE made = iface.SingleStepConnectDeviceGetEP0(step, &device);
    if (!status::Failure(made))
        return iface.SingleStepConnectDeviceGetDescriptor(step);
    if (device == nullptr)
        iface.DeleteSlot(step.record.slotId);
    if (parent->GetDeviceNodeList() != nullptr)
        parent->GetDeviceNodeList()->Delete(step.node);
    step.node = nullptr;
    return made;
}

} // namespace

RETURN_CODE CXHCITSInterface::GetDescriptorOnlyOnHostPort(std::uint8_t port, CDeviceNode* rootNode)
{
    if (rootNode == nullptr)
        return status::NullPointer;
    std::uint32_t portsc = 0;
    if (!m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc)))
        return status::PortStatusFailed;
    if (ConnectedNotEnabled(portsc))
        ResetRootPort(*m_Gate, port, portsc);
    if (!ConnectedAndEnabled(portsc))
        return status::NotConnected;
    const ZELE_USB_DEVICE_SPEED speed = PortSpeedToUsbSpeed(port_register::PortSpeedOf(portsc));
    SingleStepEnum step{};
    step.parent = rootNode;
    const RETURN_CODE init = SingleStepConnectDeviceInit(step, port, 0, 0, speed, 0);
    if (status::Failure(init)) {
        if (step.node != nullptr && rootNode->GetDeviceNodeList() != nullptr)
            rootNode->GetDeviceNodeList()->Delete(step.node);
        return init;
    }
    return ReadLinkPartner(*this, step, rootNode);
}

RETURN_CODE CXHCITSInterface::GetDescriptorOnlyOnHubPort(CXhciDevice* device, std::uint8_t port)
{
    auto* hub = dynamic_cast<CXhciHubDevice*>(device);
    if (hub == nullptr || hub->GetDeviceNode() == nullptr)
        return status::Failed;
    void* handle = hub->GetEP0Handle();
    if (handle == nullptr)
        return status::DefaultEndpointFailed;
    std::uint8_t address = 0;
    ZELE_USB_DEVICE_SPEED speed = 0;
    if (const RETURN_CODE read = ReadHubIdentity(*hub, address, speed); status::Failure(read))
        return read;
    const std::uint8_t childSpeed = DetectDeviceConnectedToHubPort(handle, port, speed);
    if (childSpeed == kReEnumerationNoSpeed) {
        Print(trace_level::Enumeration, "No device detected on port #%d so not getting descriptor!\n", static_cast<int>(port));
        return status::NotConnected;
    }
    CDeviceNode* hubNode = hub->GetDeviceNode();
    SingleStepEnum step{};
    step.parent = hubNode;
    const std::uint32_t routeString =
        hub->GetRouteString() | (static_cast<std::uint32_t>(port) << (4 * (hub->GetHubDepth() & 7u)));
    const RETURN_CODE init =
        SingleStepConnectDeviceInit(step, hub->GetRootHubPort(), address, port, childSpeed, routeString);
    if (status::Failure(init)) {
        if (step.node != nullptr && hubNode->GetDeviceNodeList() != nullptr)
            hubNode->GetDeviceNodeList()->Delete(step.node);
        return init;
    }
    return ReadLinkPartner(*this, step, hubNode);
}
