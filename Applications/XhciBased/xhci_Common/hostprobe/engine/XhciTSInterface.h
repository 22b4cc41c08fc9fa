#pragma once
// CXHCITSInterface: the driver interface of one xHCI controller over its
// compliance driver's gate object, with the control-request and enumeration
// engine.
#include "hostprobe/engine/TSInterface.h"

#include <cstdint>
#include <memory>

class CDriverHandles;
class CKernelGate;
class CXHCIIoThread;
class CXhciHubDevice;

// The record one single-step enumeration works on; zeroed by the caller.
struct SingleStepEnum {
    std::uint64_t reserved = 0;
    CDeviceNode* parent = nullptr;
    std::uint8_t rootPort = 0;
    std::uint8_t parentHubAddress = 0;
    std::uint8_t portOnParent = 0;
    std::uint8_t speed = 0;
    CDeviceNode* node = nullptr;
    ZEL_XHCI_ENUMERATE record{};
    ZEL_USB_DEVICE_DESCRIPTOR descriptor{};
    std::uint8_t addressStepPort = 0;
};

class CXHCITSInterface : public CTSInterface {
public:
    explicit CXHCITSInterface(CDriverHandles* handles);
    ~CXHCITSInterface() override;

    // Construction and lifetime.
    RETURN_CODE IsValid() override;
    CKernelGate* GetKernelGate() const;
    RETURN_CODE SetPrimitiveMode(bool primitive);
    RETURN_CODE WaitForInterrupt(std::uint32_t timeoutMs, std::uint32_t& interrupts);
    bool CurrentHostIsPCIEnumerated() const;

