#include "fabricsvc/hostif/HostInterfaceAccess.h"

#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "groundwork/DoThrow.h"
#include "groundwork/UserAbort.h"

namespace {

// What a register read returns should the manager leave the value untouched.
constexpr unsigned int kUnreadValue = 0xDEADBEAF;

} // namespace

HostInterfaceAccess::~HostInterfaceAccess()
{
    UserAbortPauseScope pause;
    resetInterface();
}

unsigned int HostInterfaceAccess::getCapabilitiesOffset() { return hi_regs::CAPABILITIES; }

unsigned int HostInterfaceAccess::getHostRouterResetOffset() { return hi_regs::HOST_ROUTER_RESET; }

KestrelMng& HostInterfaceAccess::Manager() const
{
    if (m_kestrelMng == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Host interface register access without a register manager");
    return *m_kestrelMng;
}

void HostInterfaceAccess::initInterface()
{
    KestrelMng& manager = Manager();
    if (m_initialized)
        resetInterface();
    manager.GetVirtualBaseAddr(&m_baseAddress, &m_windowLength);
    if (m_baseAddress == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Host Interface Base Address is null");
    m_initialized = true;
}

void HostInterfaceAccess::resetInterface() noexcept { m_initialized = false; }

void* HostInterfaceAccess::AddressOf(unsigned int offset) const
{
    if (m_initialized && std::uint64_t(offset) + 4 > m_windowLength)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Register offset 0x%X is outside the host interface register window "
                                     "(offset + 4 > window length 0x%X)",
                                     offset, m_windowLength);
    // Before initInterface the base is null and the bare offset goes to the manager.
    return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(m_baseAddress) + offset);
}

unsigned int HostInterfaceAccess::readRegister(unsigned int offset)
{
    KestrelMng& manager = Manager();
    std::uint32_t value = kUnreadValue;
    manager.ReadRegister(AddressOf(offset), &value);
    return value;
}

void HostInterfaceAccess::writeRegister(unsigned int offset, unsigned int value, unsigned int mask)
{
    KestrelMng& manager = Manager();
    manager.WriteRegister(AddressOf(offset), value, mask);
}
