// The driver's instances on the simulated bench: its xHCI controllers,
// reached through the bench library's xHCI entry points.
#include "internal/ControllerBackend.h"

#include "conformkit/log/Logger.h"
#include "conformkit/startup/SimulatedBench.h"
#include "conformkit/state/AppState.h"

#include <optional>
#include <string>

namespace kernelgate {

namespace {

struct XhciEntries {
    unsigned (*count)();
    int (*identify)(unsigned, BenchXhciIdentity*);
    int (*read)(unsigned, unsigned, unsigned, unsigned*);
    int (*write)(unsigned, unsigned, unsigned, unsigned);
    int (*configSpace)(unsigned, unsigned, unsigned, unsigned char*, int);
    int (*reset)(unsigned);
    unsigned (*enableSlot)(unsigned);
    int (*disableSlot)(unsigned, unsigned);
    int (*addressDevice)(unsigned, unsigned, const BenchXhciSlot*, int, unsigned char*);
    int (*evaluateContext)(unsigned, unsigned, unsigned);
    int (*configureHub)(unsigned, unsigned, unsigned, int);
    int (*resetDevice)(unsigned, unsigned);
    unsigned (*openEndpoint)(unsigned, unsigned, const BenchXhciEndpoint*);
    int (*closeEndpoint)(unsigned, unsigned);
    int (*resetEndpoint)(unsigned, unsigned, unsigned, int);
    int (*endpointState)(unsigned, unsigned, unsigned char*);
    int (*control)(unsigned, unsigned, const BenchXhciSetup*, unsigned char*, unsigned, BenchXhciCompletion*);
    int (*transfer)(unsigned, unsigned, unsigned char*, unsigned, BenchXhciCompletion*);
    int (*takeNotification)(unsigned, BenchXhciNotification*);
};

// An entry point of the serving bench library; the first one it lacks is noted.
template <typename Entry>
void Find(Entry& entry, const char* name, std::string& missing)
{
    entry = reinterpret_cast<Entry>(SimulatedBench::Entry(name));
    if (entry == nullptr && missing.empty())
        missing = name;
}

// The bench library's xHCI entry points; none when it lacks one.
std::optional<XhciEntries> Resolve()
{
    XhciEntries entries{};
    std::string missing;
    Find(entries.count, "BenchSimXhciCount", missing);
    Find(entries.identify, "BenchSimXhciIdentify", missing);
    Find(entries.read, "BenchSimXhciRead", missing);
    Find(entries.write, "BenchSimXhciWrite", missing);
    Find(entries.configSpace, "BenchSimXhciConfigSpace", missing);
    Find(entries.reset, "BenchSimXhciReset", missing);
    Find(entries.enableSlot, "BenchSimXhciEnableSlot", missing);
    Find(entries.disableSlot, "BenchSimXhciDisableSlot", missing);
    Find(entries.addressDevice, "BenchSimXhciAddressDevice", missing);
    Find(entries.evaluateContext, "BenchSimXhciEvaluateContext", missing);
    Find(entries.configureHub, "BenchSimXhciConfigureHub", missing);
    Find(entries.resetDevice, "BenchSimXhciResetDevice", missing);
    Find(entries.openEndpoint, "BenchSimXhciOpenEndpoint", missing);
    Find(entries.closeEndpoint, "BenchSimXhciCloseEndpoint", missing);
    Find(entries.resetEndpoint, "BenchSimXhciResetEndpoint", missing);
    Find(entries.endpointState, "BenchSimXhciEndpointState", missing);
    Find(entries.control, "BenchSimXhciControl", missing);
    Find(entries.transfer, "BenchSimXhciTransfer", missing);
    Find(entries.takeNotification, "BenchSimXhciTakeNotification", missing);
    if (missing.empty())
        return entries;
    if (CAppState::AppStateSet() && CAppState::Log() != nullptr)
        CAppState::Log()->Error("Simulated bench: the bench library has no entry %s", missing.c_str());
    return std::nullopt;
}

class BenchController final : public ControllerBackend {
public:
    BenchController(XhciEntries entries, unsigned index) : m_Entries(entries), m_Index(index) {}

