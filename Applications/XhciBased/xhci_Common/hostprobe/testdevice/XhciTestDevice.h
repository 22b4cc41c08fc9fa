#pragma once
// CXhciTestDevice: the compliance test device (MUTT, SuperMUTT, or a chip of
// the family that still needs its firmware) with its vendor requests and the
// endpoints of its endpoint resource table.
#include "hostprobe/device/XhciDevice.h"

#include <cstdint>
#include <memory>
#include <vector>

class CTestDeviceEndPoint;
struct TEST_EP_CHANGE_INFO;

// Kinds 0 to 2 are MUTT devices; kind 3 is every other compliance device.
enum ETestDeviceKind : std::uint32_t {
    TestDeviceMutt = 0,
    TestDeviceKind040E = 1,
    TestDeviceKind05FF = 2,
    TestDeviceOther = 3,
};

class CXhciTestDevice : public CXhciDevice {
public:
    CXhciTestDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                    ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString, std::uint8_t rootHubPort,
                    std::uint8_t parentHubAddress, std::uint8_t parentHubPort, std::uint8_t slotId, void* ep0Handle);
    ~CXhciTestDevice() override;

    CEndPoint* GetEndPoint(std::uint8_t index) override;
    RETURN_CODE ControlVendorReadWrite(std::uint16_t length, void* buffer, EUsbDirection direction,
                                       std::uint32_t flags) override;

    static ETestDeviceKind KindOf(std::uint16_t vendorId, std::uint16_t productId);
    ETestDeviceKind GetKind() const { return m_Kind; }
    bool IsMUTT() const { return m_Kind <= TestDeviceKind05FF; }
    std::uint16_t GetDeviceRelease() const { return m_DeviceRelease; }
    std::size_t EndPointCount() const { return m_EndPoints.size(); }
    void CreateEndpoints(ZELE_USB_DEVICE_SPEED speed);
    void CloseAllEndPoints();

    RETURN_CODE GetEndPointResourceTable(std::uint8_t* table, std::uint32_t length);
    RETURN_CODE DisconnectReconnect(std::uint8_t a, std::uint8_t b);
    RETURN_CODE GetTransferCount(std::uint8_t endpointIndex, std::uint32_t* count);
    RETURN_CODE ChangeEndPoint(std::uint8_t endpointIndex, TEST_EP_CHANGE_INFO info);
    RETURN_CODE SetPID(std::uint16_t pid);
    RETURN_CODE EnableAutomaticRemoteWakeup(std::uint8_t value);
    RETURN_CODE GetVersion(std::uint32_t* version);
    RETURN_CODE SetLPM(bool a, bool b);
    RETURN_CODE SetVENIsochInterruptIntValidation(std::uint16_t value);
    RETURN_CODE GetVENIsochInterruptIntValidation(std::uint16_t* out, std::uint16_t length);
    RETURN_CODE SetMUTTSpeed(ZELE_USB_DEVICE_SPEED speed);
    RETURN_CODE Reconnect();
    RETURN_CODE GetTestDeviceStatus(std::uint8_t endpointIndex, std::uint8_t* status);
    RETURN_CODE SetLGOODLatency(std::uint16_t value);
    RETURN_CODE SetLCRDLatency(std::uint16_t value);
    RETURN_CODE SetLBADRate(std::uint16_t rate);
    RETURN_CODE SetNRDYRate(std::uint16_t rate, std::uint8_t index);
    RETURN_CODE SetTORate(std::uint16_t rate, std::uint8_t endpoint);
    RETURN_CODE SetStallRate(std::uint16_t rate, std::uint8_t endpoint);
    RETURN_CODE SetLCWCRCError(std::uint16_t value);
    RETURN_CODE SetHPCRCError(std::uint16_t value);
    RETURN_CODE SetLUPRate(std::uint16_t rate);
    RETURN_CODE SetNumPValue(std::uint16_t value, std::uint8_t index);
    RETURN_CODE SetRTYRate(std::uint16_t rate, std::uint8_t endpoint);
    RETURN_CODE SetLTMValue(std::uint16_t value);
    RETURN_CODE SetRecoveryTO(std::uint16_t value);
    RETURN_CODE SetERDYRate(std::uint16_t rate, std::uint8_t index);
    RETURN_CODE SetDEFERRate(std::uint16_t rate);

    // A vendor request on the default pipe, or on handle when one is given.
    RETURN_CODE VendorRequest(TS_RECIPIENT recipient, EUsbDirection direction, std::uint8_t bRequest,
                              std::uint16_t wValue, std::uint16_t wIndex, void* data, std::uint16_t length,
                              void* handle = nullptr, std::uint32_t timeoutMs = kRequestTimeoutMs,
                              std::uint32_t flags = 0);

private:
    // A vendor OUT request without data.
    RETURN_CODE VendorOut(TS_RECIPIENT recipient, std::uint8_t bRequest, std::uint16_t wValue, std::uint16_t wIndex);
    // Downloads the firmware when this device still needs it; 1 when it did.
    std::uint32_t LoadFirmware(CTSInterface* iface, ZELE_USB_DEVICE_SPEED speed, std::uint16_t vendorId,
                               std::uint16_t productId);

    std::vector<std::unique_ptr<CTestDeviceEndPoint>> m_EndPoints;
    ETestDeviceKind m_Kind = TestDeviceOther;
    std::uint16_t m_DeviceRelease = 0;
};

// The vendor requests of the compliance test device.
namespace test_device_request {
inline constexpr std::uint8_t IsochInterruptValidation = 0x17;
inline constexpr std::uint8_t ChangeEndPoint = 0x51;
inline constexpr std::uint8_t DisconnectReconnect = 0x52;
inline constexpr std::uint8_t GetEndPointResourceTable = 0x53;
inline constexpr std::uint8_t SetPID = 0x54;
inline constexpr std::uint8_t AutomaticRemoteWakeup = 0x55;
inline constexpr std::uint8_t GetTransferCount = 0x58;
inline constexpr std::uint8_t VersionAndLpm = 0x59;
inline constexpr std::uint8_t ControlWrite = 0x5B;
inline constexpr std::uint8_t ControlRead = 0x5C;
inline constexpr std::uint8_t LGoodLatency = 0x5E;
inline constexpr std::uint8_t LCrdLatency = 0x5F;
inline constexpr std::uint8_t LBadRate = 0x60;
inline constexpr std::uint8_t NrdyRate = 0x61;
inline constexpr std::uint8_t TimeoutRate = 0x62;
inline constexpr std::uint8_t StallRate = 0x63;
inline constexpr std::uint8_t LcwCrcError = 0x64;
inline constexpr std::uint8_t HpCrcError = 0x65;
inline constexpr std::uint8_t LupRate = 0x66;
inline constexpr std::uint8_t NumPValue = 0x67;
inline constexpr std::uint8_t RetryRate = 0x68;
inline constexpr std::uint8_t LtmValue = 0x69;
inline constexpr std::uint8_t RecoveryTimeout = 0x6A;
inline constexpr std::uint8_t ErdyRate = 0x6B;
inline constexpr std::uint8_t DeferRate = 0x6C;
inline constexpr std::uint8_t TestDeviceStatus = 0x6D;
inline constexpr std::uint8_t MuttSpeed = 0x70;
inline constexpr std::uint8_t MuttReconnect = 0x71;
// Firmware loading on the FX and FX2 chips.
inline constexpr std::uint8_t FirmwareLoad = 0xA0;
inline constexpr std::uint8_t ExternalRamLoad = 0xA3;
} // namespace test_device_request
