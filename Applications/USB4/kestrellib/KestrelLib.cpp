#include "kestrellib/KestrelLib.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "kestrellib/Driverer.h"
#include "kestrellib/KestrelIoctl.h"

namespace {

constexpr std::array<const char*, kKestrelStatusCount> kStatusTexts = {
    "No error",
    "Not initialized",
    "Open device error",
    "Already initialized",
    "Internal error",
    "Illegal parameter",
    "Tx ring emptiness timeOut",
    "Maximum active rings number",
    "Non paged memory allocation failed",
    "Ring already active",
    "BDF not recognized",
    "Handle not found",
    "",
    "Unimplemented IOCTL call",
};

constexpr bool IsPowerOfTwo(std::uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

std::uint64_t AddressOf(const void* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

} // namespace

KestrelLib::KestrelLib() : KestrelLib(KestrelDevice::ForProcess()) {}

KestrelLib::KestrelLib(KestrelDevice& device) : m_device(device), m_deviceControl(std::make_unique<Driverer>(device)) {}

KestrelLib::~KestrelLib() = default;

void KestrelLib::InitErrorCodes()
{
    for (std::size_t status = 0; status < kStatusTexts.size(); ++status)
        m_errorTexts[status] = kStatusTexts[status];
}

KESTREL_STATUS KestrelLib::KESTRELDRV_Init()
{
    InitErrorCodes();
    if (m_initialized)
        return KESTREL_STATUS_ALREADY_INITIALIZED;
    m_fd = static_cast<Driverer&>(*m_deviceControl).CreateDriverHandle();
    if (m_fd == -1)
        return KESTREL_STATUS_OPEN_DEVICE_ERROR;
    m_pid = static_cast<std::uint32_t>(getpid());
    m_initialized = true;
    return KESTREL_STATUS_SUCCESS;
}

KESTREL_STATUS KestrelLib::KESTRELDRV_Release()
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    m_device.Close(m_fd);
    m_initialized = false;
    m_fd = -1;
    return KESTREL_STATUS_SUCCESS;
}

KESTREL_STATUS KestrelLib::KESTRELDRV_FreeResources()
{
    return m_initialized ? KESTREL_STATUS_SUCCESS : KESTREL_STATUS_NOT_INITIALIZED;
}

const char* KestrelLib::KESTRELDRV_GetErrorDescription(KESTREL_STATUS status)
{
    if (status == KESTREL_STATUS_INTERNAL_ERROR)
        return std::strerror(errno);
    if (status >= kKestrelStatusCount)
        return nullptr;
    return m_errorTexts[status].c_str();
}

KESTREL_STATUS KestrelLib::Control(unsigned long request, void* record)
{
    if (m_device.Ioctl(m_fd, request, record) < 0)
        return KestrelStatusFromErrno(errno);
    return KESTREL_STATUS_SUCCESS;
}

KESTREL_STATUS KestrelLib::KESTRELDRV_EnableIntAck()
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    return Control(KESTREL_IOCTL_ENABLE_INT_ACK, nullptr);
}

KESTREL_STATUS KestrelLib::KESTRELDRV_DisableIntAck()
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    return Control(KESTREL_IOCTL_DISABLE_INT_ACK, nullptr);
}

KESTREL_STATUS KestrelLib::KESTRELDRV_ClearCounters()
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    return Control(KESTREL_IOCTL_CLEAR_COUNTERS, nullptr);
}

KESTREL_STATUS KestrelLib::RingCounter(unsigned long request, std::uint32_t ring, std::uint64_t* count)
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    KESTREL_RING_COUNTER record{ring, 0};
    const KESTREL_STATUS status = Control(request, &record);
    if (status == KESTREL_STATUS_SUCCESS && count)
        *count = record.count;
    return status;
}

KESTREL_STATUS KestrelLib::KESTRELDRV_GetTxRingINTCounter(std::uint32_t ring, std::uint64_t* count)
{
    return RingCounter(KESTREL_IOCTL_TX_RING_INT_COUNTER, ring, count);
}

KESTREL_STATUS KestrelLib::KESTRELDRV_GetRxRingINTCounter(std::uint32_t ring, std::uint64_t* count)
{
    return RingCounter(KESTREL_IOCTL_RX_RING_INT_COUNTER, ring, count);
}

KESTREL_STATUS KestrelLib::KESTRELDRV_MapPhysAddr(std::uint64_t physical, std::uint32_t length, void** mapped)
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    if (!mapped)
        return KESTREL_STATUS_ILLEGAL_PARAMETER;
    KESTREL_PHYS_MAP record{physical, length, 0, 0};
    const KESTREL_STATUS status = Control(KESTREL_IOCTL_MAP_PHYS_ADDR, &record);
    if (status == KESTREL_STATUS_SUCCESS)
        *mapped = reinterpret_cast<void*>(static_cast<std::uintptr_t>(record.mappedAddress));
    return status;
}

KESTREL_STATUS KestrelLib::KESTRELDRV_UnMapPhysAddr(void* mapped, std::uint32_t length)
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    if (!mapped || length == 0)
        return KESTREL_STATUS_ILLEGAL_PARAMETER;
    KESTREL_PHYS_UNMAP record{AddressOf(mapped), length, 0};
    return Control(KESTREL_IOCTL_UNMAP_PHYS_ADDR, &record);
}

KESTREL_STATUS KestrelLib::Copy(unsigned long request, void* user, void* kernel, std::uint32_t length)
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    if (!user || !kernel || length == 0)
        return KESTREL_STATUS_ILLEGAL_PARAMETER;
    KESTREL_MEM_COPY record{AddressOf(user), AddressOf(kernel), length, 0};
    return Control(request, &record);
}

