#include "fabrictests/configuration_space/FieldCheck.h"

#include "fabrictests/configuration_layer/ConfigurationChecks.h"

namespace cfgspace {

FieldTexts TextsOf(FieldFamily family)
{
    switch (family) {
    case FieldFamily::B:
        return {"%s field is %ub Verified.", "Register %s, field %s, value %ub not as expected (%ub)"};
    case FieldFamily::H2:
        return {"%s field is %02xh Verified.", "Register %s, field %s, value %02xh not as expected (%02xh)"};
    case FieldFamily::U:
        return {"%s field is %u Verified.", "Register %s, field %s, value %u not as expected (%u)"};
    case FieldFamily::W4:
        return {"%s field is 0x%04x Verified.", "Register %s, field %s, value 0x%04X not as expected (0x%04x)"};
    case FieldFamily::W4b:
        return {"%s field is 0x%04x Verified.", "Register %s, field %s, value 0x%04x not as expected (0x%04x)"};
    case FieldFamily::W4c:
        return {"%s field is 0x%04x Verified.", "Register %s, field %s, value 0x%04X not as expected (0x%04X)"};
    case FieldFamily::D8:
        return {"%s field is 0x%08x Verified.", "Register %s, field %s, value 0x%08X not as expected (0x%08X)"};
    case FieldFamily::RB:
        return {"%s:%s field is %ub Verified.", "Register %s, field %s, value %ub not as expected (%ub)"};
    case FieldFamily::R2:
        return {"%s:%s field is %02xh Verified.", "Register %s, field %s, value %02xh not as expected (%02xh)"};
    case FieldFamily::R4:
        return {"%s:%s field is %04xh Verified.", "Register %s, field %s, value %04xh not as expected (%04xh)"};
    case FieldFamily::R5:
        return {"%s:%s field is %05xh Verified.", "Register %s, field %s, value %05xh not as expected (%05xh)"};
    case FieldFamily::RX:
        break;
    }
    return {"%s:%s field is %xh Verified.", "Register %s, field %s, value %xh not as expected (%xh)"};
}

bool NamesRegisterInPass(FieldFamily family) { return family >= FieldFamily::RB; }

bool InLayout(Layout layout, EUSB4Version version)
{
    switch (layout) {
    case Layout::V1:
        return version != USB4_VERSION_2_0;
    case Layout::V2:
        return version == USB4_VERSION_2_0;
    case Layout::Both:
        break;
    }
    return true;
}

bool CheckField(const FieldRow& row, std::uint32_t dword) { return CheckField(row, dword, row.requirement); }

bool CheckField(const FieldRow& row, std::uint32_t dword, std::uint32_t requirement)
{
    const FieldTexts family = TextsOf(row.family);
    const char* pass = row.passText != nullptr ? row.passText : family.pass;
    const char* fail = row.failText != nullptr ? row.failText : family.fail;
    const unsigned value = FieldValue(dword, row.mask);
    const unsigned expected = row.expected;
    if (value == expected) {
        if (NamesRegisterInPass(row.family))
            LogPass(pass, row.reg, row.field, value);
        else
            LogPass(pass, row.field, value);
        return true;
    }
    if (requirement == kNoRequirement) {
        ConfigLog().Write(TEST_STATUS_FAIL, fail, row.reg, row.field, value, expected);
    } else {
        LogRequirementFailure(Requirement(requirement), fail, row.reg, row.field, value, expected);
    }
    return false;
}

} // namespace cfgspace
