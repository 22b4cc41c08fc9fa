/*
 * Serves PciAccess from the simulated bench's library through three functions looked up by name.
 * BenchPciAccessFactory attaches the bench, resolves the entries once and captures them by value,
 * so the access objects it makes share the entries while each keeps its own device list. ScanBus
 * fills that list, and reads and writes name a function by its index there, so they fail until a
 * scan has found something.
 */
#include "pci/internal/BenchPciAccess.h"

#include "conformkit/startup/SimulatedBench.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr char const* kBenchLibrary = "libbenchsim.so";

struct BenchPciEntries
{
    long (*scan)(unsigned* functions, unsigned long capacity);
    int (*read)(unsigned domain, unsigned bus, unsigned device, unsigned function, unsigned offset,
                unsigned char* buffer, unsigned length);
    int (*write)(unsigned domain, unsigned bus, unsigned device, unsigned function, unsigned offset, unsigned value);
};

template <typename Entry>
Entry Resolve(char const* name)
{
    // A missing entry throws here, before an access object exists, so BenchPciAccess calls its
    // pointers without testing them.
    void* const entry = SimulatedBench::Entry(name);
    if (entry == nullptr)
        throw std::runtime_error(std::string("simulated bench: ") + kBenchLibrary + " has no entry " + name);
    return reinterpret_cast<Entry>(entry);
}

class BenchPciAccess final : public PciAccess
{
public:
    explicit BenchPciAccess(BenchPciEntries entries) : m_Entries(entries) {}

    bool HasAccessMethods() const override { return true; }

    bool ScanBus() override
    {
        m_Devices.clear();
        // Each function takes four numbers: domain, bus, device, function. A result above the
        // capacity of 64 is taken as the count needed: with 100 functions the buffer grows to 400
        // numbers and the scan runs once more.
        std::vector<unsigned> numbers(4 * 64);
        long listed = m_Entries.scan(numbers.data(), numbers.size() / 4);
        if (listed > static_cast<long>(numbers.size() / 4)) {
            numbers.resize(4 * static_cast<std::size_t>(listed));
            listed = m_Entries.scan(numbers.data(), numbers.size() / 4);
        }
        // A second result that still exceeds the buffer fails the scan instead of reading past it;
        // the list, cleared above, stays empty.
        if (listed < 0 || listed > static_cast<long>(numbers.size() / 4))
            return false;
        for (long i = 0; i < listed; ++i) {
            unsigned const* f = &numbers[4 * static_cast<std::size_t>(i)];
            m_Devices.push_back({static_cast<int>(f[0]), f[1], f[2], f[3]});
        }
        return true;
    }

    std::span<PciFunctionAddress const> Devices() const override { return m_Devices; }

    bool ReadBlock(std::size_t index, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) override
    {
        if (index >= m_Devices.size())
            return false;
        PciFunctionAddress const& d = m_Devices[index];
        return m_Entries.read(static_cast<unsigned>(d.domain), d.bus, d.device, d.function, offset, buffer, length)
            == 1;
    }

    bool WriteLong(std::size_t index, std::uint32_t offset, std::uint32_t value) override
    {
        if (index >= m_Devices.size())
            return false;
        PciFunctionAddress const& d = m_Devices[index];
        return m_Entries.write(static_cast<unsigned>(d.domain), d.bus, d.device, d.function, offset, value) == 1;
    }

private:
    BenchPciEntries m_Entries;
    std::vector<PciFunctionAddress> m_Devices;
};

} // namespace

PciAccessFactory BenchPciAccessFactory()
{
    std::string error;
    // Without an error text no bench is selected, and the empty factory sends the caller on to
    // libpci; with one, falling back would hide that the selected bench failed.
    if (!SimulatedBench::Attach(&error)) {
        if (!error.empty())
            throw std::runtime_error("simulated bench: " + error);
        return {};
    }
    BenchPciEntries const entries{
        Resolve<decltype(BenchPciEntries::scan)>("BenchSimPciScan"),
        Resolve<decltype(BenchPciEntries::read)>("BenchSimPciRead"),
        Resolve<decltype(BenchPciEntries::write)>("BenchSimPciWrite"),
    };
    return [entries]() -> std::unique_ptr<PciAccess> { return std::make_unique<BenchPciAccess>(entries); };
}