    BenchXhciIdentity Identity() const override
    {
        BenchXhciIdentity identity{};
        m_Entries.identify(m_Index, &identity);
        return identity;
    }
    bool ReadRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t& value) override
    {
        unsigned read = 0;
        if (m_Entries.read(m_Index, space, offset, &read) != 1)
            return false;
        value = read;
        return true;
    }
    bool WriteRegister(std::uint32_t space, std::uint32_t offset, std::uint32_t value) override
    {
        return m_Entries.write(m_Index, space, offset, value) == 1;
    }
    bool AccessConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* data, bool read) override
    {
        return m_Entries.configSpace(m_Index, offset, length, data, read ? 1 : 0) == 1;
    }
    bool Reset() override { return m_Entries.reset(m_Index) == 1; }
    std::uint8_t EnableSlot() override { return static_cast<std::uint8_t>(m_Entries.enableSlot(m_Index)); }
    bool DisableSlot(std::uint8_t slotId) override { return m_Entries.disableSlot(m_Index, slotId) == 1; }
    bool AddressDevice(std::uint8_t slotId, const BenchXhciSlot& slot, bool blockSetAddress,
                       std::uint8_t& address) override
    {
        unsigned char assigned = 0;
        if (m_Entries.addressDevice(m_Index, slotId, &slot, blockSetAddress ? 1 : 0, &assigned) != 1)
            return false;
        address = assigned;
        return true;
    }
    bool EvaluateContext(std::uint8_t slotId, std::uint16_t maxPacketSize0) override
    {
        return m_Entries.evaluateContext(m_Index, slotId, maxPacketSize0) == 1;
    }
    bool ConfigureHub(std::uint8_t slotId, std::uint8_t ports, bool multipleTT) override
    {
        return m_Entries.configureHub(m_Index, slotId, ports, multipleTT ? 1 : 0) == 1;
    }
    bool ResetDevice(std::uint8_t slotId) override { return m_Entries.resetDevice(m_Index, slotId) == 1; }
    std::uint32_t OpenEndpoint(std::uint8_t slotId, const BenchXhciEndpoint& endpoint) override
    {
        return m_Entries.openEndpoint(m_Index, slotId, &endpoint);
    }
    bool CloseEndpoint(std::uint32_t handle) override { return m_Entries.closeEndpoint(m_Index, handle) == 1; }
    bool ResetEndpoint(std::uint8_t slotId, std::uint8_t address, bool keepState) override
    {
        return m_Entries.resetEndpoint(m_Index, slotId, address, keepState ? 1 : 0) == 1;
    }
    bool EndpointState(std::uint32_t handle, std::uint8_t& state) override
    {
        unsigned char value = 0;
        if (m_Entries.endpointState(m_Index, handle, &value) != 1)
            return false;
        state = value;
        return true;
    }
    BenchXhciCompletion Control(std::uint32_t handle, const BenchXhciSetup& setup, std::uint8_t* data,
                                std::uint32_t dataLength) override
    {
        BenchXhciCompletion completion{bench_xhci::Completed, bench_xhci::TrbError, 0};
        m_Entries.control(m_Index, handle, &setup, data, dataLength, &completion);
        return completion;
    }
    BenchXhciCompletion Transfer(std::uint32_t handle, std::uint8_t* data, std::uint32_t length) override
    {
        BenchXhciCompletion completion{bench_xhci::Completed, bench_xhci::TrbError, 0};
        m_Entries.transfer(m_Index, handle, data, length, &completion);
        return completion;
    }
    bool TakeNotification(BenchXhciNotification& notification) override
    {
        return m_Entries.takeNotification(m_Index, &notification) == 1;
    }

private:
    XhciEntries m_Entries;
    unsigned m_Index;
};

} // namespace

std::vector<std::shared_ptr<ControllerBackend>> DiscoverControllers()
{
    std::vector<std::shared_ptr<ControllerBackend>> controllers;
    // Without a serving bench the driver has no instance (a bench file that
    // cannot be made is logged where the bench is attached).
    if (!SimulatedBench::Attach())
        return controllers;
    const std::optional<XhciEntries> entries = Resolve();
    if (!entries)
        return controllers;
    const unsigned count = entries->count();
    for (unsigned i = 0; i < count; ++i)
        controllers.push_back(std::make_shared<BenchController>(*entries, i));
    return controllers;
}

} // namespace kernelgate
