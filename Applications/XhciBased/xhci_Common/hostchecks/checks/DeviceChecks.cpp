#include "hostchecks/checks/DeviceChecks.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "hostchecks/common/Delays.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostprobe/port/UsbPort.h"

namespace {

constexpr std::uint8_t kTransferTypeMask = 0x03;
constexpr std::uint8_t kIsochronous = 1;
constexpr std::uint8_t kInterrupt = 3;
constexpr std::uint16_t kHighSpeedInterruptLimit = 64;
constexpr unsigned kResumeSignallingMs = 50;

std::uint8_t* Bytes(const void* p) { return static_cast<std::uint8_t*>(const_cast<void*>(p)); }

// A descriptor found by the walk holds `needed` bytes inside the block.
bool Holds(const void* descriptor, std::uint16_t remaining, std::size_t needed)
{
    return remaining >= needed && Bytes(descriptor)[0] >= needed;
}

} // namespace

RETURN_CODE ZelDevice_CheckBandWidth(const ZEL_USB_CONFIGURATION_DESCRIPTOR* configuration,
                                     ZELE_USB_DEVICE_SPEED speed, bool* isochronous)
{
    if (configuration == nullptr)
        return 0;
    const bool highOrFaster = speed >= 2 && speed <= 6;
    bool violated = false;
    std::uint16_t remaining = configuration->wTotalLength;
    void* at = Bytes(configuration);
    while ((at = ZelHelper_FindDescriptorType(usb_desc_type::Interface, at, &remaining)) != nullptr) {
        if (!Holds(at, remaining, sizeof(ZEL_USB_INTERFACE_DESCRIPTOR)))
            continue;
        const auto* interface = static_cast<const ZEL_USB_INTERFACE_DESCRIPTOR*>(at);
        if (interface->bAlternateSetting != 0 || interface->bNumEndpoints == 0)
            continue;
        for (unsigned n = 0; n < interface->bNumEndpoints; ++n) {
            void* next = ZelHelper_FindDescriptorType(usb_desc_type::Endpoint, at, &remaining);
            if (next == nullptr)
                break;
            at = next;
            if (!Holds(at, remaining, sizeof(ZEL_USB_ENDPOINT_DESCRIPTOR)))
                continue;
            const auto* endpoint = static_cast<const ZEL_USB_ENDPOINT_DESCRIPTOR*>(at);
            const std::uint8_t type = endpoint->bmAttributes & kTransferTypeMask;
            const std::uint16_t packet = endpoint->wMaxPacketSize;
            const bool isochronousRule = type == kIsochronous && packet != 0;
            const bool interruptRule = highOrFaster && type == kInterrupt && packet > kHighSpeedInterruptLimit;
            if (!isochronousRule && !interruptRule)
                continue;
            violated = true;
            if (isochronous != nullptr)
                *isochronous = isochronousRule;
            Log().Error("Interface Number : %x, Alternate Setting : %x, Endpoint Number : %x, MaxPacketSize : %x\n",
                        interface->bInterfaceNumber, interface->bAlternateSetting, endpoint->bEndpointAddress, packet);
            Log().Error(isochronousRule ? "Alternate setting 0 has non zero MaxPacketSize Isoch endpoint\n"
                                        : "Alternate setting 0 has Interrupt endpoint with MaxPacketSize > 64\n");
        }
    }
    return violated ? RETURN_CODE_FAILED : 0;
}

std::uint8_t ZelDevice_DetermineEPSpeed(ZELE_USB_DEVICE_SPEED speed, std::uint16_t bcdUSB, bool otherSpeed)
{
    switch (speed) {
    case 0: return 0;
    case 1:
        if (otherSpeed)
            return 3;
        return (bcdUSB >> 8) == 2 ? 2 : (bcdUSB >> 8) == 1 ? 1 : 8;
    case 2: return otherSpeed ? 2 : 3;
    case 3:
    case 4:
    case 5:
    case 6: return static_cast<std::uint8_t>(speed + 1);
    default: return 8;
    }
}

const ZEL_USB_INTERFACE_DESCRIPTOR* ZelDevice_GetNumEndpointsAndReturnNextInterface(
    const ZEL_USB_INTERFACE_DESCRIPTOR* interface, std::uint16_t* remaining, std::uint8_t* endpoints)
{
    if (endpoints != nullptr)
        *endpoints = 0;
    if (interface == nullptr || remaining == nullptr)
        return nullptr;
    void* at = Bytes(interface);
    while ((at = ZelHelper_FindNextDescriptor(at, remaining)) != nullptr) {
        if (*remaining < 2)
            return nullptr;
        const std::uint8_t type = Bytes(at)[1];
        if (type == usb_desc_type::Interface)
            return static_cast<const ZEL_USB_INTERFACE_DESCRIPTOR*>(at);
        if (type == usb_desc_type::Endpoint && endpoints != nullptr)
            ++*endpoints;
        FlushOutput(true);
    }
    return nullptr;
}

RETURN_CODE ZelDevice_USB20_Resume(CPort* port, TS_DEVICE_TYPE type)
{
    if (port == nullptr)
        return RETURN_CODE_FAILED;
    if (type != TS_DEVICE_TYPE_XHCI_ROOT)
        return port->Resume();
    const RETURN_CODE set = port->SetPortFeature(PORT_RESUME, 0, 0, nullptr);
    if (ReturnCodeFailed(set))
        return set;
    delayms(kResumeSignallingMs);
    const RETURN_CODE cleared = port->ClearPortFeature(PORT_RESUME, std::uint8_t{0});
    (void)port->GetPortStatusBitState(PORT_RESUME);
    return cleared;
}
