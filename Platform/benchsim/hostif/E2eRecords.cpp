#include "benchsim/hostif/E2eRecords.h"

#include <string>

#include "groundwork/ByteOrder.h"

namespace hostif {

namespace {

constexpr std::size_t kRecordSize = 10;

const char* E2eRecordText(E2eRecordKind kind)
{
    switch (kind) {
    case E2eRecordKind::Grant:
        return "E2E credit grant";
    case E2eRecordKind::Sync:
        return "E2E credit sync";
    case E2eRecordKind::Sent:
        break;
    }
    return "tunnelled packets";
}

} // namespace

std::vector<std::uint8_t> EncodeE2eRecord(const E2eRecord& record)
{
    std::vector<std::uint8_t> bytes(kRecordSize);
    bytes[0] = static_cast<std::uint8_t>(record.kind);
    bytes[1] = record.flowControl ? 1 : 0;
    byteorder::PutLe(bytes.data() + 2, record.txRing);
    byteorder::PutLe(bytes.data() + 6, record.count);
    return bytes;
}

std::string DescribeE2eRecord(const E2eRecord& record)
{
    std::string text = std::string(E2eRecordText(record.kind)) + ", transmit ring " + std::to_string(record.txRing);
    if (record.kind != E2eRecordKind::Sync)
        text += ": " + std::to_string(record.count);
    if (record.kind == E2eRecordKind::Sent && record.flowControl)
        text += " against a credit";
    return text;
}

std::optional<E2eRecord> DecodeE2eRecord(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::E2e || event.bytes.size() != kRecordSize ||
        event.bytes[0] < 1 || event.bytes[0] > 3)
        return std::nullopt;
    E2eRecord record;
    record.kind = static_cast<E2eRecordKind>(event.bytes[0]);
    record.flowControl = event.bytes[1] != 0;
    record.txRing = byteorder::GetLe<std::uint32_t>(event.bytes.data() + 2);
    record.count = byteorder::GetLe<std::uint32_t>(event.bytes.data() + 6);
    return record;
}

} // namespace hostif
