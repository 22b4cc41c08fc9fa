#include "hostprobe/engine/XhciTSInterface.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/tree/DeviceNode.h"
#include "internal/PortRegisters.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"
#include "internal/Waits.h"
#include "kernelgate/KernelGate.h"
#include "kernelgate/XhciRegisters.h"

#include <cstring>
#include <memory>

namespace {

using hostprobe::Print;
using hostprobe::WaitMs;

constexpr std::uint32_t kSingleStepSettleMs = 100;
constexpr std::uint32_t kAddressSettleMs = 10;

bool OnVirtualRoot(const SingleStepEnum& step)
{
    return step.parent != nullptr && step.parent->GetDeviceType() == TS_DEVICE_TYPE_XHCI_ROOT;
}

} // namespace

RETURN_CODE CXHCITSInterface::SingleStepInitHostPorts(CDeviceNode** root)
{
    if (root != nullptr)
        *root = nullptr;
    m_IoThread.reset();
    if (m_PrimitiveMode) {
        m_IoThread = std::make_unique<CXHCIIoThread>(GetKernelGate());
        if (m_Gate->SetInterruptsEnabled(true))
            return m_IoThread->StartIoThread();
        Print(trace_level::Enumeration, "HOST INITIALIZATION FAILED.\n");
        return status::HostInitFailed;
    }
    if (!m_Gate->HCReset())
        return status::HostInitFailed;
    auto top = std::make_unique<CDeviceNode>();
    top->SetDeviceNodeAddress(0);
    top->SetDeviceType(TS_DEVICE_TYPE_XHCI_ROOT);
    std::uint32_t ports = 0;
    GetNumberOfHCPorts(ports);
    for (std::uint32_t port = 1; port <= ports; ++port)
        if (!m_Gate->RootPortControl(static_cast<std::uint8_t>(port), CKernelGate::PortPower, 0, 0))
            return status::PortFunctionFailed;
    WaitMs(kSingleStepSettleMs);
    for (std::uint32_t j = 1; j <= ports; ++j) {
        const auto port = static_cast<std::uint8_t>(j);
        std::uint32_t portsc = 0;
        m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
        Print(trace_level::Enumeration, "Before resets on port %d: 0x%08X.\n", static_cast<int>(j), portsc);
        if ((portsc & xhci::PORTSC_PR) == 0) {
            m_Gate->RootPortControl(port, CKernelGate::PortWrite,
                                    (portsc & port_register::kAcknowledgeChanges) | xhci::PORTSC_PRC, 0);
            m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
            Print(trace_level::Enumeration, "After C_RESET on port %d: 0x%08X.\n", static_cast<int>(j), portsc);
        }
        if ((portsc & xhci::PORTSC_WPR) == 0) {
            m_Gate->RootPortControl(port, CKernelGate::PortWrite,
                                    (portsc & port_register::kAcknowledgeChanges) | xhci::PORTSC_WRC, 0);
            m_Gate->GetRootPortStatus(port, &portsc, sizeof(portsc));
            Print(trace_level::Enumeration, "After C_BH_RESET on port %d: 0x%08X.\n", static_cast<int>(j), portsc);
        }
    }
    if (root != nullptr)
        *root = top.release();
    return status::Success;
}

RETURN_CODE CXHCITSInterface::SingleStepConnectDeviceInit(SingleStepEnum& step, std::uint8_t rootPort,
                                                          std::uint8_t parentHubAddress, std::uint8_t portOnParent,
                                                          ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString)
{
    step.node = nullptr;
    step.addressStepPort = 0;
    step.rootPort = rootPort;
    step.parentHubAddress = parentHubAddress;
    step.portOnParent = portOnParent;
    step.speed = static_cast<std::uint8_t>(speed);
    step.record.routeString = routeString;
    WaitMs(kSingleStepSettleMs);
    if (step.parent == nullptr)
        return status::NullPointer;
    if (step.parent->GetDeviceNodeList() == nullptr)
        step.parent->SetDeviceNodeList(new CDeviceNodeList());
    step.node = step.parent->GetDeviceNodeList()->Add();
    if (step.node == nullptr)
        return status::NoMemory;
    step.record.speed = step.speed;
    step.record.maxPacketSize0 = usb_speed::DefaultMaxPacketSize0(step.speed);
    step.record.isHub = 0;
    step.record.rootPort = rootPort;
    step.node->SetParent(step.parent);
    step.node->SetDeviceNodePort(OnVirtualRoot(step) ? rootPort : portOnParent);
    if (OnVirtualRoot(step)) {
        step.record.routeString = 0;
        step.record.ttHubPort = step.record.ttHubSlotId = 0;
    } else {
        FindTransactionTranslator(step.node, portOnParent, speed, step.record.ttHubPort, step.record.ttHubSlotId);
    }
    if (!m_Gate->EnableSlot(&step.record, sizeof(step.record)))
        return status::NoSlot;
    if (!m_Gate->InitializeInputContext(&step.record, sizeof(step.record))) {
        DeleteSlot(step.record.slotId);
        return status::InputContextFailed;
    }
    return status::Success;
}