KESTREL_STATUS KestrelLib::KESTRELDRV_MemCpyUserToKernel(void* kernelDestination, void* userSource,
                                                          std::uint32_t length)
{
    return Copy(KESTREL_IOCTL_MEMCPY_USER_TO_KERNEL, userSource, kernelDestination, length);
}

KESTREL_STATUS KestrelLib::KESTRELDRV_MemCpyKernelToUser(void* userDestination, void* kernelSource,
                                                          std::uint32_t length)
{
    return Copy(KESTREL_IOCTL_MEMCPY_KERNEL_TO_USER, userDestination, kernelSource, length);
}

KESTREL_STATUS KestrelLib::KESTRELDRV_AllocateNonPagedMemory(std::uint32_t size, std::uint32_t alignment,
                                                              void** address, std::uint64_t* physical)
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    if (size == 0 || !address || !physical || !IsPowerOfTwo(alignment))
        return KESTREL_STATUS_ILLEGAL_PARAMETER;
    // The driver is asked for size plus alignment bytes in 32 bits; a sum that
    // wraps would give a block smaller than asked.
    const std::uint32_t byteCount = size + alignment;
    if (byteCount < size)
        return KESTREL_STATUS_ILLEGAL_PARAMETER;
    KESTREL_DMA_ALLOC record{byteCount, m_pid, 0, 0};
    const KESTREL_STATUS status = Control(KESTREL_IOCTL_ALLOC_DMA, &record);
    if (status != KESTREL_STATUS_SUCCESS)
        return status;
    const std::uint64_t misalignment = record.physicalAddress & (alignment - 1);
    const std::uint32_t offset = misalignment != 0 ? static_cast<std::uint32_t>(alignment - misalignment) : 0;
    const std::uint64_t aligned = record.kernelAddress + offset;
    if (aligned == 0)
        return KESTREL_STATUS_INTERNAL_ERROR;
    m_allocations.push_back(DmaAllocationRecord{aligned, offset});
    *address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(aligned));
    *physical = record.physicalAddress + offset;
    return KESTREL_STATUS_SUCCESS;
}

KESTREL_STATUS KestrelLib::KESTRELDRV_ReleaseNonPagedMemory(void* address)
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    if (!address)
        return KESTREL_STATUS_ILLEGAL_PARAMETER;
    const std::uint64_t aligned = AddressOf(address);
    const auto found = std::find_if(m_allocations.begin(), m_allocations.end(),
                                    [&](const DmaAllocationRecord& record) { return record.alignedAddress == aligned; });
    if (found == m_allocations.end())
        return KESTREL_STATUS_ILLEGAL_PARAMETER;
    KESTREL_DMA_FREE record{aligned - found->alignmentOffset, found->alignmentOffset, {}};
    const KESTREL_STATUS status = Control(KESTREL_IOCTL_FREE_DMA, &record);
    if (status != KESTREL_STATUS_SUCCESS)
        return status;
    m_allocations.erase(found);
    return KESTREL_STATUS_SUCCESS;
}

KESTREL_STATUS KestrelLib::KESTRELDRV_WriteKernelDword(void* address, std::uint32_t value, std::uint32_t mask)
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    if (!address)
        return KESTREL_STATUS_ILLEGAL_PARAMETER;
    KESTREL_DWORD_WRITE record{AddressOf(address), value, mask};
    return Control(KESTREL_IOCTL_WRITE_DWORD, &record);
}

KESTREL_STATUS KestrelLib::KESTRELDRV_ReadKernelDword(void* address, std::uint32_t* value)
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    if (!address || !value)
        return KESTREL_STATUS_ILLEGAL_PARAMETER;
    KESTREL_DWORD_READ record{AddressOf(address), 0, 0};
    const KESTREL_STATUS status = Control(KESTREL_IOCTL_READ_DWORD, &record);
    if (status == KESTREL_STATUS_SUCCESS)
        *value = record.value;
    return status;
}

KESTREL_STATUS KestrelLib::KESTRELDRV_GetVirtualBaseAddr(std::uint64_t* address, std::uint32_t* length)
{
    if (!m_initialized)
        return KESTREL_STATUS_NOT_INITIALIZED;
    KESTREL_BAR_INFO record{0, 0, 0};
    const KESTREL_STATUS status = Control(KESTREL_IOCTL_GET_BAR_INFO, &record);
    if (status != KESTREL_STATUS_SUCCESS)
        return status;
    if (address)
        *address = record.baseAddress;
    if (length)
        *length = record.length;
    return KESTREL_STATUS_SUCCESS;
}

// The operations the driver does not serve.
KESTREL_STATUS KestrelLib::KESTRELDRV_GetInterruptMode(std::uint8_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTxRingPacketsCounter(std::uint32_t, std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTxRingBytesCounter(std::uint32_t, std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetRxRingPacketsCounter(std::uint32_t, std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetRxRingBytesCounter(std::uint32_t, std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetRxRingCRCErrorsCounter(std::uint32_t, std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetRxRingBOErrorsCounter(std::uint32_t, std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetRxRingDDErrorsCounter(std::uint32_t, std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetRxRingNearlyEmptyCounter(std::uint32_t, std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalTxPacketsCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalTxBytesCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalTxINTCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalRxPacketsCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalRxBytesCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalRxINTCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalCRCErrorsCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalBOErrorsCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalDDErrorsCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_GetTotalRxNearlyEmptyCounter(std::uint64_t*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_MapKernelAddr(void*, std::uint32_t, void**) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }
KESTREL_STATUS KestrelLib::KESTRELDRV_UnmapKernelAddr(void*) { return KESTREL_STATUS_UNIMPLEMENTED_IOCTL; }

unsigned int KestrelLibDoNothing()
{
    return 1;
}
