#pragma once
// The USB4 fabric behind one host interface: its host router, the device
// routers hung by their links below it, addressed by route string, and the
// control-packet engine that serves ring 0. It is the host interface's ring
// peer: frames software transmits reach it at once, and before software looks
// at the host interface it delivers what has fallen due (notifications, hot
// plug events and their resends, late answers) into receive ring 0. Times are
// the bench clock's; nothing waits.
//
//   // [Host] 1 -> [Device 0 0 0 0 0 0 1]
//   ScopedBench bench = BenchBuilder().host().device(0, 1).install();
//   Fabric& fabric = *bench->find<fabric::Fabric>();

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "benchsim/BenchModel.h"
#include "benchsim/EventLog.h"
#include "benchsim/fabric/ControlPacketEngine.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/LaneRecords.h"
#include "benchsim/fabric/LinkActionQueue.h"
#include "benchsim/fabric/NotificationQueue.h"
#include "benchsim/fabric/StatedLinkTraffic.h"
#include "benchsim/fabric/TimeSyncRecords.h"
#include "benchsim/hostif/RingPeer.h"

class HostInterface;
struct OperatorActionCall;

namespace fabric {

extern const FaultSwitch kRouterResetLinkSettingsLost;
extern const FaultSwitch kSbtxKeptHigh;
extern const FaultSwitch kUfpSbtxKeptHigh;
// What an upstream port's SBTX records name as their cause when its link went down.
inline constexpr const char* kUpstreamLinkLost = "upstream link lost";
extern const FaultSwitch kUfpFieldsKept;
extern const FaultSwitch kDisconnectNoUnplugEvent;
extern const FaultSwitch kPortResetNoDisconnect;
extern const FaultSwitch kLane1NoPlugEvent;
extern const FaultSwitch kLane1NoUnplugEvent;

class Adapter;
struct DpConnector;
class DpTunnels;
class Link;
class PcieTunnels;
class Router;
class Usb3Tunnels;

class Fabric : public BenchModel, public hostif::RingPeer
{
public:
    // Throws std::invalid_argument for a spec Validate refuses or a missing host interface.
    Fabric(Bench& bench, const FabricSpec& spec);
    ~Fabric() override;

    void describe(std::ostream& out) const override;
    void transmitted(const hostif::TransmitFrame& frame) override;
    void catchUp() override;
    void endToEnd(const hostif::E2eRecord& record) override;

    // For tests and the bench's operator; each takes the fabric's lock.
    HostInterface& hostInterface() const noexcept { return *m_Hi; }
    // A register as a one-dword read request would find it, wherever the
    // router is; nothing for an access the router refuses or a route without one.
    std::optional<std::uint32_t> peek(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address);
    // A router or adapter register takes a value as the hardware itself would give it (what the bench
    // does not compute, such as the TMU's statistics); false without such a router or register.
    bool poke(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address, std::uint32_t value);
    // The cable of the device at `route` comes out, or goes back in.
    void unplug(const Route& device);
    void plug(const Route& device);
    // The operator's "replace": the spare named `spare` takes the place of the
    // device router named `device`, whose link goes down and trains again; the
    // router it replaces becomes a spare. Throws OperatorActionError.
    void replace(const std::string& device, const std::string& spare);
    // The operator's "cable": the link of the device router named `device` gets a cable of `kind`,
    // going down and training again. Throws OperatorActionError.
    void changeCable(const std::string& device, CableKind kind);
    std::size_t unacknowledgedHotPlugs(const Route& router) const;
    bool plugged(const Route& device) const;
    // A port left Router Offline Mode: its link trains when a partner is in place (OfflineMode.cpp).
    // Called from within an access, so it takes no lock.
    void portLeftOffline(Adapter& lane0, Clock::time_point now);
    // The analyzer's unplug-plug: the link it sits in (that of the device at `device`, or else the link
    // the bench marks for it) is unplugged now and plugged again `held` later, each with the hot plug
    // events a cable's going out and in gives. False when no link is marked; throws
    // std::invalid_argument when no device router is at `device`.
    bool unplugPlug(const std::optional<Route>& device, const std::string& who, Clock::duration held);
    // The router at `route` raises a notification (DP_BW, ERR_LINK, ...): it
    // goes once, before anything the host asks after it.
    void raise(const Route& route, EventCode code, std::uint8_t eventInfo);
    bool hasRouter(const Route& route) const;
    // The route of the device router of that name, if there is one.
    std::optional<Route> routeNamed(const std::string& name) const;
    // The device router whose link the bench marks for the analyzer, else the first device router; nothing
    // without one.
    std::optional<Route> analyzerLink() const;
    // Link actions of exerciser program `program` (LinkActions.h) on the link of the device
    // router at `exerciser`, each applied when the bench clock reaches its due time. Throws
    // std::invalid_argument when no device router is at `exerciser`.
    void scheduleLinkActions(std::uint64_t program, const Route& exerciser, std::vector<TimedLinkAction> actions);
    void hastenLinkActions(std::uint64_t program, Clock::duration by);
    // The program stopped: its pending actions are dropped and the exerciser goes on.
    void dropLinkActions(std::uint64_t program, const Route& exerciser);
    // The exerciser's hot plug whose training fails (HotPlugFailure.cpp): the link's cable out and in
    // again, its trainings missing CL0 until the program ends. Called from within a link action.
    void hotPlugTrainingFails(Link& link, Clock::time_point now);

