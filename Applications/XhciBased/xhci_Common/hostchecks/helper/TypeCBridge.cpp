// A USB Type-C Bridge prepared for remote wake: its interrupt endpoint
// opened, the UCSI commands that reset its PPM and enable its notifications
// sent, and the wait for its asynchronous notification.
#include "hostchecks/helper/XhciHelper.h"

#include "buskit/UsbDescriptors.h"
#include "buskit/DescriptorRange.h"
#include "buskit/DriverEvent.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/ByteOrder.h"
#include "hostchecks/descriptors/ConfigDescriptor.h"
#include "hostchecks/procedures/AsyncControlTransfer.h"
#include "hostprobe/endpoint/TestDeviceEndPoint.h"
#include "hostprobe/engine/TSInterface.h"

#include <array>
#include <cstddef>
#include <optional>

namespace {

constexpr std::uint8_t kBridgeCapabilityType = 0x21;
constexpr std::uint8_t kBridgeClass = 0x12;
constexpr std::size_t kCapabilitiesOffset = 6;
constexpr std::uint8_t kPpmSupported = 1u << 0;
constexpr TEST_STATUS kWarning = 0x08000000u;
// The bridge's interrupt endpoint is no compliance device endpoint: no index, not bound.
constexpr std::uint8_t kNoEndpointIndex = 255;
constexpr auto kTypeCBridgeInterrupt = static_cast<TS_USB_ENDPOINT_TYPE>(3);
constexpr std::uint8_t kReadOption = 0xFF;
constexpr std::uint32_t kReadFlags = 0x80;
constexpr std::uint32_t kWaitForever = 0xFFFFFFFFu;
constexpr std::uint32_t kCommandTimeoutMs = 5000;
constexpr std::uint32_t kNotificationTimeoutMs = 15000;
constexpr std::uint8_t kUcsiCommandRequest = 1;

// The UCSI commands, little-endian, each with the message of its failure.
struct BridgeCommand {
    std::uint64_t word;
    const char* failure;
};
constexpr std::array<BridgeCommand, 3> kCommands = {{
    {0x0000000000000001u, "PPM Reset Command failed."},
    {0x000000005AE50005u, "Set Notification Enable Command failed."},
    {0x0000000000020004u, "PPM Command Acknowledgement failed."},
}};

template <typename T>
void DeleteThrough(T* object)
{
    delete object;
}

// The interface descriptor's fields the bridge check reads.
struct InterfaceFields {
    std::uint8_t number = 0;
    std::uint8_t interfaceClass = 0;
    std::uint8_t subClass = 0;
    std::uint8_t protocol = 0;
    bool IsBridge() const { return interfaceClass == kBridgeClass && subClass == 0 && protocol == 0; }
};

std::optional<InterfaceFields> FirstInterface(const CDescriptorRange& range)
{
    const CDescriptorRangeIterator at = range.FindFirst(usb_desc_type::Interface);
    if (at == range.end() || !at.HasField(offsetof(ZEL_USB_INTERFACE_DESCRIPTOR, bInterfaceProtocol)))
        return std::nullopt;
    const auto* interface = reinterpret_cast<const ZEL_USB_INTERFACE_DESCRIPTOR*>(at.Position());
    return InterfaceFields{interface->bInterfaceNumber, interface->bInterfaceClass, interface->bInterfaceSubClass,
                           interface->bInterfaceProtocol};
}

TS_CONTROL_REQUEST CommandRequest(std::uint8_t interfaceNumber, std::uint8_t* command)
{
    TS_CONTROL_REQUEST request;
    request.recipient = TS_RECIPIENT_INTERFACE;
    request.requestType = TS_REQUEST_CLASS;
    request.direction = UsbDirectionOut;
    request.request = kUcsiCommandRequest;
    request.wIndex = interfaceNumber;
    request.outBuffer = command;
    request.outLength = sizeof(std::uint64_t);
    return request;
}

} // namespace

CXhciHelper::TypeCBridgeSetup CXhciHelper::EmptyBridgeSetup(RETURN_CODE code)
{
    return {code, BridgeEndpoint(nullptr, &DeleteThrough<CTestDeviceEndPoint>),
            BridgeManager(nullptr, &DeleteThrough<CAsyncControlTransferMgr>)};
}

