#include "fabricsvc/hostif/KestrelMng.h"

#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelDriver.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "groundwork/DoThrow.h"
#include "groundwork/UserAbort.h"

#include <array>

namespace {

// The ring-number messages: the ring number, then the ring count.
constexpr char const* kRingMessage = "Invalid ringNum (%d) MaxRingNum=%d";
constexpr char const* kIMRingMessage = "HI Mng error ringNum(%d) >= MaxRingNum(%d)";
constexpr char const* kRxRingMessage = "Invalid rxRingNum (%d) MaxRingNum=%d";
constexpr char const* kTypeMessage = "Invalid interruptType %d";
constexpr char const* kIMTypeMessage = "Invalid interrupt type (%d)";
constexpr char const* kModeMessage = "Invalid driver interrupt mode %d";

constexpr std::array<char const*, 3> kInterruptModes{"INT MODE", "MSI MODE", "MSIX MODE"};

using RingCounterCall = KestrelMng::RingCounterCall;
using TotalCounterCall = KestrelMng::TotalCounterCall;

// Per interrupt type.
constexpr std::array<RingCounterCall, 3> kInterruptCounters{
    &KestrelDriver::GetTxRingINTCounter, &KestrelDriver::GetRxRingINTCounter,
    &KestrelDriver::GetRxRingNearlyEmptyCounter};
constexpr std::array<TotalCounterCall, 3> kInterruptTotals{
    &KestrelDriver::GetTotalTxINTCounter, &KestrelDriver::GetTotalRxINTCounter,
    &KestrelDriver::GetTotalRxNearlyEmptyCounter};

// Per ring type, packets then bytes.
struct RingTypeCounters
{
    RingCounterCall packets;
    RingCounterCall bytes;
    TotalCounterCall totalPackets;
    TotalCounterCall totalBytes;
};
constexpr std::array<RingTypeCounters, 2> kRingTypeCounters{{
    {&KestrelDriver::GetTxRingPacketsCounter, &KestrelDriver::GetTxRingBytesCounter,
     &KestrelDriver::GetTotalTxPacketsCounter, &KestrelDriver::GetTotalTxBytesCounter},
    {&KestrelDriver::GetRxRingPacketsCounter, &KestrelDriver::GetRxRingBytesCounter,
     &KestrelDriver::GetTotalRxPacketsCounter, &KestrelDriver::GetTotalRxBytesCounter},
}};

RingTypeCounters const& CountersOf(EUsb4RingType type)
{
    if (type >= kRingTypeCounters.size())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid ringType %d", int(type));
    return kRingTypeCounters[type];
}

} // namespace

KestrelMng::KestrelMng(HostInterfaceAccess& access, KestrelDriver& driver)
    : m_hostInterfaceAccess(access), m_driver(driver)
{
}

KestrelMng::~KestrelMng()
{
    UserAbortPauseScope pause;
    if (m_hostInterfaceAccess.IsInitialized())
        m_hostInterfaceAccess.resetInterface();
    m_hostInterfaceAccess.SetKestrelMng(nullptr);
}

std::uint32_t KestrelMng::Init()
{
    EnsureDriver();
    return 1;
}

void KestrelMng::EnsureDriver()
{
    if (m_driverInitialized)
        return;
    Check(m_driver.Init());
    m_driverInitialized = true;
}

void KestrelMng::Error() const
{
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Kestrel.sys Error:  %s", KestrelDriver::GetLastErrorDescription());
}

void KestrelMng::Check(std::uint32_t result) const
{
    if (result != 0)
        Error();
}

void KestrelMng::Release()
{
    if (!m_driverInitialized)
        return;
    m_driver.FreeResources();
    m_driver.Release();
    m_driverInitialized = false;
}

void KestrelMng::FreeResources()
{
    EnsureDriver();
    Check(m_driver.FreeResources());
}

std::uint32_t KestrelMng::IsKestrelDriverRecognized()
{
    if (m_driverInitialized)
        return 1;
    EnsureDriver();
    m_driverInitialized = false;
    Check(m_driver.Release());
    return 1;
}

