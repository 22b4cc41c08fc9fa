#pragma once
// Control requests and the records of the USB 2.0, USB 3.x and USB Power
// Delivery specifications that travel with them.
#include <cstdint>

enum TS_RECIPIENT : std::uint8_t {
    TS_RECIPIENT_DEVICE = 0,
    TS_RECIPIENT_INTERFACE = 1,
    TS_RECIPIENT_ENDPOINT = 2,
    TS_RECIPIENT_OTHER = 3,
};

enum TS_GENERAL_REQUEST : std::uint8_t {
    TS_REQUEST_STANDARD = 0x00,
    TS_REQUEST_CLASS = 0x20,
    TS_REQUEST_VENDOR = 0x40,
};

enum EUsbDirection : std::uint8_t {
    UsbDirectionOut = 0,
    UsbDirectionIn = 1,
};

// Standard feature selectors; other values pass through unchanged.
enum TS_FEATURE_SELECTOR : std::uint8_t {
    TS_FEATURE_ENDPOINT_HALT = 0,
    TS_FEATURE_FUNCTION_SUSPEND = 0,
    TS_FEATURE_DEVICE_REMOTE_WAKEUP = 1,
    TS_FEATURE_TEST_MODE = 2,
    TS_FEATURE_U1_ENABLE = 48,
    TS_FEATURE_U2_ENABLE = 49,
    TS_FEATURE_LTM_ENABLE = 50,
    TS_FEATURE_PD_BATTERY_WAKE_MASK = 40,
    TS_FEATURE_PD_CHARGING_POLICY = 54,
};

// Hub class port feature selectors, and the selectors of this system's own
// that ask for a state rather than a feature.
enum ZELE_HUB_PORT_FEATURE_SELECTOR : std::uint8_t {
    PORT_CONNECTION = 0,
    PORT_ENABLE = 1,
    PORT_SUSPEND = 2,
    PORT_OVER_CURRENT = 3,
    PORT_RESET = 4,
    PORT_LINK_STATE = 5,
    PORT_POWER = 8,
    PORT_LOW_SPEED = 9,
    PORT_L1 = 10,
    C_PORT_CONNECTION = 16,
    C_PORT_ENABLE = 17,
    C_PORT_SUSPEND = 18,
    C_PORT_OVER_CURRENT = 19,
    C_PORT_RESET = 20,
    PORT_TEST = 21,
    PORT_INDICATOR = 22,
    PORT_U1_TIMEOUT = 23,
    PORT_U2_TIMEOUT = 24,
    C_PORT_LINK_STATE = 25,
    C_PORT_CONFIG_ERROR = 26,
    PORT_REMOTE_WAKE_MASK = 27,
    BH_PORT_RESET = 28,
    C_BH_PORT_RESET = 29,
    FORCE_LINKPM_ACCEPT = 30,
    PORT_RESUME = 31,
    PORT_L1_SUSPEND = 33,
    PORT_L1_STATUS = 35,
    PORT_LINK_STATE_VALUE = 36,
    PORT_LINK_STATE_CHANGE = 37,
    C_PORT_LINK_STATE_ALT = 38,
    PORT_LINK_IN_U0 = 39,
};

// USB 2 test mode selectors.
enum TS_TEST_MODE_SELECTOR : std::uint8_t {
    TS_TEST_MODE_NONE = 0,
    TS_TEST_J = 1,
    TS_TEST_K = 2,
    TS_TEST_SE0_NAK = 3,
    TS_TEST_PACKET = 4,
    TS_TEST_FORCE_ENABLE = 5,
};

enum TS_PORT_INDICATOR_MODE : std::uint8_t {
    TS_PORT_INDICATOR_AUTOMATIC = 0,
    TS_PORT_INDICATOR_AMBER = 1,
    TS_PORT_INDICATOR_GREEN = 2,
    TS_PORT_INDICATOR_OFF = 3,
};

// The status type of GET_STATUS (wValue).
enum TS_USB_STATUS_TYPE : std::uint8_t {
    TS_USB_STATUS_STANDARD = 0,
    TS_USB_STATUS_PTM = 1,
};

#pragma pack(push, 1)

struct USB_DEFAULT_PIPE_SETUP_PACKET {
    std::uint8_t bmRequestType;
    std::uint8_t bRequest;
    std::uint16_t wValue;
    std::uint16_t wIndex;
    std::uint16_t wLength;
};

// A two-byte word given as its two halves.
struct ZEL_WSTRUCT {
    std::uint8_t low;
    std::uint8_t high;
};

struct ZEL_USB_SET_SEL_BUFFER {
    std::uint8_t U1SEL;
    std::uint8_t U1PEL;
    std::uint16_t U2SEL;
    std::uint16_t U2PEL;
};

struct ZEL_USB_HUB_STATUS_AND_CHANGE {
    std::uint16_t wHubStatus;
    std::uint16_t wHubChange;
};

