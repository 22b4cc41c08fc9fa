#pragma once
// The host's PCI configuration space on the bench: functions in several
// segments, the bridges and links between their buses, and the operating
// system's list of functions, which changes only when the bus is rescanned.
// A function behind a link that goes down reads all ones until the next
// rescan drops it; one placed behind a link that is down joins the list at
// the first rescan after the link comes up. Configuration writes go to the
// event log.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "benchsim/BenchBuilder.h"
#include "benchsim/BenchModel.h"
#include "benchsim/pci/PciFunction.h"
#include "benchsim/pci/PcieLinkActivity.h"
#include "benchsim/pci/PcieTunnelRecords.h"
#include "groundwork/Clock.h"

struct HostInterfaceConfig;

// The builder's part that places one function.
struct PciFunctionPart : BenchPart {
    PciFunctionSpec spec;
    explicit PciFunctionPart(PciFunctionSpec s) : spec(std::move(s)) {}
    void make(Bench& bench) const override;
};

class PciTree : public BenchModel
{
public:
    explicit PciTree(Bench& bench);
    ~PciTree() override;

    // The bench's tree, added on first use while the bench is made.
    static PciTree& Of(Bench& bench);

    void describe(std::ostream& out) const override;

    // Places a function, listed at once when a request reaches it. Throws
    // std::invalid_argument when the address is taken or the spec is bad.
    void add(const PciFunctionSpec& spec);
    // The function of a host interface on the PCI bus: the USB4 host
    // interface class, its register window as BAR 0.
    void addHostInterface(const HostInterfaceConfig& config);

    // Whether something trained on the far side of a root or downstream
    // port's link. Throws std::invalid_argument for any other function.
    void setLinkUp(PciAddress port, bool up);
    // The state of the link below a root or downstream port at `now`; a state
    // other than the one last logged goes to the event log. Throws
    // std::invalid_argument for any other function.
    PcieLinkState linkState(PciAddress port, Clock::time_point now);
    // Traffic a test sends through the link below a port, from `from` for `length`.
    void sendTraffic(PciAddress port, Clock::time_point from, Clock::duration length);
    // Whether the link below a port may enter L1 at all (what carries it decides).
    void allowL1(PciAddress port, bool allowed);

    // The operating system's rescan: every function that answers now is
    // listed, in address order, and every other one is dropped.
    std::vector<PciAddress> rescan();
    std::vector<PciAddress> listed() const;

    // Configuration access as the operating system makes it. False for a
    // function not in its list or bytes past the function's space; a listed
    // function that no longer answers reads all ones and drops writes.
    bool read(PciAddress at, std::uint32_t offset, std::uint8_t* buffer, std::uint32_t length) const;
    bool write(PciAddress at, std::uint32_t offset, std::uint32_t value);

    // Whether a configuration request reaches the function now.
    bool answers(PciAddress at) const;
    // A copy of the function's state; none when it is not in the tree.
    std::optional<PciFunction> function(PciAddress at) const;

    // What tunnels the links below its ports, told every change of them (set once, while the bench
    // is made); without one they are carried nowhere an analyzer records.
    void setCarrier(const PcieLinkCarrier* carrier);

private:
    struct Node {
        std::unique_ptr<PciFunction> function;
        bool linkUp = true;        // ports: the far side trained
        bool secondaryLive = true; // bridges: the buses below neither down nor in reset
        bool listed = false;
        // Its link was lost since the operating system found it.
        bool gone = false;
        // Ports: the link below; traffic changes it also on reads.
        mutable PcieLinkActivity link;
    };

    // Callers hold the lock.
    const Node* parentOf(PciAddress at) const;
    bool reaches(PciAddress at) const;
    bool busesLive(const Node& bridge) const;
    // Whether configuration requests cross the bridge to the buses below.
    bool forwards(const Node& bridge) const;
    void resetBelow(const Node& bridge);
    // Follows link and reset state after a change; a bridge whose buses go
    // down or into reset resets every function below it, and the hot reset
    // that reaches each downstream port below takes its link down and up again.
    void settle();
    void refuse(const char* what, PciAddress at, std::uint32_t offset, const char* why) const;
    Node& portNode(PciAddress port);
    // Logs the link's state when it differs from the one logged last, and tells the carrier.
    void logLink(const Node& port, PcieLinkState state, Clock::time_point now, const char* why) const;
    void carry(const Node& port, const PcieTunnelRecord& record, Clock::time_point now) const;
    // A request to `at` crossed every link above it.
    void crossed(PciAddress at, Clock::time_point now) const;
    void linkControlWritten(Node& port, std::uint16_t before, Clock::time_point now);
    void ptmControlWritten(const Node& node);

    mutable std::mutex m_Mutex;
    std::map<PciAddress, Node> m_Nodes;
    unsigned m_HostInterfaces = 0;
    const PcieLinkCarrier* m_Carrier = nullptr;
};
