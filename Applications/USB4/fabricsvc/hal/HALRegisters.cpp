// The HAL's registers, interrupts, counters and PCI header reads.
#include "fabricsvc/hal/HALRings.h"

#include "fabricsvc/hostif/RegisterMap.h"
#include "fabricsvc/pci/PciCore.h"
#include "hal/internal/HalState.h"

namespace {

constexpr std::uint32_t kBitNumberMask = 31;
// The second interrupt status register follows the first.
constexpr std::uint32_t kInterruptStatusStride = 4;

KestrelMng& Manager() { return *hal::Manager().GetKestrelMng(); }

HostInterfaceAccess& Window() { return hal::Manager().GetHostInterfaceAccess(); }

bool StatusBit(unsigned char bit) { return ((hal::Port().ReadHostInterfaceISR() >> (bit & kBitNumberMask)) & 1u) != 0; }

} // namespace

TEST_STATUS HALCheckTXInterruptStatus(unsigned char bit, bool* set)
{
    *set = false;
    *set = hal::Reported("HAL Error: Failed to check TX interrupt status.", [&] { return StatusBit(bit); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALCheckRXInterruptStatus(unsigned char bit, bool* set)
{
    *set = false;
    *set = hal::Reported("HAL Error: Failed to check RX interrupt status.", [&] { return StatusBit(bit); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALGetHostInterfaceCapabilities(unsigned int* capabilities)
{
    *capabilities = hal::Reported("HAL Error: Failed to get HI capabilities.",
                                  [] { return hal::Port().GetHostInterfaceCapabilities(); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALGetTotalPaths(unsigned short* paths)
{
    unsigned int capabilities = 0;
    const TEST_STATUS status = HALGetHostInterfaceCapabilities(&capabilities);
    *paths = static_cast<unsigned short>(hi_regs::CAPABILITIES_TOTAL_RINGS.Get(capabilities));
    return status;
}

TEST_STATUS HALGetPCIHeader(unsigned short deviceId, void* buffer, unsigned int offset, unsigned int count)
{
    const std::uint32_t read = hal::Reported("HAL Error: Failed to get device PCI header.",
                                             [&] { return core::getPCIHeader(deviceId, buffer, offset, count); });
    return read == 1 ? TEST_STATUS_PASS : TEST_STATUS_FAIL;
}

TEST_STATUS HALReadPCIHostInterface(unsigned int offset, unsigned int* value)
{
    *value = hal::Reported("HAL Error: Failed to read from PCIe offset.",
                           [&] { return hal::Manager().readPCIHostInterface(offset); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALGetPacketsTotalCounter(EUsb4RingType type, unsigned long* count)
{
    *count = hal::Reported("HAL Error: Failed to get packets total counter.",
                           [&] { return Manager().GetPacketsTotalCounter(type); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALSetInterruptMaskingValue(EUsb4InterruptType type, unsigned int ring, bool masked)
{
    hal::Reported("HAL Error: Failed to write interrupts masking value.",
                  [&] { Manager().WriteInterruptMaskingValue(type, ring, masked); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALGetInterruptMaskingValue(EUsb4InterruptType type, unsigned int ring, bool* masked)
{
    *masked = hal::Reported("HAL Error: Failed to read interrupts masking value.",
                            [&] { return Manager().ReadInterruptMaskingValue(type, ring); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALClearInterruptsCounters()
{
    hal::Reported("HAL Error: Failed to clear interrupts counters.", [] { Manager().ClearInterruptsCounters(); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALIsKestrelDriverRecognized(bool* recognized)
{
    *recognized = hal::Reported("HAL Error: Kestrel Driver error.",
                                [] { return Manager().IsKestrelDriverRecognized() != 0; });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALSetInterruptsAck(bool enable)
{
    if (enable)
        hal::Reported("HAL Error: Failed to enable interrupts ack.", [] { Manager().EnableInterruptsAck(); });
    else
        hal::Reported("HAL Error: Failed to disable interrupts ack.", [] { Manager().DisableInterruptsAck(); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALGetInterruptsTotalCounter(EUsb4InterruptType type, unsigned long* count)
{
    *count = hal::Reported("HAL Error: Failed to get interrupts total counter.",
                           [&] { return Manager().GetInterruptsTotalCounter(type); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALGetInterruptsCounter(EUsb4InterruptType type, unsigned int ring, unsigned long* count)
{
    *count = hal::Reported("HAL Error: Failed to get interrupts total counter.",
                           [&] { return Manager().GetInterruptsCounter(type, ring); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALWriteHostInterfaceRegister(unsigned int offset, unsigned int value, unsigned int mask)
{
    hal::Reported("HAL Error: Failed to write register.", [&] { Window().writeRegister(offset, value, mask); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALReadRegister(unsigned int offset, unsigned int* value)
{
    *value = hal::Reported("HAL Error: Failed to read register.", [&] { return Window().readRegister(offset); });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALGetHostRouterResetBit(unsigned char* bit)
{
    *bit = hal::Reported("HAL Error: Failed to get Host Router Reset Bit.", [] {
        return static_cast<unsigned char>(hi_regs::RESET_REQUEST.Get(hal::Port().GetHostRouterReset()));
    });
    return TEST_STATUS_PASS;
}

unsigned int HALReadHostInterfaceRegister(unsigned int offset)
{
    try {
        return Window().readRegister(offset);
    } catch (std::exception const& failure) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL Error: Failed to read register:\n    %s.", failure.what());
    }
}

TEST_STATUS HALSetInterrupts(unsigned int txRing, unsigned int rxRing, bool enable)
{
    hal::Reported("HAL Error: Failed to set interrupts.", [&] {
        HALSetInterruptMaskingValue(USB4_INTERRUPT_TX_RING, txRing, enable);
        HALSetInterruptMaskingValue(USB4_INTERRUPT_RX_RING, rxRing, enable);
        HALSetInterruptsAck(enable);
        HALClearInterruptsCounters();
    });
    return TEST_STATUS_PASS;
}

TEST_STATUS HALResetISR()
{
    HALWriteHostInterfaceRegister(hi_regs::INTERRUPT_STATUS, 0, hi_regs::ALL_BITS);
    HALWriteHostInterfaceRegister(hi_regs::INTERRUPT_STATUS + kInterruptStatusStride, 0, hi_regs::ALL_BITS);
    return TEST_STATUS_PASS;
}
