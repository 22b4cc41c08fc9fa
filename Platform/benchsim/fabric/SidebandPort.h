#pragma once
// The sideband channel of one USB4 port (its lane 0 adapter): the mailbox of
// the port's USB4 port capability, the port's own sideband registers, and,
// for the downstream end of a link, the re-timers on that link. Setting
// Pending in the mailbox starts a transaction to the target it names (the
// port itself, the link partner, or a re-timer by index); the router clears
// Pending when the transaction is over, with No Response when nobody
// answered and Result Code when the access could not be made, and a
// version 2 router then sends POP_CMPLT for the port. An active cable's
// re-timers answer the cable re-timer targets, which the port reaches with
// the Bounce mechanism: Bounce for the one at its own end, Bounce and
// ReturnBounce for the one at the far end. The ports of TBT3 and
// TBT3-compatible routers hold their TBT3 registers. Transactions on the
// link go into the event log as packets (SidebandTransaction.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/fabric/SidebandEndpoint.h"
#include "groundwork/Clock.h"

class FaultSwitch;

namespace fabric {

class Adapter;
class ConfigSpace;
struct SidebandRecord;

extern const FaultSwitch kSidebandIndex7Answered;
extern const FaultSwitch kSidebandPendingStuck;
extern const FaultSwitch kSidebandNoBounce;
extern const FaultSwitch kRetimerIdReservedBytes;
extern const FaultSwitch kSidebandReturnBounceIgnored;
extern const FaultSwitch kSidebandTbt3IdMissing;
extern const FaultSwitch kSidebandUndefinedWriteAccepted;
extern const FaultSwitch kSidebandLongWriteAccepted;
extern const FaultSwitch kSidebandReadOnlyWritten;
extern const FaultSwitch kSidebandShortWriteRefused;
extern const FaultSwitch kSidebandDleNotStripped;
extern const FaultSwitch kSidebandFeDoubled;
extern const FaultSwitch kSidebandNoResponseNotSet;
extern const FaultSwitch kSidebandVendorIdMismatch;
extern const FaultSwitch kSidebandRegistersKept;
extern const FaultSwitch kSidebandLrdTuningNotAnswered;
extern const FaultSwitch kSidebandLrdTuningAhead;
extern const FaultSwitch kSidebandCrcErrorAnswered;
extern const FaultSwitch kSidebandReservedValueAnswered;

class SidebandPort
{
public:
    explicit SidebandPort(Adapter& adapter);
    ~SidebandPort();

    SidebandEndpoint& endpoint() noexcept { return m_Self; }
    bool offline() const noexcept { return m_Self.offline(); }
    bool takeLeftOffline() noexcept { return m_Self.takeLeftOffline(); }
    void powerOn();

    // The mailbox dword as software reads it at `now`, `stored` the space's.
    std::uint32_t mailbox(std::uint32_t stored, Clock::time_point now) const;
    // The port's link went down (or trains again): the registers software wrote reset, the link's
    // re-timers' among them.
    void linkDown();

    // A silent port (an exerciser whose program says so) leaves its partner's
    // sideband transactions unanswered, those passed on to it at index 0 too;
    // the silence lasts through resets until the program ends it or stops.
    void setSilent(bool silent) noexcept { m_Silent = silent; }

    // Software wrote the mailbox dword at `capability` + 1 of `space`.
    void mailboxWritten(ConfigSpace& space, std::uint16_t capability, Clock::time_point now);
    // The port sends `request` over its link (the exerciser's own transactions, outside any
    // mailbox): its target answers it, or drops it for its defect, in the trace.
    void sendOverLink(const SidebandRecord& request, Clock::time_point now);

private:
    void enumerateRetimers(bool overLink);
    struct Destination {
        SidebandEndpoint* endpoint = nullptr;
        SidebandPort* port = nullptr; // the router port the endpoint stands for; none for a re-timer
        bool overLink = false;
        bool refusesPortOperations = false; // its router blocks port operations from the link
    };
    Destination destination(const SidebandRecord& request);
    // Whether this port, receiving the request over its link, drops it without an answer (a fault).
    bool dropsOnReceipt(const SidebandRecord& request);
    SidebandPort* farEnd() const;
    // The link's re-timers, held by its downstream port: index 1 is the one nearest this port.
    SidebandEndpoint* retimer(std::uint8_t index);
    std::vector<std::unique_ptr<SidebandEndpoint>>& retimers();
    // The active cable's re-timer the request's Bounce bits reach; none for a passive cable.
    SidebandEndpoint* cableRetimer(const SidebandRecord& request);
    // How this port sets the Bounce bits for the cable re-timer targets.
    void bounceBits(SidebandRecord& request) const;
    SidebandRecord answer(const SidebandRecord& request, const Destination& to, Clock::time_point now);
    void answerLrdTuning(const std::vector<std::uint8_t>& tuning);
    // The transaction ends at `when`; a version 2 router then sends POP_CMPLT.
    // A port operation (a write of the Opcode register) of the router under test may go unreported.
    void completes(Clock::time_point when, bool portOperation = false);
    void log(bool request, const SidebandRecord& record, const std::string& who,
             std::optional<Clock::time_point> when = std::nullopt);

    Adapter& m_Adapter;
    SidebandEndpoint m_Self;
    std::vector<std::unique_ptr<SidebandEndpoint>> m_Retimers;
    bool m_RetimersMade = false;
    // A downstream port's: the re-timers at the two ends of an active cable, this port's end first.
    std::unique_ptr<SidebandEndpoint> m_CableRetimers[2];
    // The transaction in progress: the mailbox as software wrote it, read
    // back until it is over (never, when it is stuck).
    std::uint32_t m_Requested = 0;
    std::optional<Clock::time_point> m_BusyUntil;
    bool m_Stuck = false;
    bool m_Silent = false;
    // It dropped a transaction with a defect and drops the next one it receives too (a fault).
    bool m_DropsNext = false;
};

} // namespace fabric
