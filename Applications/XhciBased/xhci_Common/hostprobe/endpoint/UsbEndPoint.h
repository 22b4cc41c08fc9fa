#pragma once
// CEndPoint: one endpoint of an enumerated device with its transfer
// parameters and, once opened, the driver's transfer handle.
#include "buskit/ReturnCode.h"
#include "hostprobe/device/UsbDeviceTypes.h"
#include "hostprobe/device/UsbRequests.h"
#include "kernelgate/GateRecords.h"

#include <cstdint>
#include <memory>
#include <mutex>

class CDriverEvent;
class CTSInterface;
class CXhciDevice;

class CEndPoint {
public:
    // The value the facade's endpoint search and this class share to claim an endpoint.
    static constexpr std::uint32_t kClaimGuard = 0x5A17C0DE;

    explicit CEndPoint(CTSInterface* iface);
    // An endpoint around a driver handle opened elsewhere; never closed here.
    explicit CEndPoint(void* handle);
    virtual ~CEndPoint();
    CEndPoint(const CEndPoint&) = delete;
    CEndPoint& operator=(const CEndPoint&) = delete;

    virtual RETURN_CODE GetMaxPacketSize(std::uint32_t* size);
    virtual std::uint32_t GetIsoMaxPacketSize();
    virtual RETURN_CODE GetTransferType(TS_USB_ENDPOINT_TYPE* type);
    virtual RETURN_CODE GetPeriod(std::uint8_t* period);
    virtual RETURN_CODE DoTransfer(void* buffer, std::uint32_t length, CDriverEvent* event, std::uint32_t timeoutMs,
                                   std::uint8_t option, std::uint32_t flags);
    virtual RETURN_CODE Close();
    virtual RETURN_CODE SetMaxBurst(std::uint8_t burst);
    virtual RETURN_CODE SetBytesPerInterval();
    virtual RETURN_CODE GetLoopBackPartner(CEndPoint** partner);
    virtual RETURN_CODE CheckRequirements(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed,
                                          EUsbDirection direction, std::uint32_t required, std::uint8_t burst,
                                          std::uint8_t mult);
    virtual RETURN_CODE SetTransferType(TS_USB_ENDPOINT_TYPE type);
    virtual RETURN_CODE SetMaxPacketSize(std::uint32_t size);
    virtual RETURN_CODE EnableLoopBack();
    virtual RETURN_CODE CommitChanges(bool a, bool b);
    virtual RETURN_CODE UpdateEndpointMaxPacketSize(std::uint16_t size);
    virtual RETURN_CODE UpdateDeviceAddress(std::uint8_t address);
    virtual RETURN_CODE UpdateSlotID(std::uint8_t slotId);

    RETURN_CODE GetAddress(TS_ENDPOINT_ADDRESS* address) const;
    RETURN_CODE GetEndPointNumber(std::uint8_t* number) const;
    RETURN_CODE GetDirection(std::uint8_t* direction) const;
    RETURN_CODE GetDeviceAddress(std::uint8_t* address) const;
    RETURN_CODE GetTransferHandle(void** handle) const;
    RETURN_CODE SetInterval(std::uint8_t interval);
    RETURN_CODE SetMult(std::uint8_t mult);
    RETURN_CODE SetHubFlag(std::uint8_t flag);
    RETURN_CODE SetNumberOfHubPorts(std::uint8_t ports);
    RETURN_CODE SetBytesPerInterval(std::uint16_t bytes);
    // Converts a descriptor's bInterval into the interval in xHCI units.
    RETURN_CODE SetBInterval(std::uint8_t bInterval);
    std::uint8_t GetInterval() const { return m_Interval; }
    std::uint16_t GetBytesPerIntervalValue() const { return m_BytesPerInterval; }
    std::uint8_t GetMaxBurst() const { return m_MaxBurst; }
    std::uint8_t GetMult() const { return m_Mult; }
    bool IsOpened() const;
    bool IsClaimed() const;

    RETURN_CODE GetEndpointState(std::uint8_t* state);
    RETURN_CODE ClearIsochCounters();
    RETURN_CODE CheckIsochUnderrun(ZEL_CHECK_OVERRUN_UNDERRUN* counts);
    RETURN_CODE CheckIsochOverrun(ZEL_CHECK_OVERRUN_UNDERRUN* counts);
    RETURN_CODE ReStartTransfer();

    // Claims the endpoint for a test, without a driver call.
    RETURN_CODE Open(std::uint32_t guard);
    // Opens the endpoint in the controller.
    RETURN_CODE Open();
    RETURN_CODE OpenStreams(std::uint16_t streams, std::uint16_t streamParameter);
    void* GetStream(std::uint16_t index) const;
    RETURN_CODE CloseStreams();

protected:
    bool DriverHandleMissing() const { return m_TransferHandle == nullptr || m_pInterface == nullptr; }

    CXhciDevice* m_pParentDevice = nullptr;
    std::uint32_t m_MaxPacketSize = 0;
    std::uint32_t m_IsoPacketSize = 0;
    std::uint32_t m_IsoBaseBuffer = 0;
    std::uint32_t m_IsoStartTime = 0;
    TS_USB_ENDPOINT_TYPE m_TransferType = TS_ENDPOINT_NOT_SET;
    std::uint8_t m_Period = 0;
    TS_ENDPOINT_ADDRESS m_Address = 0;
    std::uint8_t m_MaxBurst = 0;
    std::uint8_t m_HighBandwidth = 0;
    std::uint8_t m_DeviceAddress = 0;
    std::uint8_t m_ParentHubAddress = 0;
    std::uint8_t m_ParentHubPort = 0;
    std::uint8_t m_DeviceSpeed = 0;
    std::uint16_t m_DeviceMaxPacketSize0 = 0;
    mutable std::mutex m_Mutex;
    bool m_Claimed = false;
    bool m_Opened = false;
    std::uint8_t m_SlotId = 0;
    std::uint16_t m_BytesPerInterval = 0;
    std::uint8_t m_Interval = 0;
    std::uint8_t m_Mult = 0;
    std::uint8_t m_HubFlag = 0;
    std::uint8_t m_NumberOfHubPorts = 0;
    std::uint8_t m_ErrorCount = 0;
    void* m_TransferHandle = nullptr;
    bool m_StreamsOpen = false;
    std::uint16_t m_NumberOfStreams = 0;
    CTSInterface* m_pInterface = nullptr;
    std::unique_ptr<void*[]> m_Streams;
    bool m_ExternalHandle = false;
};