    // For the routers and the engine, which run under the lock.
    Router& hostRouter() const noexcept { return *m_Routers.front(); }
    bool fault(const FaultSwitch& fault) const { return faultOn(fault); }
    // The switch is on and acts on `router`: the router the bench marks as under test.
    bool faultAt(const Router& router, const FaultSwitch& fault) const;
    const Router& routerUnderTest() const;
    void notify(const Router& from, const NotificationFields& fields, Clock::time_point when);
    // An adapter's hot plug event, resent until acknowledged.
    void adapterHotPlug(const Router& from, std::uint8_t adapter, bool unplug, Clock::time_point when);
    // The analyzer takes the traffic held for it up to now (the main paths', the stated link traffic)
    // into its recording.
    void recordHeldTraffic();
    // Whether an analyzer records: the periodic credit records, the time sync runs and the stated
    // link traffic (`linkTrafficPerMs` packets each millisecond on every live link) go only then.
    void analyzerRecording(bool recording, std::uint32_t linkTrafficPerMs = 0);
    CreditBook& credits() noexcept { return m_Credits; }
    // The adapter of a CreditSender, or null.
    Adapter* creditAdapter(std::uint64_t sender) const;
    bool acknowledge(const Router& from, std::uint8_t adapter, bool unplug, Clock::time_point now);
    void acknowledgeNotifications(const Router& from);
    void toHost(std::span<const std::uint8_t> bytes, Pdf pdf);
    // Into ring 0 at `when`: at once when that has come.
    void toHostAt(std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point when);
    // A control packet crosses a link at `when`, its transport layer header as `header` says.
    void crossing(const Link& link, Clock::time_point when, PacketDirection direction,
                  std::span<const std::uint8_t> bytes, std::uint8_t pdf, const SentHeader& header = {});
    // The exerciser sends a control packet down `link` to the router below it (ControlPacketEngine).
    void fromAbove(Link& link, const std::vector<std::uint8_t>& bytes, Pdf pdf, const SentHeader& header,
                   Clock::time_point now)
    {
        m_Engine.fromAbove(link, bytes, pdf, header, now);
    }
    const PcieTunnels& pcie() const noexcept { return *m_Pcie; }
    Usb3Tunnels& usb3() const noexcept { return *m_Usb3; }
    // After every write and power-on: PCIe links and USB 3.2 links follow their tunnels.
    void followTunnels(Clock::time_point now);
    // After a write to a TMU register of the router (or one of its adapters) and its power-on: the
    // time sync of its links follows (TmuLink.h).
    void followTimeSync(Router& router, Clock::time_point now);
    // The router takes the statistics of its upstream link's last handshake.
    void giveTmuStatistics(Router& router, Clock::time_point now);
    void laneControlWritten(Adapter& lane, std::uint32_t old, Clock::time_point now);
    void portControlWritten(Adapter& lane0, std::uint32_t old, Clock::time_point now);
    // A control packet the router at `sender` sends towards the host unasked:
    // up its links, each router on the way checking it.
    void fromDevice(const Router& sender, std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point now);
    // VSEC 6 of the router of `lane0` holds its port in Downstream Port Reset, or lets it go.
    void vsecPortResetWritten(Adapter& lane0, bool held, Clock::time_point now);
    // A data frame that its path brings back to the host.
    void toRing(std::uint32_t ring, const hostif::TransmitFrame& frame);
    void refused(std::string_view why);
    void note(std::string_view text);
    // A record of what a link itself did or carried at `when` (its low-power states, credit
    // records, tunnelled packets), on that link; `address` names the sender when it is not the link.
    void linkRecord(const Link& link, Clock::time_point when, PacketDirection direction, LinkRecordType type,
                    std::span<const std::uint8_t> bytes, std::string text,
                    std::optional<std::uint64_t> address = std::nullopt);
    // The links a packet from one router to the other crosses, in order, and which way it crosses each.
    struct LinkCrossing {
        const Link* link;
        PacketDirection direction;
    };
    std::vector<LinkCrossing> linksBetween(const Router& from, const Router& to) const;

private:
    void lendHands(Bench& bench);
    // The operator's DP actions (DpHands.cpp): plugging DP equipment, looking at the displays, DPCD dumps.
    void lendDpHands(Bench& bench);
    // Changes the connectors of the DP adapters an action names (DP IN ones for the source).
    void changeDpConnectors(const OperatorActionCall& call, bool source,
                            const std::function<void(DpConnector&)>& change);
    // The device router an operator's action acts on; throws OperatorActionError.
    Route handledDevice(const std::map<std::string, std::string>& arguments, bool plugged) const;
    void describe(std::ostream& out, const Router& router) const;
    Router* find(const Route& route) const;
    Link* uplink(const Router& router) const;
    // The link of the device at `route`, its cable going in or out in the log.
    Link& cableOf(const Route& device, bool plugged);
    void deliverDue(Clock::time_point now);
    // Receive descriptors a resend leaves free at the least.
    static constexpr std::uint32_t kDescriptorsKeptForAnswers = 8;
    // What a path holds for a full receive ring at the most (its buffers), beyond which it drops.
    static constexpr std::size_t kMostHeldForRing = 256;
    // What fell due by `now` and changes what software sees: a host router reset, link actions.
    void followTime(Clock::time_point now);
    void applyLinkActions(Clock::time_point now);
    void applyReplugs(Clock::time_point now);
    // Routers with Hot Plug Failure Indication enabled report each link whose training has missed
    // CL0 for tTrainingAbort1 (HotPlugFailure.cpp).
    void judgeFailedTrainings(Clock::time_point now);
    void judgeFailedTraining(Link& link, Clock::time_point now);
    // The exerciser's program on `link` ended or was stopped: a failing training recovers.
    void exerciserProgramEnded(Link& link, Clock::time_point now);
    // The analyzer in `link` takes it out or puts it back as of `at`.
    void analyzerPlug(Link& link, bool plugging, Clock::time_point at, const std::string& who);
    Link& exerciserLink(const Route& exerciser) const;
    // A host router reset puts the host router's ports in reset from its start: their links go down
    // and SBTX is low; at its end SBTX goes high and the domain powers on again, its links training.
    void followHostRouterReset(Clock::time_point now);
    void hostRouterResetBegins(Clock::time_point began, Clock::time_point now);
    void hostRouterResetEnds(Clock::time_point began, Clock::time_point ended);
    // Trains a link from `from` and, below it, every usable link once it is up.
    void bringUp(Link& link, Clock::time_point from);
    // Takes a link down with every router below it; their lanes leave CL0 for `cause`.
    void takeDown(Link& link, Clock::time_point now, LaneExitCause cause);
    // A link goes down, or comes back, as its port sees it: the parent sends
    // an unplug or a plug hot plug event (when it does come back).
    void linkLost(Link& link, Clock::time_point now, const std::string& why, LaneExitCause cause);
    void linkRestored(Link& link, Clock::time_point now, const std::string& why);
    void powerOn(Router& router, Clock::time_point now, bool keepLinkSettings = false);
    // The downstream port's lane adapters report their plug state as the link
    // now has it: hot plug events, or, while the bench powers on, Plugged alone.
    // silent: the bits change, no events go.
    void reportLanes(const Link& link, Clock::time_point now, bool silent = false);
    // A lane 1 adapter whose event the lane faults swallow: its bit changes, no packet goes.
    bool silentLane1(const Adapter& adapter, bool plugged) const;
    // The level a port drives on its sideband transmitter from `when`, and why; no low is
    // driven under `keptHigh`.
    void sbtx(const Adapter& lane0, bool high, Clock::time_point when, const std::string& cause,
              const FaultSwitch& keptHigh = kSbtxKeptHigh);

