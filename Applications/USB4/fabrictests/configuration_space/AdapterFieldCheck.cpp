#include "fabrictests/configuration_space/AdapterFieldCheck.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"

#include "conformkit/input/UIUpdate.h"

#include <string>

namespace adapterdefaults {

bool CheckAdapterField(unsigned value, unsigned expected, unsigned adapter, const char* suffix, const char* reg,
                       const char* field, EUSB4_Assertions requirement)
{
    const bool passed = value == expected;
    if (passed)
        LogPass("%s field is %X%s Verified.", field, expected, suffix);
    else
        LogRequirementFailure(requirement, "Adapter %u, Register %s, field %s, value %X%s not as expected (%X%s).",
                              adapter, reg, field, value, suffix, expected, suffix);
    return passed;
}

bool CheckAdapterRow(const AdapterFieldRow& row, const RegisterSet& set, unsigned adapter)
{
    return CheckAdapterField(cfgspace::FieldValue(set.at(row.dword), row.mask), row.expected, adapter, row.suffix,
                             row.reg, row.field, row.requirement);
}

void CheckAdapterRows(std::span<const AdapterFieldRow> rows, const RegisterSet& set, unsigned adapter,
                      EUSB4Version version)
{
    for (const AdapterFieldRow& row : rows)
        if (cfgspace::InLayout(row.layout, version))
            CheckAdapterRow(row, set, adapter);
}

void CheckReservedRows(std::span<const AdapterFieldRow> rows, const RegisterSet& set, unsigned adapter,
                       EUSB4Version version, const char* prefixFormat, unsigned prefixNumber)
{
    for (const AdapterFieldRow& row : rows) {
        if (!cfgspace::InLayout(row.layout, version))
            continue;
        const CFormattedString name = prefixFormat != nullptr
                                          ? CFormattedString(prefixFormat, prefixNumber, row.reg, row.field)
                                          : CFormattedString("%s: %s", row.reg, row.field);
        CheckAdapterField(cfgspace::FieldValue(set.at(row.dword), row.mask), row.expected, adapter, row.suffix,
                          row.reg, name.Text(), row.requirement);
    }
}

void CheckRangeRow(const RangeRow& row, const RegisterSet& set, unsigned adapter)
{
    const unsigned value = cfgspace::FieldValue(set.at(row.dword), row.mask);
    if (value <= row.highest) {
        LogPass(row.highest == 3 ? "%s field Verified.\n%s = %xh (must be between 0h and 3h inclusive)."
                                 : "%s field Verified.\n%s = %xh (must be between 0h and 2h inclusive).",
                row.field, row.field, value);
    } else {
        LogRequirementFailure(row.requirement,
                              row.highest == 3
                                  ? "Adapter %u, Register %s, field %s, value %Xh not as expected (0h <= expected <= 3h)."
                                  : "Adapter %u, Register %s, field %s, value %Xh not as expected (0h <= expected <= 2h).",
                              adapter, row.reg, row.field, value);
    }
}

void CheckZeroDword(const char* reg, unsigned dwordNumber, unsigned value, unsigned adapter,
                    EUSB4_Assertions requirement, const char* passFormat)
{
    if (value == 0)
        LogPass(passFormat, reg, dwordNumber);
    else
        LogRequirementFailure(requirement, "Adapter %u, Register %s (DW%u), value %Xh not as expected (0h).", adapter,
                              reg, dwordNumber, value);
}

} // namespace adapterdefaults
