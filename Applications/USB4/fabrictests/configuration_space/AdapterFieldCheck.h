#pragma once
// One checked field of an adapter's configuration space as the adapter
// default test logs it: "<field> field is <value><suffix> Verified.", or an
// error naming adapter, register and field followed by the requirement. The
// test keeps its fields as constexpr tables of rows over register sets read
// once per adapter.
#include "fabrictests/configuration_space/FieldCheck.h"

#include "fabricsvc/requirements/USB4RequirementRows.h"

#include <cstdint>
#include <map>
#include <span>

namespace adapterdefaults {

// Dword offset (from the set's base) to value.
using RegisterSet = std::map<unsigned int, unsigned int>;

inline constexpr const char* kHex = "h";
inline constexpr const char* kBin = "b";
inline constexpr EUSB4_Assertions kReqDefault = USB4AssertionOf("8.2.4");

struct AdapterFieldRow
{
    const char* reg;
    std::uint16_t dword;
    std::uint32_t mask;
    const char* field;
    std::uint32_t expected;
    const char* suffix = kHex;
    EUSB4_Assertions requirement = kReqDefault;
    cfgspace::Layout layout = cfgspace::Layout::Both;
};

// The pass line, or the error line and the requirement; true when value is expected.
bool CheckAdapterField(unsigned value, unsigned expected, unsigned adapter, const char* suffix, const char* reg,
                       const char* field, EUSB4_Assertions requirement);
bool CheckAdapterRow(const AdapterFieldRow& row, const RegisterSet& set, unsigned adapter);
// The rows of the version's layout, in order; a reserved row's field is named "<register>: <field>".
void CheckAdapterRows(std::span<const AdapterFieldRow> rows, const RegisterSet& set, unsigned adapter,
                      EUSB4Version version);
void CheckReservedRows(std::span<const AdapterFieldRow> rows, const RegisterSet& set, unsigned adapter,
                       EUSB4Version version, const char* prefixFormat = nullptr, unsigned prefixNumber = 0);

// A field that may hold any value from 0 to its highest.
struct RangeRow
{
    const char* reg;
    std::uint16_t dword;
    std::uint32_t mask;
    const char* field;
    unsigned highest; // 2 or 3
    EUSB4_Assertions requirement;
};
void CheckRangeRow(const RangeRow& row, const RegisterSet& set, unsigned adapter);

// A dword that must read 0, logged by its dword number.
void CheckZeroDword(const char* reg, unsigned dwordNumber, unsigned value, unsigned adapter,
                    EUSB4_Assertions requirement, const char* passFormat = "%s register (DW%u) is 0h Verified.");

} // namespace adapterdefaults
