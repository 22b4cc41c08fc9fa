#pragma once
// The USB devices an enumeration found: CDevice as the USB helper and the
// suites see one, CXhciDevice as the xHCI test services keep it.
#include "buskit/ReturnCode.h"
#include "buskit/UsbDescriptors.h"
#include "hostprobe/device/UsbDeviceTypes.h"
#include "hostprobe/device/UsbRequests.h"
#include "hostprobe/engine/EnumerationTypes.h"

#include <cstdint>
#include <mutex>
#include <string>

class CDeviceNode;
class CDriverEvent;
class CEndPoint;
class CTSInterface;

class CDevice {
public:
    CDevice() = default;
    virtual ~CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;

    virtual CEndPoint* GetEndPoint(std::uint8_t index) = 0;
    virtual RETURN_CODE ControlVendorReadWrite(std::uint16_t length, void* buffer, EUsbDirection direction,
                                               std::uint32_t flags) = 0;
};

// The stages of a control transfer run step by step.
enum ZELE_SINGLE_STEP : std::uint8_t {
    SINGLE_STEP_SETUP = 1,
    SINGLE_STEP_DATA = 2,
    SINGLE_STEP_STATUS = 3,
};

struct TS_CONTROL_TRANSFER_SINGLE_STEP {
    std::uint8_t deviceAddress = 0;
    std::uint8_t parentHubAddress = 0;
    std::uint8_t parentHubPort = 0;
    std::uint8_t speed = 0;
    std::uint16_t maxPacketSize0 = 0;
    void* buffer = nullptr;
    std::uint32_t length = 0;
    ZELE_SINGLE_STEP step = SINGLE_STEP_SETUP;
    // 0 setup, 1 data, 2 status: the stage the driver carries out.
    std::uint32_t phase = 0;
    bool firstStep = false;
    std::uint32_t words[3] = {0, 0, 0};
};

