#include "pci/internal/BenchPciAccess.h"

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"

#include <dlfcn.h>

#include <cstdlib>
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
Entry Resolve(void* library, char const* name)
{
    void* const entry = dlsym(library, name);
    if (entry == nullptr)
        throw std::runtime_error(std::string("simulated bench: ") + kBenchLibrary + " has no entry " + name);
    return reinterpret_cast<Entry>(entry);
}

// The bench file the process selects: ZEL_BENCH, else the setting.
std::string SelectedBenchFile()
{
    if (char const* file = std::getenv("ZEL_BENCH"); file != nullptr && *file != '\0')
        return file;
    CSafeString setting;
    if (CAppState::AppStateSet() && CAppState::AppSettings() != nullptr
        && CAppState::AppSettings()->GetAppSetting("SimulatedBench", setting, ScopeUserApplication))
        return std::string(setting.data(), setting.size());
    return {};
}

// The loaded bench library when a bench serves the process, else null.
void* ServingBenchLibrary()
{
    void* library = dlopen(kBenchLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (library != nullptr && Resolve<int (*)()>(library, "BenchSimActive")() == 1)
        return library;
    std::string const file = SelectedBenchFile();
    if (file.empty())
        return nullptr;
    if (library == nullptr)
        library = dlopen(kBenchLibrary, RTLD_NOW);
    if (library == nullptr)
        throw std::runtime_error(std::string("simulated bench: cannot load ") + kBenchLibrary + ": " + dlerror());
    char error[512] = {};
    if (Resolve<int (*)(char const*, char*, unsigned long)>(library, "BenchSimAttach")(file.c_str(), error,
                                                                                         sizeof error)
        != 0)
        throw std::runtime_error(std::string("simulated bench: ") + error);
    return library;
}

class BenchPciAccess final : public PciAccess
{
public:
    explicit BenchPciAccess(BenchPciEntries entries) : m_Entries(entries) {}

    bool HasAccessMethods() const override { return true; }

    bool ScanBus() override
    {
        m_Devices.clear();
        std::vector<unsigned> numbers(4 * 64);
        long listed = m_Entries.scan(numbers.data(), numbers.size() / 4);
        if (listed > static_cast<long>(numbers.size() / 4)) {
            numbers.resize(4 * static_cast<std::size_t>(listed));
            listed = m_Entries.scan(numbers.data(), numbers.size() / 4);
        }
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
    void* const library = ServingBenchLibrary();
    if (library == nullptr)
        return {};
    BenchPciEntries const entries{
        Resolve<decltype(BenchPciEntries::scan)>(library, "BenchSimPciScan"),
        Resolve<decltype(BenchPciEntries::read)>(library, "BenchSimPciRead"),
        Resolve<decltype(BenchPciEntries::write)>(library, "BenchSimPciWrite"),
    };
    return [entries]() -> std::unique_ptr<PciAccess> { return std::make_unique<BenchPciAccess>(entries); };
}
