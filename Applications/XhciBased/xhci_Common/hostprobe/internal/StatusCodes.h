#pragma once
// The RETURN_CODE values the test services produce.
#include "buskit/ReturnCode.h"

class CDriverEvent;

namespace status {
inline constexpr RETURN_CODE Success = 0x00000000u;
inline constexpr RETURN_CODE Failed = 0x80000000u;
inline constexpr RETURN_CODE NotImplemented = 0x80001000u;
inline constexpr RETURN_CODE NotSupported = 0x80001001u;
inline constexpr RETURN_CODE AccessDenied = 0x80001002u;
inline constexpr RETURN_CODE BufferTooSmall = 0x80001006u;
inline constexpr RETURN_CODE InvalidHostInterface = 0x80002000u;
inline constexpr RETURN_CODE TransferTypeUndefined = 0x80003000u;
inline constexpr RETURN_CODE InvalidPacketSize = 0x80003001u;
inline constexpr RETURN_CODE InvalidTransferType = 0x80003002u;
inline constexpr RETURN_CODE InvalidOption = 0x80003003u;
inline constexpr RETURN_CODE ParameterFixed = 0x80003004u;
inline constexpr RETURN_CODE EndpointNotFound = 0x80003005u;
inline constexpr RETURN_CODE InvalidResponseMode = 0x80003006u;
inline constexpr RETURN_CODE EndpointOpenError = 0x80003009u;
inline constexpr RETURN_CODE InvalidMaxBurst = 0x8000300Au;
inline constexpr RETURN_CODE InvalidMult = 0x8000300Bu;
inline constexpr RETURN_CODE TransferTimeout = 0x80004000u;
inline constexpr RETURN_CODE TransferError = 0x80004001u;
inline constexpr RETURN_CODE MissedMicroFrame = 0x80004002u;
inline constexpr RETURN_CODE TransferHardError = 0x80004004u;
inline constexpr RETURN_CODE Babble = 0x80004005u;
inline constexpr RETURN_CODE DataBufferError = 0x80004007u;
inline constexpr RETURN_CODE Stall = 0x80004008u;
inline constexpr RETURN_CODE TransferActive = 0x80004009u;
inline constexpr RETURN_CODE InsufficientResources = 0x8000400Au;
inline constexpr RETURN_CODE InsufficientData = 0x8000400Bu;
inline constexpr RETURN_CODE TransferFailed = 0x8000400Du;
inline constexpr RETURN_CODE ShortTransferWarning = 0x4000400Eu;
inline constexpr RETURN_CODE DriverFailure = 0x90000000u;
// Enumeration.
inline constexpr RETURN_CODE NoSlot = 0x80007000u;
inline constexpr RETURN_CODE InputContextFailed = 0x80007001u;
inline constexpr RETURN_CODE DefaultEndpointFailed = 0x80007002u;
inline constexpr RETURN_CODE SetAddressFailed = 0x80007003u;
inline constexpr RETURN_CODE PortStatusFailed = 0x80007004u;
inline constexpr RETURN_CODE NotConnected = 0x80007005u;
inline constexpr RETURN_CODE NoMemory = 0x80007006u;
inline constexpr RETURN_CODE HostInitFailed = 0x80007007u;
inline constexpr RETURN_CODE PortFunctionFailed = 0x80007008u;
inline constexpr RETURN_CODE DeviceNotFound = 0x80007009u;
inline constexpr RETURN_CODE EvaluateContextFailed = 0x8000700Au;
inline constexpr RETURN_CODE HubDescriptorFailed = 0x8000700Bu;
inline constexpr RETURN_CODE DeviceDescriptorFailed = 0x8000700Cu;
inline constexpr RETURN_CODE NotificationFailed = 0x8000700Du;
inline constexpr RETURN_CODE LinkHelperFailure = 0x8000700Eu;
inline constexpr RETURN_CODE EnumerationFailure = 0x8000700Fu;
inline constexpr RETURN_CODE ExerciserConfigFailed = 0x80007010u;
// Internal errors.
inline constexpr RETURN_CODE NullPointer = 0x80008008u;
inline constexpr RETURN_CODE OutOfRange = 0x80008009u;
inline constexpr RETURN_CODE WrongType = 0x8000800Au;
inline constexpr RETURN_CODE ComplianceDriverError = 0x80008015u;

// Failure: bit 31 set without bit 30; a warning counts as success.
constexpr bool Failure(RETURN_CODE code) { return (code & 0x80000000u) != 0 && (code & 0x40000000u) == 0; }
// Negative as a 32-bit signed value.
constexpr bool Negative(RETURN_CODE code) { return (code & 0x80000000u) != 0; }
// With USB interaction switched off (a debug capability) a request or
// transfer stalls at once; its event is signalled so that no one waits on it.
RETURN_CODE StallWithoutUsb(CDriverEvent* event);
// What a getter returns: the value stored where the caller points, or NullPointer without a place.
template <typename Target, typename Value>
RETURN_CODE Store(Target* target, const Value& value)
{
    if (target == nullptr)
        return NullPointer;
    *target = static_cast<Target>(value);
    return Success;
}
} // namespace status

// Print levels of the diagnostic traces.
namespace trace_level {
inline constexpr int Enumeration = 5;
inline constexpr int Requests = 7;
inline constexpr int StatusDecoding = 8;
} // namespace trace_level
