#include "benchsim/fabric/Fabric.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <stdexcept>

#include "benchsim/Bench.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/DpPort.h"
#include "benchsim/fabric/DpTunnels.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/Loopback.h"
#include "benchsim/fabric/OfflineMode.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/PcieTunnels.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/SidebandPort.h"
#include "benchsim/fabric/Usb3Tunnels.h"
#include "benchsim/hostif/FrameCut.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/operator/OperatorActions.h"
#include "benchsim/pci/PciTree.h"

namespace fabric {

const FaultSwitch kRouterResetLinkSettingsLost{
    "host_interface.router_reset.link_settings_lost",
    "A host router reset also resets its lane adapters' Target Link Speed and Request RS-FEC bits, so TD 6.103 finds "
    "the link settings it made before the reset gone (6.10.6)."};
const FaultSwitch kSbtxKeptHigh{
    "router.port_reset.sbtx_kept_high",
    "A port held in reset (Downstream Port Reset, host router reset) keeps driving SBTX high, so the scripts of "
    "TD 6.102, TD 6.103 and TD 4.018 find no SBTX low in the reset."};
const FaultSwitch kSbtxReleasedEarly{
    "router.port_reset.sbtx_released_early",
    "A downstream port in Downstream Port Reset drives SBTX high again 1 ms into the reset, while its DPR bit is still "
    "set, so the scripts of TD 6.102 and TD 4.018 find SBTX high before the 10 ms of the reset were over."};
const FaultSwitch kSbtxLowLate{
    "router.port_reset.sbtx_low_late",
    "A downstream port drives SBTX 5 ms behind its Downstream Port Reset bit: its lanes leave CL0 at the write that sets "
    "the bit, but SBTX goes low only 5 ms into the reset (and high 5 ms after the bit clears), so the scripts of "
    "TD 6.102 and TD 4.018 find SBTX high at the reset's start."};
const FaultSwitch kHrrSbtxReleasedEarly{
    "router.port_reset.hrr_sbtx_released_early",
    "A host router's downstream ports drive SBTX high again halfway through a host router reset, while the host router "
    "is still in reset (its links train only once it is done), so TD 6.103's script finds SBTX high before the reset "
    "was over (6.10.5)."};
const FaultSwitch kHrrSbtxLowLate{
    "router.port_reset.hrr_sbtx_low_late",
    "A host router's downstream ports drive SBTX low 5 ms behind the start of a host router reset: their lanes leave "
    "CL0 at the write that sets the Host Router Reset bit, but SBTX goes low only halfway through the reset, so TD "
    "6.103's script finds SBTX high at the reset's start (6.10.5)."};
const FaultSwitch kDprIgnored{
    "router.port_reset.dpr_ignored",
    "A downstream port ignores Downstream Port Reset: its link stays up and it never drives SBTX low, so the DPR "
    "test's script finds no SBTX level in the trace of the reset."};
const FaultSwitch kUfpSbtxKeptHigh{
    "router.disconnect.ufp_sbtx_kept_high",
    "A router whose upstream link goes down (its partner's lanes disabled or reset) keeps driving SBTX high on its "
    "upstream port instead of low for tDisconnectTx, so the SBTX scripts of TD 4.007's second part and of TD 4.017 find no "
    "SBTX low."};
const FaultSwitch kUfpSbtxShort{
    "router.disconnect.ufp_sbtx_short",
    "A router whose upstream link goes down drives SBTX low on its upstream port for half of tDisconnectTx only, so "
    "the SBTX scripts of TD 4.007's second part and of TD 4.017 find it low for less than tDisconnectTx."};
const FaultSwitch kUfpSbtxLowLate{
    "router.disconnect.ufp_sbtx_low_late",
    "A router whose upstream link goes down drives SBTX low on its upstream port 2 ms after its lanes left CL0, for "
    "tDisconnectTx from there, so the SBTX scripts of TD 4.007's second part and of TD 4.017 find the low late."};
const FaultSwitch kUfpFieldsKept{
    "router.disconnect.ufp_fields_kept",
    "A router whose upstream link goes down keeps its upstream lane adapters' Link Credits Allocated, Inter-Domain "
    "Time Initiator, CLx enables and Lane Bonding over its power-on, so the UFP disconnect test reads the values set "
    "before (4.4.5.1.1.2 with 4.4.5.1.1.3 or 4.4.5.1.1.4)."};
const FaultSwitch kDisconnectNoUnplugEvent{
    "router.disconnect.no_unplug_event",
    "A downstream port whose link goes down sends no unplug events for its lane adapters (their Plugged bits clear), "
    "so the DFP disconnect test finds no Hot Unplug event (4.4.5.2.1.3)."};
const FaultSwitch kPortResetNoDisconnect{
    "router.port_reset.no_disconnect",
    "A Downstream Port Reset retrains the link without disconnecting it: the router below keeps its paths and "
    "fields and no events go, so the DFP disconnect test gets its packets back (4.4.5.2.1.2) and its unplug and "
    "defaults checks fail too, and the SBTX scripts of both disconnect tests find no disconnect on the link."};
const FaultSwitch kLane1NoPlugEvent{
    "router.lane.lane1_no_plug_event",
    "A lane 1 adapter that comes up on its own (its Lane Disable cleared) sends no plug event, though its Plugged bit "
    "follows, so the DFP lane disable and enable test finds no plug recorded for lane 1 (4.2.1.3.3.5)."};
const FaultSwitch kLane1NoUnplugEvent{
    "router.lane.lane1_no_unplug_event",
    "Disabling a lane 1 adapter sends no unplug event, though its Plugged bit clears, so the DFP lane disable and "
    "enable test finds lane 1 still recorded as plugged (4.4.6.2.1.2)."};

namespace {

// How far into a Downstream Port Reset a port drives SBTX high under router.port_reset.sbtx_released_early.
constexpr auto kSbtxReleasedAfter = std::chrono::milliseconds(1);
// How far behind the start of its reset a port drives SBTX under router.port_reset.sbtx_low_late and
// router.port_reset.hrr_sbtx_low_late.
constexpr auto kSbtxLowLateBy = std::chrono::milliseconds(5);
// How far behind its link's going down a port drives SBTX low under router.disconnect.ufp_sbtx_low_late.
constexpr auto kUfpSbtxLowLateBy = std::chrono::milliseconds(2);

HostInterface& HostInterfaceOf(Bench& bench, const std::string& instance)
{
    const std::vector<HostInterface*> all = bench.models<HostInterface>();
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        if (instance.empty() || (*it)->instanceName() == instance)
            return **it;
    throw std::invalid_argument(instance.empty() ? "fabric: the bench has no host interface for its host router"
                                                 : "fabric: no host interface " + instance);
}

std::string FabricName(const HostInterface& hostInterface)
{
    return "fabric of " + hostInterface.name();
}

} // namespace

void FabricPart::make(Bench& bench) const
{
    bench.add<Fabric>(spec);
}

Fabric::Fabric(Bench& bench, const FabricSpec& spec)
    : BenchModel(bench, FabricName(HostInterfaceOf(bench, spec.hostInterface))),
      m_Hi(&HostInterfaceOf(bench, spec.hostInterface)), m_Queue(bench.faults()), m_Engine(*this)
{
    if (const std::string problem = Validate(spec); !problem.empty())
        throw std::invalid_argument("fabric: " + problem);
    for (const Fabric* other : bench.models<Fabric>())
        if (other != this && &other->hostInterface() == m_Hi)
            throw std::invalid_argument("fabric: " + m_Hi->name() + " already has a host router");

    m_Routers.push_back(std::make_unique<Router>(*this, spec.hostRouter, Route{}, true));
    m_Spares = spec.spares;
    for (const DeviceSpec* device : ParentsFirst(spec)) {
        Router& parent = *find(device->route.parent());
        m_Routers.push_back(std::make_unique<Router>(*this, device->router, device->route, false));
        Router& child = *m_Routers.back();
        const std::uint8_t down = device->route.level(device->route.depth());
        const std::uint8_t up = child.upstreamAdapter();
        m_Links.push_back(std::make_unique<Link>(*parent.adapter(down), *child.adapter(up), device->link));
        m_Links.back()->setConnected(device->link.plugged);
        for (Adapter* lane : {parent.adapter(down), parent.adapter(down + 1u), child.adapter(up), child.adapter(up + 1u)})
            lane->setLink(m_Links.back().get());
    }

    std::vector<const Router*> routers;
    for (const auto& router : m_Routers)
        routers.push_back(router.get());
    std::vector<const Link*> links;
    for (const auto& link : m_Links)
        links.push_back(link.get());
    m_Pcie = std::make_unique<PcieTunnels>(routers, links, PciTree::Of(bench));
    std::vector<DpPort*> dpPorts;
    for (const auto& router : m_Routers)
        for (const auto& adapter : router->adapters())
            if (adapter && adapter->dp())
                dpPorts.push_back(adapter->dp());
    m_Dp = std::make_unique<DpTunnels>(std::move(dpPorts));
    m_Usb3 = std::make_unique<Usb3Tunnels>(*this, routers, links, bench);

    // Everything powers on with the bench; links present from the start
    // train without hot plug events (there is no connection manager yet).
    const Clock::time_point now = Bench::now();
    for (const auto& router : m_Routers)
        router->powerOn(now);
    for (const auto& link : m_Links)
        if (&link->parent() == &hostRouter())
            bringUp(*link, now);
    m_Announce = true;
    const HostInterface::HostRouterResets resets = m_Hi->hostRouterResets();
    m_HostRouterResetsBegun = resets.begun;
    m_HostRouterResetsCompleted = resets.completed;
    m_Hi->rings().setPeer(this);
    lendHands(bench);
    lendDpHands(bench);
}

// The operator plugs and unplugs the cable of a device router: the one the
// rule's "device" argument names, else the first device below the host
// router; puts a spare in a device router's place ("device", "spare"); and
// changes the cable of a device router's link ("device", "kind").
// On a bench with two fabrics the first one's devices are handled.
void Fabric::lendHands(Bench& bench)
{
    OperatorActions& hands = bench.attachment<OperatorActions>();
    if (!hands.owner("unplug").empty() || !hands.owner("plug").empty())
        return;
    for (const bool plugged : {false, true})
        hands.add(plugged ? "plug" : "unplug", *this, [this, plugged](const OperatorActionCall& call) {
            const Route device = handledDevice(call.arguments, plugged);
            plugged ? plug(device) : unplug(device);
        });
    hands.add("replace", *this, [this](const OperatorActionCall& call) {
        const auto device = call.arguments.find("device");
        const auto spare = call.arguments.find("spare");
        if (device == call.arguments.end() || spare == call.arguments.end())
            throw OperatorActionError("\"replace\" needs the arguments \"device\" and \"spare\"");
        replace(device->second, spare->second);
    });
    hands.add("cable", *this, [this](const OperatorActionCall& call) {
        const auto device = call.arguments.find("device");
        const auto kind = call.arguments.find("kind");
        if (device == call.arguments.end() || kind == call.arguments.end())
            throw OperatorActionError("\"cable\" needs the arguments \"device\" and \"kind\"");
        const std::optional<CableKind> named = CableKindNamed(kind->second);
        if (!named)
            throw OperatorActionError("\"cable\": the kind \"" + kind->second + "\" is not " + kCableKindNames);
        changeCable(device->second, *named);
    });
}

void Fabric::changeCable(const std::string& device, CableKind kind)
{
    std::lock_guard lock(m_Mutex);
    const auto found = std::find_if(m_Routers.begin(), m_Routers.end(), [&](const auto& candidate) {
        return candidate.get() != &hostRouter() && candidate->name() == device;
    });
    if (found == m_Routers.end())
        throw OperatorActionError("\"cable\": the fabric has no device router \"" + device + "\"");
    Link& link = *uplink(**found);
    const Clock::time_point now = Bench::now();
    const std::string cable = std::string(CableKindName(kind)) + " cable";
    events().plug(source(), link.downstream().number(), false, device + " unplugged for a " + cable);
    link.setConnected(false);
    linkLost(link, now, device + " unplugged", LaneExitCause::Cable);
    CableSpec spec = link.spec().cable;
    spec.kind = kind;
    link.setCable(spec);
    events().plug(source(), link.downstream().number(), true, device + " plugged with a " + cable);
    link.setConnected(true);
    linkRestored(link, now, device + " plugged with a " + cable);
}

void Fabric::replace(const std::string& device, const std::string& spare)
{
    std::lock_guard lock(m_Mutex);
    Router* router = nullptr;
    for (const auto& candidate : m_Routers)
        if (candidate.get() != &hostRouter() && candidate->name() == device)
            router = candidate.get();
    if (!router)
        throw OperatorActionError("the fabric has no device router \"" + device + "\"");
    const auto found = std::find_if(m_Spares.begin(), m_Spares.end(),
                                    [&](const RouterSpec& candidate) { return candidate.name == spare; });
    if (found == m_Spares.end())
        throw OperatorActionError("the bench has no spare router \"" + spare + "\"");
    if (!SameAdapters(router->spec(), *found))
        throw OperatorActionError("the spare \"" + spare + "\" does not have the adapters of \"" + device + "\"");
    Link& link = *uplink(*router);
    const Clock::time_point now = Bench::now();
    if (link.connected()) {
        link.setConnected(false);
        linkLost(link, now, device + " unplugged", LaneExitCause::Cable);
    }
    const RouterSpec replaced = router->spec();
    router->takeSpec(*found);
    *found = replaced;
    link.setConnected(true);
    linkRestored(link, now, spare + " plugged in the place of " + device);
}

Route Fabric::handledDevice(const std::map<std::string, std::string>& arguments, bool plugged) const
{
    std::lock_guard lock(m_Mutex);
    const auto named = arguments.find("device");
    for (const auto& router : m_Routers) {
        if (router.get() == &hostRouter() || (named != arguments.end() && router->name() != named->second))
            continue;
        if (uplink(*router)->connected() == plugged)
            throw OperatorActionError(router->name() + " is already " + (plugged ? "plugged" : "unplugged"));
        return router->route();
    }
    throw OperatorActionError(named == arguments.end() ? "the fabric has no device router"
                                                       : "the fabric has no device router \"" + named->second + "\"");
}

// The host interface is made before the fabric and goes first: nothing here may reach it.
Fabric::~Fabric() = default;

Router* Fabric::find(const Route& route) const
{
    for (const auto& router : m_Routers)
        if (router->route() == route)
            return router.get();
    return nullptr;
}

Link* Fabric::uplink(const Router& router) const
{
    for (const auto& link : m_Links)
        if (&link->child() == &router)
            return link.get();
    return nullptr;
}

void Fabric::transmitted(const hostif::TransmitFrame& frame)
{
    std::lock_guard lock(m_Mutex);
    const Clock::time_point now = Bench::now();
    followTime(now);
    deliverDue(now);
    // Stamped when the fabric takes the frame in: what it sets off (a credit grant, say) follows at that time.
    events().packet(source(), PacketDirection::Downstream, frame.ring, frame.bytes,
                    DescribePacket(frame.bytes, frame.eofPdf), now);
    if (frame.ring != 0)
        CarryDataFrame(*this, frame, now);
    else
        m_Engine.fromHost(frame, now);
    // An acknowledgement lets the next held event go at once.
    deliverDue(now);
}

// A grant comes back towards the transmit ring; a sync and the packets go out with its frames.
void Fabric::endToEnd(const hostif::E2eRecord& record)
{
    std::lock_guard lock(m_Mutex);
    const Clock::time_point now = Bench::now();
    const Router& host = hostRouter();
    const Adapter* entry = host.adapter(host.upstreamAdapter());
    const std::optional<PathEntry> path = entry ? entry->pathEntry(record.txRing, now) : std::nullopt;
    if (!path || (path->cs0 & regs::PATH_CS_0_VALID) == 0)
        return;
    const Adapter* out = host.adapter(fields::Get(path->cs0, regs::PATH_CS_0_OUTPUT_ADAPTER_MASK));
    if (const Link* link = out ? out->link() : nullptr)
        linkRecord(*link, now,
                   record.kind == hostif::E2eRecordKind::Grant ? PacketDirection::Upstream : PacketDirection::Downstream,
                   LinkRecordType::E2e, hostif::EncodeE2eRecord(record), hostif::DescribeE2eRecord(record));
}

void Fabric::catchUp()
{
    std::lock_guard lock(m_Mutex);
    const Clock::time_point now = Bench::now();
    followTime(now);
    deliverDue(now);
}

void Fabric::followTime(Clock::time_point now)
{
    followHostRouterReset(now);
    applyLinkActions(now);
    applyReplugs(now);
    judgeFailedTrainings(now);
    m_Dp->advance(now);
    for (const std::unique_ptr<Link>& link : m_Links)
        link->settlePower(now);
    SendPeriodicCredits(*this, now);
    m_TimeSyncRecording.follow(*this, m_Links, now);
    m_StatedTraffic.follow(*this, m_Links, now);
}

void Fabric::adapterHotPlug(const Router& from, std::uint8_t adapter, bool unplug, Clock::time_point when)
{
    m_Queue.hotPlug(from, adapter, !unplug, when);
}

void Fabric::analyzerRecording(bool recording, std::uint32_t linkTrafficPerMs)
{
    std::lock_guard lock(m_Mutex);
    const Clock::time_point now = Bench::now();
    followTime(now);
    m_Credits.setRecording(recording, now);
    m_TimeSyncRecording.setRecording(recording, now);
    m_StatedTraffic.setRecording(*this, recording, linkTrafficPerMs, now);
}

Adapter* Fabric::creditAdapter(std::uint64_t sender) const
{
    const Router* router = find(Route::FromValue(sender >> 8));
    return router ? router->adapter(static_cast<unsigned>(sender & 0xFF)) : nullptr;
}

void Fabric::recordHeldTraffic()
{
    std::lock_guard lock(m_Mutex);
    const Clock::time_point now = Bench::now();
    followTime(now);
    m_Dp->recordTraffic(now);
    m_StatedTraffic.record(*this);
}

void Fabric::deliverDue(Clock::time_point now)
{
    deliverHeld();
    for (const NotificationQueue::Sent& sent : m_Queue.due(now)) {
        // With the clock scaled the host reads its ring far more slowly than
        // routers resend; a resend that would leave the ring too full for the
        // answers software waits for is not delivered.
        if (sent.resend && m_Hi->rings().freeDescriptors(0) < kDescriptorsKeptForAnswers)
            continue;
        // What a router sends unasked crosses the links above it now.
        for (const Link* link = sent.from ? uplink(*sent.from) : nullptr; link; link = uplink(link->parent()))
            crossing(*link, sent.at, PacketDirection::Upstream, sent.packet.bytes, sent.packet.pdf);
        toHost(sent.packet.bytes, static_cast<Pdf>(sent.packet.pdf));
    }
}

void Fabric::followHostRouterReset(Clock::time_point now)
{
    const HostInterface::HostRouterResets resets = m_Hi->hostRouterResets();
    if (resets.begun != m_HostRouterResetsBegun) {
        m_HostRouterResetsBegun = resets.begun;
        hostRouterResetBegins(resets.last.began, now);
    }
    if (resets.completed != m_HostRouterResetsCompleted && resets.last.ended) {
        m_HostRouterResetsCompleted = resets.completed;
        hostRouterResetEnds(resets.last.began, *resets.last.ended);
    }
}

void Fabric::hostRouterResetBegins(Clock::time_point began, Clock::time_point now)
{
    note("host router reset: the host router's ports are in reset");
    // Under router.port_reset.hrr_sbtx_low_late the line follows the reset late.
    const Clock::time_point low = fault(kHrrSbtxLowLate) ? began + kSbtxLowLateBy : began;
    for (const auto& adapter : hostRouter().adapters())
        if (adapter && adapter->isLane() && adapter->lane() == 0)
            sbtx(*adapter, false, low, "host router reset");
    for (const auto& link : m_Links)
        link->goDown(LaneExitCause::Software, began);
    followTunnels(now);
}

void Fabric::hostRouterResetEnds(Clock::time_point began, Clock::time_point ended)
{
    note("host router reset: the domain powers on again");
    // Under router.port_reset.hrr_sbtx_released_early the line goes high halfway through the reset.
    const Clock::time_point high = fault(kHrrSbtxReleasedEarly) ? began + (ended - began) / 2 : ended;
    for (const auto& adapter : hostRouter().adapters())
        if (adapter && adapter->isLane() && adapter->lane() == 0)
            sbtx(*adapter, true, high, "host router reset");
    // The host router's lane adapters keep their link settings through it.
    for (const auto& router : m_Routers)
        powerOn(*router, ended, router.get() == &hostRouter());
    for (const auto& link : m_Links)
        if (&link->parent() == &hostRouter())
            bringUp(*link, ended);
}

void Fabric::powerOn(Router& router, Clock::time_point now, bool keepLinkSettings)
{
    // What the router sent before goes; what it reports on powering on stays.
    m_Queue.forget(router);
    m_Engine.forget(router);
    Link* up = uplink(router);
    const std::vector<std::uint32_t> upstreamFields = up ? up->upstream().linkFields() : std::vector<std::uint32_t>{};
    if (keepLinkSettings)
        router.resetKeepingLinkSettings(now, faultOn(kRouterResetLinkSettingsLost));
    else
        router.powerOn(now);
    if (up && faultOn(kUfpFieldsKept))
        up->upstream().restoreLinkFields(upstreamFields);
    m_Usb3->powerOn(router);
    followTunnels(now);
    followTimeSync(router, now);
}

void Fabric::followTimeSync(Router& router, Clock::time_point now)
{
    for (const auto& link : m_Links)
        if (&link->parent() == &router || &link->child() == &router)
            link->timeSync().follow(*link, now);
}

void Fabric::giveTmuStatistics(Router& router, Clock::time_point now)
{
    if (Link* link = uplink(router))
        link->timeSync().giveStatistics(*link, now);
}

void Fabric::followTunnels(Clock::time_point now)
{
    if (m_Pcie)
        m_Pcie->follow(now);
    if (m_Usb3)
        m_Usb3->follow(now);
}

void Fabric::bringUp(Link& link, Clock::time_point from)
{
    if (!link.usable())
        return;
    powerOn(link.child(), from);
    link.train(from);
    if (!TrainsUnreported(link))
        reportLanes(link, from);
    for (const auto& below : m_Links)
        if (&below->parent() == &link.child())
            bringUp(*below, *link.upAt());
}

void Fabric::takeDown(Link& link, Clock::time_point now, LaneExitCause cause)
{
    // The parent stops the PCIe paths that crossed the link.
    if (m_Pcie && !fault(kPathEnableKept))
        for (const std::uint8_t number : m_Pcie->downAdaptersAcross(link)) {
            Adapter& pcie = *link.parent().adapter(number);
            const std::uint32_t cs0 = pcie.stored(model::kProtocolCapability);
            if ((cs0 & regs::ADP_PROTOCOL_CS_0_ENABLE) == 0)
                continue;
            pcie.setRegister(model::kProtocolCapability, cs0 & ~regs::ADP_PROTOCOL_CS_0_ENABLE);
            note(link.parent().name() + " adapter " + std::to_string(number) + ": Path Enable cleared, link lost");
        }
    link.goDown(cause, now);
    // The router below drives SBTX low for tDisconnectTx when it loses its partner; a pulled cable
    // leaves it no line to drive.
    if (cause != LaneExitCause::Cable) {
        const Clock::time_point from = fault(kUfpSbtxLowLate) ? now + kUfpSbtxLowLateBy : now;
        sbtx(link.upstream(), false, from, kUpstreamLinkLost, kUfpSbtxKeptHigh);
        const Clock::duration low = fault(kUfpSbtxShort) ? model::kDisconnectTx / 2 : model::kDisconnectTx;
        sbtx(link.upstream(), true, from + low, kUpstreamLinkLost, kUfpSbtxKeptHigh);
    }
    reportLanes(link, now, fault(kDisconnectNoUnplugEvent));
    powerOn(link.child(), now);
    for (const auto& below : m_Links)
        if (&below->parent() == &link.child() && below->upAt())
            takeDown(*below, now, cause);
}

void Fabric::sbtx(const Adapter& lane0, bool high, Clock::time_point when, const std::string& cause,
                  const FaultSwitch& keptHigh)
{
    if (!high && faultOn(keptHigh))
        return;
    // A port without a partner drives its line into no link an analyzer could sit in.
    const Link* link = lane0.link();
    if (!link)
        return;
    const PacketDirection end = &lane0.router() == &link->child() ? PacketDirection::Upstream : PacketDirection::Downstream;
    events().signal(source(), when, link->child().route().value(), end, lane0.number(), high,
                    lane0.router().name() + " adapter " + std::to_string(lane0.number()) + " SBTX " +
                        (high ? "high" : "low") + ": " + cause);
}

void Fabric::reportLanes(const Link& link, Clock::time_point now, bool silent)
{
    Router& router = link.parent();
    for (const unsigned lane : {0u, 1u}) {
        Adapter* adapter = router.adapter(link.downstream().number() + lane);
        const std::optional<Clock::time_point> from = link.pluggedFrom(*adapter);
        if (!m_Announce || silent || silentLane1(*adapter, from.has_value()))
            adapter->setPlugged(from.has_value());
        else
            m_Queue.hotPlug(router, adapter->number(), from.has_value(), from ? std::max(*from, now) : now);
    }
}

bool Fabric::silentLane1(const Adapter& adapter, bool plugged) const
{
    return adapter.lane() == 1 && adapter.plugged() != plugged &&
           fault(plugged ? kLane1NoPlugEvent : kLane1NoUnplugEvent);
}

void Fabric::laneControlWritten(Adapter& lane, std::uint32_t old, Clock::time_point now)
{
    Link* link = lane.link();
    if (!link)
        return;
    const bool wasDisabled = (old & regs::LANE_ADP_CS_1_LD) != 0;
    const std::string where = lane.router().name() + " adapter " + std::to_string(lane.number());
    if (lane.lane() == 0 && wasDisabled != lane.laneDisabled()) {
        if (lane.laneDisabled())
            linkLost(*link, now, where + " disabled: link down", LaneExitCause::Software);
        else
            linkRestored(*link, now, where + " enabled: link training");
        return;
    }
    link->laneControlWritten(lane, old, now);
    reportLanes(*link, now);
}

void Fabric::portControlWritten(Adapter& lane0, std::uint32_t old, Clock::time_point now)
{
    Link* link = lane0.link();
    if (!link)
        return;
    const std::uint32_t value = lane0.stored(regs::kPortControlDword);
    const bool reset = (value & regs::PORT_CS_19_DPR) != 0;
    if (&lane0 == &link->downstream() && reset != ((old & regs::PORT_CS_19_DPR) != 0)) {
        const std::string where = lane0.router().name() + " adapter " + std::to_string(lane0.number());
        if (fault(kDprIgnored)) {
            note("Downstream Port Reset on " + where + " ignored (fault)");
            return;
        }
        if (fault(kPortResetNoDisconnect)) {
            if (!reset && link->upAt()) {
                link->train(now);
                note("Downstream Port Reset on " + where + " released: the link trains again, never disconnected");
            }
            return;
        }
        // Under router.port_reset.sbtx_released_early the line goes high while the bit is still set;
        // under router.port_reset.sbtx_low_late it follows the bit late.
        const Clock::time_point level = fault(kSbtxLowLate) ? now + kSbtxLowLateBy : now;
        if (!reset && !fault(kSbtxReleasedEarly))
            sbtx(lane0, true, level, "Downstream Port Reset");
        if (reset) {
            sbtx(lane0, false, level, "Downstream Port Reset");
            if (fault(kSbtxReleasedEarly))
                sbtx(lane0, true, now + kSbtxReleasedAfter, "Downstream Port Reset, its bit still set");
        }
        if (reset)
            linkLost(*link, now, "Downstream Port Reset on " + where + ": link down", LaneExitCause::Software);
        else
            linkRestored(*link, now, "Downstream Port Reset on " + where + " released: link training");
        return;
    }
    link->portControlWritten(lane0, now);
    reportLanes(*link, now);
}

void Fabric::vsecPortResetWritten(Adapter& lane0, bool held, Clock::time_point now)
{
    Link* link = lane0.link();
    if (!link)
        return;
    const std::string where = lane0.router().name() + " adapter " + std::to_string(lane0.number());
    if (held)
        linkLost(*link, now, "TBT3 Downstream Port Reset on " + where + ": link down", LaneExitCause::Software);
    else
        linkRestored(*link, now, "TBT3 Downstream Port Reset on " + where + " released: link training");
}

void Fabric::linkLost(Link& link, Clock::time_point now, const std::string& why, LaneExitCause cause)
{
    if (!link.upAt())
        return;
    takeDown(link, now, cause);
    link.parent().portLinkLost(link.downstream());
    note(why);
}

void Fabric::linkRestored(Link& link, Clock::time_point now, const std::string& why)
{
    if (link.upAt() || !link.usable())
        return;
    bringUp(link, now);
    note(why);
}

void Fabric::notify(const Router& from, const NotificationFields& fields, Clock::time_point when)
{
    m_Queue.notify(from, fields, when);
}

bool Fabric::acknowledge(const Router& from, std::uint8_t adapter, bool unplug, Clock::time_point now)
{
    return m_Queue.acknowledge(from, adapter, unplug, now);
}

void Fabric::acknowledgeNotifications(const Router& from)
{
    m_Queue.acknowledgeNotifications(from);
}

void Fabric::toRing(std::uint32_t ring, const hostif::TransmitFrame& frame)
{
    std::deque<HeldPacket>& held = m_HeldForRings[ring];
    for (const hostif::TransportPacket& packet : hostif::CutFrame(frame)) {
        events().packet(source(), PacketDirection::Upstream, ring, packet.bytes,
                        "tunnelled packet to receive ring " + std::to_string(ring) + ", PDF " +
                            std::to_string(packet.pdf) + ", " + std::to_string(hostif::Payload(packet).size()) +
                            " bytes and " + std::to_string(packet.padding) + " of padding");
        // frame.ring: the transmit ring it left (0 for a packet from outside the host interface).
        if (held.empty() && !m_Hi->rings().holdsBack(ring, frame.ring))
            m_Hi->rings().receive(ring, packet);
        else if (held.size() < kMostHeldForRing)
            held.push_back({frame.ring, packet});
        else
            refused("receive ring " + std::to_string(ring) + " full and its path's held packets too: packet dropped");
    }
}

void Fabric::deliverHeld()
{
    for (auto& [ring, held] : m_HeldForRings)
        while (!held.empty() && !m_Hi->rings().holdsBack(ring, held.front().sender)) {
            m_Hi->rings().receive(ring, held.front().packet);
            held.pop_front();
        }
}

void Fabric::toHost(std::span<const std::uint8_t> bytes, Pdf pdf)
{
    const auto code = static_cast<std::uint8_t>(pdf);
    events().packet(source(), PacketDirection::Upstream, 0, bytes, DescribePacket(bytes, code));
    m_Hi->rings().receive(0, hostif::TransportPacket{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), code});
}

