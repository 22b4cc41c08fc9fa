#pragma once
// Modes and states of enumeration.
#include <cstdint>

// The driver stack the test services open; only the xHCI compliance driver (5) is served.
enum TS_STACK_NAME : std::uint8_t {
    TS_STACK_NONE = 2,
    TS_STACK_XHCI = 5,
};

// What an enumeration looks for and when its scan is complete.
enum EnumType : std::uint32_t {
    EnumAnyPeripheral = 0,
    EnumDeviceOnly = 1,
    EnumNoDevice = 2,
    EnumLink = 3,
    EnumAnySspTunneledDevice = 4,
    EnumSspTunneledComplianceDevice = 5,
    EnumExerciserTunneledComplianceDevice = 6,
};

const char* EnumTypeName(EnumType mode);

// Whether enumeration asks the operator to connect a device.
enum PromptConnectType : std::uint32_t {
    PromptWhenConfigured = 0,
    PromptAlways = 1,
    PromptNever = 2,
};

// The state a device is brought to.
enum EDeviceState : std::uint8_t {
    DeviceStateDefault = 0,
    DeviceStateAddressed = 1,
    DeviceStateConfigured = 2,
    DeviceStateNone = 3,
};
