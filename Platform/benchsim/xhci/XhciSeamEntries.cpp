// The entry points the xHCI compliance driver's stand-in (libkernelgate)
// resolves by name when a bench serves the process. Each works on the xHCI
// controllers of the bench of the moment that the compliance driver owns (see
// stacks/DriverStacks.h), by index in the order the bench made them.
#include "benchsim/Bench.h"
#include "benchsim/stacks/DriverStacks.h"
#include "benchsim/xhci/XhciController.h"

#include <cstring>

// C linkage keeps the names unmangled and default visibility keeps them exported even from a
// library built with hidden symbols; lookup by name needs both.
#define BENCHSIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Looks the controller up afresh on each call, so an index follows whichever bench is current and
// must not be kept across benches. Null means no bench or an index past the end: with two
// controllers, 0 and 1 are valid and 2 is not. Every caller tests for it before use.
XhciController* Controller(unsigned index)
{
    Bench* bench = Bench::Current();
    if (bench == nullptr)
        return nullptr;
    const std::vector<XhciController*> controllers = DriverStacks::ComplianceControllers(*bench);
    return index < controllers.size() ? controllers[index] : nullptr;
}

} // namespace

// How many xHCI controllers the bench has; 0 without a bench.
BENCHSIM_EXPORT unsigned BenchSimXhciCount()
{
    // Asks the bench directly, since no index is involved. Valid indices for the other entries run
    // from 0 to this count less one.
    Bench* bench = Bench::Current();
    return bench == nullptr ? 0 : static_cast<unsigned>(DriverStacks::ComplianceControllers(*bench).size());
}

// The remaining entry points answer 1 for done and 0 for refused (or no such controller).
BENCHSIM_EXPORT int BenchSimXhciIdentify(unsigned index, BenchXhciIdentity* identity)
{
    XhciController* controller = Controller(index);
    if (controller == nullptr || identity == nullptr)
        return 0;
    *identity = controller->identity();
    return 1;
}

BENCHSIM_EXPORT int BenchSimXhciRead(unsigned index, unsigned space, unsigned offset, unsigned* value)
{
    XhciController* controller = Controller(index);
    // The register is read into a local of the controller's own type, so the caller's value stays
    // untouched when the read is refused.
    std::uint32_t read = 0;
    if (controller == nullptr || value == nullptr || !controller->readRegister(space, offset, read))
        return 0;
    *value = read;
    return 1;
}

BENCHSIM_EXPORT int BenchSimXhciWrite(unsigned index, unsigned space, unsigned offset, unsigned value)
{
    XhciController* controller = Controller(index);
    return controller != nullptr && controller->writeRegister(space, offset, value) ? 1 : 0;
}

BENCHSIM_EXPORT int BenchSimXhciConfigSpace(unsigned index, unsigned offset, unsigned length, unsigned char* data,
                                            int read)
{
    // One entry serves both directions: nonzero read asks for a read into data, zero for a write
    // from it.
    XhciController* controller = Controller(index);
    return controller != nullptr && controller->configSpace(offset, length, data, read != 0) ? 1 : 0;
}

BENCHSIM_EXPORT int BenchSimXhciReset(unsigned index)
{
    XhciController* controller = Controller(index);
    return controller != nullptr && controller->reset() ? 1 : 0;
}

// The slot enabled, or 0.
BENCHSIM_EXPORT unsigned BenchSimXhciEnableSlot(unsigned index)
{
    XhciController* controller = Controller(index);
    // 0 can stand for failure because xHCI slot IDs start at 1.
    return controller == nullptr ? 0 : controller->enableSlot();
}

// The controller takes eight-bit slot IDs and the cast keeps the low eight bits, so callers must
// stay within 255: 257 would arrive as 1. The same holds for the other entries that take a slot.
BENCHSIM_EXPORT int BenchSimXhciDisableSlot(unsigned index, unsigned slotId)
{
    XhciController* controller = Controller(index);
    return controller != nullptr && controller->disableSlot(static_cast<std::uint8_t>(slotId)) ? 1 : 0;
}

BENCHSIM_EXPORT int BenchSimXhciAddressDevice(unsigned index, unsigned slotId, const BenchXhciSlot* slot,
                                              int blockSetAddress, unsigned char* address)
{
    XhciController* controller = Controller(index);
    std::uint8_t assigned = 0;
    if (controller == nullptr || slot == nullptr ||
        !controller->addressDevice(static_cast<std::uint8_t>(slotId), *slot, blockSetAddress != 0, assigned))
        return 0;
    // The address is an optional result: a caller passing null still gets the command carried out
    // and its answer. The slot record, by contrast, is required.
    if (address != nullptr)
        *address = assigned;
    return 1;
}