void KestrelMng::InitRegistersMapInfo()
{
    if (m_registersMapInitialized)
        return;
    m_totalRings = hi_regs::CAPABILITIES_TOTAL_RINGS.Get(m_hostInterfaceAccess.readRegister(hi_regs::CAPABILITIES));
    for (std::uint32_t i = 0; i < hi_regs::INTERRUPT_REGISTER_COUNT; ++i) {
        m_interruptMaskRegisters[i] = hi_regs::INTERRUPT_MASK + 4 * i;
        m_interruptStatusRegisters[i] = hi_regs::INTERRUPT_STATUS + 4 * i;
    }
    m_registersMapInitialized = true;
}

std::uint32_t KestrelMng::TotalRings()
{
    InitRegistersMapInfo();
    return m_totalRings;
}

void KestrelMng::CheckRing(std::uint32_t ring, char const* message)
{
    InitRegistersMapInfo();
    if (ring >= m_totalRings)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, message, int(ring), int(m_totalRings));
}

std::uint32_t KestrelMng::CheckedInterruptType(EUsb4InterruptType type, char const* message) const
{
    if (type >= hi_regs::INTERRUPT_TYPE_COUNT)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, message, int(type));
    return type;
}

void KestrelMng::ReadRegister(void* address, std::uint32_t* value)
{
    EnsureDriver();
    if (address == nullptr || value == nullptr)
        Error();
    Check(m_driver.ReadKernelDword(address, value));
}

void KestrelMng::WriteRegister(void* address, std::uint32_t value, std::uint32_t mask)
{
    EnsureDriver();
    if (address == nullptr)
        Error();
    Check(m_driver.WriteKernelDword(address, value, mask));
}

void KestrelMng::GetVirtualBaseAddr(void** address, std::uint32_t* length)
{
    EnsureDriver();
    std::uint64_t base = 0;
    Check(m_driver.GetVirtualBaseAddr(&base, length));
    if (address != nullptr)
        *address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(base));
}

void KestrelMng::AllocateNonPagedMemory(std::uint32_t size, std::uint32_t alignment, std::uint64_t* physical,
                                        void** address)
{
    EnsureDriver();
    if (address == nullptr || size == 0)
        Error();
    Check(m_driver.AllocateNonPagedMemory(size, alignment, address, physical));
}

void KestrelMng::ReleaseNonPagedMemory(void* address)
{
    EnsureDriver();
    if (address == nullptr)
        Error();
    Check(m_driver.ReleaseNonPagedMemory(address));
}

void KestrelMng::MemCpyKernelToUser(void* userDestination, void* kernelSource, std::uint32_t length)
{
    EnsureDriver();
    if (userDestination == nullptr || kernelSource == nullptr)
        Error();
    Check(m_driver.MemCpyKernelToUser(userDestination, kernelSource, length));
}

void KestrelMng::MemCpyUserToKernel(void* kernelDestination, void* userSource, std::uint32_t length)
{
    EnsureDriver();
    if (kernelDestination == nullptr || userSource == nullptr)
        Error();
    Check(m_driver.MemCpyUserToKernel(kernelDestination, userSource, length));
}

void KestrelMng::EnableInterruptsAck()
{
    EnsureDriver();
    Check(m_driver.EnableIntAck());
}

void KestrelMng::DisableInterruptsAck()
{
    EnsureDriver();
    Check(m_driver.DisableIntAck());
}

void KestrelMng::ClearInterruptsCounters()
{
    EnsureDriver();
    Check(m_driver.ClearAllCountersData());
}

std::uint32_t KestrelMng::GetIMRegisterOffset(EUsb4InterruptType type, std::uint32_t ring)
{
    CheckRing(ring, kIMRingMessage);
    const std::uint32_t index = ring + m_totalRings * CheckedInterruptType(type, kIMTypeMessage);
    const std::uint32_t which = index / 32;
    if (which >= hi_regs::INTERRUPT_REGISTER_COUNT)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid imrIndex(%d)", int(which));
    return m_interruptMaskRegisters[which];
}

std::uint32_t KestrelMng::GetIMRegisterBitIndex(EUsb4InterruptType type, std::uint32_t ring)
{
    CheckRing(ring, kRingMessage);
    return (ring + m_totalRings * CheckedInterruptType(type, kTypeMessage)) % 32;
}

