#pragma once
// CTSInterface: the driver interface of one host controller, as the device
// tree, the enumeration engine and the facade see it.
#include "buskit/ReturnCode.h"
#include "hostprobe/device/UsbDeviceTypes.h"
#include "hostprobe/device/UsbRequests.h"
#include "hostprobe/engine/EnumerationTypes.h"
#include "kernelgate/GateRecords.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CDeviceNode;
class CDriverEvent;
class CGateBase;
class CHostController;
class CPort;
class CXhciDevice;
struct TS_CONTROL_TRANSFER_SINGLE_STEP;

// One range of root ports that share a protocol revision.
#pragma pack(push, 1)
struct ZEL_PortListStruct {
    std::uint8_t compatiblePortOffset; // first root port of the range, 1-based
    std::uint8_t compatiblePortCount;
    std::uint8_t majorRevision;
    std::uint8_t minorRevision;
};
#pragma pack(pop)
static_assert(sizeof(ZEL_PortListStruct) == 4);

// The descriptor buffer handed out by the reset-test enumeration.
using UCharArrayPtr = std::unique_ptr<std::uint8_t[], std::function<void(const std::uint8_t*)>>;

class CTSInterface {
public:
    explicit CTSInterface(bool fullDeviceAccess);
    virtual ~CTSInterface();
    CTSInterface(const CTSInterface&) = delete;
    CTSInterface& operator=(const CTSInterface&) = delete;

