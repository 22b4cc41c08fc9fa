#include "fabrictests/dptunnelling/DPFieldCheck.h"

#include "fabrictests/dptunnelling/DPLog.h"
#include "fabrictests/dptunnelling/DPRegisters.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace {

const char* ConversionText(DPConv conv)
{
    switch (conv) {
    case DPConv::Ub: return "%ub";
    case DPConv::Hex: return "0x%x";
    case DPConv::HexUpper: return "0x%X";
    case DPConv::Hex02: return "0x%02X";
    case DPConv::Hex03: return "0x%03X";
    case DPConv::Hex04: return "0x%04X";
    case DPConv::Hex05: return "0x%05X";
    case DPConv::Hex06: return "0x%06X";
    case DPConv::Hex08: return "0x%08X";
    case DPConv::Hex02Lower: return "0x%02x";
    }
    return "0x%x";
}

bool RowApplies(const DPFieldRow& row, const DPCheckContext& context, std::uint32_t value)
{
    const bool v2 = context.version == 2;
    if ((row.version == DPRowVersion::V1 && v2) || (row.version == DPRowVersion::V2 && !v2))
        return false;
    if ((row.side == DPRowSide::DPIn && !context.dpIn) || (row.side == DPRowSide::DPOut && context.dpIn))
        return false;
    if ((row.stage == DPRowStage::BeforeConnect && context.connected) ||
        (row.stage == DPRowStage::AfterConnect && !context.connected))
        return false;
    switch (row.condition) {
    case DPRowCondition::FecRule:
        return (value & dpregs::DSC_NOT_SUPPORTED) == 0 || (value & dpregs::PANEL_REPLAY_SUPPORT) != 0;
    case DPRowCondition::DscRule: return (value & dpregs::UHBR10_SUPPORT) != 0;
    case DPRowCondition::SinkKnown: return context.connected || !context.sinkLeftAttached;
    case DPRowCondition::None: break;
    }
    return true;
}

std::uint32_t Truncated(double gbps) { return static_cast<std::uint32_t>(gbps) & 0xFF; }

std::uint32_t Expected(const DPFieldRow& row, const DPCheckContext& context)
{
    const std::uint32_t own = row.bits.Get(context.ownLocalCap);
    const std::uint32_t partner = row.bits.Get(context.partnerLocalCap);
    const auto inBwMode = [&](std::uint32_t value) { return context.bwMode ? value : 0; };
    switch (row.expect.kind) {
    case DPExpectKind::Value: return row.expect.a;
    case DPExpectKind::ByVersion: return context.version == 2 ? row.expect.b : row.expect.a;
    case DPExpectKind::Connected: return context.connected ? 1 : 0;
    case DPExpectKind::PluggedDPOut: return context.connected && !context.dpIn ? 1 : 0;
    case DPExpectKind::BwMode: return inBwMode(row.expect.a);
    case DPExpectKind::NrdLaneCount:
        return inBwMode(std::min(dpregs::MAXIMAL_LANE_COUNT.Get(context.ownLocalCap),
                                 dpregs::MAXIMAL_LANE_COUNT.Get(context.partnerLocalCap)));
    case DPExpectKind::NrdLinkRate:
        return inBwMode(std::min(dpregs::MAXIMAL_LINK_RATE.Get(context.ownLocalCap),
                                 dpregs::MAXIMAL_LINK_RATE.Get(context.partnerLocalCap)));
    case DPExpectKind::EstimatedBw: return inBwMode(Truncated(context.maxTunnelingBandwidth));
    case DPExpectKind::AllocatedBw: return inBwMode(Truncated(context.dpBandwidth));
    case DPExpectKind::Partner: return partner;
    case DPExpectKind::MinOfLocals: return std::min(own, partner);
    case DPExpectKind::AndOfLocals: return own & partner;
    case DPExpectKind::OrOfLocals: return own | partner;
    }
    return row.expect.a;
}

bool IsReserved(const char* field) { return std::string_view(field).starts_with("Reserved"); }

std::string FailFormat(const DPFieldRow& row)
{
    if (row.failFormat)
        return row.failFormat;
    const std::string conv = ConversionText(row.fail);
    return "Adapter %u, Register %s, field %s, value " + conv + " not as expected (" + conv + ")";
}

std::string PassFormat(const DPFieldRow& row)
{
    if (row.passFormat)
        return row.passFormat;
    return std::string(IsReserved(row.field) ? "%s:%s" : "%s") + " field is " + ConversionText(row.pass) +
           " Verified.";
}

} // namespace

unsigned CheckDPRegister(const DPCheckContext& context, const char* registerName, std::uint32_t value, DPRows rows)
{
    unsigned run = 0;
    for (const DPFieldRow& row : rows) {
        if (!RowApplies(row, context, value))
            continue;
        ++run;
        const char* name = row.registerName ? row.registerName : registerName;
        const std::uint32_t got = row.bits.Get(value);
        const std::uint32_t expected = Expected(row, context);
        if (got != expected) {
            DPRequirementFailure(context.requirement, FailFormat(row).c_str(), unsigned(context.adapter), name,
                                 row.field, got, expected);
        } else if (IsReserved(row.field)) {
            DPPass(PassFormat(row).c_str(), name, row.field, got);
        } else {
            DPPass(PassFormat(row).c_str(), row.field, got);
        }
    }
    return run;
}
