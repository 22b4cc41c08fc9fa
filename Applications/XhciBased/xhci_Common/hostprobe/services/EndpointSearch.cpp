#include "hostprobe/services/XhciTestServices.h"

#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/endpoint/UsbEndPoint.h"
#include "hostprobe/services/DevicesAndPorts.h"
#include "hostprobe/tree/DeviceNode.h"
#include "internal/StatusCodes.h"

#include <mutex>

CEndPoint* CXhciTestServices::OfferEndPoint(bool first)
{
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return nullptr;
    if (first) {
        record->m_EndpointCursor = 0;
        record->m_EndpointIndex = 0;
    } else {
        ++record->m_EndpointIndex;
    }
    for (; record->m_EndpointCursor < record->m_Devices.size(); ++record->m_EndpointCursor) {
        CXhciDevice* device = record->m_Devices[record->m_EndpointCursor]->GetDevice();
        if (device != nullptr && device->IsTestDevice()) {
            for (CEndPoint* endpoint; (endpoint = device->GetEndPoint(static_cast<std::uint8_t>(
                                           record->m_EndpointIndex))) != nullptr;
                 ++record->m_EndpointIndex) {
                // Only an endpoint no other test holds is offered.
                if (endpoint->Open(CEndPoint::kClaimGuard) == status::Success)
                    return endpoint;
                if (record->m_EndpointIndex == 0xFF)
                    break;
            }
        }
        record->m_EndpointIndex = 0;
    }
    return nullptr;
}

CEndPoint* CXhciTestServices::GetFirstEndPoint() { return OfferEndPoint(true); }
CEndPoint* CXhciTestServices::GetNextEndPoint() { return OfferEndPoint(false); }

RETURN_CODE CXhciTestServices::SearchEndPoint(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed,
                                              EUsbDirection direction, std::uint32_t required, CEndPoint** out,
                                              bool loopBack, std::uint8_t burst, std::uint8_t mult,
                                              const std::uint8_t* deviceAddress)
{
    if (out == nullptr)
        return status::NullPointer;
    std::lock_guard lock(m_EndpointMutex);
    bool burstRefused = false;
    for (CEndPoint* candidate = GetFirstEndPoint(); candidate != nullptr; candidate = GetNextEndPoint()) {
        RETURN_CODE result = candidate->CheckRequirements(type, speed, direction, required, burst, mult);
        if (result == status::Success && deviceAddress != nullptr) {
            std::uint8_t address = 0;
            candidate->GetDeviceAddress(&address);
            if (address != *deviceAddress)
                result = status::EndpointNotFound;
        }
        if (result == status::Success) {
            if (!loopBack) {
                *out = candidate;
                return status::Success;
            }
            CEndPoint* partner = nullptr;
            candidate->GetLoopBackPartner(&partner);
            if (partner != nullptr && partner->Open(CEndPoint::kClaimGuard) == status::Success) {
                *out = candidate;
                return status::Success;
            }
        }
        candidate->Close();
        burstRefused = burstRefused || result == status::InvalidMaxBurst;
    }
    *out = nullptr;
    return burstRefused ? status::InvalidMaxBurst : status::EndpointNotFound;
}

RETURN_CODE CXhciTestServices::GetEndPoint(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed,
                                           EUsbDirection direction, std::uint32_t required, CEndPoint** out,
                                           bool loopBack, std::uint8_t burst, std::uint8_t mult)
{
    return SearchEndPoint(type, speed, direction, required, out, loopBack, burst, mult, nullptr);
}

RETURN_CODE CXhciTestServices::GetLoopBackPair(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed,
                                               std::uint32_t required, CEndPoint** first, CEndPoint** second,
                                               std::uint8_t burst, std::uint8_t mult)
{
    if (first == nullptr || second == nullptr)
        return status::NullPointer;
    const RETURN_CODE result = GetEndPoint(type, speed, UsbDirectionOut, required, first, true, burst, mult);
    *second = nullptr;
    if (status::Failure(result)) {
        *first = nullptr;
        return result;
    }
    (*first)->GetLoopBackPartner(second);
    return result;
}

RETURN_CODE CXhciTestServices::GetEndPointOnDevice(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed,
                                                   std::uint8_t direction, std::uint32_t required, CEndPoint** out,
                                                   CDevice* device, bool loopBack, std::uint8_t burst,
                                                   std::uint8_t mult)
{
    auto* xhciDevice = dynamic_cast<CXhciDevice*>(device);
    if (xhciDevice == nullptr) {
        if (out != nullptr)
            *out = nullptr;
        return status::NullPointer;
    }
    std::uint8_t address = 0;
    xhciDevice->GetAddress(&address);
    return SearchEndPoint(type, speed, direction != 0 ? UsbDirectionIn : UsbDirectionOut, required, out, loopBack,
                          burst, mult, &address);
}
