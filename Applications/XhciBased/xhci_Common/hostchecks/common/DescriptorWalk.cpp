#include "hostchecks/common/DescriptorWalk.h"

#include "hostprobe/engine/TSInterface.h"

#include <algorithm>

namespace {

constexpr std::uint8_t kCapabilityContainerId = 4;
constexpr std::uint16_t kContainerIdLength = 20;
constexpr std::uint16_t kContainerIdOffset = 4;
constexpr std::uint16_t kContainerIdSize = 16;

std::uint8_t* Bytes(void* p) { return static_cast<std::uint8_t*>(p); }

// The descriptor that follows `current` when it lies inside the remaining bytes.
void* StepOver(void* current, std::uint16_t& remaining)
{
    const std::uint8_t length = Bytes(current)[0];
    if (length == 0 || length >= remaining) {
        remaining = 0;
        return nullptr;
    }
    remaining = static_cast<std::uint16_t>(remaining - length);
    return Bytes(current) + length;
}

// The descriptor after `current`, when it is of the type and its header fits.
void* FollowingOfType(void* current, std::uint16_t& remaining, std::uint8_t type)
{
    void* next = StepOver(current, remaining);
    return next != nullptr && remaining >= 2 && Bytes(next)[1] == type ? next : nullptr;
}

} // namespace

void* ZelHelper_FindDescriptorType(std::uint8_t type, void* buffer, std::uint16_t* remaining)
{
    // The test services' walk is the same one.
    return CTSInterface::FindDescriptorType(type, buffer, remaining);
}

void* ZelHelper_FindNextDescriptor(void* buffer, std::uint16_t* remaining)
{
    if (buffer == nullptr || remaining == nullptr || *remaining == 0)
        return nullptr;
    return StepOver(buffer, *remaining);
}

void* ZelHelper_FindEndpointCompanionDescriptor(void* endpoint, std::uint16_t remaining)
{
    if (endpoint == nullptr || remaining == 0)
        return nullptr;
    return FollowingOfType(endpoint, remaining, usb_desc_type::SuperSpeedEndpointCompanion);
}

void* ZelHelper_FindSuperSpeedPlusIsochEndpointCompanionDescriptor(void* endpoint, std::uint16_t remaining)
{
    if (endpoint == nullptr || remaining == 0)
        return nullptr;
    void* companion = FollowingOfType(endpoint, remaining, usb_desc_type::SuperSpeedEndpointCompanion);
    if (companion == nullptr)
        return nullptr;
    return FollowingOfType(companion, remaining, usb_desc_type::SuperSpeedPlusIsochEndpointCompanion);
}

int GetContainerID(const ZEL_USB_BOS_DESCRIPTOR* bos, std::uint8_t** containerId)
{
    if (containerId == nullptr)
        return 0;
    *containerId = nullptr;
    if (bos == nullptr)
        return 0;
    std::uint16_t remaining = bos->wTotalLength;
    void* at = const_cast<ZEL_USB_BOS_DESCRIPTOR*>(bos);
    while ((at = ZelHelper_FindDescriptorType(usb_desc_type::DeviceCapability, at, &remaining)) != nullptr) {
        const std::uint8_t* capability = Bytes(at);
        // Only a capability whose 20 bytes lie inside the block is read.
        if (remaining >= kContainerIdLength && capability[0] >= kContainerIdLength &&
            capability[2] == kCapabilityContainerId) {
            *containerId = new std::uint8_t[kContainerIdSize];
            std::copy_n(capability + kContainerIdOffset, kContainerIdSize, *containerId);
            return 1;
        }
    }
    return 0;
}