    virtual RETURN_CODE IsValid() = 0;
    virtual RETURN_CODE Read(void* handle, void* buffer, std::uint32_t length, CDriverEvent* event,
                             std::uint32_t timeoutMs, TS_USB_ENDPOINT_TYPE type, std::uint8_t option,
                             std::uint32_t isoPacketSize, std::uint32_t isoBaseBuffer, std::uint32_t isoStartTime,
                             std::uint32_t flags) = 0;
    virtual RETURN_CODE Write(void* handle, void* buffer, std::uint32_t length, CDriverEvent* event,
                              std::uint32_t timeoutMs, TS_USB_ENDPOINT_TYPE type, std::uint8_t option,
                              std::uint32_t isoPacketSize, std::uint32_t isoBaseBuffer, std::uint32_t isoStartTime,
                              std::uint32_t flags) = 0;
    virtual RETURN_CODE ReadRegister(ZEL_REG_SELECTOR selector, std::uint32_t& value) = 0;
    virtual RETURN_CODE WriteRegister(ZEL_REG_SELECTOR selector, std::uint32_t value) = 0;
    virtual RETURN_CODE ReadRegister64(ZEL_REG_SELECTOR selector, std::uint64_t& value);
    virtual RETURN_CODE WriteRegister64(ZEL_REG_SELECTOR selector, std::uint64_t value);
    virtual RETURN_CODE ReadConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer);
    virtual RETURN_CODE WriteConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer);
    virtual RETURN_CODE SelectHostController(std::uint32_t index);
    // A new NUL-terminated text, freed by the caller with delete[].
    virtual char* GetHostControllerID() = 0;
    virtual RETURN_CODE GetHostInfoExt(std::uint16_t& vendorId, std::uint16_t& deviceId, std::uint8_t& revision,
                                       std::uint16_t& interfaceVersion);
    virtual RETURN_CODE GetNumberOfHCPorts(std::uint32_t& ports) = 0;
    virtual RETURN_CODE Get20And30PortAssignments(std::vector<ZEL_PortListStruct>& ranges);
    virtual RETURN_CODE HcSetPortFeature(std::uint8_t port, ZELE_HUB_PORT_FEATURE_SELECTOR selector,
                                         TS_TEST_MODE_SELECTOR testMode, TS_PORT_INDICATOR_MODE indicator) = 0;
    virtual RETURN_CODE HcSetPortFeature(std::uint8_t port, ZELE_HUB_PORT_FEATURE_SELECTOR selector,
                                         std::uint8_t value, std::uint8_t flag) = 0;
    virtual RETURN_CODE HcClearPortFeature(std::uint8_t port, ZELE_HUB_PORT_FEATURE_SELECTOR selector) = 0;
    virtual RETURN_CODE Enumerate(std::uint32_t portCount, CDeviceNode** root, std::uint8_t* embeddedHub,
                                  EnumType mode, PromptConnectType prompt, std::uint32_t timeoutMs) = 0;
    virtual RETURN_CODE EnumerateNoEnum(std::uint32_t portCount, CDeviceNode** root, std::uint8_t* flag) = 0;
    virtual RETURN_CODE ReEnumerateHostPort(CDeviceNode* rootNode, std::uint8_t port, EDeviceState state,
                                            CDeviceNode** node, bool noReset, bool warmReset) = 0;
    virtual RETURN_CODE ReEnumerateHubPort(CDeviceNode* hubNode, std::uint8_t port, EDeviceState state,
                                           CDeviceNode** node, bool noReset, bool warmReset) = 0;
    virtual RETURN_CODE HCReset() = 0;
    virtual RETURN_CODE GetDevNotification(_DEV_NOTIFICATION_TYPE* notification, CDriverEvent* event) = 0;
    virtual RETURN_CODE ResetEndPoint(std::uint8_t slotId, std::uint8_t endpointNumber, std::uint8_t directionIn,
                                      bool keepState);
    virtual void* OpenEndPointHandleXHCI(std::uint8_t slotId, std::uint8_t port, std::uint8_t endpointNumber,
                                         std::uint8_t directionIn, std::uint8_t transferType,
                                         std::uint32_t maxPacketSize, std::uint8_t maxBurst,
                                         std::uint16_t bytesPerInterval, std::uint8_t interval, std::uint8_t mult,
                                         std::uint8_t hubFlag, std::uint8_t hubPorts, std::uint8_t errorCount);
    virtual RETURN_CODE CloseEndPointHandle(void* handle, std::uint32_t endpointAddress, TS_USB_ENDPOINT_TYPE type);
    virtual RETURN_CODE OpenStreamsHandles(std::uint8_t slotId, std::uint8_t port, std::uint8_t endpointNumber,
                                           std::uint8_t directionIn, std::uint8_t transferType,
                                           std::uint32_t maxPacketSize, std::uint8_t maxBurst,
                                           std::uint16_t bytesPerInterval, std::uint8_t interval, std::uint8_t mult,
                                           std::uint8_t hubFlag, std::uint8_t hubPorts,
                                           std::uint16_t streamParameter, std::uint16_t streams, void** handles);
    virtual RETURN_CODE CloseStreamsHandles(void* handle);
    virtual RETURN_CODE DoRequest(TS_CONTROL_REQUEST& request, void* handle, CDriverEvent* event,
                                  std::uint32_t timeoutMs) = 0;
    virtual RETURN_CODE DoRequestDebug(TS_CONTROL_REQUEST& request, void* handle, CDriverEvent* event,
                                       std::uint32_t timeoutMs, std::uint32_t setupLength);
    virtual RETURN_CODE DoControlTransferSingleStep(TS_CONTROL_TRANSFER_SINGLE_STEP* step);
    virtual RETURN_CODE DoControlTransferSingleStep(void* handle, TS_CONTROL_TRANSFER_SINGLE_STEP* step,
                                                    std::uint32_t* first, std::uint32_t* second);
    virtual RETURN_CODE RestartTransfer(void* handle);
    virtual bool CheckForMissedMicroFrame(std::uint32_t status);
    virtual bool CheckForTransactionError(std::uint32_t status);
    virtual RETURN_CODE EnableAsynchAdvanceInterrupt();
    virtual RETURN_CODE DisableAsynchAdvanceInterrupt();
    virtual RETURN_CODE EnableFLRollOverInterrupt();
    virtual RETURN_CODE DisableFLRollOverInterrupt();
    virtual RETURN_CODE StopAsyncList();
    virtual RETURN_CODE StartAsyncList();
    virtual RETURN_CODE StopPeriodicList();
    virtual RETURN_CODE StartPeriodicList();
    virtual RETURN_CODE CancelIo(CDriverEvent* event);
    virtual RETURN_CODE ResetAttachedDevice(std::uint8_t port);
    virtual RETURN_CODE DeleteSlot(std::uint8_t slotId);
    virtual RETURN_CODE SetDefaultDeviceState(std::uint8_t slotId);
    virtual RETURN_CODE EnumerateSetAddress(std::uint8_t slotId, std::uint8_t* address);
    virtual RETURN_CODE ResetRootHubPort(std::uint8_t port);
    virtual RETURN_CODE GetEndpointState(void* handle, std::uint8_t* state);
    virtual RETURN_CODE ClearIsochCounters(void* handle);
    virtual RETURN_CODE CheckIsochUnderrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts);
    virtual RETURN_CODE CheckIsochOverrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts);
    virtual RETURN_CODE EvaluateContext(void* handle, std::uint16_t maxPacketSize);
    virtual RETURN_CODE EvaluateContext(ZEL_XHCI_ENUMERATE* record);
    virtual RETURN_CODE SetHubParameters(ZEL_XHCI_ENUMERATE* record);
    virtual RETURN_CODE GetMaxPSA(std::uint32_t& size);
    virtual RETURN_CODE GetMaxStreamsDriver(std::uint32_t& streams);
    virtual RETURN_CODE GetDriverVersion(std::uint32_t& version);
    virtual RETURN_CODE EnumerateDeviceForResetTest(CPort* port, std::uint8_t rootPort, std::uint8_t portNumber,
                                                    ZELE_USB_DEVICE_SPEED speed, std::uint8_t stopAfter,
                                                    std::uint16_t& bcdUSB, std::uint32_t routeString,
                                                    UCharArrayPtr& bos);
    virtual void DeleteUCHARArray(std::uint8_t* array);
    virtual RETURN_CODE Write80();
    virtual void GetTransferStatus(CDriverEvent* event, std::uint32_t* status);
    virtual RETURN_CODE GetDescriptorOnlyOnHubPort(CXhciDevice* hub, std::uint8_t port);
    virtual RETURN_CODE GetDescriptorOnlyOnHostPort(std::uint8_t port, CDeviceNode* rootNode);

    bool PromptDuringConnectEnabled() const { return m_PromptDuringConnect; }
    bool SupportsFullDeviceAccess() const { return m_FullDeviceAccess; }
    TS_STACK_NAME GetStackType() const { return m_StackType; }
    void SetStackType(TS_STACK_NAME stack) { m_StackType = stack; }
    bool MultiTTEnumeration() const { return m_MultiTTEnumeration; }
    void SetMultiTTEnumeration(bool enabled) { m_MultiTTEnumeration = enabled; }
    CHostController* GetHostController() const { return m_pHostController; }
    void SetHostController(CHostController* controller) { m_pHostController = controller; }

    // Decodes the driver's transfer status word into a RETURN_CODE; tolerant
    // decoding takes a short transfer as plain success.
    static RETURN_CODE DecodeAsyncReadWriteStatus(std::uint32_t status, bool tolerant);
    RETURN_CODE GetEventStatus(CDriverEvent& event, bool tolerant);
    void PrepTransferRequest(_XHCI_TRANSFER_REQUEST& request, void* handle, std::uint32_t direction,
                             std::uint32_t setup0, std::uint32_t wValue, std::uint32_t wIndex, std::uint32_t length,
                             void* buffer, std::uint32_t flags) const;
    // The firmware kind of a compliance test device that still needs its
    // firmware: 0 FX, 1 FX2, 2 not such a device.
    static std::uint32_t SearchFWTable(ZELE_USB_DEVICE_SPEED speed, std::uint16_t vendorId, std::uint16_t productId);
    // The next descriptor of a type in a packed block; remaining counts the
    // bytes from the current position and is kept up to date.
    static void* FindDescriptorType(std::uint8_t type, void* data, std::uint16_t* remaining);
    static void UCharArrayDeleter(const std::uint8_t* array);

