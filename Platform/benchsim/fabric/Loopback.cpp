#include "benchsim/fabric/Loopback.h"

#include <string>

#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/Router.h"

namespace fabric {

using namespace regs;
using fields::Get;

const FaultSwitch kLoopbackCorrupts{
    "router.loopback.corrupts_byte",
    "A router that turns a path round inverts the middle byte of every frame it sends back, so the loopback "
    "comparison of sent and received data fails."};

const FaultSwitch kInvalidEntryForwards{
    "router.path.invalid_entry_forwards",
    "Routers forward tunnelled packets that arrive on a path entry whose Valid bit is 0 as if it were set, so TD "
    "5.006 gets its packets back on the loopback path (5.2.4.3.1)."};

const FaultSwitch kForwardsAfterTeardown{
    "router.path.forwards_after_teardown",
    "A router goes on forwarding tunnelled packets on a path entry after software cleared its Valid bit, so the "
    "path tear-down tests get packets back after tTeardown (5.4.1.5, 5.4.2.1)."};

const FaultSwitch kForwardingDropsPacket{
    "router.forwarding.drops_packet",
    "The first device router on a path (the one next to the host) drops the fifth packet it forwards on that "
    "path since the path was set up, so a loopback of ten packets gets nine back and the tests that count them "
    "report the packet not received."};

const FaultSwitch kForwardingSlow{
    "router.forwarding.slow",
    "The router under test takes longer than tPktFwd to pass a tunnelled packet on, so TD 5.105 logs every "
    "packet's forward delay as greater than tPktFwd."};

const FaultSwitch kForwardingJitter{
    "router.forwarding.jitter",
    "Every other tunnelled packet that one adapter of the router under test takes in waits longer than "
    "tTunneledPacketJitter beyond the others before it goes on, so TD 5.105's jitter check fails."};

namespace {

constexpr unsigned kDroppedPacket = 5;

// When the packet that came in by `in` at `arrived` leaves the router.
Clock::time_point Forwarded(const Fabric& fabric, const Adapter& in, Clock::time_point arrived)
{
    const Router& router = in.router();
    std::chrono::nanoseconds delay = router.spec().tunnelledForwardingTime;
    std::chrono::nanoseconds spread = router.spec().tunnelledForwardingSpread;
    if (fabric.faultAt(router, kForwardingSlow))
        delay = model::kSlowTunnelledForwardingTime;
    if (fabric.faultAt(router, kForwardingJitter))
        spread = model::kJitteryForwardingSpread;
    Adapter& counting = *router.adapter(in.number());
    return arrived + delay + (counting.countTunnelledIn() % 2 == 1 ? spread : std::chrono::nanoseconds{0});
}

std::string Where(const Adapter& adapter, std::uint32_t hopId)
{
    return adapter.router().name() + " adapter " + std::to_string(adapter.number()) + " HopID " +
           std::to_string(hopId);
}

} // namespace

void CarryDataFrame(Fabric& fabric, const hostif::TransmitFrame& sent, Clock::time_point now)
{
    const Router& host = fabric.hostRouter();
    CarryFrame(fabric, *host.adapter(host.upstreamAdapter()), sent.ring, sent,
               "data frame from transmit ring " + std::to_string(sent.ring), now);
}

void CarryFrame(Fabric& fabric, const Adapter& entry, std::uint32_t entryHopId, const hostif::TransmitFrame& sent,
                const std::string& what, Clock::time_point now)
{
    const Router& host = fabric.hostRouter();
    hostif::TransmitFrame frame = sent;
    const Adapter* in = &entry;
    bool counted = false;
    std::uint32_t hopId = entryHopId;
    // The adapter whose path entry the frame passed last and that entry: where a drop is counted.
    Adapter* countedIn = nullptr;
    PathEntry countedEntry{};
    // When the frame reaches the adapter it is at: each router holds it for its forwarding time.
    Clock::time_point at = now;
    const auto drop = [&](const std::string& why) {
        if (countedIn)
            countedIn->countDroppedFrame(countedEntry);
        fabric.refused(what + " dropped at " + Where(*in, hopId) + ": " + why);
    };
    // A frame that came across a link is taken in by its entry's flow control as any other.
    if (entry.isLane())
        if (const std::optional<PathEntry> taken = entry.pathEntry(entryHopId, now))
            PacketTakenIn(entry, entryHopId, *taken, now);
    for (unsigned hop = 0; hop < model::kMaxPathHops; ++hop) {
        countedIn = nullptr;
        const std::optional<PathEntry> entryOfPath = in->pathEntry(hopId, now);
        if (!entryOfPath)
            return drop("past the adapter's Max Input HopID");
        if ((entryOfPath->cs0 & PATH_CS_0_VALID) == 0 && !fabric.fault(kInvalidEntryForwards) &&
            !(in->pathTornDown(hopId) && fabric.fault(kForwardsAfterTeardown)))
            return drop("no valid path entry");
        // The counters are the adapter's own state; the router hands out its adapters to change.
        countedIn = in->router().adapter(in->number());
        countedEntry = *entryOfPath;
        countedIn->countFrame(countedEntry, frame.bytes.size());
        if (!counted && &in->router() != &host) {
            counted = true;
            if (countedIn->countForwarded(hopId) == kDroppedPacket && fabric.fault(kForwardingDropsPacket))
                return drop("the fifth packet this router forwards on the path (fault)");
        }
        const Adapter* out = in->router().adapter(Get(entryOfPath->cs0, PATH_CS_0_OUTPUT_ADAPTER_MASK));
        const std::uint32_t outHopId = Get(entryOfPath->cs0, PATH_CS_0_OUTPUT_HOPID_MASK);
        if (!out)
            return drop("its output adapter does not exist");
        if (out->type() == AdapterType::HostInterface) {
            fabric.toRing(outHopId, frame);
            return;
        }
        Link* link = out->link();
        if (!out->isLane() || !link)
            return drop("the path leaves by an adapter that carries no link");
        if (!LaneTrained(link->state(*out, now)))
            return drop("the link of its output adapter is not trained");
        if (HeldForCredits(*out, *entryOfPath))
            return drop("its output adapter holds it for want of credits from its link partner");
        if (out == in && !frame.bytes.empty() && fabric.fault(kLoopbackCorrupts))
            frame.bytes[frame.bytes.size() / 2] ^= model::kCorruptionMask;
        link->traffic(*out, now);
        at = Forwarded(fabric, *in, at);
        PacketSent(*out, outHopId, *in, *entryOfPath, at);
        in = &link->partner(*out);
        hopId = outHopId;
        if (const std::optional<PathEntry> taken = in->pathEntry(hopId, now))
            PacketTakenIn(*in, hopId, *taken, at);
    }
    drop("more than " + std::to_string(model::kMaxPathHops) + " hops: a loop");
}

} // namespace fabric
