/*
 * Translates configuration space names to enum values and adapter types to display text, each by a
 * linear search through a constant table, and wraps memcpy with null checks. The functions share
 * no changing state and do not call one another, so they need no setup or order. They differ in
 * how they treat a miss: an unknown space name or a null pointer throws with TEST_STATUS_ABORT,
 * while an unknown adapter type yields a fallback text.
 */
#include "fabricsvc/common/HalCommon.h"

#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"
#include "groundwork/TextFunctions.h"

#include <array>
#include <cstring>

namespace {

struct ConfigSpaceName
{
    char const* name;
    EUSB4ConfigurationSpace space;
};

// The names must be in upper case, because the lookup raises its input to upper case and then
// compares exactly.
constexpr std::array<ConfigSpaceName, 4> kConfigSpaces{{
    {"PATH", USB4_PATH_CONFIGURATION_SPACE},
    {"PORT", USB4_ADAPTER_CONFIGURATION_SPACE},
    {"DEVICE", USB4_ROUTER_CONFIGURATION_SPACE},
    {"COUNTERS", USB4_COUNTERS_CONFIGURATION_SPACE},
}};

enum class Direction : std::uint8_t { None, Downstream, Upstream };

struct AdapterTypeName
{
    // A plain integer rather than the enum, so that the two marks below can share the table with
    // the real types.
    std::uint32_t type;
    char const* text; // with a direction: a format taking the direction word
    Direction direction;
};

// Marks the topology reader gives adapters it will not use.
constexpr std::uint32_t kErrAddrMarkedUnused = 0xDEAD02;
constexpr std::uint32_t kDromMarkedUnused = 0xDEAD03;

// A row with a direction needs exactly one %s, since its text goes through the formatter. A row
// without one is returned as it stands.
constexpr std::array<AdapterTypeName, 14> kAdapterTypes{{
    {ADAPTER_TYPE_UNSUPPORTED, "Unsupported Adapter", Direction::None},
    {ADAPTER_TYPE_LANE, "Lane Adapter", Direction::None},
    {ADAPTER_TYPE_HOST_INTERFACE, "Host Interface Adapter", Direction::None},
    {ADAPTER_TYPE_DP_IN, "DP IN Adapter", Direction::None},
    {ADAPTER_TYPE_DP_OUT, "DP OUT Adapter", Direction::None},
    {ADAPTER_TYPE_DP_OUT_AUX, "DP OUT AUX Adapter", Direction::None},
    {ADAPTER_TYPE_PCIE_DOWN, "%sPCIe Adapter", Direction::Downstream},
    {ADAPTER_TYPE_PCIE_UP, "%sPCIe Adapter", Direction::Upstream},
    {ADAPTER_TYPE_USB3_GEN_X_DOWN, "%sUSB3 Gen X Adapter", Direction::Downstream},
    {ADAPTER_TYPE_USB3_GEN_X_UP, "%sUSB3 Gen X Adapter", Direction::Upstream},
    {ADAPTER_TYPE_USB3_GEN_T_DOWN, "%sUSB3 Gen T Adapter", Direction::Downstream},
    {ADAPTER_TYPE_USB3_GEN_T_UP, "%sUSB3 Gen T Adapter", Direction::Upstream},
    {kErrAddrMarkedUnused, "ERR_ADDR Marked Unused Adapter", Direction::None},
    {kDromMarkedUnused, "DROM Marked Unused Adapter", Direction::None},
}};

// The trailing space belongs to the word, so passing an empty string instead leaves no gap in the
// name. None would come out as downstream; the caller returns before that can happen.
char const* DirectionWord(Direction direction)
{
    return direction == Direction::Upstream ? "Upstream " : "Downstream ";
}

} // namespace

namespace common {

EUSB4ConfigurationSpace HALConfigSpaceToEnum(char const* name)
{
    const CSafeString upper = ToUpper(sv_wrapper(name));
    for (ConfigSpaceName const& row : kConfigSpaces)
        if (std::strcmp(upper.get(), row.name) == 0)
            return row.space;
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Unknown HAL Config Space: %s", upper);
}

CSafeString HALAdapterTypeFormatString(EUSB4AdapterType type, bool withDirection)
{
    for (AdapterTypeName const& row : kAdapterTypes) {
        if (row.type != type)
            continue;
        // After the indentation, ADAPTER_TYPE_PCIE_UP reads "Upstream PCIe Adapter" with a
        // direction and "PCIe Adapter" without.
        if (row.direction == Direction::None)
            return CSafeString(row.text);
        // Built with the indenting formatter, so it begins with the current indentation.
        return CSafeString(CFormattedString(sv_wrapper(row.text), withDirection ? DirectionWord(row.direction) : "").Text());
    }
    return CSafeString("Unknown Adapter");
}

void* HALMemcpy_s(void* destination, void const* source, unsigned long length)
{
    if (destination == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: NULL Destination buffer.", "HALMemcpy_s");
    if (source == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s: NULL Source buffer.", "HALMemcpy_s");
    // A length of zero copies nothing, but both pointers must still be non-null to get this far.
    if (length != 0)
        std::memcpy(destination, source, length);
    return destination;
}

} // namespace common
