#pragma once
// The host-interface driver access library: owns the device file of the
// chosen USB4 host controller and turns each driver service into exactly one
// I/O control. Every operation returns a KESTREL_STATUS; nothing throws or
// logs (discovery, which Driverer does, logs).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kestrellib/DeviceControl.h"
#include "kestrellib/KestrelDevice.h"
#include "kestrellib/KestrelStatus.h"

struct DmaAllocationRecord {
    std::uint64_t alignedAddress;  // the kernel address handed to the caller
    std::uint32_t alignmentOffset; // how far it lies past the address the driver returned
};

class KestrelLib
{
public:
    // Discovers the controllers at once (and may ask the operator to choose),
    // on the process's device-control seam or the given one.
    KestrelLib();
    explicit KestrelLib(KestrelDevice& device);
    ~KestrelLib();
    KestrelLib(const KestrelLib&) = delete;
    KestrelLib& operator=(const KestrelLib&) = delete;

    KESTREL_STATUS KESTRELDRV_Init();
    KESTREL_STATUS KESTRELDRV_Release();
    KESTREL_STATUS KESTRELDRV_FreeResources();
    const char* KESTRELDRV_GetErrorDescription(KESTREL_STATUS status);

    KESTREL_STATUS KESTRELDRV_EnableIntAck();
    KESTREL_STATUS KESTRELDRV_DisableIntAck();
    KESTREL_STATUS KESTRELDRV_GetTxRingINTCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_ClearCounters();
    KESTREL_STATUS KESTRELDRV_GetRxRingINTCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_MapPhysAddr(std::uint64_t physical, std::uint32_t length, void** mapped);
    KESTREL_STATUS KESTRELDRV_UnMapPhysAddr(void* mapped, std::uint32_t length);
    KESTREL_STATUS KESTRELDRV_MemCpyUserToKernel(void* kernelDestination, void* userSource, std::uint32_t length);
    KESTREL_STATUS KESTRELDRV_MemCpyKernelToUser(void* userDestination, void* kernelSource, std::uint32_t length);
    KESTREL_STATUS KESTRELDRV_AllocateNonPagedMemory(std::uint32_t size, std::uint32_t alignment, void** address,
                                                     std::uint64_t* physical);
    KESTREL_STATUS KESTRELDRV_ReleaseNonPagedMemory(void* address);
    KESTREL_STATUS KESTRELDRV_WriteKernelDword(void* address, std::uint32_t value, std::uint32_t mask);
    KESTREL_STATUS KESTRELDRV_ReadKernelDword(void* address, std::uint32_t* value);
    KESTREL_STATUS KESTRELDRV_GetVirtualBaseAddr(std::uint64_t* address, std::uint32_t* length);

    // Not served by the driver: each answers KESTREL_STATUS_UNIMPLEMENTED_IOCTL at once.
    KESTREL_STATUS KESTRELDRV_GetInterruptMode(std::uint8_t* mode);
    KESTREL_STATUS KESTRELDRV_GetTxRingPacketsCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTxRingBytesCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetRxRingPacketsCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetRxRingBytesCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetRxRingCRCErrorsCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetRxRingBOErrorsCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetRxRingDDErrorsCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetRxRingNearlyEmptyCounter(std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalTxPacketsCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalTxBytesCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalTxINTCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalRxPacketsCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalRxBytesCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalRxINTCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalCRCErrorsCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalBOErrorsCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalDDErrorsCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_GetTotalRxNearlyEmptyCounter(std::uint64_t* count);
    KESTREL_STATUS KESTRELDRV_MapKernelAddr(void* address, std::uint32_t length, void** mapped);
    KESTREL_STATUS KESTRELDRV_UnmapKernelAddr(void* address);

    const std::vector<DmaAllocationRecord>& Allocations() const noexcept { return m_allocations; }

private:
    void InitErrorCodes();
    // One I/O control on the open device file: success, or the status of its errno.
    KESTREL_STATUS Control(unsigned long request, void* record);
    KESTREL_STATUS RingCounter(unsigned long request, std::uint32_t ring, std::uint64_t* count);
    KESTREL_STATUS Copy(unsigned long request, void* user, void* kernel, std::uint32_t length);

    bool m_initialized = false;
    int m_fd = -1;
    // The process that opened the driver, which owns the DMA blocks it asks for.
    std::uint32_t m_pid = 0;
    KestrelDevice& m_device;
    std::unique_ptr<CDeviceControl> m_deviceControl;
    std::array<std::string, kKestrelStatusCount> m_errorTexts;
    std::vector<DmaAllocationRecord> m_allocations;
};

extern "C" __attribute__((visibility("default"))) unsigned int KestrelLibDoNothing();
