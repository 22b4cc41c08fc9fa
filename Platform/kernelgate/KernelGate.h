#pragma once
// libkernelgate: the I/O-control library of the xHCI compliance driver. Driver
// handles open the driver's instances (one per xHCI controller); one gate
// object per controller carries out the driver's operations.
#include "kernelgate/GateRecords.h"
#include "groundwork/ZelUuid.h"

#include <cstdint>
#include <memory>

class CDriverEvent; // the caller's completion event; the library keeps only its identity
class CKernelGate;

namespace kernelgate {
class ControllerBackend;
}

// The driver's instances of one interface.
class CDriverHandles {
public:
    CDriverHandles(const ZelUuid& interfaceId, bool presentOnly);
    ~CDriverHandles();
    CDriverHandles(const CDriverHandles&) = delete;
    CDriverHandles& operator=(const CDriverHandles&) = delete;

    unsigned int GetNoOfControllers() const;

private:
    friend class CKernelGate;
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

class CGateBase {
public:
    virtual ~CGateBase();
    bool InitCompleted() const { return m_InitCompleted; }

protected:
    bool m_InitCompleted = false;
};

// Operations on one controller; true means the driver carried the operation out.
class CKernelGate : public CGateBase {
public:
    // The interface identifier the driver's instances are opened by.
    static const ZelUuid Guid;
    // Capacity of GetHostControllerID's buffer, in characters.
    static constexpr unsigned int kHostControllerIdLength = 101;
    // What GetDriverVersion reports.
    static constexpr std::uint32_t kDriverVersion = 0x0100050F;

    // RootPortControl operations.
    enum RootPortOperation : std::uint32_t {
        PortReset = 0,
        PortPower = 1,
        PortWrite = 4,
        PortWarmReset = 9,
    };

    explicit CKernelGate(CDriverHandles* handles);
    ~CKernelGate() override;
    CKernelGate(const CKernelGate&) = delete;
    CKernelGate& operator=(const CKernelGate&) = delete;

    virtual bool SelectHostController(std::uint32_t index);

    virtual bool AccessRegister(ZEL_REG_SELECTOR selector, std::uint32_t* value, bool read);
    virtual bool AccessRegister64(ZEL_REG_SELECTOR selector, std::uint64_t* value, bool read);
    virtual bool AccessConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer, bool read);
    virtual bool GetHostControllerID(wchar_t* buffer);
    virtual bool GetHostInfoExt(ZEL_HOST_INFO_EXT* info);
    virtual bool GetControllerInfo(std::uint32_t& pageSize, std::uint8_t* addressing64, std::uint8_t* contextSize64);

    // Completion writes the 32-bit status word the request points to.
    virtual bool SendRequest(_XHCI_TRANSFER_REQUEST* request);
    virtual bool Transfer(_XHCI_TRANSFER_REQUEST* request);
    virtual bool DoControlTransferSingleStep(_XHCI_TRANSFER_REQUEST* request);

    virtual bool HCReset();
    virtual bool DeleteSlot(std::uint8_t slotId);
    virtual bool SetDefaultDeviceState(std::uint8_t slotId);
    virtual bool EnableSlot(ZEL_XHCI_ENUMERATE* record, std::uint32_t size);
    virtual bool InitializeInputContext(ZEL_XHCI_ENUMERATE* record, std::uint32_t size);
    virtual bool SetupDefaultEndpoint(ZEL_XHCI_ENUMERATE* record, std::uint32_t size);
    virtual bool SetAddress(ZEL_XHCI_ENUMERATE* record, std::uint32_t size);
    virtual bool EvaluateContext(ZEL_XHCI_ENUMERATE* record, std::uint32_t size);
    virtual bool SetHubParameters(ZEL_XHCI_ENUMERATE* record, std::uint32_t size);

