#pragma once
// Endpoints of the compliance test device: configurable on the device with a
// vendor request before they are opened in the controller.
#include "hostprobe/endpoint/UsbEndPoint.h"

#include <cstdint>

class CXhciTestDevice;

#pragma pack(push, 1)

// One type entry of a USB 2 endpoint's capability record.
struct TEST_USB2_EP_TYPE_ENTRY {
    std::uint8_t supported;
    std::uint16_t maxPacketSize;
    std::uint8_t reserved;
};

// One endpoint of the USB 2 endpoint resource table (20 bytes).
struct TEST_USB2_EP_GEN_CAPABILITIES {
    std::uint8_t endpointAddress;
    std::uint8_t loopbackPartner;
    std::uint8_t capabilityFlags;
    std::uint8_t responseModes;
    TEST_USB2_EP_TYPE_ENTRY bulk;
    TEST_USB2_EP_TYPE_ENTRY interrupt;
    TEST_USB2_EP_TYPE_ENTRY isochronous;
    TEST_USB2_EP_TYPE_ENTRY control;
};

// One type entry of a SuperSpeed endpoint's capability record.
struct TEST_EP_TYPE_ENTRY {
    std::uint8_t supported;
    std::uint16_t maxPacketSize;
    std::uint8_t reserved;
    std::uint8_t maxBurst;
    std::uint8_t maxMult;
    std::uint16_t reserved2;
};

// One endpoint of the SuperSpeed endpoint resource table (36 bytes).
struct TEST_EP_GEN_CAPABILITIES {
    std::uint8_t endpointAddress;
    std::uint8_t loopbackPartner;
    std::uint8_t capabilityFlags;
    std::uint8_t reserved;
    TEST_EP_TYPE_ENTRY bulk;
    TEST_EP_TYPE_ENTRY interrupt;
    TEST_EP_TYPE_ENTRY isochronous;
    TEST_EP_TYPE_ENTRY control;
};

// The data of the endpoint change request (16 bytes).
struct TEST_EP_CHANGE_INFO {
    std::uint8_t flags; // bit 0 enabled, bit 1 loopback, bits 2-3 transfer type, bits 4-5 burst (USB 2)
    std::uint8_t endpointAddress;
    std::uint16_t maxPacketSize;
    std::uint32_t pattern;
    std::uint32_t modifier;
    std::uint8_t period;
    std::uint8_t responseMode;
    std::uint8_t maxBurst;
    std::uint8_t mult;
};

#pragma pack(pop)

static_assert(sizeof(TEST_USB2_EP_GEN_CAPABILITIES) == 20);
static_assert(sizeof(TEST_EP_GEN_CAPABILITIES) == 36);
static_assert(sizeof(TEST_EP_CHANGE_INFO) == 16);

// Capability flags of a resource-table record and the bits derived from them.
namespace test_ep_caps {
inline constexpr std::uint8_t FlagA = 1u << 0;
inline constexpr std::uint8_t Loopback = 1u << 1;
inline constexpr std::uint8_t FlagB = 1u << 2;
inline constexpr std::uint8_t DirectionChanges = 1u << 3;
inline constexpr std::uint8_t NumberChanges = 1u << 4;
inline constexpr std::uint8_t FlagC = 1u << 5;
inline constexpr std::uint32_t DerivedA = 0x20;
inline constexpr std::uint32_t DerivedB = 0x10;
inline constexpr std::uint32_t DerivedC = 0x40;
inline constexpr std::uint32_t ResponseModeMask = 0x0F;
} // namespace test_ep_caps

// Response-mode bits.
namespace response_mode {
inline constexpr std::uint8_t Stall = 1u << 0;
inline constexpr std::uint8_t Nrdy = 1u << 1;
inline constexpr std::uint8_t Timeout = 1u << 2;
inline constexpr std::uint8_t ErdyA = 1u << 3;
inline constexpr std::uint8_t ErdyB = 1u << 4;
} // namespace response_mode

class CTestDeviceEndPoint : public CEndPoint {
public:
    explicit CTestDeviceEndPoint(CTSInterface* iface);
    CTestDeviceEndPoint(CTSInterface* iface, CXhciDevice* parent, std::uint8_t index, bool bound);
    CTestDeviceEndPoint(CTSInterface* iface, CXhciDevice* parent, const TEST_USB2_EP_GEN_CAPABILITIES& caps,
                        std::uint8_t index, bool bound);
    CTestDeviceEndPoint(void* handle, CTestDeviceEndPoint* other);

    using CEndPoint::SetBytesPerInterval;

    RETURN_CODE DoTransfer(void* buffer, std::uint32_t length, CDriverEvent* event, std::uint32_t timeoutMs,
                           std::uint8_t option, std::uint32_t flags) override;
    RETURN_CODE Close() override;
    RETURN_CODE SetMaxBurst(std::uint8_t burst) override;
    RETURN_CODE SetBytesPerInterval() override;
    RETURN_CODE GetLoopBackPartner(CEndPoint** partner) override;
    RETURN_CODE CheckRequirements(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed, EUsbDirection direction,
                                  std::uint32_t required, std::uint8_t burst, std::uint8_t mult) override;
    RETURN_CODE SetTransferType(TS_USB_ENDPOINT_TYPE type) override;
    RETURN_CODE SetMaxPacketSize(std::uint32_t size) override;
    RETURN_CODE EnableLoopBack() override;
    RETURN_CODE CommitChanges(bool a, bool b) override;
    virtual RETURN_CODE GetParentDevice(CXhciTestDevice** parent);
    virtual RETURN_CODE CommitChangesBurstWorkaround(std::uint8_t burst);
    virtual RETURN_CODE UpdateRespondMode();
    virtual RETURN_CODE ClearRespondMode();
    virtual RETURN_CODE GetTestDeviceStatus(std::uint8_t endpointIndex, std::uint8_t* status);
    virtual void SetDefaultValues();

