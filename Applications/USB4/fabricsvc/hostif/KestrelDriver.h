#pragma once
// The services library's handle on the driver access library: forwards each
// driver operation and turns a failing status into 1 plus a process-wide last
// error text, which the register manager puts into its exceptions. Nothing
// here throws or logs.

#include <cstdint>
#include <memory>

#include "groundwork/SafeString.h"
#include "kestrellib/KestrelLib.h"

enum DRIVER_INTERRUPTS_MODE : std::uint8_t {
    DRIVER_INTERRUPTS_MODE_INT = 0,
    DRIVER_INTERRUPTS_MODE_MSI = 1,
    DRIVER_INTERRUPTS_MODE_MSIX = 2,
};

class KestrelDriver
{
public:
    KestrelDriver();
    ~KestrelDriver();
    KestrelDriver(const KestrelDriver&) = delete;
    KestrelDriver& operator=(const KestrelDriver&) = delete;

    // Each returns 0 on success and 1 on failure, whose text becomes the last error.
    // Init makes a new library object, and so discovers (and may ask) anew.
    std::uint32_t Init();
    std::uint32_t Release();
    std::uint32_t FreeResources();

    std::uint32_t GetInterruptMode(std::uint8_t* mode);
    std::uint32_t EnableIntAck();
    std::uint32_t DisableIntAck();
    std::uint32_t ClearAllCountersData();

    std::uint32_t GetTxRingPacketsCounter(std::uint32_t ring, std::uint64_t* count);
    std::uint32_t GetTxRingBytesCounter(std::uint32_t ring, std::uint64_t* count);
    std::uint32_t GetTxRingINTCounter(std::uint32_t ring, std::uint64_t* count);
    std::uint32_t GetTotalTxPacketsCounter(std::uint64_t* count);
    std::uint32_t GetTotalTxBytesCounter(std::uint64_t* count);
    std::uint32_t GetTotalTxINTCounter(std::uint64_t* count);
    std::uint32_t GetRxRingPacketsCounter(std::uint32_t ring, std::uint64_t* count);
    std::uint32_t GetRxRingBytesCounter(std::uint32_t ring, std::uint64_t* count);
    std::uint32_t GetRxRingINTCounter(std::uint32_t ring, std::uint64_t* count);
    std::uint32_t GetRxRingCRCErrorsCounter(std::uint32_t ring, std::uint64_t* count);
    std::uint32_t GetRxRingBOErrorsCounter(std::uint32_t ring, std::uint64_t* count);
    std::uint32_t GetRxRingNearlyEmptyCounter(std::uint32_t ring, std::uint64_t* count);
    std::uint32_t GetTotalRxPacketsCounter(std::uint64_t* count);
    std::uint32_t GetTotalRxBytesCounter(std::uint64_t* count);
    std::uint32_t GetTotalRxINTCounter(std::uint64_t* count);
    std::uint32_t GetTotalCRCErrorsCounter(std::uint64_t* count);
    std::uint32_t GetTotalBOErrorsCounter(std::uint64_t* count);
    std::uint32_t GetTotalRxNearlyEmptyCounter(std::uint64_t* count);

    std::uint32_t AllocateNonPagedMemory(std::uint32_t size, std::uint32_t alignment, void** address,
                                         std::uint64_t* physical);
    std::uint32_t ReleaseNonPagedMemory(void* address);
    std::uint32_t GetVirtualBaseAddr(std::uint64_t* address, std::uint32_t* length);
    std::uint32_t MapPhysAddr(std::uint64_t physical, std::uint32_t length, void** mapped);
    std::uint32_t UnMapPhysAddr(void* mapped, std::uint32_t length);
    std::uint32_t MapKernelAddr(void* address, std::uint32_t length, void** mapped);
    std::uint32_t UnmapKernelAddr(void* address);
    std::uint32_t MemCpyKernelToUser(void* userDestination, void* kernelSource, std::uint32_t length);
    std::uint32_t MemCpyUserToKernel(void* kernelDestination, void* userSource, std::uint32_t length);
    std::uint32_t ReadKernelDword(void* address, std::uint32_t* value);
    std::uint32_t WriteKernelDword(void* address, std::uint32_t value, std::uint32_t mask);

    // The text of the last failure of any wrapper ("No error" until the first).
    static CSafeString GetLastErrorDescription();
    static const char* GetInterruptModeDescription(DRIVER_INTERRUPTS_MODE mode);

private:
    // Calls one operation of the library object and records a failure's text.
    template <typename... Params, typename... Args>
    std::uint32_t Forward(KESTREL_STATUS (KestrelLib::*operation)(Params...), Args... args);
    std::uint32_t Report(KESTREL_STATUS status);

    std::shared_ptr<KestrelLib> m_library;
};