struct FW_USB_PORT_STATUS_AND_CHANGE {
    std::uint16_t wPortStatus;
    std::uint16_t wPortChange;
};

// The transaction translator's state as GET_TT_STATE returns it.
struct TS_TT_RETURN_FLAGS {
    std::uint32_t state;
};

// The USB Power Delivery battery status (GetBatteryStatus).
struct FW_USB_PD_BATTERY_STATUS {
    std::uint8_t bBatteryIndex;
    std::uint8_t bBatteryStatus;
    std::uint16_t wRemainingCapacity;
    std::uint16_t wFullChargeCapacity;
    std::uint16_t wVoltage;
};

struct ZEL_USB_SUPERSPEED_ENDPOINT_COMPANION_DESCRIPTOR {
    std::uint8_t bLength;
    std::uint8_t bDescriptorType;
    std::uint8_t bMaxBurst;
    std::uint8_t bmAttributes;
    std::uint16_t wBytesPerInterval;
};

#pragma pack(pop)

static_assert(sizeof(USB_DEFAULT_PIPE_SETUP_PACKET) == 8);
static_assert(sizeof(ZEL_USB_SET_SEL_BUFFER) == 6);
static_assert(sizeof(FW_USB_PD_BATTERY_STATUS) == 8);
static_assert(sizeof(ZEL_USB_SUPERSPEED_ENDPOINT_COMPANION_DESCRIPTOR) == 6);

// One control request on a device's default pipe. Fields a builder does not
// set stay 0; the device fills in its own identity before sending.
struct TS_CONTROL_REQUEST {
    std::uint8_t recipient = TS_RECIPIENT_DEVICE;
    std::uint8_t requestType = TS_REQUEST_STANDARD;
    std::uint8_t direction = UsbDirectionOut;
    std::uint8_t request = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    void* inBuffer = nullptr;
    std::uint16_t inLength = 0;
    void* outBuffer = nullptr;
    std::uint16_t outLength = 0;
    std::uint8_t deviceAddress = 0;
    std::uint16_t parentHubAddress = 0;
    std::uint16_t parentPort = 0;
    std::uint8_t speed = 0;
    std::uint16_t maxPacketSize0 = 0;
    std::uint8_t slotId = 0;
    std::uint32_t transferFlags = 0;

    std::uint8_t bmRequestType() const
    {
        return static_cast<std::uint8_t>(recipient | requestType | (direction != 0 ? 0x80 : 0));
    }
    std::uint32_t setup0() const { return bmRequestType() + 256u * request; }
    void* buffer() const { return direction == UsbDirectionIn ? inBuffer : outBuffer; }
    std::uint16_t length() const { return direction == UsbDirectionIn ? inLength : outLength; }
};

// Standard request codes.
namespace usb_request {
inline constexpr std::uint8_t GetStatus = 0;
inline constexpr std::uint8_t ClearFeature = 1;
inline constexpr std::uint8_t SetFeature = 3;
inline constexpr std::uint8_t SetAddress = 5;
inline constexpr std::uint8_t GetDescriptor = 6;
inline constexpr std::uint8_t SetDescriptor = 7;
inline constexpr std::uint8_t GetConfiguration = 8;
inline constexpr std::uint8_t SetConfiguration = 9;
inline constexpr std::uint8_t GetInterface = 10;
inline constexpr std::uint8_t SetInterface = 11;
inline constexpr std::uint8_t SynchFrame = 12;
inline constexpr std::uint8_t SetSel = 0x30;
inline constexpr std::uint8_t SetIsochDelay = 0x31;
// Hub class.
inline constexpr std::uint8_t ClearTTBuffer = 8;
inline constexpr std::uint8_t ResetTT = 9;
inline constexpr std::uint8_t GetTTState = 10;
inline constexpr std::uint8_t StopTT = 11;
inline constexpr std::uint8_t SetHubDepth = 12;
inline constexpr std::uint8_t GetPortErrorCount = 13;
// Power Delivery.
inline constexpr std::uint8_t GetBatteryStatus = 0x15;
} // namespace usb_request

// Endpoint transfer types; 4 means not set yet.
enum TS_USB_ENDPOINT_TYPE : std::uint8_t {
    TS_ENDPOINT_CONTROL = 0,
    TS_ENDPOINT_ISOCHRONOUS = 1,
    TS_ENDPOINT_BULK = 2,
    TS_ENDPOINT_INTERRUPT = 3,
    TS_ENDPOINT_NOT_SET = 4,
};

// Endpoint number in bits 0-6, direction in bit 7 (1 = IN).
using TS_ENDPOINT_ADDRESS = std::uint8_t;
inline constexpr TS_ENDPOINT_ADDRESS kEndpointDirectionIn = 0x80;
inline constexpr TS_ENDPOINT_ADDRESS kEndpointNumberMask = 0x7F;