bool KestrelMng::ReadInterruptMaskingValue(EUsb4InterruptType type, std::uint32_t ring)
{
    CheckRing(ring, kRingMessage);
    const std::uint32_t offset = GetIMRegisterOffset(type, ring);
    return Bit(GetIMRegisterBitIndex(type, ring)).Get(m_hostInterfaceAccess.readRegister(offset)) != 0;
}

void KestrelMng::WriteInterruptMaskingValue(EUsb4InterruptType type, std::uint32_t ring, bool value)
{
    CheckRing(ring, kRingMessage);
    const std::uint32_t offset = GetIMRegisterOffset(type, ring);
    const BitField bit = Bit(GetIMRegisterBitIndex(type, ring));
    m_hostInterfaceAccess.writeRegister(offset, bit.Set(0, value ? 1 : 0), bit.Mask());
}

std::uint32_t KestrelMng::ReadInterruptStatusRegister(EUsb4InterruptStatusRegisters which)
{
    InitRegistersMapInfo();
    if (which >= hi_regs::INTERRUPT_REGISTER_COUNT)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid ISR %d", int(which));
    return m_hostInterfaceAccess.readRegister(m_interruptStatusRegisters[which]);
}

std::uint64_t KestrelMng::Count(RingCounterCall call, std::uint32_t ring)
{
    EnsureDriver();
    std::uint64_t count = 0;
    Check((m_driver.*call)(ring, &count));
    return count;
}

std::uint64_t KestrelMng::Count(TotalCounterCall call)
{
    EnsureDriver();
    std::uint64_t count = 0;
    Check((m_driver.*call)(&count));
    return count;
}

std::uint64_t KestrelMng::GetInterruptsCounter(EUsb4InterruptType type, std::uint32_t ring)
{
    EnsureDriver();
    CheckRing(ring, kRingMessage);
    return Count(kInterruptCounters[CheckedInterruptType(type, kTypeMessage)], ring);
}

std::uint64_t KestrelMng::GetInterruptsTotalCounter(EUsb4InterruptType type)
{
    EnsureDriver();
    return Count(kInterruptTotals[CheckedInterruptType(type, kTypeMessage)]);
}

std::uint8_t KestrelMng::DriverInterruptMode()
{
    EnsureDriver();
    std::uint8_t mode = 0;
    Check(m_driver.GetInterruptMode(&mode));
    if (mode >= kInterruptModes.size())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, kModeMessage, int(mode));
    return mode;
}

std::uint32_t KestrelMng::GetInterruptModeNumeric() { return DriverInterruptMode(); }

CSafeString KestrelMng::GetInterruptMode() { return CSafeString(kInterruptModes[DriverInterruptMode()]); }

std::uint64_t KestrelMng::GetPacketsCounter(EUsb4RingType type, std::uint32_t ring)
{
    EnsureDriver();
    CheckRing(ring, kRingMessage);
    return Count(CountersOf(type).packets, ring);
}

std::uint64_t KestrelMng::GetBytesCounter(EUsb4RingType type, std::uint32_t ring)
{
    EnsureDriver();
    CheckRing(ring, kRingMessage);
    return Count(CountersOf(type).bytes, ring);
}

std::uint64_t KestrelMng::GetPacketsTotalCounter(EUsb4RingType type)
{
    EnsureDriver();
    return Count(CountersOf(type).totalPackets);
}

std::uint64_t KestrelMng::GetBytesTotalCounter(EUsb4RingType type)
{
    EnsureDriver();
    return Count(CountersOf(type).totalBytes);
}

std::uint64_t KestrelMng::GetRxCRCCounter(std::uint32_t ring)
{
    EnsureDriver();
    CheckRing(ring, kRxRingMessage);
    return Count(&KestrelDriver::GetRxRingCRCErrorsCounter, ring);
}

std::uint64_t KestrelMng::GetRxBOCounter(std::uint32_t ring)
{
    EnsureDriver();
    CheckRing(ring, kRxRingMessage);
    return Count(&KestrelDriver::GetRxRingBOErrorsCounter, ring);
}

std::uint64_t KestrelMng::GetRxCRCTotalCounter() { return Count(&KestrelDriver::GetTotalCRCErrorsCounter); }

std::uint64_t KestrelMng::GetRxBOTotalCounter() { return Count(&KestrelDriver::GetTotalBOErrorsCounter); }
