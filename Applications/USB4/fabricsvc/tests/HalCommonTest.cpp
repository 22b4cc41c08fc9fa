#include "fabricsvc/common/HalCommon.h"

#include "FabricTestSupport.h"
#include "groundwork/FormattedString.h"

#include <array>

namespace {

TEST(HalCommonTest, ConfigSpaceNamesInAnyCase)
{
    EXPECT_EQ(common::HALConfigSpaceToEnum("path"), USB4_PATH_CONFIGURATION_SPACE);
    EXPECT_EQ(common::HALConfigSpaceToEnum("Port"), USB4_ADAPTER_CONFIGURATION_SPACE);
    EXPECT_EQ(common::HALConfigSpaceToEnum("DEVICE"), USB4_ROUTER_CONFIGURATION_SPACE);
    EXPECT_EQ(common::HALConfigSpaceToEnum("counters"), USB4_COUNTERS_CONFIGURATION_SPACE);
    EXPECT_EQ(ThrownText([] { common::HALConfigSpaceToEnum("lane"); }), "Unknown HAL Config Space: LANE");
    EXPECT_EQ(ThrownText([] { common::HALConfigSpaceToEnum(nullptr); }), "Unknown HAL Config Space: ");
}

TEST(HalCommonTest, AdapterTypeNames)
{
    struct Case
    {
        std::uint32_t type;
        const char* plain;
        const char* withDirection;
    };
    const Case cases[] = {
        {ADAPTER_TYPE_UNSUPPORTED, "Unsupported Adapter", "Unsupported Adapter"},
        {ADAPTER_TYPE_LANE, "Lane Adapter", "Lane Adapter"},
        {ADAPTER_TYPE_HOST_INTERFACE, "Host Interface Adapter", "Host Interface Adapter"},
        {ADAPTER_TYPE_DP_IN, "DP IN Adapter", "DP IN Adapter"},
        {ADAPTER_TYPE_DP_OUT, "DP OUT Adapter", "DP OUT Adapter"},
        {ADAPTER_TYPE_DP_OUT_AUX, "DP OUT AUX Adapter", "DP OUT AUX Adapter"},
        {ADAPTER_TYPE_PCIE_DOWN, "PCIe Adapter", "Downstream PCIe Adapter"},
        {ADAPTER_TYPE_PCIE_UP, "PCIe Adapter", "Upstream PCIe Adapter"},
        {ADAPTER_TYPE_USB3_GEN_X_DOWN, "USB3 Gen X Adapter", "Downstream USB3 Gen X Adapter"},
        {ADAPTER_TYPE_USB3_GEN_X_UP, "USB3 Gen X Adapter", "Upstream USB3 Gen X Adapter"},
        {ADAPTER_TYPE_USB3_GEN_T_DOWN, "USB3 Gen T Adapter", "Downstream USB3 Gen T Adapter"},
        {ADAPTER_TYPE_USB3_GEN_T_UP, "USB3 Gen T Adapter", "Upstream USB3 Gen T Adapter"},
        {0xDEAD02, "ERR_ADDR Marked Unused Adapter", "ERR_ADDR Marked Unused Adapter"},
        {0xDEAD03, "DROM Marked Unused Adapter", "DROM Marked Unused Adapter"},
        {0x123456, "Unknown Adapter", "Unknown Adapter"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.plain);
        const auto type = static_cast<EUSB4AdapterType>(c.type);
        EXPECT_EQ(common::HALAdapterTypeFormatString(type, false).std_string(), c.plain);
        EXPECT_EQ(common::HALAdapterTypeFormatString(type, true).std_string(), c.withDirection);
    }
}

TEST(HalCommonTest, DirectionalNamesCarryTheIndentation)
{
    CFormattedString::m_sIndentLevel = 1;
    const std::string indented = common::HALAdapterTypeFormatString(ADAPTER_TYPE_PCIE_UP, true).std_string();
    const std::string fixed = common::HALAdapterTypeFormatString(ADAPTER_TYPE_LANE, true).std_string();
    CFormattedString::m_sIndentLevel = 0;
    EXPECT_EQ(indented, "  Upstream PCIe Adapter");
    EXPECT_EQ(fixed, "Lane Adapter");
}

TEST(HalCommonTest, CheckedCopyRefusesNullBuffers)
{
    std::array<char, 4> destination{'a', 'b', 'c', 'd'};
    const std::array<char, 4> source{'w', 'x', 'y', 'z'};
    EXPECT_EQ(common::HALMemcpy_s(destination.data(), source.data(), 0), destination.data());
    EXPECT_EQ(destination[0], 'a');
    EXPECT_EQ(common::HALMemcpy_s(destination.data(), source.data(), 2), destination.data());
    EXPECT_EQ(std::string(destination.data(), 4), "wxcd");
    EXPECT_EQ(ThrownText([&] { common::HALMemcpy_s(nullptr, source.data(), 2); }),
              "HALMemcpy_s: NULL Destination buffer.");
    EXPECT_EQ(ThrownText([&] { common::HALMemcpy_s(destination.data(), nullptr, 2); }),
              "HALMemcpy_s: NULL Source buffer.");
}

} // namespace
