// The real path of the PCI-access seam: libpci.
//
// libpci reports a fatal error through its error handler, which by default
// prints the message and ends the process, and which must not return. Every
// call below runs inside a guard that the replaced handler jumps back to, so
// a machine without a usable PCI bus gets a failed call instead.

#include "pci/internal/LibPciAccess.h"

#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

thread_local std::jmp_buf* t_GuardExit = nullptr;

// The GNU form: libpci declares its handler pointer with it, and clang counts it as part of the type.
__attribute__((noreturn)) void OnLibPciError(char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::fputs("libpci: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
    if (t_GuardExit != nullptr)
        std::longjmp(*t_GuardExit, 1);
    // Only reachable if a libpci call escaped the guard.
    std::abort();
}

// Runs call, which must hold no object with a destructor: the error handler
// jumps back over it. False when libpci reported an error.
template <typename Call>
bool Guarded(Call const& call)
{
    std::jmp_buf exit;
    std::jmp_buf* const outer = t_GuardExit;
    t_GuardExit = &exit;
    volatile bool completed = false;
    if (setjmp(exit) == 0) {
        call();
        completed = true;
    }
    t_GuardExit = outer;
    return completed;
}

class LibPciAccess final : public PciAccess
{
public:
    explicit LibPciAccess(pci_access* access) : m_Access(access)
    {
        m_Access->error = OnLibPciError;
        pci_access* const a = m_Access;
        m_HasMethods = Guarded([a] { pci_init(a); }) && a->methods != nullptr;
    }

    ~LibPciAccess() override
    {
        pci_access* const a = m_Access;
        Guarded([a] { pci_cleanup(a); });
    }

    LibPciAccess(LibPciAccess const&) = delete;
    LibPciAccess& operator=(LibPciAccess const&) = delete;

    bool HasAccessMethods() const override { return m_HasMethods; }

    bool ScanBus() override
    {
        m_Devices.clear();
        m_Addresses.clear();
        if (!m_HasMethods)
            return false;
        pci_access* const a = m_Access;
        if (!Guarded([a] { pci_scan_bus(a); }))
            return false;
        for (pci_dev* d = m_Access->devices; d != nullptr; d = d->next) {
            m_Devices.push_back(d);
            m_Addresses.push_back({d->domain, d->bus, d->dev, d->func});
        }
        return true;
    }

    std::span<PciFunctionAddress const> Devices() const override { return m_Addresses; }

    bool ReadBlock(std::size_t index, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) override
    {
        if (index >= m_Devices.size())
            return false;
        pci_dev* const d = m_Devices[index];
        int result = 0;
        int* const out = &result;
        return Guarded([=] { *out = pci_read_block(d, static_cast<int>(offset), buffer, static_cast<int>(length)); })
            && result != 0;
    }

    bool WriteLong(std::size_t index, std::uint32_t offset, std::uint32_t value) override
    {
        if (index >= m_Devices.size())
            return false;
        pci_dev* const d = m_Devices[index];
        int result = 0;
        int* const out = &result;
        return Guarded([=] { *out = pci_write_long(d, static_cast<int>(offset), value); }) && result != 0;
    }

private:
    pci_access* m_Access;
    bool m_HasMethods = false;
    std::vector<pci_dev*> m_Devices;
    std::vector<PciFunctionAddress> m_Addresses;
};

} // namespace

PciAccessFactory LibPciAccessFactory(LibPciOptions options)
{
    return [options = std::move(options)]() -> std::unique_ptr<PciAccess> {
        pci_access* const access = pci_alloc();
        if (access == nullptr)
            return nullptr;
        if (options)
            options(access);
        return std::make_unique<LibPciAccess>(access);
    };
}

PciAccessFactory LibPciAccessFactory()
{
    return LibPciAccessFactory(nullptr);
}