class CXhciDevice : public CDevice {
public:
    CXhciDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString, std::uint8_t rootHubPort,
                std::uint8_t parentHubAddress, std::uint8_t parentHubPort, std::uint8_t slotId, void* ep0Handle);
    ~CXhciDevice() override;

    CEndPoint* GetEndPoint(std::uint8_t index) override;
    RETURN_CODE ControlVendorReadWrite(std::uint16_t length, void* buffer, EUsbDirection direction,
                                       std::uint32_t flags) override;

    // Identity and state.
    RETURN_CODE GetAddress(std::uint8_t* address) const;
    RETURN_CODE GetParentHubAddress(std::uint8_t* address) const;
    RETURN_CODE GetParentHubPort(std::uint8_t* port) const;
    RETURN_CODE GetPhysicalParentHubPort(std::uint8_t* port) const;
    RETURN_CODE GetMaxPacketSize0(std::uint16_t* size) const;
    RETURN_CODE GetDeviceType(TS_DEVICE_TYPE& type) const;
    RETURN_CODE GetDeviceSpeed(ZELE_USB_DEVICE_SPEED* speed) const;
    RETURN_CODE GetVidPidSerialNumber(std::uint16_t* vid, std::uint16_t* pid, std::uint16_t* serialIndex) const;
    void* GetEP0Handle() const { return m_EP0Handle; }
    RETURN_CODE SetAddress(std::uint8_t address);
    RETURN_CODE SetAddressRaw(std::uint8_t address);
    RETURN_CODE SetDeviceSpeed(ZELE_USB_DEVICE_SPEED speed);
    void UpdateDataMembers(CTSInterface* iface, std::uint16_t maxPacketSize0);
    void Update(ZEL_USB_DEVICE_DESCRIPTOR* descriptor);
    void SetDeviceType(const CDeviceCaps& caps);
    void SetNodeDeviceType(TS_DEVICE_TYPE type) { m_DeviceType = type; }
    static std::uint8_t CalcHubDepthFromRouteString(std::uint32_t routeString);
    RETURN_CODE GetDisplayString(const char*& text, bool rebuild);
    bool ResetAttachedDevice();
    bool DeleteSlot();
    // Hands the default endpoint and the slot to another object: this one frees neither.
    void ReleaseEndpointAndSlot()
    {
        m_EP0Handle = nullptr;
        m_SlotId = 0;
    }

    // Plain accessors of the identity fields.
    CTSInterface* GetTSInterface() const { return m_pInterface; }
    std::uint8_t GetSlotId() const { return m_SlotId; }
    std::uint32_t GetRouteString() const { return m_RouteString; }
    std::uint8_t GetRootHubPort() const { return m_RootHubPort; }
    std::uint8_t GetHubDepth() const { return m_HubDepth; }
    std::uint8_t GetSpeedByte() const { return m_Speed; }
    std::uint16_t GetVendorId() const { return m_idVendor; }
    std::uint16_t GetProductId() const { return m_idProduct; }
    std::uint32_t GetBcdUSB() const { return m_bcdUSB; }
    std::uint8_t GetDeviceProtocol() const { return m_bDeviceProtocol; }
    std::uint8_t GetConfigurationValue() const { return m_ConfigurationValue; }
    void SetConfigurationValue(std::uint8_t value) { m_ConfigurationValue = value; }
    CDeviceNode* GetDeviceNode() const { return m_pDeviceNode; }
    void SetDeviceNode(CDeviceNode* node) { m_pDeviceNode = node; }
    bool NeedsReEnumeration() const { return m_NeedsReEnumeration; }
    void SetNeedsReEnumeration(bool needed) { m_NeedsReEnumeration = needed; }
    bool IsTestDevice() const { return m_IsUsbCompliance; }
    bool IsHidDevice() const { return m_IsHid; }
    bool RemoteWakeupCapable() const { return m_RemoteWakeup; }
    // The USB device state the command services last brought the device to
    // (kept in the byte a new device starts with at 2, configured).
    EDeviceState GetRecordedState() const { return static_cast<EDeviceState>(m_ReservedByte); }
    void SetRecordedState(EDeviceState state) { m_ReservedByte = state; }
    // The class flags, by the names the display string shows.
    struct ClassFlags {
        bool usbCompliance, pd, hid, otg, uvc, mscBot, cbaf, mscUasp, phdc, billboard, auth, acb, bridge, uac3;
    };
    ClassFlags GetClassFlags() const
    {
        return {m_IsUsbCompliance, m_IsPD,      m_IsHid,  m_IsOTG, m_IsUVC,    m_IsMscBot, m_IsCBAF,
                m_IsMscUasp,       m_IsPHDC,    m_IsBillboard, m_IsAuth, m_IsACB, m_IsBridge, m_IsUAC3};
    }

    // Standard requests.
    static RETURN_CODE GetDescriptor(CXhciDevice* device, std::uint8_t type, std::uint8_t index,
                                     std::uint16_t wIndex, void* buffer, std::uint32_t length);
    RETURN_CODE GetConfiguration(std::uint8_t* value);
    RETURN_CODE SetConfiguration(std::uint8_t value);
    RETURN_CODE SetIsochDelay(std::uint16_t delay);
    RETURN_CODE SetHubDepth(std::uint8_t depth);
    RETURN_CODE SetInterface(std::uint8_t interfaceNumber, std::uint8_t alternateSetting);
    RETURN_CODE GetInterface(std::uint8_t* alternateSetting, std::uint8_t interfaceNumber);
    RETURN_CODE SetSEL(ZEL_USB_SET_SEL_BUFFER& sel);
    RETURN_CODE GetBatteryStatus(FW_USB_PD_BATTERY_STATUS& status, std::uint8_t battery);
    RETURN_CODE GetStatus(TS_RECIPIENT recipient, TS_GENERAL_REQUEST type, TS_USB_STATUS_TYPE statusType,
                          std::uint16_t wIndex, std::uint16_t length, void* buffer);
    RETURN_CODE GetStatus(TS_RECIPIENT recipient, std::uint16_t wIndex, std::uint16_t length, void* buffer);
    RETURN_CODE GetStatus(TS_RECIPIENT recipient, TS_GENERAL_REQUEST type, std::uint16_t wIndex,
                          std::uint16_t length, void* buffer);
    RETURN_CODE ClearFeature(TS_RECIPIENT recipient, TS_FEATURE_SELECTOR selector, std::uint8_t index);
    RETURN_CODE ClearFeature(TS_RECIPIENT recipient, TS_GENERAL_REQUEST type, std::uint8_t selector,
                             std::uint8_t index);
    RETURN_CODE SetFeature(TS_RECIPIENT recipient, TS_FEATURE_SELECTOR selector, std::uint8_t high,
                           std::uint8_t low);
    RETURN_CODE SetFeature(TS_RECIPIENT recipient, TS_FEATURE_SELECTOR selector, TS_TEST_MODE_SELECTOR mode,
                           std::uint8_t index);
    RETURN_CODE DisableRemoteWakeup();
    RETURN_CODE ClearDeviceFeature(TS_FEATURE_SELECTOR selector);
    RETURN_CODE ClearDeviceClassFeature(ZELE_HUB_PORT_FEATURE_SELECTOR selector);
    RETURN_CODE ClearEndPointHalt(std::uint8_t endpointAddress, bool keepState);
    RETURN_CODE EnableFunctionSuspend(std::uint8_t interfaceNumber);
    RETURN_CODE DisableFunctionSuspend(std::uint8_t interfaceNumber);
    RETURN_CODE EnableFunctionRemoteWakeup(std::uint8_t interfaceNumber, std::uint8_t options);
    RETURN_CODE DisableFunctionRemoteWakeup(std::uint8_t interfaceNumber, std::uint8_t options);
    RETURN_CODE SetDeviceFeature(TS_FEATURE_SELECTOR selector, const ZEL_WSTRUCT& w);
    RETURN_CODE SetDeviceFeature(TS_FEATURE_SELECTOR selector);
    RETURN_CODE SetPDFeaturePDWakeMask(std::uint8_t mask);
    RETURN_CODE SetPDFeatureChargingPolicy(std::uint8_t policy);
    RETURN_CODE SetTestMode(TS_TEST_MODE_SELECTOR mode);
    RETURN_CODE EnableRemoteWakeup();
    RETURN_CODE HaltEndPoint(std::uint8_t endpointAddress);
    RETURN_CODE SendControlRequest(USB_DEFAULT_PIPE_SETUP_PACKET& setup, void* data, std::uint16_t length,
                                   CDriverEvent* event);

    // Raw requests.
    RETURN_CODE DoDeviceRequest(TS_CONTROL_REQUEST request, void* endpointHandle, CDriverEvent* event,
                                std::uint32_t timeoutMs);
    RETURN_CODE DoDeviceRequestDebug(TS_CONTROL_REQUEST request, void* endpointHandle, CDriverEvent* event,
                                     std::uint32_t timeoutMs, std::uint32_t setupLength);
    RETURN_CODE DoControlTransferSingleStep(void* buffer, std::uint32_t length, ZELE_SINGLE_STEP step,
                                            std::uint32_t* first, std::uint32_t* second);
    RETURN_CODE DoControlTransferSingleStep(void* buffer, std::uint32_t a, std::uint32_t b, std::uint32_t c);

    // Serialises every control request of every device in the process.
    static std::mutex m_TheDeviceLock;

