#pragma once
// KestrelMng: the one way the services library touches the host-interface
// driver (registers, DMA memory, interrupt masks and status, counters). The
// driver is opened on first use; every failure throws ZelRunTimeException with
// the abort status, a driver failure as "Kestrel.sys Error:  " and the
// wrapper's last error text.

#include <cstdint>

#include "groundwork/SafeString.h"

class HostInterfaceAccess;
class KestrelDriver;

enum EUsb4InterruptType : std::uint32_t {
    USB4_INTERRUPT_TX_RING = 0,
    USB4_INTERRUPT_RX_RING = 1,
    USB4_INTERRUPT_RX_RING_NEARLY_EMPTY = 2,
};

enum EUsb4InterruptStatusRegisters : std::uint32_t {
    USB4_INTERRUPT_STATUS_REGISTER_0 = 0,
    USB4_INTERRUPT_STATUS_REGISTER_1 = 1,
    USB4_INTERRUPT_STATUS_REGISTER_2 = 2,
};

enum EUsb4RingType : std::uint32_t {
    USB4_RING_TX = 0,
    USB4_RING_RX = 1,
};

class KestrelMng
{
public:
    // Touches no hardware.
    KestrelMng(HostInterfaceAccess& access, KestrelDriver& driver);
    ~KestrelMng();
    KestrelMng(const KestrelMng&) = delete;
    KestrelMng& operator=(const KestrelMng&) = delete;

    std::uint32_t Init();
    [[noreturn]] void Error() const;
    void Release();
    void FreeResources();
    // Opens a controller and closes it again, unless one is open already.
    std::uint32_t IsKestrelDriverRecognized();
    void InitRegistersMapInfo();

    void ReadRegister(void* address, std::uint32_t* value);
    void WriteRegister(void* address, std::uint32_t value, std::uint32_t mask);
    void GetVirtualBaseAddr(void** address, std::uint32_t* length);
    void AllocateNonPagedMemory(std::uint32_t size, std::uint32_t alignment, std::uint64_t* physical, void** address);
    void ReleaseNonPagedMemory(void* address);
    void MemCpyKernelToUser(void* userDestination, void* kernelSource, std::uint32_t length);
    void MemCpyUserToKernel(void* kernelDestination, void* userSource, std::uint32_t length);

    void EnableInterruptsAck();
    void DisableInterruptsAck();
    void ClearInterruptsCounters();
    std::uint32_t GetIMRegisterOffset(EUsb4InterruptType type, std::uint32_t ring);
    std::uint32_t GetIMRegisterBitIndex(EUsb4InterruptType type, std::uint32_t ring);
    bool ReadInterruptMaskingValue(EUsb4InterruptType type, std::uint32_t ring);
    void WriteInterruptMaskingValue(EUsb4InterruptType type, std::uint32_t ring, bool value);
    std::uint32_t ReadInterruptStatusRegister(EUsb4InterruptStatusRegisters which);
    std::uint64_t GetInterruptsCounter(EUsb4InterruptType type, std::uint32_t ring);
    std::uint64_t GetInterruptsTotalCounter(EUsb4InterruptType type);
    std::uint32_t GetInterruptModeNumeric();
    CSafeString GetInterruptMode();

    std::uint64_t GetPacketsCounter(EUsb4RingType type, std::uint32_t ring);
    std::uint64_t GetBytesCounter(EUsb4RingType type, std::uint32_t ring);
    std::uint64_t GetPacketsTotalCounter(EUsb4RingType type);
    std::uint64_t GetBytesTotalCounter(EUsb4RingType type);
    std::uint64_t GetRxCRCCounter(std::uint32_t ring);
    std::uint64_t GetRxBOCounter(std::uint32_t ring);
    std::uint64_t GetRxCRCTotalCounter();
    std::uint64_t GetRxBOTotalCounter();

    // The ring count the capabilities register reports (the map is read first).
    std::uint32_t TotalRings();

    // A counter operation of the driver wrapper, per ring or in total.
    using RingCounterCall = std::uint32_t (KestrelDriver::*)(std::uint32_t, std::uint64_t*);
    using TotalCounterCall = std::uint32_t (KestrelDriver::*)(std::uint64_t*);

private:
    void EnsureDriver();
    // A wrapper result of 1 throws.
    void Check(std::uint32_t result) const;
    // Each operation words these two checks in its own way (message with the
    // ring number and the ring count, or with the type).
    void CheckRing(std::uint32_t ring, char const* message);
    std::uint32_t CheckedInterruptType(EUsb4InterruptType type, char const* message) const;
    std::uint64_t Count(RingCounterCall call, std::uint32_t ring);
    std::uint64_t Count(TotalCounterCall call);
    std::uint8_t DriverInterruptMode();

    bool m_registersMapInitialized = false;
    HostInterfaceAccess& m_hostInterfaceAccess;
    KestrelDriver& m_driver;
    bool m_driverInitialized = false;
    std::uint32_t m_totalRings = 0;
    std::uint32_t m_interruptMaskRegisters[3] = {};
    std::uint32_t m_interruptStatusRegisters[3] = {};
};
