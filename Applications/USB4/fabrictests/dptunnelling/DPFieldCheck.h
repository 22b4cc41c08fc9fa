#pragma once
// The register checks of the DP adapters as rows: one row is one field of a
// dword just read, its expected value (fixed, by router version, or from the
// bandwidth-allocation state or the partner adapter's local capability), the
// conversions its failure and pass lines print it with, and the checks it
// belongs to (router version, DP IN or DP OUT, before or after connect, a
// condition on other bits of the register). One routine walks a register's
// rows: a mismatch is an error line followed by the caller's requirement, a
// match a "Verified" line; no failure ends the walk.
#include "fabricsvc/common/BitField.h"
#include "fabricsvc/requirements/USB4Requirements.h"

#include <cstdint>
#include <span>

// How a value is printed: %ub, 0x%x, 0x%X, 0x%02X ... 0x%08X, 0x%02x.
enum class DPConv : std::uint8_t
{
    Ub,
    Hex,
    HexUpper,
    Hex02,
    Hex03,
    Hex04,
    Hex05,
    Hex06,
    Hex08,
    Hex02Lower,
};

enum class DPExpectKind : std::uint8_t
{
    Value,         // a
    ByVersion,     // a on a version 1 router, b on version 2
    Connected,     // 1 after connect, 0 before
    PluggedDPOut,  // 1 on a DP OUT adapter after connect, else 0
    BwMode,        // a in bandwidth allocation mode, else 0
    NrdLaneCount,  // allocation mode: the lower Maximal Lane Count of the two local capabilities
    NrdLinkRate,   // allocation mode: the lower 8b10b Maximal Link Rate of the two
    EstimatedBw,   // allocation mode: the tunnelling bandwidth, truncated, low 8 bits
    AllocatedBw,   // allocation mode: the DP bandwidth, truncated, low 8 bits
    Partner,       // the field of the partner's local capability
    MinOfLocals,   // the lower of the field in both local capabilities
    AndOfLocals,   // both local capabilities have the bit
    OrOfLocals,    // either local capability has the bit
};

struct DPExpect
{
    DPExpectKind kind;
    std::uint32_t a = 0;
    std::uint32_t b = 0;
};
constexpr DPExpect Value(std::uint32_t a) { return {DPExpectKind::Value, a}; }
constexpr DPExpect ByVersion(std::uint32_t v1, std::uint32_t v2) { return {DPExpectKind::ByVersion, v1, v2}; }
constexpr DPExpect Expect(DPExpectKind kind, std::uint32_t a = 0) { return {kind, a}; }

enum class DPRowVersion : std::uint8_t { Both, V1, V2 };
enum class DPRowSide : std::uint8_t { Both, DPIn, DPOut };
enum class DPRowStage : std::uint8_t { Both, BeforeConnect, AfterConnect };
enum class DPRowCondition : std::uint8_t
{
    None,
    FecRule, // only when DSC Not Supported (bit 29) is 0 or bit 16 is 1
    DscRule, // only when bit 17 is 1
    SinkKnown, // a DP OUT adapter's report of its sink: only after connect or with the sink taken away
};

struct DPFieldRow
{
    const char* field;
    BitField bits;
    DPExpect expect;
    DPConv fail;
    DPConv pass;
    DPRowVersion version = DPRowVersion::Both;
    DPRowSide side = DPRowSide::Both;
    DPRowStage stage = DPRowStage::Both;
    DPRowCondition condition = DPRowCondition::None;
    const char* registerName = nullptr; // printed instead of the register's name
    const char* failFormat = nullptr;   // instead of the conversion's failure line
    const char* passFormat = nullptr;   // instead of the conversion's pass line

    // A copy with one member changed; defined first, so the builders below are constant expressions.
    template <typename T>
    constexpr DPFieldRow With(T DPFieldRow::*member, T value) const
    {
        DPFieldRow row = *this;
        row.*member = value;
        return row;
    }

    constexpr DPFieldRow v1() const { return With(&DPFieldRow::version, DPRowVersion::V1); }
    constexpr DPFieldRow v2() const { return With(&DPFieldRow::version, DPRowVersion::V2); }
    constexpr DPFieldRow dpIn() const { return With(&DPFieldRow::side, DPRowSide::DPIn); }
    constexpr DPFieldRow dpOut() const { return With(&DPFieldRow::side, DPRowSide::DPOut); }
    constexpr DPFieldRow before() const { return With(&DPFieldRow::stage, DPRowStage::BeforeConnect); }
    constexpr DPFieldRow after() const { return With(&DPFieldRow::stage, DPRowStage::AfterConnect); }
    constexpr DPFieldRow when(DPRowCondition c) const { return With(&DPFieldRow::condition, c); }
    constexpr DPFieldRow named(const char* name) const { return With(&DPFieldRow::registerName, name); }
    constexpr DPFieldRow failText(const char* text) const { return With(&DPFieldRow::failFormat, text); }
    constexpr DPFieldRow passText(const char* text) const { return With(&DPFieldRow::passFormat, text); }

};

constexpr DPFieldRow Row(const char* field, BitField bits, DPExpect expect, DPConv conv)
{
    return {field, bits, expect, conv, conv};
}
constexpr DPFieldRow Row(const char* field, BitField bits, DPExpect expect, DPConv fail, DPConv pass)
{
    return {field, bits, expect, fail, pass};
}

using DPRows = std::span<const DPFieldRow>;

// What the checks of one adapter need to know.
struct DPCheckContext
{
    std::uint8_t adapter = 0;
    unsigned version = 1; // the router's USB4 version; 2 selects the version-2 rows
    EUSB4_Assertions requirement = USB4_ASSERTION_FIRST;
    bool dpIn = true;
    bool connected = false;
    // Before connect: the set-up leaves the DP OUT adapters' sinks where they are (a product's own
    // DPRX, say), so Plugged and HPD Status report those sinks, not a default.
    bool sinkLeftAttached = false;
    bool bwMode = false;
    double maxTunnelingBandwidth = 0;
    double dpBandwidth = 0;
    std::uint32_t ownLocalCap = 0;
    std::uint32_t partnerLocalCap = 0;
};

// Checks the register's rows that apply to the context on the value read;
// returns how many ran.
unsigned CheckDPRegister(const DPCheckContext& context, const char* registerName, std::uint32_t value, DPRows rows);