void Fabric::fromDevice(const Router& sender, std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point now)
{
    std::vector<Link*> links;
    for (Link* link = uplink(sender); link; link = uplink(link->parent()))
        links.insert(links.begin(), link);
    m_Engine.fromDevice(links, std::move(bytes), pdf, now);
}

void Fabric::toHostAt(std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point when)
{
    if (when <= Bench::now())
        toHost(bytes, pdf);
    else
        m_Queue.answer(std::move(bytes), pdf, when);
}

void Fabric::crossing(const Link& link, Clock::time_point when, PacketDirection direction,
                      std::span<const std::uint8_t> bytes, std::uint8_t pdf, const SentHeader& header)
{
    events().crossing(source(), when, direction, link.child().route().value(), LinkRecordType::Control, bytes,
                      CrossingText(link.child().route(), bytes, pdf, SentHeaderText(header)), std::nullopt,
                      ControlRecordValue(pdf, header));
}

void Fabric::linkRecord(const Link& link, Clock::time_point when, PacketDirection direction, LinkRecordType type,
                        std::span<const std::uint8_t> bytes, std::string text,
                        std::optional<std::uint64_t> address)
{
    events().crossing(source(), when, direction, link.child().route().value(), type, bytes, std::move(text), address);
}

void Fabric::refused(std::string_view why)
{
    events().refused(source(), why);
}

