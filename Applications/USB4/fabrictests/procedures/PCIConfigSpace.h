#pragma once
// Registers inside a capability of a PCI function in the host's PCI
// configuration space (standard list from offset 0x34, extended list from
// 0x100), on the segment the caller selected; and the wait for a USB4 PCIe
// adapter's LTSSM to reach Detect.
#include "groundwork/SvWrapper.h"

#include <cstdint>

// Dword n of a function's configuration space; all ones when no function answers.
unsigned int readPciConfigDword(unsigned int bus, unsigned int device, unsigned int function, unsigned int dword);
// The dword offset of a USB4 PCIe adapter's protocol adapter capability (ID 4)
// in its adapter space, from the adapter's capability list; throws when it has none.
unsigned short getPcieAdapterCapability(sv_wrapper route, std::uint8_t adapter);

// The PCI Express capability's standard capability ID.
inline constexpr unsigned int PCI_EXPRESS_CAPABILITY_ID = 0x10;

// A register of the PCI Express capability, or 0 without one; out untouched
// for a function that does not answer.
void getPCIeCapability(unsigned int bus, unsigned int device, unsigned int function, unsigned int dwordOffset,
                       unsigned int* out);
bool isPCIeCapabilityExist(unsigned int bus, unsigned int device, unsigned int function, unsigned int capabilityId,
                           bool extended);
// A missing list or capability throws the bare status 0x40000000.
void getCapabilityFromPCIeConfigSpace(unsigned int bus, unsigned int device, unsigned int function,
                                      unsigned int capabilityId, unsigned int dwordOffset, bool extended,
                                      unsigned int* out);
// Only the bits of mask change (the whole dword for 0xFFFFFFFF).
void setCapabilityFromPCIeConfigSpace(unsigned int bus, unsigned int device, unsigned int function,
                                      unsigned int capabilityId, unsigned int dwordOffset, bool extended,
                                      unsigned int value, unsigned int mask);
// 0 once Detect is reached within 100 ms, else the last LTSSM code (a logged failure).
unsigned int WaitForPcieRxDetect(sv_wrapper route, std::uint8_t adapter, std::uint32_t capabilityDword);
