#pragma once
// What the library needs of one xHCI controller: its registers and
// configuration space, the controller's commands (slots, addresses, contexts,
// endpoints) and transfers with their completion codes. No xHCI compliance
// driver exists for Linux: the simulated bench is the only back end.
#include "benchsim/xhci/XhciSeam.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace kernelgate {

class ControllerBackend {
public:
    virtual ~ControllerBackend() = default;

    virtual BenchXhciIdentity Identity() const = 0;
    virtual bool ReadRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t& value) = 0;
    virtual bool WriteRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t value) = 0;
    virtual bool AccessConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* data, bool read) = 0;

    // Host controller reset: every slot is disabled and every endpoint closed.
    virtual bool Reset() = 0;
    // Commands; a slot ID of 0 means no slot was available.
    virtual std::uint8_t EnableSlot() = 0;
    virtual bool DisableSlot(std::uint8_t slotId) = 0;
    // blockSetAddress: bring the slot to the default state without SET_ADDRESS.
    virtual bool AddressDevice(std::uint8_t slotId, const BenchXhciSlot& slot, bool blockSetAddress,
                               std::uint8_t& address) = 0;
    virtual bool EvaluateContext(std::uint8_t slotId, std::uint16_t maxPacketSize0) = 0;
    virtual bool ConfigureHub(std::uint8_t slotId, std::uint8_t ports, bool multipleTT) = 0;
    virtual bool ResetDevice(std::uint8_t slotId) = 0;

    // Endpoints are opened by handle; 0 means refused.
    virtual std::uint32_t OpenEndpoint(std::uint8_t slotId, const BenchXhciEndpoint& endpoint) = 0;
    virtual bool CloseEndpoint(std::uint32_t handle) = 0;
    virtual bool ResetEndpoint(std::uint8_t slotId, std::uint8_t address, bool keepState) = 0;
    virtual bool EndpointState(std::uint32_t handle, std::uint8_t& state) = 0;

    // A control transfer on a control endpoint: the setup stage and a data
    // stage of dataLength bytes (its direction from bmRequestType).
    virtual BenchXhciCompletion Control(std::uint32_t handle, const BenchXhciSetup& setup, std::uint8_t* data,
                                        std::uint32_t dataLength) = 0;
    // A bulk, interrupt or isochronous transfer in the endpoint's direction.
    virtual BenchXhciCompletion Transfer(std::uint32_t handle, std::uint8_t* data, std::uint32_t length) = 0;

    // The next device notification the controller received, if any.
    virtual bool TakeNotification(BenchXhciNotification& notification) = 0;
};

// The controllers the driver has instances for: the serving bench's; none without a bench.
std::vector<std::shared_ptr<ControllerBackend>> DiscoverControllers();

} // namespace kernelgate