void Fabric::note(std::string_view text)
{
    events().note(source(), text);
}

std::vector<Fabric::LinkCrossing> Fabric::linksBetween(const Router& from, const Router& to) const
{
    // Up from each end to the router above both; `to`'s side comes in reverse.
    std::vector<LinkCrossing> up;
    std::vector<LinkCrossing> down;
    const Router* a = &from;
    const Router* b = &to;
    while (a != b) {
        const bool aDeeper = a->route().depth() >= b->route().depth();
        const Link* link = uplink(aDeeper ? *a : *b);
        if (!link)
            return {};
        if (aDeeper) {
            up.push_back({link, PacketDirection::Upstream});
            a = &link->parent();
        } else {
            down.push_back({link, PacketDirection::Downstream});
            b = &link->parent();
        }
    }
    up.insert(up.end(), down.rbegin(), down.rend());
    return up;
}

std::optional<std::uint32_t> Fabric::peek(const Route& route, Space space, std::uint8_t adapter,
                                          std::uint16_t address)
{
    std::lock_guard lock(m_Mutex);
    const Clock::time_point now = Bench::now();
    followTime(now);
    Router* router = find(route);
    if (!router)
        return std::nullopt;
    ConfigHeader header;
    header.address = address;
    header.size = 1;
    header.adapter = adapter;
    header.space = space;
    std::vector<std::uint32_t> value;
    if (router->read(header, value, now))
        return std::nullopt;
    return value.front();
}