protected:
    static constexpr std::uint32_t kRequestTimeoutMs = 5000;
    // A control request; data is the IN or the OUT buffer by the direction. No
    // handle means the default pipe.
    RETURN_CODE Request(TS_RECIPIENT recipient, std::uint8_t type, EUsbDirection direction, std::uint8_t request,
                        std::uint16_t wValue, std::uint16_t wIndex, void* data, std::uint16_t length,
                        std::uint32_t flags = 0, void* handle = nullptr,
                        std::uint32_t timeoutMs = kRequestTimeoutMs);
    void FillSingleStep(TS_CONTROL_TRANSFER_SINGLE_STEP& record) const;
    // Names this device (address, parent, speed, slot) in a request.
    void Address(TS_CONTROL_REQUEST& request) const;

    bool m_NeedsReEnumeration = false;
    CTSInterface* m_pInterface = nullptr;
    // Class flags, in display-independent order.
    bool m_AlwaysSet = false;
    bool m_IsUsbCompliance = false;
    bool m_IsPD = false;
    bool m_IsHid = false;
    bool m_IsOTG = false;
    bool m_IsUVC = false;
    bool m_IsMscBot = false;
    bool m_IsCBAF = false;
    bool m_IsMscUasp = false;
    bool m_IsPHDC = false;
    bool m_IsBillboard = false;
    bool m_IsAuth = false;
    bool m_IsACB = false;
    bool m_IsBridge = false;
    bool m_IsUAC3 = false;
    bool m_RemoteWakeup = false;
    std::uint8_t m_Address = 0;
    std::uint8_t m_SlotId = 0;
    std::uint8_t m_ParentHubAddress = 0;
    std::uint32_t m_RouteString = 0;
    std::uint8_t m_RootHubPort = 0;
    std::uint8_t m_ParentHubPort = 0;
    std::uint8_t m_HubDepth = 0;
    std::uint8_t m_Speed = usb_speed::UnknownByte;
    TS_DEVICE_TYPE m_DeviceType = TS_DEVICE_TYPE_NONE;
    CDeviceNode* m_pDeviceNode = nullptr;
    std::uint16_t m_bMaxPacketSize0 = 0;
    std::uint16_t m_idProduct = 0;
    std::uint16_t m_idVendor = 0;
    std::uint16_t m_iSerialNumber = 0;
    std::uint8_t m_bDeviceProtocol = 0;
    std::uint32_t m_bcdUSB = 0;
    std::uint32_t m_Reserved[2] = {0, 0};
    std::uint8_t m_ReservedByte = 2;
    std::uint8_t m_ConfigurationValue = 0;
    void* m_EP0Handle = nullptr;
    std::string m_DisplayString;
};