RETURN_CODE CXHCITSInterface::SingleStepConnectDeviceGetEP0(SingleStepEnum& step, CXhciDevice** device)
{
    if (device != nullptr)
        *device = nullptr;
    if (step.node == nullptr)
        return status::NullPointer;
    if (!m_Gate->SetupDefaultEndpoint(&step.record, sizeof(step.record))) {
        DeleteSlot(step.record.slotId);
        return status::DefaultEndpointFailed;
    }
    step.record.blockSetAddress = 1;
    if (!m_Gate->SetAddress(&step.record, sizeof(step.record))) {
        DeleteSlot(step.record.slotId);
        return status::SetAddressFailed;
    }
    step.node->SetDeviceNodeAddress(step.record.address);
    const std::uint8_t port = OnVirtualRoot(step) ? step.rootPort : step.portOnParent;
    void* handle = OpenEndPointHandleXHCI(step.record.slotId, port, 0, 0, TS_ENDPOINT_CONTROL,
                                          step.record.maxPacketSize0, 0, 0, 0, 0, 0, 0, 3);
    if (handle == nullptr)
        return status::DefaultEndpointFailed;
    step.record.ep0Handle = handle;
    auto* made = new CXhciDevice(this, step.record.address, &step.descriptor, step.speed, step.record.routeString,
                                 step.rootPort, step.parentHubAddress, step.portOnParent, step.record.slotId, handle);
    step.node->SetDevice(made);
    made->SetDeviceNode(step.node);
    if (device != nullptr)
        *device = made;
    return status::Success;
}

RETURN_CODE CXHCITSInterface::SingleStepConnectDeviceGetDescriptor(SingleStepEnum& step)
{
    std::memset(&step.descriptor, 0, sizeof(step.descriptor));
    const RETURN_CODE read = USB_XHCI_GetDescriptor(step.record.ep0Handle, usb_desc_type::Device, 0,
                                                    sizeof(step.descriptor), &step.descriptor);
    return status::Negative(read) ? status::DeviceDescriptorFailed : status::Success;
}

RETURN_CODE CXHCITSInterface::SingleStepConnectDeviceEvaluateContextForMaxPacketSize(SingleStepEnum& step)
{
    const std::uint16_t size = step.descriptor.bMaxPacketSize0 == 9 ? 512 : step.descriptor.bMaxPacketSize0;
    if (size == step.record.maxPacketSize0)
        return status::Success;
    step.record.maxPacketSize0 = step.descriptor.bMaxPacketSize0;
    return status::Failure(EvaluateContext(step.record.ep0Handle, step.descriptor.bMaxPacketSize0))
               ? status::EvaluateContextFailed
               : status::Success;
}

RETURN_CODE CXHCITSInterface::SingleStepConnectDeviceAddressDevice(SingleStepEnum& step)
{
    step.record.blockSetAddress = 0;
    if (!m_Gate->SetAddress(&step.record, sizeof(step.record))) {
        DeleteSlot(step.record.slotId);
        return status::SetAddressFailed;
    }
    WaitMs(kAddressSettleMs);
    if (step.node != nullptr)
        step.node->SetDeviceNodeAddress(step.record.address);
    if (step.record.isHub != 0)
        SetHubParameters(&step.record);
    if (step.record.ep0Handle != nullptr)
        return status::Success;
    step.record.ep0Handle = OpenEndPointHandleXHCI(step.record.slotId, step.addressStepPort, 0, 0, TS_ENDPOINT_CONTROL,
                                                   step.record.maxPacketSize0, 0, 0, 0, 0, 0, 0, 3);
    if (step.record.ep0Handle == nullptr) {
        DeleteSlot(step.record.slotId);
        return status::DefaultEndpointFailed;
    }
    return status::Success;
}

RETURN_CODE CXHCITSInterface::SingleStepConnectDeviceEvaluateContextForHub(SingleStepEnum& step)
{
    return status::Failure(SetHubParameters(&step.record)) ? status::EvaluateContextFailed : status::Success;
}

RETURN_CODE CXHCITSInterface::SingleStepUpdateDeviceInstanceToHub(SingleStepEnum& step, CXhciDevice** device)
{
    if (device == nullptr)
        return status::NullPointer;
    auto* hub = new CXhciHubDevice(this, step.record.address, &step.descriptor, step.speed, step.record.routeString,
                                   step.rootPort, step.parentHubAddress, step.portOnParent, step.record.slotId,
                                   step.record.ep0Handle, step.record.numberOfHubPorts);
    if (*device == nullptr) {
        *device = hub;
        return status::Failed;
    }
    // The hub takes over the old object's default endpoint, slot and place in the tree.
    CXhciDevice* old = *device;
    CDeviceNode* node = old->GetDeviceNode();
    old->ReleaseEndpointAndSlot();
    if (node != nullptr) {
        node->DeleteDevice();
        node->SetDevice(hub);
        hub->SetDeviceNode(node);
    } else {
        delete old;
    }
    *device = hub;
    return status::Success;
}

RETURN_CODE CXHCITSInterface::SingleStepConnectUpdateNode(SingleStepEnum& step)
{
    if (step.node == nullptr || step.node->GetDevice() == nullptr)
        return status::NullPointer;
    CXhciDevice* device = step.node->GetDevice();
    // The node keeps the device's own route string, as every node of the tree does.
    step.node->SetDeviceNodeRouteString(device->GetRouteString());
    step.node->SetHubDepth(device->GetHubDepth());
    step.node->SetDeviceType(step.record.isHub != 0 ? HubTypeForSpeed(step.speed) : DeviceTypeForSpeed(step.speed));
    return status::Success;
}