bool Fabric::poke(const Route& route, Space space, std::uint8_t adapter, std::uint16_t address, std::uint32_t value)
{
    std::lock_guard lock(m_Mutex);
    Router* router = find(route);
    if (router == nullptr)
        return false;
    if (space == Space::Router)
        return router->setRouterRegister(address, value);
    Adapter* target = space == Space::Adapter ? router->adapter(adapter) : nullptr;
    return target != nullptr && target->setRegister(address, value);
}

Link& Fabric::cableOf(const Route& device, bool plugged)
{
    Router* router = find(device);
    Link* link = router ? uplink(*router) : nullptr;
    if (!link)
        throw std::invalid_argument("fabric: no device router at " + device.text());
    events().plug(source(), link->downstream().number(), plugged, router->name() + (plugged ? " plugged" : " unplugged"),
                  device.value());
    return *link;
}

void Fabric::unplug(const Route& device)
{
    std::lock_guard lock(m_Mutex);
    Link& link = cableOf(device, false);
    link.setConnected(false);
    linkLost(link, Bench::now(), link.child().name() + " unplugged", LaneExitCause::Cable);
}

void Fabric::plug(const Route& device)
{
    std::lock_guard lock(m_Mutex);
    Link& link = cableOf(device, true);
    link.setConnected(true);
    linkRestored(link, Bench::now(), link.child().name() + " plugged");
}

