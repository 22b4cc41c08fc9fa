#pragma once
// Records exchanged with the xHCI compliance driver by I/O control. Their
// layouts are the driver's: packed, little-endian, fixed offsets.
#include <cstddef>
#include <cstdint>

// Register spaces of the controller's memory window.
enum ZEL_REG_SPACE : std::uint32_t {
    ZEL_REG_CAPABILITY = 0,
    ZEL_REG_OPERATIONAL = 1,
    ZEL_REG_RUNTIME = 2,
};

// A register: the space in the low 32 bits, the byte offset in the high 32.
struct ZEL_REG_SELECTOR {
    std::uint32_t space = ZEL_REG_CAPABILITY;
    std::uint32_t offset = 0;
};

#pragma pack(push, 1)

// One transfer or control request (200 bytes). Writers zero it first.
struct _XHCI_TRANSFER_REQUEST {
    void* endpointHandle;           // 0x00
    std::uint8_t reserved08[12];
    std::uint16_t setup0;           // 0x14 bmRequestType | bRequest << 8
    std::uint16_t wValue;           // 0x16
    std::uint16_t wIndex;           // 0x18
    std::uint16_t wLength;          // 0x1A
    std::uint32_t timeoutMs;        // 0x1C
    std::uint8_t reserved20[4];
    std::uint32_t length;           // 0x24
    void* buffer;                   // 0x28
    std::uint32_t* status;          // 0x30
    std::uint32_t direction;        // 0x38 control direction, or the single step's value
    std::uint8_t reserved3C[28];
    void* asyncHandler;             // 0x58
    std::uint8_t synchronous;       // 0x60
    std::uint8_t write;             // 0x61
    std::uint32_t option;           // 0x62
    std::uint8_t reserved66[4];
    std::uint8_t flag0;             // 0x6A
    std::uint8_t reserved6B[16];
    std::uint8_t flag2;             // 0x7B
    std::uint32_t read;             // 0x7C
    std::uint8_t flag3;             // 0x80
    std::uint8_t singleStep;        // 0x81
    std::uint32_t phase;            // 0x82
    std::uint32_t* stepFirst;       // 0x86
    std::uint8_t reserved8E[8];
    std::uint32_t* stepSecond;      // 0x96
    std::uint8_t reserved9E[33];
    std::uint8_t defaultRequest;    // 0xBF
    std::uint8_t flag6;             // 0xC0
    std::uint8_t reservedC1[7];
};

// Slot and address state of one device being enumerated (24 bytes).
struct ZEL_XHCI_ENUMERATE {
    std::uint8_t rootPort;          // 1-based
    std::uint8_t speed;
    std::uint8_t blockSetAddress;   // 1: default state only, no SET_ADDRESS
    std::uint8_t slotId;
    std::uint8_t address;
    std::uint16_t maxPacketSize0;
    void* ep0Handle;
    std::uint8_t ttHubPort;
    std::uint8_t ttHubSlotId;
    std::uint8_t reserved17;
    std::uint8_t isHub;
    std::uint32_t routeString;
    std::uint8_t numberOfHubPorts;
};

// A device notification as the driver delivers it (20 bytes).
struct _DEV_NOTIFICATION_TYPE {
    std::uint32_t type;             // USB device notification type (1 function wake, 5 sublink speed, ...)
    std::uint32_t slotId;
    std::uint32_t value;            // the notification's data word (for function wake: the interface)
    std::uint32_t reserved[2];
};

// Isochronous overrun and underrun counts of one endpoint.
struct ZEL_CHECK_OVERRUN_UNDERRUN {
    std::uint32_t count;
    std::uint32_t lastFrame;
};

// Identity of the controller as GetHostInfoExt reports it (7 bytes).
struct ZEL_HOST_INFO_EXT {
    std::uint16_t vendorId;
    std::uint16_t deviceId;
    std::uint8_t revision;
    std::uint16_t interfaceVersion; // HCIVERSION
};

#pragma pack(pop)

static_assert(sizeof(ZEL_REG_SELECTOR) == 8);
static_assert(sizeof(_XHCI_TRANSFER_REQUEST) == 200);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, setup0) == 0x14);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, timeoutMs) == 0x1C);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, length) == 0x24);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, status) == 0x30);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, direction) == 0x38);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, asyncHandler) == 0x58);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, option) == 0x62);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, flag0) == 0x6A);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, flag2) == 0x7B);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, read) == 0x7C);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, phase) == 0x82);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, stepFirst) == 0x86);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, stepSecond) == 0x96);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, defaultRequest) == 0xBF);
static_assert(offsetof(_XHCI_TRANSFER_REQUEST, flag6) == 0xC0);
static_assert(sizeof(ZEL_XHCI_ENUMERATE) == 24);
static_assert(offsetof(ZEL_XHCI_ENUMERATE, maxPacketSize0) == 5);
static_assert(offsetof(ZEL_XHCI_ENUMERATE, ep0Handle) == 7);
static_assert(offsetof(ZEL_XHCI_ENUMERATE, ttHubPort) == 15);
static_assert(offsetof(ZEL_XHCI_ENUMERATE, isHub) == 18);
static_assert(offsetof(ZEL_XHCI_ENUMERATE, routeString) == 19);
static_assert(offsetof(ZEL_XHCI_ENUMERATE, numberOfHubPorts) == 23);
static_assert(sizeof(_DEV_NOTIFICATION_TYPE) == 20);
static_assert(sizeof(ZEL_HOST_INFO_EXT) == 7);
