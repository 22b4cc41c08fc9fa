#pragma once
// One-dword accesses of the DP procedures: a DP adapter's capability
// registers (by index from its DP capability), its basic registers, the
// router's own space, the DP adapter objects a router chose, and the clock in
// whole milliseconds that every poll deadline of this chapter is taken in.
#include "fabrictests/setup/DPTunnelingAdapter.h"
#include "fabrictests/setup/DPTunnelingRouter.h"

#include <cstdint>

// The system clock in whole milliseconds.
std::uint64_t DPNowMs();
// Busy-waits on the system clock.
void DPWaitMs(std::uint32_t ms);

std::uint32_t ReadDPRegister(const TunnelingAdapter& adapter, std::uint16_t index);
// Read-modify-write under the mask; failures throw.
void WriteDPRegister(const TunnelingAdapter& adapter, std::uint16_t index, std::uint32_t value, std::uint32_t mask);
// A dword of the adapter's "PORT" space at an absolute index.
std::uint32_t ReadAdapterDword(const TunnelingAdapter& adapter, std::uint16_t dword);
// A dword of the router's "DEVICE" space.
std::uint32_t ReadRouterDword(const DPTunnelingRouter& router, std::uint16_t dword);

// The adapter object of a number the router chose; throws `missing` (abort status) for 0 or a non-DP object.
DPTunnelingAdapter& DPAdapterOf(const DPTunnelingRouter& router, std::uint8_t number, const char* missing);
// The router's first or second chosen DP IN or DP OUT adapter number; 0 when none.
std::uint8_t ChosenDPAdapter(const DPTunnelingRouter& router, bool dpIn, bool second);