bool Fabric::plugged(const Route& device) const
{
    std::lock_guard lock(m_Mutex);
    const Router* router = find(device);
    const Link* link = router ? uplink(*router) : nullptr;
    return link && link->connected();
}

bool Fabric::unplugPlug(const std::optional<Route>& device, const std::string& who, Clock::duration held)
{
    std::lock_guard lock(m_Mutex);
    Link* link = nullptr;
    if (device) {
        const Router* router = find(*device);
        link = router ? uplink(*router) : nullptr;
        if (!link)
            throw std::invalid_argument("fabric: no device router at " + device->text());
    } else {
        const auto analyzed =
            std::find_if(m_Links.begin(), m_Links.end(), [](const auto& each) { return each->spec().analyzer; });
        if (analyzed == m_Links.end())
            return false;
        link = analyzed->get();
    }
    const Clock::time_point now = Bench::now();
    followTime(now);
    deliverDue(now);
    analyzerPlug(*link, false, now, who);
    const Route route = link->child().route();
    std::erase_if(m_Replugs, [&](const Replug& replug) { return replug.device == route; });
    m_Replugs.push_back({route, now + held, who});
    applyReplugs(now);
    return true;
}

void Fabric::applyReplugs(Clock::time_point now)
{
    std::vector<Replug> due;
    std::erase_if(m_Replugs, [&](Replug& replug) {
        if (replug.due > now)
            return false;
        due.push_back(std::move(replug));
        return true;
    });
    for (const Replug& replug : due)
        if (const Router* router = find(replug.device))
            if (Link* link = uplink(*router))
                analyzerPlug(*link, true, replug.due, replug.who);
}

