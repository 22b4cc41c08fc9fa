#pragma once
// The model's own values for router operations, the DROM, the sideband
// channel and port operations: what the definitions leave to a router's
// implementation, stated once so a client knows which numbers are the
// bench's choice. (The fabric's other values are in ModelValues.h.)

#include <chrono>
#include <cstdint>

namespace fabric::model {

// Times on the bench clock.
// A router operation keeps Operation Valid set this long after the write
// that starts it; its results are in place from the start.
inline constexpr std::chrono::microseconds kRouterOperationTime{500};
// A sideband transaction that a target answers keeps Pending set this long.
inline constexpr std::chrono::microseconds kSidebandAccessTime{200};
// A transaction nobody answers ends with No Response after this long.
inline constexpr std::chrono::microseconds kSidebandResponseTimeout{2000};

// ROP_CMPLT event info of a router operation (version 2 routers).
inline constexpr std::uint8_t kRopOperationCompleted = 0;

// The NVM: every router has one of this size, erased (0xFF) at first.
// NVM Write writes all 16 data dwords at the offset and moves the offset on
// by 64 bytes; NVM Authenticate Write succeeds at once and the router keeps
// running. An address or offset past the end fails with status 1.
inline constexpr std::uint32_t kNvmBytes = 0x40000;
inline constexpr std::uint32_t kNvmSectorSize = 0x1000;

// The capabilities a router knows: version 1 routers Hot Plug Failure
// Indication, version 2 routers also the Sequence bit and per-port buffer
// allocation. Each known one is supported; all start disabled.
inline constexpr std::uint8_t kMaxCapabilityIndexV1 = 1;
inline constexpr std::uint8_t kMaxCapabilityIndexV2 = 3;

// Buffer Allocation Request answers, in this order: every router 1 to 4,
// host routers 5, version 2 routers 6. Per-port allocation (capability 3)
// answers the same values for any lane adapter of the router.
inline constexpr std::uint16_t kBaMaxUsb3GenX = 109;
inline constexpr std::uint16_t kBaMinDpAux = 1;
inline constexpr std::uint16_t kBaMinDpMain = 18;
inline constexpr std::uint16_t kBaMaxPcie = 32;
inline constexpr std::uint16_t kBaMaxHostInterface = 14;
inline constexpr std::uint16_t kBaMaxUsb3GenT = 54;

// Get PCIe Downstream Entry Mapping: one entry per PCIe downstream adapter,
// in adapter order, the entry index asked in metadata bits 15:8 (status 1
// past the last). Tunnelled (not native) links; the entry names the switch
// downstream port that stands for the adapter in the host's PCI tree
// (PcieTunnels.h) and, as FPB routing ID, the switch's upstream port.

// The DROM a router holds when the bench names none (fabric/Drom.h): USB4
// form (TBT3 form for a TBT3 router and a TBT3-compatible one), version byte 3 (TBT3 form 1), a vendor
// name, a model name and a product descriptor with the router's IDs. Its
// UUID (also in ROUTER_CS_7/8) is this value with the route string in bits
// 55:4; bits 3:0, which name the router's VIF router, are 0.
inline constexpr std::uint8_t kDromUsb4Version = 3;
inline constexpr std::uint8_t kDromTbt3Version = 1;
inline constexpr std::uint64_t kDromUuidBase = 0x5A00000000000000;
inline constexpr unsigned kDromUuidRouteShift = 4;
inline constexpr std::uint64_t kDromUuidRouteMask = 0x00FFFFFFFFFFFFF0;
inline constexpr const char* kDromVendorName = "Simulated Bench";
inline constexpr const char* kDromHostModelName = "USB4 Host Router";
inline constexpr const char* kDromDeviceModelName = "USB4 Device Router";
inline constexpr std::uint16_t kDromBcdUsb = 0x0400;
inline constexpr std::uint16_t kDromFirmwareRevision = 0x0100;
inline constexpr std::uint32_t kDromTid = 0x00010001;
inline constexpr std::uint8_t kDromHardwareVersion = 1;
inline constexpr std::uint8_t kDromModelRevision = 1; // TBT3 header
inline constexpr std::uint8_t kDromNvmRevision = 1;   // TBT3 header
// DROM Read past the end of the DROM reads erased NVM.
inline constexpr std::uint8_t kDromFill = 0xFF;
// The TBT3 vendor ID a TBT3-compatible router's DROM carries under router.drom.tbt3_vendor_mismatch.
inline constexpr std::uint16_t kForeignTbt3VendorId = 0x1D0F;

// Who answers a sideband transaction from a port's mailbox: target Router
// the port's own registers; Link Partner the port at the far end of the
// link; Re-timer index 1 to N the re-timer of that place counted from the
// port (N the link's "retimers"), index 0 the far-end port; the cable
// re-timer targets the re-timer at that end of an active cable, when the
// port's Bounce bits reach it; any other index, and the cable re-timer
// targets of a passive cable, nobody: No Response. Targets 3 to 5 and lengths above 64 bytes end with Result
// Code. The far end and the re-timers answer while the cable is in. A
// register answers at most its own size (kSidebandRegisters); the Length
// field then says how many bytes it took or gave.
//
// Port operations, started by writing the Opcode register: "LSEN" on router
// ports (metadata 0 enters offline mode, 1 leaves it, anything else "ERR "),
// "RDCP" on router ports and re-timers, "ENUM" on router ports; anything
// else "!CMD". While a router blocks sideband port operations, those that
// reach its ports over the link (not through its own mailbox) end "ERR ".

// Re-timers on a link, counted from each end (index 1 nearest): vendor ID
// and product ID (plus the re-timer's place counted from the downstream
// port, 1 first).
inline constexpr std::uint32_t kRetimerVendorId = 0x1234;
inline constexpr std::uint32_t kRetimerProductId = 0x5000;
// The re-timers of an active cable: the product ID, plus 1 at the upstream end.
inline constexpr std::uint32_t kCableRetimerProductId = 0x5100;
// Read Lane Margining Capabilities writes these two dwords to the Data register.
inline constexpr std::uint32_t kLaneMarginingCapabilities[2] = {0x00000003, 0x00000000};

} // namespace fabric::model
