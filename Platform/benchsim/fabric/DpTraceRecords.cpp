#include "benchsim/fabric/DpTraceRecords.h"

#include <array>
#include <chrono>
#include <cstring>
#include <vector>

#include "benchsim/Bench.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/DpPort.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

namespace {

constexpr const char* kDpTracePrefix = "DP ";
// kind, sender side, adapter, then value, value2 (4 bytes each), bits, fromNs, toNs (8 each), little-endian.
constexpr std::size_t kDpRecordBytes = 3 + 2 * 4 + 3 * 8;

struct DpKindName {
    DpRecordKind kind;
    const char* name;
};
constexpr std::array<DpKindName, 10> kDpKindNames = {{
    {DpRecordKind::SetLink, "SET_CONFIG SET_LINK"},
    {DpRecordKind::SetSinkCount, "SET_CONFIG SET_SINK_COUNT"},
    {DpRecordKind::SetMfdp, "SET_CONFIG SET_MFDP"},
    {DpRecordKind::SetStreamMode, "SET_CONFIG SET_STREAM_MODE"},
    {DpRecordKind::LttprTraining, "LTTPR link training"},
    {DpRecordKind::MainPath, "main path"},
    {DpRecordKind::MainTraffic, "main path traffic"},
    {DpRecordKind::HpdOutput, "HPD output"},
    {DpRecordKind::SwLinkInit, "SW Link Init"},
    {DpRecordKind::ClockSync, "clock sync"},
}};

const char* DpKindText(DpRecordKind kind)
{
    for (const DpKindName& entry : kDpKindNames)
        if (entry.kind == kind)
            return entry.name;
    return nullptr;
}

template <typename T>
void Put(std::vector<std::uint8_t>& bytes, T value)
{
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
}

template <typename T>
T Take(const std::vector<std::uint8_t>& bytes, std::size_t& at)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::uint64_t{bytes[at + i]} << (8 * i);
    at += sizeof(T);
    return static_cast<T>(value);
}

std::string Details(const DpRecord& record)
{
    switch (record.kind) {
    case DpRecordKind::SetLink:
        return std::to_string(record.value) + " lanes, rate code " + std::to_string(record.value2);
    case DpRecordKind::SetSinkCount: return "SINK_COUNT " + std::to_string(record.value);
    case DpRecordKind::SetMfdp: return "MFDP Enable " + std::to_string(record.value) + "b";
    case DpRecordKind::SetStreamMode: return "MODE " + std::to_string(record.value) + "b";
    case DpRecordKind::MainPath:
        return std::string(record.value ? "forwarding" : "stopped") + " on HopID " + std::to_string(record.value2);
    case DpRecordKind::MainTraffic:
        return std::to_string(record.bits) + " bits on HopID " + std::to_string(record.value2);
    case DpRecordKind::HpdOutput:
    case DpRecordKind::SwLinkInit: return record.value ? "set" : "cleared";
    case DpRecordKind::ClockSync:
        return "window counts " + std::to_string(record.value2) + " to " + std::to_string(record.value);
    case DpRecordKind::LttprTraining: break;
    }
    return {};
}

} // namespace

std::int64_t DpTraceNs(Clock::time_point when)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
}

std::vector<std::uint8_t> EncodeDpRecord(const DpRecord& record)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kDpRecordBytes);
    Put(bytes, static_cast<std::uint8_t>(record.kind));
    Put(bytes, static_cast<std::uint8_t>(record.fromDpIn));
    Put(bytes, record.adapter);
    Put(bytes, record.value);
    Put(bytes, record.value2);
    Put(bytes, record.bits);
    Put(bytes, record.fromNs);
    Put(bytes, record.toNs);
    return bytes;
}

void LogDpRecord(Fabric& fabric, const DpPort& sender, DpRecord record)
{
    record.fromDpIn = sender.dpIn();
    record.adapter = sender.adapter().number();
    const std::vector<std::uint8_t> bytes = EncodeDpRecord(record);
    const std::string details = Details(record);
    const std::string text =
        std::string(kDpTracePrefix) + DpKindText(record.kind) + " from " + sender.name() + (details.empty() ? "" : ": " + details);
    // It travels to the adapter at the tunnel's other end; without one it crosses no link.
    if (const DpPort* partner = sender.partner())
        for (const Fabric::LinkCrossing& crossing :
             fabric.linksBetween(sender.adapter().router(), partner->adapter().router()))
            fabric.linkRecord(*crossing.link, Bench::now(), crossing.direction, LinkRecordType::Dp, bytes, text,
                              record.adapter);
}

std::optional<DpRecord> DecodeDpRecord(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::Dp ||
        event.bytes.size() != kDpRecordBytes)
        return std::nullopt;
    std::size_t at = 0;
    DpRecord record;
    record.kind = static_cast<DpRecordKind>(Take<std::uint8_t>(event.bytes, at));
    if (!DpKindText(record.kind))
        return std::nullopt;
    record.fromDpIn = Take<std::uint8_t>(event.bytes, at) != 0;
    record.adapter = Take<std::uint8_t>(event.bytes, at);
    record.value = Take<std::uint32_t>(event.bytes, at);
    record.value2 = Take<std::uint32_t>(event.bytes, at);
    record.bits = Take<std::uint64_t>(event.bytes, at);
    record.fromNs = Take<std::int64_t>(event.bytes, at);
    record.toNs = Take<std::int64_t>(event.bytes, at);
    return record;
}

} // namespace fabric
