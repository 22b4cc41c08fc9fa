#pragma once
// CHubPort: a hub's downstream port, driven by hub class requests to its hub.
#include "hostprobe/port/UsbPort.h"

class CXhciHubDevice;

class CHubPort : public CPort {
public:
    CHubPort(CXhciHubDevice* hub, std::uint8_t portNumber);

    RETURN_CODE Resume() override;
    RETURN_CODE Reset(bool warm) override;
    RETURN_CODE GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector) override;
    RETURN_CODE GetPortStatusBitState(ZELE_HUB_PORT_FEATURE_SELECTOR selector, void* rawStatus) override;
    RETURN_CODE SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, TS_TEST_MODE_SELECTOR testMode,
                               TS_PORT_INDICATOR_MODE indicator) override;
    RETURN_CODE SetPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t a, std::uint8_t b,
                               std::uint8_t* status) override;
    RETURN_CODE ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t a) override;
    RETURN_CODE ClearPortFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint16_t a, void* data) override;
    CXhciDevice* ReEnumerate(EDeviceState state, RETURN_CODE* result, bool warmReset, bool noReset) override;
    RETURN_CODE L1Suspend(std::uint8_t unused, std::uint8_t hird, std::uint8_t deviceByte, std::uint8_t* status,
                          std::uint8_t remoteWake) override;
    RETURN_CODE L1Resume(std::uint8_t value) override;
    RETURN_CODE GetPortStatus(void* status) override;
    RETURN_CODE GetPortStatus(std::uint8_t type, std::uint16_t length, void* status) override;
    ZELE_USB_DEVICE_SPEED GetDeviceSpeed() override;
    RETURN_CODE GetLinkPartnerDescriptor() override;
    RETURN_CODE SupportsL1C(bool& supported) override;
    RETURN_CODE SetAndTestPortFeature(std::uint8_t* status, std::uint16_t hird, std::uint8_t deviceByte,
                                      std::uint8_t remoteWake) override;
    virtual RETURN_CODE GetPortSSStatusBitState(FW_USB_PORT_STATUS_AND_CHANGE& status,
                                                ZELE_HUB_PORT_FEATURE_SELECTOR selector);
    virtual RETURN_CODE GetPortNonSSStatusBitState(FW_USB_PORT_STATUS_AND_CHANGE& status,
                                                   ZELE_HUB_PORT_FEATURE_SELECTOR selector);

    CXhciHubDevice* GetHub() const { return m_pHub; }
    void SetL1Capable(bool capable) { m_L1Capable = capable; }

private:
    // SET_FEATURE or CLEAR_FEATURE for this port.
    RETURN_CODE PortRequest(std::uint8_t bRequest, std::uint16_t wValue, std::uint8_t indexHigh);
    // The wValue and wIndex high byte a clear request turns into on this kind of port.
    RETURN_CODE ClearOrLinkState(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t lowBits);

    CXhciHubDevice* m_pHub;
    bool m_L1Capable = false;
};
