#pragma once
// Walking a packed block of descriptors. `remaining` counts the bytes from the
// current descriptor to the end of the block and follows the walk.
#include "buskit/UsbDescriptors.h"

#include <cstdint>

// The next descriptor of a type; a descriptor of that type at the start is
// stepped over first, so repeated calls find successive ones.
void* ZelHelper_FindDescriptorType(std::uint8_t type, void* buffer, std::uint16_t* remaining);
// The descriptor after the current one.
void* ZelHelper_FindNextDescriptor(void* buffer, std::uint16_t* remaining);
// The SuperSpeed endpoint companion right after an endpoint descriptor.
void* ZelHelper_FindEndpointCompanionDescriptor(void* endpoint, std::uint16_t remaining);
// The SuperSpeedPlus isochronous endpoint companion right after the endpoint's SuperSpeed companion.
void* ZelHelper_FindSuperSpeedPlusIsochEndpointCompanionDescriptor(void* endpoint, std::uint16_t remaining);
// 1 and a new 16-byte copy of the container ID (freed with delete[]), or 0 and null.
int GetContainerID(const ZEL_USB_BOS_DESCRIPTOR* bos, std::uint8_t** containerId);