    mutable std::mutex m_Mutex;
    HostInterface* m_Hi = nullptr;
    // Data packets for a receive ring whose E2E flow control held them back, with the transmit ring
    // each left (0: from outside the host interface): they wait on their path until software frees a
    // descriptor (deliverDue).
    struct HeldPacket {
        std::uint32_t sender;
        hostif::TransportPacket packet;
    };
    std::map<std::uint32_t, std::deque<HeldPacket>> m_HeldForRings;
    void deliverHeld();
    std::vector<std::unique_ptr<Router>> m_Routers; // the host router first, parents before children
    std::vector<std::unique_ptr<Link>> m_Links;
    std::unique_ptr<PcieTunnels> m_Pcie;
    std::unique_ptr<DpTunnels> m_Dp;
    std::unique_ptr<Usb3Tunnels> m_Usb3;
    std::vector<RouterSpec> m_Spares;
    NotificationQueue m_Queue;
    // Off while the bench powers on: links present from the start train
    // without hot plug events (there is no connection manager yet).
    bool m_Announce = false;
    LinkActionQueue m_LinkActions;
    // When the fabric last applied what had fallen due.
    Clock::time_point m_LinkActionsFollowed{};
    // Links an analyzer unplugged, by their device router, plugged again when due.
    struct Replug {
        Route device;
        Clock::time_point due;
        std::string who;
    };
    std::vector<Replug> m_Replugs;
    ControlPacketEngine m_Engine;
    CreditBook m_Credits;
    TimeSyncRecording m_TimeSyncRecording;
    StatedLinkTraffic m_StatedTraffic;
    // The host-router resets followed: begun and completed.
    std::uint64_t m_HostRouterResetsBegun = 0;
    std::uint64_t m_HostRouterResetsCompleted = 0;
};

} // namespace fabric
