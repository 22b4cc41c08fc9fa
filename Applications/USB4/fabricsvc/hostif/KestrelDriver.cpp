#include "fabricsvc/hostif/KestrelDriver.h"

#include <string>

namespace {

std::string& LastError()
{
    static std::string text = "No error";
    return text;
}

} // namespace

KestrelDriver::KestrelDriver() = default;

KestrelDriver::~KestrelDriver()
{
    if (m_library) {
        (void)FreeResources();
        (void)Release();
    }
}

std::uint32_t KestrelDriver::Report(KESTREL_STATUS status)
{
    if (status == KESTREL_STATUS_SUCCESS)
        return 0;
    // For an internal error this is the system's text for the error of the moment.
    const char* text = m_library->KESTRELDRV_GetErrorDescription(status);
    LastError() = text ? text : "";
    return 1;
}

template <typename... Params, typename... Args>
std::uint32_t KestrelDriver::Forward(KESTREL_STATUS (KestrelLib::*operation)(Params...), Args... args)
{
    // Callers initialise first; one that did not gets a failure, not a crash.
    if (!m_library) {
        LastError() = "Not initialized";
        return 1;
    }
    return Report(((*m_library).*operation)(args...));
}

std::uint32_t KestrelDriver::Init()
{
    m_library = std::make_shared<KestrelLib>();
    return Report(m_library->KESTRELDRV_Init());
}

std::uint32_t KestrelDriver::Release()
{
    return m_library ? Forward(&KestrelLib::KESTRELDRV_Release) : 1;
}

std::uint32_t KestrelDriver::FreeResources()
{
    return m_library ? Forward(&KestrelLib::KESTRELDRV_FreeResources) : 1;
}

CSafeString KestrelDriver::GetLastErrorDescription()
{
    return CSafeString(LastError().c_str());
}

const char* KestrelDriver::GetInterruptModeDescription(DRIVER_INTERRUPTS_MODE mode)
{
    switch (mode) {
    case DRIVER_INTERRUPTS_MODE_INT:
        return "INT_MODE";
    case DRIVER_INTERRUPTS_MODE_MSI:
        return "MSI_MODE";
    default:
        return "MSIX_MODE";
    }
}

std::uint32_t KestrelDriver::GetInterruptMode(std::uint8_t* mode)
{
    return Forward(&KestrelLib::KESTRELDRV_GetInterruptMode, mode);
}

std::uint32_t KestrelDriver::EnableIntAck()
{
    return Forward(&KestrelLib::KESTRELDRV_EnableIntAck);
}

std::uint32_t KestrelDriver::DisableIntAck()
{
    return Forward(&KestrelLib::KESTRELDRV_DisableIntAck);
}

std::uint32_t KestrelDriver::ClearAllCountersData()
{
    return Forward(&KestrelLib::KESTRELDRV_ClearCounters);
}