void Fabric::analyzerPlug(Link& link, bool plugging, Clock::time_point at, const std::string& who)
{
    if (link.connected() == plugging)
        return;
    events().plug(source(), link.downstream().number(), plugging,
                  who + (plugging ? " plugged the link to " : " unplugged the link to ") + link.child().name(),
                  link.child().route().value());
    link.setConnected(plugging);
    if (plugging)
        linkRestored(link, at, who + " plugged the link");
    else
        linkLost(link, at, who + " unplugged the link", LaneExitCause::Cable);
}

void Fabric::raise(const Route& route, EventCode code, std::uint8_t eventInfo)
{
    std::lock_guard lock(m_Mutex);
    const Router* router = find(route);
    if (!router)
        throw std::invalid_argument("fabric: no router at " + route.text());
    NotificationFields fields;
    fields.eventCode = static_cast<std::uint8_t>(code);
    fields.eventInfo = eventInfo;
    m_Queue.notify(*router, fields, Bench::now());
}

Link& Fabric::exerciserLink(const Route& exerciser) const
{
    const Router* router = exerciser.depth() > 0 ? find(exerciser) : nullptr;
    Link* link = router ? uplink(*router) : nullptr;
    if (!link)
        throw std::invalid_argument("fabric: no device router at " + exerciser.text() + " for the exerciser to play");
    return *link;
}

