#pragma once
// HostInterfaceAccess: the host interface's registers by offset into the
// register window whose base the driver reports. Every access is one call of
// the register manager at base + offset; once the window is known, an access
// that would reach past its end is refused here.

#include <cstdint>

class KestrelMng;

class HostInterfaceAccess
{
public:
    HostInterfaceAccess() = default;
    virtual ~HostInterfaceAccess();
    HostInterfaceAccess(const HostInterfaceAccess&) = delete;
    HostInterfaceAccess& operator=(const HostInterfaceAccess&) = delete;

    virtual unsigned int getCapabilitiesOffset();
    virtual unsigned int getHostRouterResetOffset();

    // Obtains the window from the driver (again, after a reset, when called twice).
    void initInterface();
    void resetInterface() noexcept;
    unsigned int readRegister(unsigned int offset);
    // Changes only the bits set in the mask.
    void writeRegister(unsigned int offset, unsigned int value, unsigned int mask);

    bool IsInitialized() const noexcept { return m_initialized; }
    std::uint32_t WindowLength() const noexcept { return m_windowLength; }
    // The register manager links itself here and unlinks when it goes.
    void SetKestrelMng(KestrelMng* manager) noexcept { m_kestrelMng = manager; }

private:
    KestrelMng& Manager() const;
    // The driver-side address of a register; refuses one past the window's end.
    void* AddressOf(unsigned int offset) const;

    bool m_initialized = false;
    std::uint32_t m_windowLength = 0;
    // Only handed back to the driver, never dereferenced.
    void* m_baseAddress = nullptr;
    KestrelMng* m_kestrelMng = nullptr;
};
