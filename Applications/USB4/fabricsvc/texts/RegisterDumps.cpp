/*
 * Writes register values to the application log as one heading followed by one line per bit field.
 * Each register is described by a constant table of names, bit positions and line formats, and the
 * public Dump methods merely pair a table with a heading. LogDump walks the table in order, so row
 * order is output order.
 */
#include "fabricsvc/common/BitField.h"
#include "fabricsvc/texts/USB4Texts.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"

#include <span>

namespace {

struct DumpField
{
    char const* name;
    // Lowest bit and width: {4, 6} covers bits 4 to 9, so 0x0828883C yields a Target Link Width of
    // 3.
    BitField bits;
    char const* format; // the field's line: its name, then its value
};

// The span refers to a table without owning it; the tables used here are constants with static
// lifetime.
struct RegisterDump
{
    char const* name;
    std::span<DumpField const> fields;
};

// LogDump passes a name and then an int to whichever format a row selects, so a new format must
// take %s followed by one integer conversion.
constexpr char kHex[] = "\t%s:  0x%x\n";
constexpr char kDec[] = "\t%s:  %d\n";
constexpr char kDecLast[] = "\t%s:  %d\n\n";
// The space flag in "% d" puts a blank before a non-negative number, so a set bit prints as two
// spaces and 1, like the other formats.
constexpr char kFlag[] = "%s: % d\n";

constexpr DumpField kLaneAdpCs1[]{
    {"Target Link Speed", {0, 4}, kHex},       {"Target Link Width", {4, 6}, kDec},
    {"CL0s Enable", Bit(10), kDec},            {"CL1 Enable", Bit(11), kDec},
    {"CL2 Enable", Bit(12), kDec},             {"Reserved 13:13", Bit(13), kDec},
    {"Lane Disable _LD_", Bit(14), kDec},      {"Lane Bonding _LB_", Bit(15), kDec},
    {"Current Link Speed", {16, 4}, kHex},     {"Negotiated Link Width", {20, 6}, kDec},
    {"Adapter State", {26, 4}, kDec},          {"PM Secondary _PMS_", Bit(30), kDec},
    {"Reserved 31:31", Bit(31), kDec},
};

// Bits 19 and 30:27 are not shown.
constexpr DumpField kPortCs1[]{
    {"Address", {0, 8}, kHex},          {"Length", {8, 8}, kDec},          {"Target", {16, 3}, kDec},
    {"Re-timer Index", {20, 4}, kDec},  {"WnR", Bit(24), kDec},            {"No Response _NR_", Bit(25), kDec},
    {"Result Code _RC_", Bit(26), kDec}, {"Pending _PND_", Bit(31), kDecLast},
};

constexpr DumpField kErrorsReported[]{
    {"Logical Layer Errors ALE", Bit(0), kFlag}, {"Logical Layer Errors OSE", Bit(1), kFlag},
    {"Logical Layer Errors TE", Bit(2), kFlag},  {"Logical Layer Errors EBE", Bit(3), kFlag},
    {"Logical Layer Errors DBE", Bit(4), kFlag}, {"Logical Layer Errors RDE", Bit(5), kFlag},
    {"Logical Layer Errors RST", Bit(6), kFlag},
};

// Same flags as the reported table, 16 bits higher: ALE moves from bit 0 to bit 16 and RST from 6
// to 22.
constexpr DumpField kErrorsEnabled[]{
    {"Logical Layer Errors Enable ALE", Bit(16), kFlag}, {"Logical Layer Errors Enable OSE", Bit(17), kFlag},
    {"Logical Layer Errors Enable TE", Bit(18), kFlag},  {"Logical Layer Errors Enable EBE", Bit(19), kFlag},
    {"Logical Layer Errors Enable DBE", Bit(20), kFlag}, {"Logical Layer Errors Enable RDE", Bit(21), kFlag},
    {"Logical Layer Errors Enable RST", Bit(22), kFlag},
};

void LogDump(RegisterDump const& dump, unsigned int value, char const* caption)
{
    ZelLogger* log = CAppState::Log();
    // A null pointer must not reach %s, so a missing caption becomes an empty string.
    log->Write(TEST_STATUS_PASS, "\n%s:  %s", dump.name, caption != nullptr ? caption : "");
    for (DumpField const& field : dump.fields)
        log->Write(TEST_STATUS_PASS, field.format, field.name, static_cast<int>(field.bits.Get(value)));
}

} // namespace

void CUSB4Texts::Dump_LANE_ADP_CS_1(unsigned int value, char const* caption) const
{
    LogDump({"LANE_ADP_CS_1", kLaneAdpCs1}, value, caption);
}

void CUSB4Texts::Dump_PORT_CS_1(unsigned int value, char const* caption) const
{
    LogDump({"PORT_CS_1", kPortCs1}, value, caption);
}

void CUSB4Texts::Dump_LANE_ADP_CS_2_ErrorsReported(unsigned int value, char const* caption) const
{
    LogDump({"Logical Layer Errors", kErrorsReported}, value, caption);
}

void CUSB4Texts::Dump_LANE_ADP_CS_2_ErrorsEnabled(unsigned int value, char const* caption) const
{
    LogDump({"Logical Layer Errors Enable", kErrorsEnabled}, value, caption);
}
