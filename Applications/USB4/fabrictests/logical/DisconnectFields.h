#pragma once
// The lane adapter fields a disconnect returns to their defaults, as the UFP
// and DFP sideband receiver disconnect tests set and check them: where each
// lies, the value the tests give it before the disconnect and its default.
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/SafeString.h"

#include <cstdint>
#include <span>

namespace disconnect {

// Where a field lies: a basic adapter dword, or a dword of the TMU or lane adapter capability.
enum class Area
{
    Basic,
    Tmu,
    Lane,
};

struct Field
{
    const char* name;
    Area area;
    std::uint16_t dword;
    std::uint32_t mask;
    std::uint32_t defaultValue;
};

// The capability offsets of one lane adapter; looked up before anything is written.
struct AdapterFields
{
    CSafeString route;
    std::uint8_t adapter;
    std::uint16_t tmu;
    std::uint16_t lane;
};

// Throws (abort status) naming the capability, adapter and route when either is missing.
AdapterFields LocateFields(const CSafeString& route, std::uint8_t adapter);

// The fields of the UFP test, and of the DFP test (which adds the uni-directional mode and Target Link Width).
std::span<const Field> UfpFields();
std::span<const Field> DfpFields();

// Link Credits Allocated 2, Inter-Domain Time Initiator 1, the three CLx enables 1; the DFP
// form also clears Lane Disable and refreshes the output after each message.
void SetNonDefaultValues(const AdapterFields& where, bool dfp);

// Each field not at its default logs its error and the requirements given; all are checked.
void VerifyDefaults(const AdapterFields& where, std::span<const Field> fields,
                    std::span<const EUSB4_Assertions> requirements, const CFormatInfo& passFormat, bool flushEach);

} // namespace disconnect
