// Descriptor bytes as a device would send them, through everything that
// parses a configuration or BOS block: the readers with their interface and
// function lists, the walks, the bandwidth check and the container ID.
#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "groundwork/ZelException.h"
#include "hostchecks/checks/DeviceChecks.h"
#include "hostchecks/common/DescriptorWalk.h"
#include "hostchecks/descriptors/BOSDescriptor.h"
#include "hostchecks/descriptors/ConfigDescriptor.h"
#include "hostchecks/helper/XhciHelper.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// A block whose header claims no more than the bytes given (as the readers'
// callers guarantee: a block is as long as its total length).
std::vector<std::uint8_t> Block(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> block(data, data + size);
    if (block.size() < 4)
        block.resize(4);
    const std::size_t total = std::min<std::size_t>(block.size(), 0xFFFF);
    block[2] = static_cast<std::uint8_t>(total);
    block[3] = static_cast<std::uint8_t>(total >> 8);
    block.resize(total);
    return block;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto sandbox = benchtest::SandboxHome();
    static benchtest::CapturedAppState state("HostchecksFuzz");
    static const bool helper = (InitXhciHelper(nullptr), true);
    (void)sandbox;
    (void)helper;
    state.Clear();
    const std::vector<std::uint8_t> block = Block(data, size);
    try {
        CConfigDescriptor configuration(0, false);
        configuration.SetDescriptors(block.data(), nullptr);
        (void)configuration.InterfaceCount();
        (void)configuration.GetInterfaceList();
        (void)configuration.FunctionCount();
        (void)configuration.GetFunctionList();

        CBOSDescriptor bos;
        bos.SetDescriptors(block.data(), nullptr);
        (void)bos.SupportsSuperSpeed();
        for (std::uint8_t type = 0; type < 12; ++type) {
            (void)bos.Count(type);
            for (auto it = bos.FindFirst(type); it != bos.GetRange().end(); it = bos.FindNext(it, type)) {
            }
        }
    } catch (const ZelException&) {
        // A malformed function layout is refused by an exception; that is fine.
    }
    bool isochronous = false;
    (void)ZelDevice_CheckBandWidth(reinterpret_cast<const ZEL_USB_CONFIGURATION_DESCRIPTOR*>(block.data()), 2,
                                   &isochronous);
    std::uint8_t* containerId = nullptr;
    if (GetContainerID(reinterpret_cast<const ZEL_USB_BOS_DESCRIPTOR*>(block.data()), &containerId) == 1)
        delete[] containerId;
    std::vector<std::uint8_t> walk = block;
    std::uint16_t remaining = static_cast<std::uint16_t>(walk.size());
    for (void* at = walk.data(); (at = ZelHelper_FindNextDescriptor(at, &remaining)) != nullptr;)
        (void)ZelHelper_FindSuperSpeedPlusIsochEndpointCompanionDescriptor(at, remaining);
    return 0;
}