protected:
    // Byte 0xBF of a request: forced by flags bits 4 and 5, else the default.
    std::uint8_t DefaultRequestByte(std::uint32_t flags) const;

    TS_STACK_NAME m_StackType = TS_STACK_XHCI;
    bool m_MultiTTEnumeration = false;
    bool m_PromptDuringConnect = false;
    bool m_DefaultRequest = false;
    CGateBase* m_pGate = nullptr;
    CHostController* m_pHostController = nullptr;
    bool m_Valid = false;
    bool m_FullDeviceAccess = false;
};

// The port ranges of an interface, read at construction.
class CPortListWrapper : public std::vector<ZEL_PortListStruct> {
public:
    explicit CPortListWrapper(CTSInterface* iface);
};

// Transfer flags of requests (bits of the flags word).
namespace transfer_flags {
inline constexpr std::uint32_t Flag0 = 1u << 0;
inline constexpr std::uint32_t Flag2 = 1u << 2;
inline constexpr std::uint32_t Flag3 = 1u << 3;
inline constexpr std::uint32_t ForceDefaultRequest = 1u << 4;
inline constexpr std::uint32_t ClearDefaultRequest = 1u << 5;
inline constexpr std::uint32_t Flag6 = 1u << 6;
inline constexpr std::uint32_t Tolerant = 1u << 7;
} // namespace transfer_flags