    virtual bool RootPortControl(std::uint8_t port, std::uint32_t operation, std::uint32_t value,
                                 std::uint32_t reserved);
    virtual bool GetRootPortStatus(std::uint8_t port, std::uint32_t* portsc, std::uint32_t size);
    virtual bool GetRootPortLinkInfo(std::uint8_t port, std::uint32_t* portli);
    virtual bool ResetRootHubPort(std::uint8_t port);

    virtual bool OpenEndPointHandleXHCI(void** handle, std::uint8_t slotId, std::uint8_t port,
                                        std::uint8_t endpointNumber, std::uint8_t directionIn,
                                        std::uint8_t transferType, std::uint32_t maxPacketSize,
                                        std::uint8_t maxBurst, std::uint16_t bytesPerInterval,
                                        std::uint8_t interval, std::uint8_t mult, std::uint8_t hubFlag,
                                        std::uint8_t hubPorts, std::uint8_t errorCount);
    virtual bool CloseEndPointHandle(void* handle, std::uint32_t endpointAddress, std::uint8_t transferType);
    virtual bool OpenStreamsHandles(std::uint8_t slotId, std::uint8_t port, std::uint8_t endpointNumber,
                                    std::uint8_t directionIn, std::uint8_t transferType,
                                    std::uint32_t maxPacketSize, std::uint8_t maxBurst,
                                    std::uint16_t bytesPerInterval, std::uint8_t interval, std::uint8_t mult,
                                    std::uint8_t hubFlag, std::uint8_t hubPorts, std::uint16_t streamParameter,
                                    std::uint16_t streams, void** handles);
    virtual bool CloseStreamsHandles(void* handle);
    virtual bool ResetEndPoint(std::uint8_t slotId, std::uint8_t endpointNumber, std::uint8_t directionIn,
                               bool keepState);
    virtual bool GetEndpointState(void* handle, std::uint8_t* state);

    // Arms a device notification request. Requests are filled in the order
    // they were armed, each with the next notification the controller has,
    // at once or at a later call into the gate; a filled request's event is
    // completed through the completer. Until then, or until CancelIo, the
    // caller keeps the record and the event alive.
    virtual bool GetDevNotification(_DEV_NOTIFICATION_TYPE* notification, CDriverEvent* event);
    // How the gate completes a caller's event: the event's type belongs to the caller.
    using EventCompleter = void (*)(CDriverEvent* event, std::uint32_t status);
    void SetEventCompleter(EventCompleter completer);
    virtual std::uint32_t CancelIo(CDriverEvent* event);
    virtual bool SetInterruptsEnabled(bool enabled);

    virtual bool ClearIsochCounters(void* handle);
    virtual bool CheckIsochUnderrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts);
    virtual bool CheckIsochOverrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts);

    virtual bool GetDriverVersion(std::uint32_t& version);
    virtual bool GetMaxStreamsDriver(std::uint32_t& streams);
    virtual bool Write80();

    virtual bool AllocateBuffer(std::uint32_t size, std::uint32_t flags, void*& address, void*& handle,
                                std::uint64_t& physical);
    virtual bool FreeBuffer(void* handle);
    virtual bool ReadBuffer(void* handle, std::uint32_t offset, std::uint32_t length, void* data);
    virtual bool WriteBuffer(void* handle, std::uint32_t offset, std::uint32_t length, const void* data);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

// The driver's interrupt-wait thread of one controller. Only its destructor is
// the library's; the test services supply the rest.
class CXHCIIoThread {
public:
    explicit CXHCIIoThread(CKernelGate* gate);
    ~CXHCIIoThread();
    CXHCIIoThread(const CXHCIIoThread&) = delete;
    CXHCIIoThread& operator=(const CXHCIIoThread&) = delete;

    std::uint32_t StartIoThread();
    std::uint32_t WaitForInterrupt(std::uint32_t timeoutMs, std::uint32_t& interrupts);

private:
    std::unique_ptr<CKernelGate*> m_pGate;
};
