#pragma once
// The records the xHCI seam passes between libkernelgate (the xHCI compliance
// driver's stand-in) and the bench's xHCI controllers. Plain C layout: the
// seam resolves the bench library's entry points by name and never links it.
#include <cstdint>

extern "C" {

struct BenchXhciIdentity {
    char identifier[128]; // the driver's instance path, "PCI\VEN_...", NUL-terminated
    std::uint16_t vendorId;
    std::uint16_t deviceId;
    std::uint8_t revision;
    std::uint16_t interfaceVersion; // HCIVERSION
    std::uint32_t pageSize;
    std::uint8_t addressing64;
    std::uint8_t contextSize64;
};

// The slot context fields the address command uses.
struct BenchXhciSlot {
    std::uint8_t rootPort;
    std::uint8_t portSpeed; // protocol speed ID
    std::uint32_t routeString;
    std::uint8_t ttHubSlotId;
    std::uint8_t ttPort;
    std::uint16_t maxPacketSize0;
};

struct BenchXhciEndpoint {
    std::uint8_t address; // number and direction (bit 7 IN); 0 is the default control endpoint
    std::uint8_t transferType; // 0 control, 1 isochronous, 2 bulk, 3 interrupt
    std::uint32_t maxPacketSize;
    std::uint8_t maxBurst;
    std::uint8_t mult;
    std::uint8_t interval;
    std::uint16_t bytesPerInterval;
    std::uint16_t streams;
};

struct BenchXhciSetup {
    std::uint8_t bmRequestType;
    std::uint8_t bRequest;
    std::uint16_t wValue;
    std::uint16_t wIndex;
    std::uint16_t wLength;
};

struct BenchXhciCompletion {
    std::uint8_t outcome; // bench_xhci::Completed, Pending or Lost
    std::uint8_t code;    // xHCI completion code
    std::uint32_t bytes;  // bytes moved
};

// A device notification: its USB notification type (1 function wake), the
// slot of the device that sent it and its data (for a function wake, the interface).
struct BenchXhciNotification {
    std::uint32_t type;
    std::uint32_t slotId;
    std::uint32_t value;
};

} // extern "C"

namespace bench_xhci {

// Device notification types of the USB 3 definition.
inline constexpr std::uint32_t FunctionWakeNotification = 1;

// Outcomes of a transfer.
inline constexpr std::uint8_t Completed = 0; // a transfer event was posted
inline constexpr std::uint8_t Pending = 1;   // the device NAKs: nothing happened yet
inline constexpr std::uint8_t Lost = 2;      // done, but no transfer event was posted

// Completion codes of the xHCI definition.
inline constexpr std::uint8_t Success = 1;
inline constexpr std::uint8_t DataBufferError = 2;
inline constexpr std::uint8_t BabbleDetected = 3;
inline constexpr std::uint8_t UsbTransactionError = 4;
inline constexpr std::uint8_t TrbError = 5;
inline constexpr std::uint8_t StallError = 6;
inline constexpr std::uint8_t ResourceError = 7;
inline constexpr std::uint8_t ShortPacket = 13;
inline constexpr std::uint8_t MissedServiceError = 23;
inline constexpr std::uint8_t Stopped = 26;

// Endpoint context states.
inline constexpr std::uint8_t EndpointRunning = 1;
inline constexpr std::uint8_t EndpointHalted = 2;

// USB device notification types.
inline constexpr std::uint32_t FunctionWake = 1;

} // namespace bench_xhci
