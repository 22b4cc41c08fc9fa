#pragma once
// What a tunnelled PCIe link shows on the USB4 link that carries it, as a trace records it: the
// state its packets and ordered sets take it to (training, Link Disable, ASPM L1, back to L0), a
// retraining, and PTM Requests and Responses once both ends measure time. The PCI tree tells each
// change of the link below one of its ports to the carrier that tunnels that link (the fabric's
// PCIe tunnels), which puts the record on its USB4 link. Bytes: the kind, the state.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/pci/PciAddress.h"
#include "benchsim/pci/PcieLinkActivity.h"
#include "groundwork/Clock.h"

struct BenchEvent;

enum class PcieTunnelRecordKind : std::uint8_t { State = 1, Retrain = 2, Ptm = 3 };

struct PcieTunnelRecord {
    PcieTunnelRecordKind kind = PcieTunnelRecordKind::State;
    // State: the link's state from now on.
    PcieLinkState state = PcieLinkState::L0;

    std::vector<std::uint8_t> bytes() const;
    // `port`: the downstream port above the link.
    std::string describe(const PciAddress& port) const;
};

// The record of a tunnelled PCIe packet event; nothing for any other event.
std::optional<PcieTunnelRecord> DecodePcieTunnelRecord(const BenchEvent& event);

// Whatever tunnels the PCIe links below some of the tree's ports.
class PcieLinkCarrier
{
public:
    virtual ~PcieLinkCarrier() = default;
    // The link below `port` showed `record` at `when`; a port no tunnel stands for carries it nowhere.
    // Called under the tree's lock.
    virtual void carried(const PciAddress& port, const PcieTunnelRecord& record, Clock::time_point when) const = 0;
};