void Fabric::scheduleLinkActions(std::uint64_t program, const Route& exerciser, std::vector<TimedLinkAction> actions)
{
    std::lock_guard lock(m_Mutex);
    exerciserLink(exerciser);
    for (TimedLinkAction& action : actions)
        m_LinkActions.add(program, exerciser, std::move(action));
}

void Fabric::hastenLinkActions(std::uint64_t program, Clock::duration by)
{
    std::lock_guard lock(m_Mutex);
    m_LinkActions.hasten(program, by);
}

void Fabric::dropLinkActions(std::uint64_t program, const Route& exerciser)
{
    std::lock_guard lock(m_Mutex);
    m_LinkActions.drop(program);
    const Clock::time_point now = Bench::now();
    followTime(now);
    Link& link = exerciserLink(exerciser);
    link.partnerGoesOn(now);
    exerciserProgramEnded(link, now);
    link.forgetHeaderDamage();
    link.forgetBondingDisturbance();
    link.skewEnds();
    // Silence is the program's: with it stopped the exerciser answers again.
    if (SidebandPort* port = link.upstream().sideband())
        port->setSilent(false);
}

// Each action acts as of its due time, though no earlier than the last look at the fabric: a
// program whose time ran ahead may have made it due before what the fabric did since.
void Fabric::applyLinkActions(Clock::time_point now)
{
    for (const LinkActionQueue::Pending& pending : m_LinkActions.due(now)) {
        const Clock::time_point at = std::max(pending.action.due, m_LinkActionsFollowed);
        Link& link = exerciserLink(pending.exerciser);
        if (!pending.action.call) {
            link.partnerGoesOn(at);
            if (pending.action.ends)
                exerciserProgramEnded(link, at);
            continue;
        }
        const LinkActionCall& call = *pending.action.call;
        // What idling brought the link to by then goes into the trace before the action does.
        link.settlePower(at);
        note(LinkActionEventText(call));
        call.kind->act(LinkActionScene{*this, link, link.upstream(), at}, call.arguments);
    }
    m_LinkActionsFollowed = std::max(m_LinkActionsFollowed, now);
}

