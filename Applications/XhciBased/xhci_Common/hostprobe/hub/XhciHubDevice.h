#pragma once
// CXhciHubDevice: a hub found by enumeration, with one port object per
// downstream port, its status-change endpoint and the hub class requests.
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/engine/EnumerationTypes.h"

#include <cstdint>
#include <memory>
#include <vector>

class CHubPort;
class CTestDeviceEndPoint;

class CXhciHubDevice : public CXhciDevice {
public:
    // A hub whose port count is known: no descriptor is read, no endpoint made.
    CXhciHubDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                   ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString, std::uint8_t rootHubPort,
                   std::uint8_t parentHubAddress, std::uint8_t parentHubPort, std::uint8_t slotId, void* ep0Handle,
                   std::uint8_t portCount);
    // A hub read from the device: hub descriptor, ports and status-change endpoint.
    CXhciHubDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                   ZEL_USB_ENDPOINT_DESCRIPTOR* statusChangeEndpoint,
                   ZEL_USB_SUPERSPEED_ENDPOINT_COMPANION_DESCRIPTOR& companion, ZELE_USB_DEVICE_SPEED speed,
                   std::uint32_t routeString, std::uint8_t rootHubPort, std::uint8_t parentHubAddress,
                   std::uint8_t parentHubPort, std::uint8_t slotId, void* ep0Handle);
    ~CXhciHubDevice() override;

    void CreatePorts();
    std::uint8_t GetNumberOfPorts() const { return m_PortCount; }
    bool MultipleTT() const { return m_MultipleTT; }
    bool PortIndicatorsSupported() const { return m_PortIndicators; }
    bool GangedPowerSwitching() const { return m_GangedPower; }
    bool GlobalOverCurrentProtection() const { return m_GlobalOverCurrent; }
    const ZEL_USB_CONFIGURATION_DESCRIPTOR& GetConfigurationHeader() const { return m_ConfigurationHeader; }

    RETURN_CODE GetHubStatus(ZEL_USB_HUB_STATUS_AND_CHANGE* status);
    RETURN_CODE GetTTState(std::uint8_t port, TS_TT_RETURN_FLAGS* flags);
    RETURN_CODE StopTT(std::uint8_t port, void* endpointHandle);
    RETURN_CODE ResetTT(std::uint8_t port, void* endpointHandle);
    RETURN_CODE ClearTT(std::uint8_t port, std::uint8_t endpointNumber, std::uint8_t deviceAddress,
                        TS_USB_ENDPOINT_TYPE type, std::uint8_t directionIn, void* endpointHandle);
    RETURN_CODE GetHubDeviceStatus(void* status);

    CHubPort* GetHubPort(std::uint8_t port) const;
    CXhciDevice* GetDeviceOnPort(std::uint8_t port) const;
    CXhciDevice* ReEnumeratePort(std::uint8_t port, EDeviceState state, RETURN_CODE* result, bool warmReset,
                                 bool noReset);
    RETURN_CODE GetPortLinkPartnerDescriptor(std::uint8_t port);
    RETURN_CODE CreateStatusChangeEndpoint(std::uint8_t endpointAddress, std::uint16_t maxPacketSize);
    bool StatusChangeEndpointOpened() const { return m_StatusChangeEndpointOpened; }
    CTestDeviceEndPoint* GetStatusChangeEndpoint() const { return m_StatusChangeEndpoint.get(); }
    RETURN_CODE ReadStatusChangeEndpoint(void* destination, std::uint32_t size, std::uint32_t timeoutMs);
    static std::uint8_t CalculateFSHubInterval(std::uint8_t bInterval);

    // A class request of this hub on its default pipe.
    RETURN_CODE HubRequest(TS_RECIPIENT recipient, EUsbDirection direction, std::uint8_t bRequest,
                           std::uint16_t wValue, std::uint16_t wIndex, void* data, std::uint16_t length,
                           void* handle = nullptr);

private:
    bool ReadHubDescriptor();
    void ReadConfigurationHeader();

    std::unique_ptr<CTestDeviceEndPoint> m_StatusChangeEndpoint;
    bool m_PortIndicators = false;
    bool m_GangedPower = false;
    bool m_GlobalOverCurrent = false;
    bool m_MultipleTT = false;
    std::uint8_t m_PortCount = 0;
    std::vector<std::unique_ptr<CHubPort>> m_Ports;
    bool m_StatusChangeEndpointOpened = false;
    ZEL_USB_CONFIGURATION_DESCRIPTOR m_ConfigurationHeader{};
};