#define KESTREL_RING_COUNTER_WRAPPER(Name)                                                                             \
    std::uint32_t KestrelDriver::Name(std::uint32_t ring, std::uint64_t* count)                                       \
    {                                                                                                                  \
        return Forward(&KestrelLib::KESTRELDRV_##Name, ring, count);                                                   \
    }
#define KESTREL_TOTAL_COUNTER_WRAPPER(Name)                                                                            \
    std::uint32_t KestrelDriver::Name(std::uint64_t* count)                                                            \
    {                                                                                                                  \
        return Forward(&KestrelLib::KESTRELDRV_##Name, count);                                                         \
    }

KESTREL_RING_COUNTER_WRAPPER(GetTxRingPacketsCounter)
KESTREL_RING_COUNTER_WRAPPER(GetTxRingBytesCounter)
KESTREL_RING_COUNTER_WRAPPER(GetTxRingINTCounter)
KESTREL_RING_COUNTER_WRAPPER(GetRxRingPacketsCounter)
KESTREL_RING_COUNTER_WRAPPER(GetRxRingBytesCounter)
KESTREL_RING_COUNTER_WRAPPER(GetRxRingINTCounter)
KESTREL_RING_COUNTER_WRAPPER(GetRxRingCRCErrorsCounter)
KESTREL_RING_COUNTER_WRAPPER(GetRxRingBOErrorsCounter)
KESTREL_RING_COUNTER_WRAPPER(GetRxRingNearlyEmptyCounter)
KESTREL_TOTAL_COUNTER_WRAPPER(GetTotalTxPacketsCounter)
KESTREL_TOTAL_COUNTER_WRAPPER(GetTotalTxBytesCounter)
KESTREL_TOTAL_COUNTER_WRAPPER(GetTotalTxINTCounter)
KESTREL_TOTAL_COUNTER_WRAPPER(GetTotalRxPacketsCounter)
KESTREL_TOTAL_COUNTER_WRAPPER(GetTotalRxBytesCounter)
KESTREL_TOTAL_COUNTER_WRAPPER(GetTotalRxINTCounter)
KESTREL_TOTAL_COUNTER_WRAPPER(GetTotalCRCErrorsCounter)
KESTREL_TOTAL_COUNTER_WRAPPER(GetTotalBOErrorsCounter)
KESTREL_TOTAL_COUNTER_WRAPPER(GetTotalRxNearlyEmptyCounter)
#undef KESTREL_RING_COUNTER_WRAPPER
#undef KESTREL_TOTAL_COUNTER_WRAPPER

std::uint32_t KestrelDriver::AllocateNonPagedMemory(std::uint32_t size, std::uint32_t alignment, void** address,
                                                    std::uint64_t* physical)
{
    return Forward(&KestrelLib::KESTRELDRV_AllocateNonPagedMemory, size, alignment, address, physical);
}

std::uint32_t KestrelDriver::ReleaseNonPagedMemory(void* address)
{
    return Forward(&KestrelLib::KESTRELDRV_ReleaseNonPagedMemory, address);
}

std::uint32_t KestrelDriver::GetVirtualBaseAddr(std::uint64_t* address, std::uint32_t* length)
{
    return Forward(&KestrelLib::KESTRELDRV_GetVirtualBaseAddr, address, length);
}

std::uint32_t KestrelDriver::MapPhysAddr(std::uint64_t physical, std::uint32_t length, void** mapped)
{
    return Forward(&KestrelLib::KESTRELDRV_MapPhysAddr, physical, length, mapped);
}

std::uint32_t KestrelDriver::UnMapPhysAddr(void* mapped, std::uint32_t length)
{
    return Forward(&KestrelLib::KESTRELDRV_UnMapPhysAddr, mapped, length);
}

std::uint32_t KestrelDriver::MapKernelAddr(void* address, std::uint32_t length, void** mapped)
{
    return Forward(&KestrelLib::KESTRELDRV_MapKernelAddr, address, length, mapped);
}

std::uint32_t KestrelDriver::UnmapKernelAddr(void* address)
{
    return Forward(&KestrelLib::KESTRELDRV_UnmapKernelAddr, address);
}

std::uint32_t KestrelDriver::MemCpyKernelToUser(void* userDestination, void* kernelSource, std::uint32_t length)
{
    return Forward(&KestrelLib::KESTRELDRV_MemCpyKernelToUser, userDestination, kernelSource, length);
}

std::uint32_t KestrelDriver::MemCpyUserToKernel(void* kernelDestination, void* userSource, std::uint32_t length)
{
    return Forward(&KestrelLib::KESTRELDRV_MemCpyUserToKernel, kernelDestination, userSource, length);
}

std::uint32_t KestrelDriver::ReadKernelDword(void* address, std::uint32_t* value)
{
    return Forward(&KestrelLib::KESTRELDRV_ReadKernelDword, address, value);
}

std::uint32_t KestrelDriver::WriteKernelDword(void* address, std::uint32_t value, std::uint32_t mask)
{
    return Forward(&KestrelLib::KESTRELDRV_WriteKernelDword, address, value, mask);
}
