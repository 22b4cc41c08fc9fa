#pragma once
// The checks of a router operation's outcome the chapter 8 tests share: the
// Operation Not Supported bit and the Status field of ROUTER_CS_26 as read
// back, and the ROP_CMPLT notification a version 2 router owes.
#include "fabrictests/core/AccessCommand.h"
#include "fabricsvc/requirements/USB4Requirements.h"
#include "fabricsvc/texts/USB4Values.h"

#include <cstdint>

namespace routerops {

inline constexpr std::uint32_t kRouterOpOns = 1u << 30;
inline constexpr std::uint32_t kRouterOpStatusShift = 24;
inline constexpr std::uint32_t kRouterOpStatusMask = 0x3F;
inline constexpr char kOnsField[] = "Operation Not Supported _ONS_";
inline constexpr char kStatusField[] = "Status";

inline bool OperationNotSupported(const AccessCommand& result) { return (result.m_command & kRouterOpOns) != 0; }
inline std::uint8_t OperationStatus(const AccessCommand& result)
{
    return static_cast<std::uint8_t>((result.m_command >> kRouterOpStatusShift) & kRouterOpStatusMask);
}

// Status 0 passes ("<name>:Status field Verified."); another fails the requirement. Then a flush.
void CheckOperationStatus(const AccessCommand& result, ERouterOpcode opcode, EUSB4_Assertions requirement);
// Version 2 routers only: the ROP_CMPLT notification with event info 00h (8.3.1.10). Then a flush.
void CheckRopCompletion(const AccessCommand& result, EUSB4Version version);
// The ROP_CMPLT check itself, `missing` the failure's text (with the event's name).
void JudgeRopCompletion(const AccessCommand& result, const char* missing);
// Version 2 routers only: a port operation's POP_CMPLT notification with the adapter as event info (8.3.2.1.8).
// Then a flush.
void CheckPopCompletion(const AccessCommand& result, EUSB4Version version, std::uint8_t adapter);

} // namespace routerops