BENCHSIM_EXPORT int BenchSimXhciEvaluateContext(unsigned index, unsigned slotId, unsigned maxPacketSize0)
{
    XhciController* controller = Controller(index);
    // The packet size is narrowed to the 16 bits that BenchXhciSlot also gives it.
    return controller != nullptr && controller->evaluateContext(static_cast<std::uint8_t>(slotId),
                                                                static_cast<std::uint16_t>(maxPacketSize0))
               ? 1
               : 0;
}

BENCHSIM_EXPORT int BenchSimXhciConfigureHub(unsigned index, unsigned slotId, unsigned ports, int multipleTT)
{
    XhciController* controller = Controller(index);
    return controller != nullptr && controller->configureHub(static_cast<std::uint8_t>(slotId),
                                                             static_cast<std::uint8_t>(ports), multipleTT != 0)
               ? 1
               : 0;
}

BENCHSIM_EXPORT int BenchSimXhciResetDevice(unsigned index, unsigned slotId)
{
    XhciController* controller = Controller(index);
    return controller != nullptr && controller->resetDevice(static_cast<std::uint8_t>(slotId)) ? 1 : 0;
}

// The endpoint's handle, or 0.
BENCHSIM_EXPORT unsigned BenchSimXhciOpenEndpoint(unsigned index, unsigned slotId, const BenchXhciEndpoint* endpoint)
{
    XhciController* controller = Controller(index);
    if (controller == nullptr || endpoint == nullptr)
        return 0;
    // The handle returned here is what closing, state queries, control requests and transfers
    // take.
    return controller->openEndpoint(static_cast<std::uint8_t>(slotId), *endpoint);
}

BENCHSIM_EXPORT int BenchSimXhciCloseEndpoint(unsigned index, unsigned handle)
{
    XhciController* controller = Controller(index);
    return controller != nullptr && controller->closeEndpoint(handle) ? 1 : 0;
}

// Unlike its neighbours this names the endpoint by slot and address rather than by handle. Bit 7
// of the address is the direction, so 0x81 is IN endpoint 1 and 0x01 is OUT endpoint 1.
BENCHSIM_EXPORT int BenchSimXhciResetEndpoint(unsigned index, unsigned slotId, unsigned address, int keepState)
{
    XhciController* controller = Controller(index);
    return controller != nullptr && controller->resetEndpoint(static_cast<std::uint8_t>(slotId),
                                                              static_cast<std::uint8_t>(address), keepState != 0)
               ? 1
               : 0;
}

BENCHSIM_EXPORT int BenchSimXhciEndpointState(unsigned index, unsigned handle, unsigned char* state)
{
    XhciController* controller = Controller(index);
    // As with register reads, the local keeps the caller's state unchanged on refusal.
    std::uint8_t value = 0;
    if (controller == nullptr || state == nullptr || !controller->endpointState(handle, value))
        return 0;
    *state = value;
    return 1;
}

// Answering 1 means that the completion was filled in, not that the request succeeded: a stall
// also answers 1, with StallError in the completion's code. Callers must look at outcome before
// code and bytes.
BENCHSIM_EXPORT int BenchSimXhciControl(unsigned index, unsigned handle, const BenchXhciSetup* setup,
                                        unsigned char* data, unsigned length, BenchXhciCompletion* completion)
{
    XhciController* controller = Controller(index);
    if (controller == nullptr || setup == nullptr || completion == nullptr)
        return 0;
    *completion = controller->control(handle, *setup, data, length);
    return 1;
}

// Works like the control entry. An outcome of Pending means that the device had nothing to give or
// take yet, so the caller may issue the same transfer again.
BENCHSIM_EXPORT int BenchSimXhciTransfer(unsigned index, unsigned handle, unsigned char* data, unsigned length,
                                         BenchXhciCompletion* completion)
{
    XhciController* controller = Controller(index);
    if (controller == nullptr || completion == nullptr)
        return 0;
    *completion = controller->transfer(handle, data, length);
    return 1;
}

BENCHSIM_EXPORT int BenchSimXhciTakeNotification(unsigned index, BenchXhciNotification* notification)
{
    XhciController* controller = Controller(index);
    // The pointer is tested before the controller is asked, so a call with nowhere to put a
    // notification never reaches takeNotification().
    return controller != nullptr && notification != nullptr && controller->takeNotification(*notification) ? 1 : 0;
}
