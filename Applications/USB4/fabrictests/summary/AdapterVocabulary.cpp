#include "fabrictests/summary/AdapterVocabulary.h"

#include "fabrictests/procedures/AdapterLists.h"

#include "groundwork/FormattedString.h"

#include <array>

namespace {

struct AdapterVocabularyRow
{
    std::uint32_t type;
    const char* label;
    const char* kind;
};

constexpr const char* kProtocolLabel = "Protocol Adapter #%u:";
constexpr const char* kPlainLabel = "Adapter #%u:";

constexpr std::array<AdapterVocabularyRow, 13> kAdapterVocabulary{{
    {ADAPTER_TYPE_UNSUPPORTED, kPlainLabel, "Unsupported Adapter"},
    {ADAPTER_TYPE_HOST_INTERFACE, kProtocolLabel, "Host Interface"},
    {ADAPTER_TYPE_DP_IN, kProtocolLabel, "Display Port IN"},
    {ADAPTER_TYPE_DP_OUT, kProtocolLabel, "Display Port OUT"},
    {ADAPTER_TYPE_DP_OUT_AUX, kProtocolLabel, "Display Port OUT AUX"},
    {ADAPTER_TYPE_PCIE_DOWN, kProtocolLabel, "PCIe Downstream"},
    {ADAPTER_TYPE_PCIE_UP, kProtocolLabel, "PCIe Upstream"},
    {ADAPTER_TYPE_USB3_GEN_X_DOWN, kProtocolLabel, "USB Gen X 3.2 Downstream"},
    {ADAPTER_TYPE_USB3_GEN_X_UP, kProtocolLabel, "USB Gen X 3.2 Upstream"},
    {ADAPTER_TYPE_USB3_GEN_T_DOWN, kProtocolLabel, "USB Gen T 3.2 Downstream"},
    {ADAPTER_TYPE_USB3_GEN_T_UP, kProtocolLabel, "USB Gen T 3.2 Upstream"},
    // The one heading without a colon.
    {ADAPTER_TYPE_ERR_ADDR_UNUSED, "Adapter #%u", "Unused Adapter (Returns ERR_ADDR)"},
    {ADAPTER_TYPE_DROM_UNUSED, kPlainLabel, "Unused Adapter (Marked in DROM)"},
}};

} // namespace

AdapterWords DescribeAdapter(std::uint8_t adapter, EUSB4AdapterType type, bool lane0)
{
    const auto words = [adapter](const char* label, const CSafeString& kind) {
        return AdapterWords{CSafeString(sv_wrapper(CFormattedString(label, unsigned(adapter)))), kind};
    };
    if (type == ADAPTER_TYPE_LANE)
        return words(lane0 ? "Lane 0 Adapter #%u:" : "Lane 1 Adapter #%u:", "USB4 Lane");
    for (const AdapterVocabularyRow& row : kAdapterVocabulary)
        if (row.type == type)
            return words(row.label, row.kind);
    return words(kPlainLabel, CSafeString(sv_wrapper(CFormattedString("Unknown Adapter Type: %u", unsigned(type)))));
}
