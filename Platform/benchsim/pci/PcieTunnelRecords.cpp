#include "benchsim/pci/PcieTunnelRecords.h"

#include "benchsim/EventLog.h"

namespace {

constexpr std::size_t kPcieRecordBytes = 2;

} // namespace

std::vector<std::uint8_t> PcieTunnelRecord::bytes() const
{
    return {static_cast<std::uint8_t>(kind), static_cast<std::uint8_t>(state)};
}

std::string PcieTunnelRecord::describe(const PciAddress& port) const
{
    const std::string link = "Tunnelled PCIe link below " + port.text();
    switch (kind) {
    case PcieTunnelRecordKind::State:
        return link + ": now " + PcieLinkStateName(state);
    case PcieTunnelRecordKind::Retrain:
        return link + ": retraining";
    case PcieTunnelRecordKind::Ptm:
        break;
    }
    return link + ": PTM Requests and PTM Responses";
}

std::optional<PcieTunnelRecord> DecodePcieTunnelRecord(const BenchEvent& event)
{
    if (event.kind != BenchEventKind::Packet || event.type != LinkRecordType::Pcie ||
        event.bytes.size() != kPcieRecordBytes || event.bytes[0] < static_cast<std::uint8_t>(PcieTunnelRecordKind::State) ||
        event.bytes[0] > static_cast<std::uint8_t>(PcieTunnelRecordKind::Ptm) ||
        event.bytes[1] > static_cast<std::uint8_t>(PcieLinkState::L1))
        return std::nullopt;
    return PcieTunnelRecord{static_cast<PcieTunnelRecordKind>(event.bytes[0]), static_cast<PcieLinkState>(event.bytes[1])};
}