class CXhciHIDDevice : public CXhciDevice {
public:
    CXhciHIDDevice(CTSInterface* iface, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                   ZELE_USB_DEVICE_SPEED speed, std::uint32_t routeString, std::uint8_t rootHubPort,
                   std::uint8_t parentHubAddress, std::uint8_t parentHubPort, std::uint8_t slotId, void* ep0Handle);

    RETURN_CODE GetHIDDescriptor(std::uint8_t interfaceNumber, void* buffer, std::uint32_t length);
    RETURN_CODE GetReportDescriptor(std::uint8_t interfaceNumber, void* buffer, std::uint32_t length);
    RETURN_CODE GetPhysicalDescriptor(std::uint8_t interfaceNumber, std::uint8_t index, void* buffer,
                                      std::uint32_t length);
    RETURN_CODE GetReport(std::uint8_t interfaceNumber, std::uint8_t reportType, std::uint8_t reportId, void* buffer,
                          std::uint32_t length);
    RETURN_CODE SetReport(std::uint8_t interfaceNumber, std::uint8_t reportType, std::uint8_t reportId, void* buffer,
                          std::uint32_t length);
    RETURN_CODE GetIdle(std::uint8_t interfaceNumber, std::uint8_t reportId, void* buffer);
    RETURN_CODE SetIdle(std::uint8_t interfaceNumber, std::uint8_t duration, std::uint8_t reportId);
    RETURN_CODE GetProtocol(std::uint8_t interfaceNumber, void* buffer);
    RETURN_CODE SetBootProtocol(std::uint8_t interfaceNumber);
    RETURN_CODE SetReportProtocol(std::uint8_t interfaceNumber);
};