std::size_t Fabric::unacknowledgedHotPlugs(const Route& route) const
{
    std::lock_guard lock(m_Mutex);
    const Router* router = find(route);
    return router ? m_Queue.unacknowledged(*router) : 0;
}

const Router& Fabric::routerUnderTest() const
{
    const auto marked = std::find_if(m_Routers.begin(), m_Routers.end(),
                                     [](const auto& router) { return router->spec().underTest; });
    if (marked != m_Routers.end())
        return **marked;
    return m_Routers.size() > 1 ? *m_Routers[1] : hostRouter();
}

bool Fabric::faultAt(const Router& router, const FaultSwitch& fault) const
{
    return faultOn(fault) && &router == &routerUnderTest();
}

bool Fabric::hasRouter(const Route& route) const
{
    std::lock_guard lock(m_Mutex);
    return find(route) != nullptr;
}

std::optional<Route> Fabric::routeNamed(const std::string& name) const
{
    std::lock_guard lock(m_Mutex);
    for (const auto& router : m_Routers)
        if (router.get() != &hostRouter() && router->name() == name)
            return router->route();
    return std::nullopt;
}

std::optional<Route> Fabric::analyzerLink() const
{
    std::lock_guard lock(m_Mutex);
    for (const auto& link : m_Links)
        if (link->spec().analyzer)
            return link->child().route();
    return m_Links.empty() ? std::nullopt : std::optional(m_Links.front()->child().route());
}

void Fabric::describe(std::ostream& out) const
{
    std::lock_guard lock(m_Mutex);
    out << "USB4 fabric on " << m_Hi->name() << '\n';
    describe(out, hostRouter());
}

// A router and, below it, the routers hung on its adapters in adapter order.
void Fabric::describe(std::ostream& out, const Router& router) const
{
    const std::string indent(2 + 2 * router.route().depth(), ' ');
    router.describe(out, indent);
    if (const Link* link = uplink(router)) {
        const LinkSpec& spec = link->spec();
        const auto training = std::chrono::duration_cast<std::chrono::microseconds>(spec.trainingTime).count();
        out << indent << "  link from [" << link->parent().name() << "] adapter "
            << unsigned(link->downstream().number()) << ": Gen " << spec.generation;
        if (spec.deviceGeneration)
            out << " (device port Gen " << spec.deviceGeneration << ")";
        out << ", " << spec.width << (spec.width == 1 ? " lane" : " lanes")
            << (link->fastestGeneration() >= 4 ? ", x2 without bonding"
                : link->canBond()              ? ", can bond"
                                               : ", cannot bond")
            << ", " << spec.retimers << (spec.retimers == 1 ? " retimer" : " retimers");
        if (spec.cable.generation)
            out << ", Gen " << spec.cable.generation << " cable";
        if (spec.cable.active())
            out << ", " << CableKindName(spec.cable.kind) << " cable";
        if (!spec.cable.asymmetric)
            out << ", cable not asymmetric";
        out << ", CL0 " << (training % 1000 == 0 ? training / 1000 : training) << (training % 1000 == 0 ? " ms" : " us")
            << " after connection" << (spec.analyzer ? ", analyzer in the link" : "")
            << (link->connected() ? "" : ", unplugged") << '\n';
    }
    for (const auto& adapter : router.adapters())
        for (const auto& link : m_Links)
            if (adapter && &link->downstream() == adapter.get())
                describe(out, link->child());
}

} // namespace fabric