    // Registers, configuration space and identity.
    RETURN_CODE ReadRegister(ZEL_REG_SELECTOR selector, std::uint32_t& value) override;
    RETURN_CODE WriteRegister(ZEL_REG_SELECTOR selector, std::uint32_t value) override;
    RETURN_CODE ReadRegister64(ZEL_REG_SELECTOR selector, std::uint64_t& value) override;
    RETURN_CODE WriteRegister64(ZEL_REG_SELECTOR selector, std::uint64_t value) override;
    RETURN_CODE ReadConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer) override;
    RETURN_CODE WriteConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer) override;
    char* GetHostControllerID() override;
    RETURN_CODE GetHostInfoExt(std::uint16_t& vendorId, std::uint16_t& deviceId, std::uint8_t& revision,
                               std::uint16_t& interfaceVersion) override;
    RETURN_CODE GetControllerInfo(std::uint32_t& value, bool& first, bool& second);
    RETURN_CODE GetNumberOfHCPorts(std::uint32_t& ports) override;
    RETURN_CODE GetMaxPSA(std::uint32_t& size) override;
    RETURN_CODE Get20And30PortAssignments(std::vector<ZEL_PortListStruct>& ranges) override;
    RETURN_CODE GetCurrentMFIndex(std::uint32_t& index);
    RETURN_CODE GetNumberOfHCDeviceSlots(std::uint32_t& slots);

    // Root-port features on PORTSC and PORTPMSC.
    RETURN_CODE HcSetPortFeature(std::uint8_t port, ZELE_HUB_PORT_FEATURE_SELECTOR selector,
                                 TS_TEST_MODE_SELECTOR testMode, TS_PORT_INDICATOR_MODE indicator) override;
    RETURN_CODE HcSetPortFeature(std::uint8_t port, ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t value,
                                 std::uint8_t flag) override;
    RETURN_CODE HcClearPortFeature(std::uint8_t port, ZELE_HUB_PORT_FEATURE_SELECTOR selector) override;

    // Controller, slots and endpoints.
    RETURN_CODE HCReset() override;
    RETURN_CODE DeleteSlot(std::uint8_t slotId) override;
    RETURN_CODE SetDefaultDeviceState(std::uint8_t slotId) override;
    RETURN_CODE ResetRootHubPort(std::uint8_t port) override;
    RETURN_CODE ResetAttachedDevice(std::uint8_t port) override;
    RETURN_CODE GetEndpointState(void* handle, std::uint8_t* state) override;
    RETURN_CODE GetDriverVersion(std::uint32_t& version) override;
    RETURN_CODE Write80() override;
    RETURN_CODE CloseEndPointHandle(void* handle, std::uint32_t endpointAddress, TS_USB_ENDPOINT_TYPE type) override;
    RETURN_CODE ResetEndPoint(std::uint8_t slotId, std::uint8_t endpointNumber, std::uint8_t directionIn,
                              bool keepState) override;
    void* OpenEndPointHandleXHCI(std::uint8_t slotId, std::uint8_t port, std::uint8_t endpointNumber,
                                 std::uint8_t directionIn, std::uint8_t transferType, std::uint32_t maxPacketSize,
                                 std::uint8_t maxBurst, std::uint16_t bytesPerInterval, std::uint8_t interval,
                                 std::uint8_t mult, std::uint8_t hubFlag, std::uint8_t hubPorts,
                                 std::uint8_t errorCount) override;
    RETURN_CODE OpenStreamsHandles(std::uint8_t slotId, std::uint8_t port, std::uint8_t endpointNumber,
                                   std::uint8_t directionIn, std::uint8_t transferType, std::uint32_t maxPacketSize,
                                   std::uint8_t maxBurst, std::uint16_t bytesPerInterval, std::uint8_t interval,
                                   std::uint8_t mult, std::uint8_t hubFlag, std::uint8_t hubPorts,
                                   std::uint16_t streamParameter, std::uint16_t streams, void** handles) override;
    RETURN_CODE CloseStreamsHandles(void* handle) override;
    RETURN_CODE ClearIsochCounters(void* handle) override;
    RETURN_CODE CheckIsochUnderrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts) override;
    RETURN_CODE CheckIsochOverrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts) override;
    RETURN_CODE GetMaxStreamsDriver(std::uint32_t& streams) override;
    RETURN_CODE AllocateBuffer(std::uint32_t size, std::uint32_t flags, void*& address, void*& handle,
                               std::uint64_t& physical);
    RETURN_CODE FreeBuffer(void* handle);
    RETURN_CODE ReadBuffer(void* handle, std::uint32_t offset, std::uint32_t length, void* data);
    RETURN_CODE WriteBuffer(void* handle, std::uint32_t offset, std::uint32_t length, const void* data);
    RETURN_CODE EvaluateContext(void* handle, std::uint16_t maxPacketSize) override;
    RETURN_CODE EvaluateContext(ZEL_XHCI_ENUMERATE* record) override;
    RETURN_CODE SetHubParameters(ZEL_XHCI_ENUMERATE* record) override;
    RETURN_CODE GetDevNotification(_DEV_NOTIFICATION_TYPE* notification, CDriverEvent* event) override;

    // Transfers.
    RETURN_CODE Read(void* handle, void* buffer, std::uint32_t length, CDriverEvent* event, std::uint32_t timeoutMs,
                     TS_USB_ENDPOINT_TYPE type, std::uint8_t option, std::uint32_t isoPacketSize,
                     std::uint32_t isoBaseBuffer, std::uint32_t isoStartTime, std::uint32_t flags) override;
    RETURN_CODE Write(void* handle, void* buffer, std::uint32_t length, CDriverEvent* event, std::uint32_t timeoutMs,
                      TS_USB_ENDPOINT_TYPE type, std::uint8_t option, std::uint32_t isoPacketSize,
                      std::uint32_t isoBaseBuffer, std::uint32_t isoStartTime, std::uint32_t flags) override;
    RETURN_CODE RestartTransfer(void* handle) override;
    RETURN_CODE DoControlTransferSingleStep(TS_CONTROL_TRANSFER_SINGLE_STEP* step) override;
    RETURN_CODE DoControlTransferSingleStep(void* handle, TS_CONTROL_TRANSFER_SINGLE_STEP* step,
                                            std::uint32_t* first, std::uint32_t* second) override;
    RETURN_CODE EnableAsynchAdvanceInterrupt() override;
    RETURN_CODE DisableAsynchAdvanceInterrupt() override;
    RETURN_CODE EnableFLRollOverInterrupt() override;
    RETURN_CODE DisableFLRollOverInterrupt() override;
    RETURN_CODE StopAsyncList() override;
    RETURN_CODE StartAsyncList() override;
    RETURN_CODE StopPeriodicList() override;
    RETURN_CODE StartPeriodicList() override;

    // Control requests on a default endpoint.
    RETURN_CODE SendRequest(void* handle, std::uint32_t direction, std::uint32_t setup0, std::uint32_t wValue,
                            std::uint32_t wIndex, std::uint32_t length, void* buffer, CDriverEvent* event,
                            std::uint32_t timeoutMs, std::uint32_t flags, bool log);
    _XHCI_TRANSFER_REQUEST* PrepTransferRequestDebug(void* handle, std::uint32_t direction, std::uint32_t setup0,
                                                     std::uint32_t wValue, std::uint32_t wIndex,
                                                     std::uint32_t length, void* buffer, std::uint32_t flags,
                                                     std::uint32_t setupLength);
    RETURN_CODE SendRequestDebug(void* handle, std::uint32_t direction, std::uint32_t setup0, std::uint32_t wValue,
                                 std::uint32_t wIndex, std::uint32_t length, void* buffer, CDriverEvent* event,
                                 std::uint32_t timeoutMs, std::uint32_t flags, std::uint32_t setupLength);
    RETURN_CODE DoRequest(TS_CONTROL_REQUEST& request, void* handle, CDriverEvent* event,
                          std::uint32_t timeoutMs) override;
    RETURN_CODE DoRequestDebug(TS_CONTROL_REQUEST& request, void* handle, CDriverEvent* event,
                               std::uint32_t timeoutMs, std::uint32_t setupLength) override;
    RETURN_CODE USB_XHCI_GetDescriptor(void* handle, std::uint8_t type, std::uint8_t index, std::uint32_t length,
                                       void* buffer);
    RETURN_CODE USB_XHCI_GetHubDescriptor(void* handle, std::uint8_t type, std::uint8_t index, std::uint32_t length,
                                          void* buffer);
    RETURN_CODE USB_XHCI_SetAddress(void* handle, std::uint8_t address);
    RETURN_CODE USB_XHCI_SetConfiguration(void* handle, std::uint8_t configuration);
    RETURN_CODE USB_XHCI_SetHubDepth(void* handle, std::uint8_t depth);
    RETURN_CODE USB_XHCI_SetInterface(void* handle, std::uint8_t alternateSetting, std::uint8_t interfaceNumber);
    RETURN_CODE USB_XHCI_GetPortStatus(void* handle, std::uint8_t port, std::uint16_t length, void* buffer);
    RETURN_CODE USB_XHCI_GetPortExtendedStatus(void* handle, std::uint8_t port, void* buffer);
    RETURN_CODE USB_XHCI_SetPortFeature(void* handle, ZELE_HUB_PORT_FEATURE_SELECTOR feature, std::uint8_t port);
    RETURN_CODE USB_XHCI_ClearPortFeature(void* handle, ZELE_HUB_PORT_FEATURE_SELECTOR feature, std::uint8_t port);

    // Enumeration.
    RETURN_CODE Enumerate(std::uint32_t portCount, CDeviceNode** root, std::uint8_t* embeddedHub, EnumType mode,
                          PromptConnectType prompt, std::uint32_t timeoutMs) override;
    RETURN_CODE EnumerateNoEnum(std::uint32_t portCount, CDeviceNode** root, std::uint8_t* flag) override;
    RETURN_CODE EnumerateDevice(CDeviceNode* searchRoot, CDeviceNode* parent, std::uint8_t rootPort,
                                std::uint8_t parentHubAddress, std::uint8_t portOnParent, ZELE_USB_DEVICE_SPEED speed,
                                CDeviceNode** node, bool& reenumerate, EDeviceState state, EnumType mode);
    RETURN_CODE EnumerateSetAddress(std::uint8_t slotId, std::uint8_t* address) override;
    void EvaluateAttachedDevices(EnumType mode, bool& found, bool& done) const;
    bool PromptDuringEnum(PromptConnectType prompt) const;
    static std::uint32_t PortSpeedToUsbSpeed(std::uint32_t portSpeedId);
    // The node below root whose device hangs on rootPort at routeString, or null.
    static CDeviceNode* FindEnumeratedDevice(CDeviceNode* root, std::uint8_t rootPort, std::uint32_t routeString);

    // Device and hub creation.
    RETURN_CODE ConfigureAndCreateDevice(CDeviceNode* parent, std::uint8_t slotId, CDeviceNode** node,
                                         std::uint32_t routeString, std::uint8_t rootPort,
                                         std::uint8_t parentHubAddress, std::uint8_t parentHubPort,
                                         ZELE_USB_DEVICE_SPEED speed, void* ep0Handle, EDeviceState state,
                                         std::uint8_t address, EnumType mode);
    RETURN_CODE ConfigureAndCreateDeviceExerciser(ZEL_USB_DEVICE_DESCRIPTOR& descriptor, CDeviceNode* parent,
                                                  std::uint8_t slotId, CDeviceNode** node, std::uint32_t routeString,
                                                  std::uint8_t rootPort, std::uint8_t parentHubAddress,
                                                  std::uint8_t parentHubPort, ZELE_USB_DEVICE_SPEED speed,
                                                  void* ep0Handle, EDeviceState state, std::uint8_t address,
                                                  EnumType mode);
    CXhciDevice* CreateDevice(void* ep0Handle, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                              std::uint32_t routeString, std::uint8_t rootPort, std::uint8_t parentHubAddress,
                              std::uint8_t parentHubPort, ZELE_USB_DEVICE_SPEED speed, std::uint8_t slotId,
                              CDeviceCaps& caps, bool& isHub);
    CXhciHubDevice* CreateHubDevice(void* ep0Handle, std::uint8_t address, ZEL_USB_DEVICE_DESCRIPTOR* descriptor,
                                    std::uint32_t routeString, std::uint8_t rootPort, std::uint8_t parentHubAddress,
                                    std::uint8_t parentHubPort, ZELE_USB_DEVICE_SPEED speed, std::uint8_t slotId,
                                    bool hubInterfaceSearch);
    std::uint8_t DetectDeviceConnectedToHubPort(void* hubEp0Handle, std::uint8_t port, ZELE_USB_DEVICE_SPEED hubSpeed);

    // Single-step enumeration.
    RETURN_CODE SingleStepInitHostPorts(CDeviceNode** root);
    RETURN_CODE SingleStepConnectDeviceInit(SingleStepEnum& step, std::uint8_t rootPort, std::uint8_t parentHubAddress,
                                            std::uint8_t portOnParent, ZELE_USB_DEVICE_SPEED speed,
                                            std::uint32_t routeString);
    RETURN_CODE SingleStepConnectDeviceGetEP0(SingleStepEnum& step, CXhciDevice** device);
    RETURN_CODE SingleStepConnectDeviceGetDescriptor(SingleStepEnum& step);
    RETURN_CODE SingleStepConnectDeviceEvaluateContextForMaxPacketSize(SingleStepEnum& step);
    RETURN_CODE SingleStepConnectDeviceAddressDevice(SingleStepEnum& step);
    RETURN_CODE SingleStepConnectDeviceEvaluateContextForHub(SingleStepEnum& step);
    RETURN_CODE SingleStepUpdateDeviceInstanceToHub(SingleStepEnum& step, CXhciDevice** device);
    RETURN_CODE SingleStepConnectUpdateNode(SingleStepEnum& step);

    // Re-enumeration, reset-test enumeration and descriptor-only reads.
    RETURN_CODE ReEnumerateHostPort(CDeviceNode* rootNode, std::uint8_t port, EDeviceState state, CDeviceNode** node,
                                    bool noReset, bool warmReset) override;
    RETURN_CODE ReEnumerateHubPort(CDeviceNode* hubNode, std::uint8_t port, EDeviceState state, CDeviceNode** node,
                                   bool noReset, bool warmReset) override;
    RETURN_CODE EnumerateDeviceForResetTest(CPort* port, std::uint8_t rootPort, std::uint8_t portNumber,
                                            ZELE_USB_DEVICE_SPEED speed, std::uint8_t stopAfter,
                                            std::uint16_t& bcdUSB, std::uint32_t routeString,
                                            UCharArrayPtr& bos) override;
    RETURN_CODE GetDescriptorOnlyOnHostPort(std::uint8_t port, CDeviceNode* rootNode) override;
    RETURN_CODE GetDescriptorOnlyOnHubPort(CXhciDevice* hub, std::uint8_t port) override;

