#include "benchsim/fabric/SidebandTransaction.h"

#include <algorithm>

#include "benchsim/EventLog.h"
#include "benchsim/fabric/SidebandRegisters.h"

namespace fabric {

namespace {

// Record layout: kind, target, re-timer index, register, length, flags, responder, data.
constexpr std::size_t kRecordHeaderBytes = 7;
constexpr std::uint8_t kRecordWrite = 1u << 0;
constexpr std::uint8_t kRecordFailed = 1u << 1;
constexpr std::uint8_t kRecordBounce = 1u << 2;
constexpr std::uint8_t kRecordReturnBounce = 1u << 3;
constexpr std::uint8_t kRecordDefectShift = 4;
constexpr std::uint8_t kRecordDefectMask = 3u << kRecordDefectShift;
constexpr std::uint8_t kDle = 0xFE;

} // namespace

const char* regs::SidebandTargetName(std::uint8_t target)
{
    switch (static_cast<SidebandTarget>(target)) {
    case SidebandTarget::Router:
        return "Router";
    case SidebandTarget::LinkPartner:
        return "Link Partner";
    case SidebandTarget::Retimer:
        return "Re-timer";
    case SidebandTarget::NearEndCableRetimer:
        return "Near-end Cable Re-timer";
    case SidebandTarget::FarEndCableRetimer:
        return "Far-end Cable Re-timer";
    }
    return "invalid target";
}

std::vector<std::uint8_t> WithDle(std::span<const std::uint8_t> data)
{
    std::vector<std::uint8_t> wire;
    wire.reserve(2 * data.size());
    for (const std::uint8_t byte : data) {
        if (byte == kDle)
            wire.push_back(kDle);
        wire.push_back(byte);
    }
    return wire;
}

std::vector<std::uint8_t> WithoutDle(std::span<const std::uint8_t> wire)
{
    std::vector<std::uint8_t> data;
    data.reserve(wire.size());
    for (std::size_t i = 0; i < wire.size(); ++i) {
        if (wire[i] == kDle && i + 1 < wire.size() && wire[i + 1] == kDle)
            ++i;
        data.push_back(wire[i]);
    }
    return data;
}

std::vector<std::uint8_t> SidebandRecord::bytes() const
{
    const std::vector<std::uint8_t> wire = WithDle(data);
    std::vector<std::uint8_t> out(kRecordHeaderBytes + wire.size());
    out[0] = static_cast<std::uint8_t>(kind);
    out[1] = target;
    out[2] = retimerIndex;
    out[3] = reg;
    out[4] = length;
    out[5] = static_cast<std::uint8_t>((write ? kRecordWrite : 0) | (failed ? kRecordFailed : 0) |
                                       (bounce ? kRecordBounce : 0) | (returnBounce ? kRecordReturnBounce : 0) |
                                       (static_cast<std::uint8_t>(defect) << kRecordDefectShift));
    out[6] = static_cast<std::uint8_t>(responder);
    std::copy(wire.begin(), wire.end(), out.begin() + kRecordHeaderBytes);
    return out;
}

std::optional<SidebandRecord> SidebandRecord::From(std::span<const std::uint8_t> bytes)
{
    if (bytes.size() < kRecordHeaderBytes || bytes.size() - kRecordHeaderBytes > 2 * regs::kSidebandDataBytes)
        return std::nullopt;
    if (bytes[0] != static_cast<std::uint8_t>(Kind::Request) && bytes[0] != static_cast<std::uint8_t>(Kind::Response))
        return std::nullopt;
    if (bytes[6] > static_cast<std::uint8_t>(Responder::Retimer))
        return std::nullopt;
    const std::uint8_t defect = (bytes[5] & kRecordDefectMask) >> kRecordDefectShift;
    if (defect > static_cast<std::uint8_t>(Defect::ReservedValue))
        return std::nullopt;
    SidebandRecord record;
    record.kind = static_cast<Kind>(bytes[0]);
    record.target = bytes[1];
    record.retimerIndex = bytes[2];
    record.reg = bytes[3];
    record.length = bytes[4];
    record.write = (bytes[5] & kRecordWrite) != 0;
    record.failed = (bytes[5] & kRecordFailed) != 0;
    record.bounce = (bytes[5] & kRecordBounce) != 0;
    record.returnBounce = (bytes[5] & kRecordReturnBounce) != 0;
    record.responder = static_cast<Responder>(bytes[6]);
    record.defect = static_cast<Defect>(defect);
    record.data = WithoutDle(bytes.subspan(kRecordHeaderBytes));
    if (record.data.size() > regs::kSidebandDataBytes)
        return std::nullopt;
    return record;
}

std::string SidebandRecord::describe(std::string_view who) const
{
    std::string text(kSidebandEventPrefix);
    text += write ? "write " : "read ";
    text += kind == Kind::Request ? "request: " : "response: ";
    text += "register " + std::to_string(reg) + " (" + std::to_string(length) + " bytes) to ";
    text += regs::SidebandTargetName(target);
    if (target == static_cast<std::uint8_t>(regs::SidebandTarget::Retimer))
        text += " index " + std::to_string(retimerIndex);
    if (bounce)
        text += returnBounce ? " with Bounce and ReturnBounce" : " with Bounce";
    text += kind == Kind::Request ? " from " : " by ";
    text += who;
    if (failed)
        text += ", refused";
    return text + DefectText(defect);
}

bool Answers(const SidebandRecord& response, const SidebandRecord& request)
{
    return response.kind == SidebandRecord::Kind::Response && request.kind == SidebandRecord::Kind::Request &&
           response.target == request.target && response.retimerIndex == request.retimerIndex &&
           response.reg == request.reg && response.write == request.write;
}

std::string DefectText(SidebandRecord::Defect defect)
{
    switch (defect) {
    case SidebandRecord::Defect::None:
        return {};
    case SidebandRecord::Defect::BadCrc:
        return ", its CRC does not match";
    case SidebandRecord::Defect::ReservedValue:
        return ", a reserved value in a defined field";
    }
    return {};
}

std::optional<SidebandRecord> SidebandRecordOf(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::Sideband)
        return std::nullopt;
    return SidebandRecord::From(event.bytes);
}

} // namespace fabric
