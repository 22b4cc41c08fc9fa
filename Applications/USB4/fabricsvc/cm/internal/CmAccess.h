#pragma once
// How the connection manager, the capability reader and the TBT3 enumeration
// reach routers: the HAL's configuration-space functions with the arguments
// these services always pass, and the few things they share (the log, the
// event texts, the pause between polls).

#include "conformkit/log/Logger.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/common/BitField.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>

namespace cm {

inline constexpr char const* kRouterSpace = "DEVICE";
inline constexpr char const* kAdapterSpace = "PORT";
inline constexpr char const* kPathSpace = "PATH";
inline constexpr char const* kCountersSpace = "COUNTERS";

// The router configuration space is reached as adapter 0.
inline constexpr unsigned char kRouterAdapter = 0;

ZelLogger& Log();
// The sentence describing an event code that answered a request.
CSafeString Description(EUSB4EventCode code);
// Between two reads of a poll: keeps a clock that moves only on waits moving.
void PollPause();
// Milliseconds of the process clock.
std::uint64_t NowMs();

// A route given as a view, as the null-terminated text the HAL takes.
inline CSafeString RouteText(sv_wrapper route) { return CSafeString(route); }

// The HAL's everyday dword read; a failure throws as it does.
std::uint32_t Read(char const* route, unsigned char adapter, char const* space, unsigned short offset,
                   bool passive = false, ExerciserDelay delay = EXERCISER_NO_DELAY);
inline std::uint32_t ReadRouter(char const* route, unsigned short offset, bool passive = false,
                                ExerciserDelay delay = EXERCISER_NO_DELAY)
{
    return Read(route, kRouterAdapter, kRouterSpace, offset, passive, delay);
}

// The dword read that hands back the router's event code (255: the value came).
struct CodedRead
{
    EUSB4EventCode code;
    std::uint32_t value;
    bool ok() const { return code == NO_ERROR; }
};
CodedRead ReadCoded(char const* route, unsigned char adapter, char const* space, unsigned short offset,
                    bool passive = false);

// A masked read-modify-write; only the bits of mask change.
void WriteMasked(char const* route, unsigned char adapter, char const* space, unsigned short offset,
                 std::uint32_t value, std::uint32_t mask);
inline void WriteField(char const* route, unsigned char adapter, char const* space, unsigned short offset,
                       BitField field, std::uint32_t value)
{
    WriteMasked(route, adapter, space, offset, field.Set(0, value), field.Mask());
}

std::uint64_t ReadQword(char const* route, unsigned char adapter, char const* space, unsigned short offset);
void WriteQword(char const* route, unsigned char adapter, char const* space, unsigned short offset,
                std::uint64_t value, std::uint64_t mask);

} // namespace cm

namespace cm {

// Where an adapter's capability list starts (ADP_CS_1 bits 7:0).
unsigned short AdapterCapabilities(char const* route, unsigned char adapter);
// The adapter's first capability with the ID; throws when it has none.
USB4_CAPABILITY AdapterCapability(char const* route, unsigned char adapter, ECapabilityID id);

// Hands what was logged to the user interface (a user abort raised here passes).
void Flush();

// Polls a bit of ROUTER_CS_6 until it reads 1 or `timeoutMs` has passed; a bit
// first seen set in a read taken after the deadline is still a time-out.
bool PollRouterBit(char const* route, unsigned short offset, BitField bit, std::uint64_t timeoutMs,
                   ExerciserDelay delay = EXERCISER_NO_DELAY);

// Writes `flag` into `field` of a dword and puts nothing else at risk.
inline void WriteFlag(char const* route, unsigned char adapter, char const* space, unsigned short offset,
                      BitField field, bool flag)
{
    WriteField(route, adapter, space, offset, field, flag ? 1u : 0u);
}

} // namespace cm
