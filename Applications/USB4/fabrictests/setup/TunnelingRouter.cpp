#include "fabrictests/setup/TunnelingRouter.h"

#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/setup/DPTunnelingAdapter.h"

#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <array>

namespace {

enum class AdapterKind
{
    Plain,
    DP,
    USB3,
};

enum class CapabilitySearch
{
    None,
    Lane,
    Adapter,
};

// What the router keeps for each adapter type of its list.
struct AdapterTypeRow
{
    std::uint32_t type;
    AdapterKind kind;
    CapabilitySearch search;
};

constexpr std::array<AdapterTypeRow, 15> kAdapterTypes = {{
    {0x000000, AdapterKind::Plain, CapabilitySearch::None},
    {0x000001, AdapterKind::Plain, CapabilitySearch::Lane},
    {0x000002, AdapterKind::Plain, CapabilitySearch::None},
    {0x0E0101, AdapterKind::DP, CapabilitySearch::Adapter},
    {0x0E0102, AdapterKind::DP, CapabilitySearch::Adapter},
    {0x0E0103, AdapterKind::Plain, CapabilitySearch::Adapter},
    {0x100101, AdapterKind::Plain, CapabilitySearch::None},
    {0x100102, AdapterKind::Plain, CapabilitySearch::None},
    {0x200101, AdapterKind::USB3, CapabilitySearch::Adapter},
    {0x200102, AdapterKind::USB3, CapabilitySearch::Adapter},
    {0x210101, AdapterKind::Plain, CapabilitySearch::Adapter},
    {0x210102, AdapterKind::Plain, CapabilitySearch::Adapter},
    {0xDEAD02, AdapterKind::Plain, CapabilitySearch::None},
    {0xDEAD03, AdapterKind::Plain, CapabilitySearch::None},
    // A type the router does not know is kept as invalid.
    {0xDEAD00, AdapterKind::Plain, CapabilitySearch::None},
}};

const AdapterTypeRow& RowOf(EUSB4AdapterType type)
{
    for (const AdapterTypeRow& row : kAdapterTypes)
        if (row.type == static_cast<std::uint32_t>(type))
            return row;
    return kAdapterTypes.back();
}

std::unique_ptr<TunnelingAdapter> MakeAdapter(AdapterKind kind, std::uint8_t number, sv_wrapper route)
{
    switch (kind) {
    case AdapterKind::DP:
        return std::make_unique<DPTunnelingAdapter>(number, route);
    case AdapterKind::USB3:
        return std::make_unique<USB3TunnelingAdapter>(number, route);
    case AdapterKind::Plain:
        break;
    }
    return std::make_unique<TunnelingAdapter>(number, route);
}

} // namespace

TunnelingRouter::TunnelingRouter(const Router& router)
    : Router(router), m_routeString(router.m_topologyId.ToHALFormatString())
{
    enumerateAdapters();
}

TunnelingRouter::~TunnelingRouter() = default;

void TunnelingRouter::enumerateAdapters()
{
    m_adapters.clear();
    HALClearAndAckRxRing();
    const sv_wrapper route(m_routeString.get());
    for (const AdapterListEntry& entry : getAdapterList(route, false, false)) {
        const AdapterTypeRow& row = RowOf(entry.m_type);
        m_adapters.push_back(MakeAdapter(row.kind, entry.m_adapter, route));
        TunnelingAdapter& adapter = *m_adapters.back();
        adapter.m_adapterType = static_cast<EUSB4AdapterType>(row.type);
        if (row.search == CapabilitySearch::Lane)
            adapter.initLaneCapabilityOffset();
        else if (row.search == CapabilitySearch::Adapter)
            adapter.initCapabilityOffset();
    }
}

TunnelingAdapter* TunnelingRouter::getAdapter(std::uint8_t adapterNumber) const
{
    if (adapterNumber == 255)
        DoThrow<ZelRunTimeException>("Attempt to access undefined adapter number");
    if (adapterNumber == 0)
        return nullptr;
    return m_adapters.at(adapterNumber - 1u).get();
}
