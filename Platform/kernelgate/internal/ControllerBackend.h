#pragma once
// What the library needs of one xHCI controller: its registers and
// configuration space, the controller's commands (slots, addresses, contexts,
// endpoints) and transfers with their completion codes. The simulated bench is
// the only back end: no xHCI compliance driver exists for Linux.
#include "kernelgate/GateRecords.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kernelgate {

// Completion codes of transfer events, as the xHCI definition numbers them.
enum class CompletionCode : std::uint8_t {
    Invalid = 0,
    Success = 1,
    DataBufferError = 2,
    BabbleDetected = 3,
    UsbTransactionError = 4,
    TrbError = 5,
    StallError = 6,
    ResourceError = 7,
    ShortPacket = 13,
    MissedServiceError = 23,
    Stopped = 26,
};

struct TransferCompletion {
    enum class Outcome : std::uint8_t {
        Completed, // a transfer event was posted
        Pending,   // the device has not answered yet (it NAKs)
        Lost,      // the controller finished the transfer but posted no event
    };
    Outcome outcome = Outcome::Completed;
    CompletionCode code = CompletionCode::Success;
    std::uint32_t bytes = 0;
};

struct ControlSetup {
    std::uint8_t bmRequestType = 0;
    std::uint8_t bRequest = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::uint16_t wLength = 0;
};

struct ControllerIdentity {
    std::string identifier; // the driver's instance path ("PCI\VEN_...")
    ZEL_HOST_INFO_EXT info{};
    std::uint32_t pageSize = 4096;
    bool addressing64 = true;
    bool contextSize64 = false;
};

// The slot context fields the commands use.
struct SlotContext {
    std::uint8_t rootPort = 0;
    std::uint8_t portSpeed = 0; // protocol speed ID of the port (1 FS, 2 LS, 3 HS, 4 Gen1x1, ...)
    std::uint32_t routeString = 0;
    std::uint8_t ttHubSlotId = 0;
    std::uint8_t ttPort = 0;
    std::uint16_t maxPacketSize0 = 0;
};

struct EndpointSetup {
    std::uint8_t address = 0; // number and direction (bit 7 IN); 0 is the default control endpoint
    std::uint8_t transferType = 0; // 0 control, 1 isochronous, 2 bulk, 3 interrupt
    std::uint32_t maxPacketSize = 0;
    std::uint8_t maxBurst = 0;
    std::uint8_t mult = 0;
    std::uint8_t interval = 0;
    std::uint16_t bytesPerInterval = 0;
    std::uint16_t streams = 0;
};

class ControllerBackend {
public:
    virtual ~ControllerBackend() = default;

    virtual ControllerIdentity Identity() const = 0;
    virtual bool ReadRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t& value) = 0;
    virtual bool WriteRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t value) = 0;
    virtual bool AccessConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* data, bool read) = 0;

    // Host controller reset: every slot is disabled and every endpoint closed.
    virtual bool Reset() = 0;
    // Commands; a slot ID of 0 means no slot was available.
    virtual std::uint8_t EnableSlot() = 0;
    virtual bool DisableSlot(std::uint8_t slotId) = 0;
    // blockSetAddress: bring the slot to the default state without SET_ADDRESS.
    virtual bool AddressDevice(std::uint8_t slotId, const SlotContext& slot, bool blockSetAddress,
                               std::uint8_t& address) = 0;
    virtual bool EvaluateContext(std::uint8_t slotId, std::uint16_t maxPacketSize0) = 0;
    virtual bool ConfigureHub(std::uint8_t slotId, std::uint8_t ports, bool multipleTT) = 0;
    virtual bool ResetDevice(std::uint8_t slotId) = 0;

    // Endpoints are opened by handle; 0 means refused.
    virtual std::uint32_t OpenEndpoint(std::uint8_t slotId, const EndpointSetup& endpoint) = 0;
    virtual bool CloseEndpoint(std::uint32_t handle) = 0;
    virtual bool ResetEndpoint(std::uint8_t slotId, std::uint8_t address, bool keepState) = 0;
    // The endpoint context's state (0 disabled, 1 running, 2 halted, 3 stopped, 4 error); false for no such handle.
    virtual bool EndpointState(std::uint32_t handle, std::uint8_t& state) = 0;

    // A control transfer on a control endpoint: the setup stage and a data
    // stage of dataLength bytes (its direction from bmRequestType).
    virtual TransferCompletion Control(std::uint32_t handle, const ControlSetup& setup, std::uint8_t* data,
                                       std::uint32_t dataLength) = 0;
    // A bulk, interrupt or isochronous transfer in the endpoint's direction.
    virtual TransferCompletion Transfer(std::uint32_t handle, std::uint8_t* data, std::uint32_t length) = 0;

    // The next device notification the controller received, if any.
    virtual bool TakeNotification(_DEV_NOTIFICATION_TYPE& notification) = 0;
};

// The controllers the driver would have instances for; empty without a bench.
std::vector<std::shared_ptr<ControllerBackend>> DiscoverControllers();

} // namespace kernelgate