private:
    RETURN_CODE PortStatus(std::uint8_t port, std::uint32_t& portsc);
    RETURN_CODE WritePortStatus(std::uint8_t port, std::uint32_t portsc);
    RETURN_CODE ReadPortRegister(std::uint8_t port, std::uint32_t offset, std::uint32_t& value);
    RETURN_CODE WritePortRegister(std::uint8_t port, std::uint32_t offset, std::uint32_t value);
    RETURN_CODE RunHubWalk(CDeviceNode* searchRoot, CDeviceNode* hubNode, bool newHub, void* handle,
                           std::uint8_t rootPort, ZELE_USB_DEVICE_SPEED speed, CDeviceNode** node,
                           bool& reenumerate, EDeviceState state, EnumType mode);
    RETURN_CODE ControllerSetUp(std::uint32_t& portCount, CDeviceNode** root, bool scanning);
    // Brings a root port whose device asked for re-enumeration back to enabled.
    void RecoverReattachedRootPort(std::uint8_t port, std::uint32_t connectPolls, std::uint32_t enablePolls,
                                   std::uint32_t pollWaitMs);
    void ClearEnumerationState();
    static void FindTransactionTranslator(CDeviceNode* node, std::uint8_t portOnParent, ZELE_USB_DEVICE_SPEED speed,
                                          std::uint8_t& ttPort, std::uint8_t& ttSlot);

    std::unique_ptr<CKernelGate> m_Gate;
    bool m_PrimitiveMode = false;
    std::unique_ptr<CXHCIIoThread> m_IoThread;
    // Enumeration state, cleared at the start of every Enumerate.
    bool m_PeripheralFound = false;
    bool m_DeviceFound = false;
    bool m_HubFound = false;
    std::uint8_t m_TunneledDevices = 0;
    std::uint8_t m_TunneledComplianceDevices = 0;
    std::uint8_t m_TunneledExercisers = 0;
};