    RETURN_CODE SetIsoPacketSize(std::uint32_t size);
    RETURN_CODE SetEndPointNumber(std::uint8_t number);
    RETURN_CODE SetDirection(std::uint8_t directionIn);
    RETURN_CODE SetEndPointAddress(TS_ENDPOINT_ADDRESS address);
    RETURN_CODE DisableLoopBack();
    RETURN_CODE SetResponse(std::uint8_t mode);
    RETURN_CODE GetResponse(std::uint8_t& mode) const;
    RETURN_CODE SetIsoBaseBuffer(std::uint32_t buffer);
    RETURN_CODE SetIsoStartTime(std::uint32_t startTime);
    RETURN_CODE EnableEndPoint();
    RETURN_CODE DisableEndPoint();
    RETURN_CODE EnableHighBandwidth(bool enable);
    RETURN_CODE SetDataToggleFromTransfer();
    RETURN_CODE SetDataToggleFromEndpointHandle();
    RETURN_CODE SetInterruptEPHandle(void* handle);
    RETURN_CODE SetPeriod(std::uint8_t period, std::uint8_t second);
    RETURN_CODE SetSMask(std::uint8_t mask);
    RETURN_CODE SetCMask(std::uint8_t mask);
    RETURN_CODE SetIBitMask(std::uint8_t mask, bool flag);
    RETURN_CODE SetNakCountReload(std::uint8_t reload);
    RETURN_CODE SetCError(std::uint8_t errors);
    RETURN_CODE SetPattern(std::uint32_t pattern);
    RETURN_CODE SetModifier(std::uint32_t modifier);

    ZELE_USB_DEVICE_SPEED GetDeviceSpeed() const { return m_DeviceSpeed; }
    bool IsMUTT() const;
    RETURN_CODE GetTransferCount(std::uint32_t* count);
    RETURN_CODE ControlRead(std::uint8_t* data, std::uint8_t length, CDriverEvent* event, std::uint32_t timeoutMs);
    RETURN_CODE ControlWrite(std::uint8_t* data, std::uint8_t length, CDriverEvent* event, std::uint32_t timeoutMs);
    RETURN_CODE ReOpenEndpoint();
    RETURN_CODE SuperMUTTWorkaroundForTimeout();
    RETURN_CODE SuperMUTTWorkaroundForTimeoutRestore();
    std::uint8_t GetEndpointIndex() const { return m_EndpointIndex; }
    std::uint32_t GetCapabilityBits() const { return m_CapabilityBits; }

protected:
    // The type entry of transfer type t (control, isochronous, bulk, interrupt).
    struct TypeEntry {
        bool supported = false;
        std::uint16_t maxPacketSize = 0;
        std::uint8_t maxBurst = 0;
        std::uint8_t maxMult = 0;
    };
    const TypeEntry* Entry(TS_USB_ENDPOINT_TYPE type) const;
    void CopyParent(CXhciDevice* parent);
    // Sends the change request, resending a failure up to five times.
    RETURN_CODE SendChange(const TEST_EP_CHANGE_INFO& info, bool withDelays);
    RETURN_CODE ReadVersionTwice();
    bool ParentIsMutt() const;

    std::uint8_t m_EndpointIndex = 0;
    std::uint8_t m_SMask = 0;
    std::uint8_t m_CMask = 0;
    std::uint8_t m_IBitMask = 0;
    std::uint8_t m_IBitFlag = 0;
    std::uint8_t m_SecondPeriod = 0;
    std::uint8_t m_DataToggleSource = 0xFF;
    std::uint8_t m_NakCountReload = 0;
    std::uint8_t m_Enabled = 1;
    std::uint8_t m_LoopBack = 0;
    std::uint32_t m_Pattern = 0;
    std::uint32_t m_Modifier = 0;
    std::uint8_t m_LoopBackPartner = 0;
    std::uint32_t m_CapabilityBits = 0;
    std::uint8_t m_SupportedResponseModes = 0;
    std::uint8_t m_ResponseMode = 0;
    bool m_Bound = false;
    TypeEntry m_Entries[4];
    std::uint8_t m_CapabilityFlags = 0;
    std::uint8_t m_ReportedAddress = 0;
};

class CUSB3TestDeviceEndPoint : public CTestDeviceEndPoint {
public:
    CUSB3TestDeviceEndPoint(CTSInterface* iface, CXhciTestDevice* parent, const TEST_EP_GEN_CAPABILITIES& caps,
                            std::uint8_t index, bool bound);

    using CEndPoint::SetBytesPerInterval;
    RETURN_CODE SetMaxBurst(std::uint8_t burst) override;
    RETURN_CODE SetBytesPerInterval() override;
    RETURN_CODE CheckRequirements(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed, EUsbDirection direction,
                                  std::uint32_t required, std::uint8_t burst, std::uint8_t mult) override;
    RETURN_CODE CommitChanges(bool a, bool b) override;
    RETURN_CODE UpdateRespondMode() override;
    RETURN_CODE ClearRespondMode() override;
    void SetDefaultValues() override;

private:
    RETURN_CODE SendRespondModeRates(std::uint16_t rate);
};

void ConvertUsbEndpointTypeToPipeXferType(TS_USB_ENDPOINT_TYPE in, TS_USB_ENDPOINT_TYPE* out);