CXhciHelper::TypeCBridgeSetup CXhciHelper::TypeCBridgeSetupRemoteWakeEnable(unsigned char configIndex)
{
    ZelLogger& log = Log();
    log.Write(TEST_STATUS_PASS, "Initializing USB Type-C™ Bridge for Remote Wake Capability.");
    CXhciDevice* device = GetDevice();
    if (device == nullptr) {
        log.Write(TEST_STATUS_ABORT, "Internal log.Error -- NULL Device Under Test.");
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    if (!device->GetClassFlags().bridge) {
        log.Write(TEST_STATUS_ABORT, "Device Under test is not a USB Type-C™ Bridge.");
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    CConfigDescriptor configuration(configIndex, false);
    configuration.SetDevice(device);
    if (ReturnCodeFailed(configuration.ReadDescriptors(0))) {
        log.Write(TEST_STATUS_ABORT, "Couldn't read full Configuration Descriptor for index %u.", configIndex);
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    const CDescriptorRange::RangeVectPtr interfaces = configuration.GetInterfaceList();
    for (const CDescriptorRange& range : *interfaces) {
        const std::optional<InterfaceFields> interface = FirstInterface(range);
        if (!interface)
            log.Write(kWarning, "Current interface does not have an Interface Descriptor.");
        else if (interface->IsBridge())
            return TypeCBridgeSetupRemoteWakeEnable(range);
        else
            log.Write(TEST_STATUS_PASS, "Interface %u is not a USB Type-C™ Bridge interface.", interface->number);
    }
    return EmptyBridgeSetup(RETURN_CODE_FAILED);
}

CXhciHelper::TypeCBridgeSetup CXhciHelper::TypeCBridgeSetupRemoteWakeEnable(const CDescriptorRange& range)
{
    ZelLogger& log = Log();
    const std::optional<InterfaceFields> interface = FirstInterface(range);
    if (!interface) {
        log.Write(kWarning, "Current interface does not have an Interface Descriptor.");
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    if (!interface->IsBridge()) {
        log.Write(TEST_STATUS_PASS, "Interface %u is not a USB Type-C™ Bridge interface.", interface->number);
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    const CDescriptorRangeIterator capability = range.FindFirst(kBridgeCapabilityType);
    if (capability == range.end() || !capability.HasField(kCapabilitiesOffset)) {
        log.Write(TEST_STATUS_ABORT, "Bridge interface does not have a Bridge Capability Descriptor.");
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    if ((reinterpret_cast<const std::uint8_t*>(capability.Position())[kCapabilitiesOffset] & kPpmSupported) == 0) {
        log.Write(TEST_STATUS_PASS, "USB Type-C™ Bridge does not support PPM.");
        return EmptyBridgeSetup(0);
    }
    const CDescriptorRangeIterator endpointAt = range.FindFirst(usb_desc_type::Endpoint);
    if (endpointAt == range.end() || !endpointAt.HasField(offsetof(ZEL_USB_ENDPOINT_DESCRIPTOR, bInterval))) {
        log.Write(TEST_STATUS_ABORT, "Bridge interface does not have an Endpoint Descriptor.");
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    CXhciTestServices* services = GetTestServices();
    CXhciDevice* device = GetDevice();
    if (services == nullptr || device == nullptr) {
        log.Write(TEST_STATUS_ABORT, "INTERNAL ERROR: CXHCITestServices not defined.");
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    const auto* fields = reinterpret_cast<const std::uint8_t*>(endpointAt.Position());
    const std::uint8_t address = fields[offsetof(ZEL_USB_ENDPOINT_DESCRIPTOR, bEndpointAddress)];
    const auto maxPacketSize =
        byteorder::GetLe<std::uint16_t>(fields + offsetof(ZEL_USB_ENDPOINT_DESCRIPTOR, wMaxPacketSize));
    const std::uint8_t interval = fields[offsetof(ZEL_USB_ENDPOINT_DESCRIPTOR, bInterval)];
    CTSInterface& driver = *services->GetTSInterface();
    TypeCBridgeSetup setup = EmptyBridgeSetup(RETURN_CODE_FAILED);
    BridgeEndpoint& endpoint = std::get<1>(setup);
    endpoint.reset(new CTestDeviceEndPoint(&driver, device, kNoEndpointIndex, false));
    endpoint->SetTransferType(kTypeCBridgeInterrupt);
    endpoint->SetEndPointAddress(address);
    endpoint->SetMaxPacketSize(maxPacketSize);
    if (ReturnCodeFailed(endpoint->SetBInterval(interval))) {
        log.Write(TEST_STATUS_ABORT, "Couldn't set interval on Bridge endpoint.");
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    if (ReturnCodeFailed(endpoint->Open())) {
        log.Write(TEST_STATUS_ABORT, "Couldn't open Bridge endpoint.");
        return EmptyBridgeSetup(RETURN_CODE_FAILED);
    }
    BridgeManager& manager = std::get<2>(setup);
    manager.reset(new CAsyncControlTransferMgr(driver, *device, *endpoint));
    for (const BridgeCommand& command : kCommands) {
        std::uint8_t bytes[sizeof(std::uint64_t)];
        for (std::size_t i = 0; i < sizeof(bytes); ++i)
            bytes[i] = static_cast<std::uint8_t>(command.word >> (8 * i));
        std::uint8_t data[sizeof(std::uint64_t)] = {};
        const AsyncTransferStatus status =
            manager->AsyncTransfer(CommandRequest(interface->number, bytes), data, sizeof(data), kCommandTimeoutMs);
        if (!AsyncTransferCompleted(status)) {
            log.Write(TEST_STATUS_ABORT, command.failure);
            return EmptyBridgeSetup(RETURN_CODE_FAILED);
        }
    }
    std::get<0>(setup) = 0;
    return setup;
}

void CXhciHelper::InitializeTypeCBridgeForRemoteWakeUSB3(const CDescriptorRange& interface, CDriverEvent& event,
                                                         TypeCBridgeSetup& result, void* buffer, std::uint32_t length,
                                                         unsigned char configIndex)
{
    ZelLogger& log = Log();
    ReEnumerateAllAndFindDeviceAtRouteString(configIndex, TEST_STATUS_ERROR);
    result = TypeCBridgeSetupRemoteWakeEnable(interface);
    const RETURN_CODE code = std::get<0>(result);
    CTestDeviceEndPoint* endpoint = std::get<1>(result).get();
    CXhciTestServices* services = GetTestServices();
    auto cancel = [&] {
        if (services != nullptr)
            services->CancelIo(&event);
        event.WaitOnEvent(kWaitForever);
    };
    if (ReturnCodeFailed(code)) {
        log.Write(TEST_STATUS_ABORT, "Unable to initialize USB Type-C Bridge. (status = 0x%08X)", code);
        if (endpoint != nullptr)
            cancel();
        return;
    }
    if (endpoint == nullptr || services == nullptr)
        return;
    const RETURN_CODE started = StartWaitForAsyncBridgeNotification(*endpoint, *services->GetTSInterface(), buffer,
                                                                    length, event, kNotificationTimeoutMs);
    if (ReturnCodeFailed(started)) {
        log.Write(TEST_STATUS_ABORT,
                  "Unable to initialize Wait for USB Type-C Bridge Asynchronous Notification. (status = 0x%08X)",
                  started);
        cancel();
    }
}

RETURN_CODE CXhciHelper::StartWaitForAsyncBridgeNotification(CEndPoint& endpoint, CTSInterface& driver, void* buffer,
                                                             std::uint32_t length, CDriverEvent& event,
                                                             std::uint32_t timeoutMs)
{
    const RETURN_CODE started = endpoint.DoTransfer(buffer, length, &event, timeoutMs, kReadOption, kReadFlags);
    if (ReturnCodeFailed(started)) {
        driver.CancelIo(&event);
        event.WaitOnEvent(kWaitForever);
    }
    return started;
}

RETURN_CODE CXhciHelper::CleanupRemoteWakeTypeCBridge(CDriverEvent& event)
{
    const RETURN_CODE waited = event.WaitOnEvent(kNotificationTimeoutMs);
    Log().Write(TEST_STATUS_PASS,
                ReturnCodeFailed(waited)
                    ? "An asynchronous notification event was not received from the USB Type-C™ Bridge. (status = 0x%08X)"
                    : "An asynchronous notification was received from the USB Type-C™ Bridge. (status = 0x%08X)",
                waited);
    return waited;
}
