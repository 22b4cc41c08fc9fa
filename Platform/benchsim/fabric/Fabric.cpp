#include "benchsim/fabric/Fabric.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "benchsim/Bench.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/Loopback.h"
#include "benchsim/fabric/PcieTunnels.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/SidebandPort.h"
#include "benchsim/fabric/Usb3Tunnels.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/operator/OperatorActions.h"
#include "benchsim/pci/PciTree.h"

namespace fabric {

namespace {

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
      m_Hi(&HostInterfaceOf(bench, spec.hostInterface)), m_Engine(*this)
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
    m_Usb3 = std::make_unique<Usb3Tunnels>(*this, routers, links, bench);

    // Everything powers on with the bench; links present from the start
    // train without hot plug events (there is no connection manager yet).
    const Clock::time_point now = Bench::now();
    for (const auto& router : m_Routers)
        router->powerOn(now);
    for (const auto& link : m_Links)
        if (&link->parent() == &hostRouter())
            bringUp(*link, now);
    m_HostRouterResets = m_Hi->hostRouterResets();
    m_Hi->rings().setPeer(this);
    lendHands(bench);
}

// The operator plugs and unplugs the cable of a device router: the one the
// rule's "device" argument names, else the first device below the host
// router; and puts a spare in a device router's place ("device", "spare").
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
        linkLost(link, now, device + " unplugged");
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
    events().packet(source(), PacketDirection::Downstream, frame.ring, frame.bytes,
                    DescribePacket(frame.bytes, frame.eofPdf));
    if (frame.ring != 0)
        CarryDataFrame(*this, frame, now);
    else
        m_Engine.fromHost(frame, now);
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
}

void Fabric::deliverDue(Clock::time_point now)
{
    for (const hostif::TransportPacket& packet : m_Queue.due(now, !faultOn(kHotPlugNotResent)))
        toHost(packet.bytes, static_cast<Pdf>(packet.pdf));
}

void Fabric::followHostRouterReset(Clock::time_point now)
{
    const std::uint64_t resets = m_Hi->hostRouterResets();
    if (resets == m_HostRouterResets)
        return;
    m_HostRouterResets = resets;
    note("host router reset: the domain powers on again");
    for (const auto& link : m_Links)
        link->goDown();
    for (const auto& router : m_Routers)
        powerOn(*router, now);
    for (const auto& link : m_Links)
        if (&link->parent() == &hostRouter())
            bringUp(*link, now);
}

void Fabric::powerOn(Router& router, Clock::time_point now)
{
    router.powerOn(now);
    m_Usb3->powerOn(router);
    m_Queue.forget(router);
    m_Engine.forget(router);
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
    for (const auto& below : m_Links)
        if (&below->parent() == &link.child())
            bringUp(*below, *link.upAt());
}

void Fabric::takeDown(Link& link, Clock::time_point now)
{
    link.goDown();
    powerOn(link.child(), now);
    for (const auto& below : m_Links)
        if (&below->parent() == &link.child() && below->upAt())
            takeDown(*below, now);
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
            linkLost(*link, now, where + " disabled: link down");
        else
            linkRestored(*link, now, where + " enabled: link training");
        return;
    }
    link->laneControlWritten(lane, old, now);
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
        if (reset)
            linkLost(*link, now, "Downstream Port Reset on " + where + ": link down");
        else
            linkRestored(*link, now, "Downstream Port Reset on " + where + " released: link training");
        return;
    }
    link->portControlWritten(lane0, now);
}

void Fabric::linkLost(Link& link, Clock::time_point now, const std::string& why)
{
    if (!link.upAt())
        return;
    takeDown(link, now);
    m_Queue.hotPlug(link.parent(), link.downstream().number(), true, now);
    note(why);
}

void Fabric::linkRestored(Link& link, Clock::time_point now, const std::string& why)
{
    if (link.upAt() || !link.usable())
        return;
    bringUp(link, now);
    m_Queue.hotPlug(link.parent(), link.downstream().number(), false, *link.upAt());
    note(why);
}

void Fabric::notify(const Router& from, const NotificationFields& fields, Clock::time_point when)
{
    m_Queue.notify(from, fields, when);
}

bool Fabric::acknowledge(const Router& from, std::uint8_t adapter, bool unplug)
{
    return m_Queue.acknowledge(from, adapter, unplug);
}

void Fabric::toRing(std::uint32_t ring, const hostif::TransmitFrame& frame)
{
    events().packet(source(), PacketDirection::Upstream, ring, frame.bytes,
                    "data frame of " + std::to_string(frame.bytes.size()) + " bytes");
    m_Hi->rings().receiveFrame(ring, frame.bytes, frame.sofPdf, frame.eofPdf);
}

void Fabric::toHost(std::span<const std::uint8_t> bytes, Pdf pdf)
{
    const auto code = static_cast<std::uint8_t>(pdf);
    events().packet(source(), PacketDirection::Upstream, 0, bytes, DescribePacket(bytes, code));
    m_Hi->rings().receive(0, hostif::TransportPacket{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), code});
}

void Fabric::answerLater(std::vector<std::uint8_t> bytes, Pdf pdf, Clock::time_point when)
{
    m_Queue.answer(std::move(bytes), pdf, when);
}

void Fabric::refused(std::string_view why)
{
    events().refused(source(), why);
}

void Fabric::note(std::string_view text)
{
    events().note(source(), text);
}

void Fabric::packet(PacketDirection direction, std::uint64_t address, std::span<const std::uint8_t> bytes,
                    std::string_view text)
{
    events().packet(source(), direction, address, bytes, text);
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
    events().plug(source(), link->downstream().number(), plugged,
                  router->name() + (plugged ? " plugged" : " unplugged"));
    return *link;
}

void Fabric::unplug(const Route& device)
{
    std::lock_guard lock(m_Mutex);
    Link& link = cableOf(device, false);
    link.setConnected(false);
    linkLost(link, Bench::now(), link.child().name() + " unplugged");
}

void Fabric::plug(const Route& device)
{
    std::lock_guard lock(m_Mutex);
    Link& link = cableOf(device, true);
    link.setConnected(true);
    linkRestored(link, Bench::now(), link.child().name() + " plugged");
}

bool Fabric::unplugPlugAnalyzedLink(const std::string& who)
{
    std::lock_guard lock(m_Mutex);
    const auto analyzed =
        std::find_if(m_Links.begin(), m_Links.end(), [](const auto& link) { return link->spec().analyzer; });
    if (analyzed == m_Links.end())
        return false;
    Link& link = **analyzed;
    const Clock::time_point now = Bench::now();
    followTime(now);
    deliverDue(now);
    events().plug(source(), link.downstream().number(), false, who + " unplugged the link to " + link.child().name());
    link.setConnected(false);
    linkLost(link, now, who + " unplugged the link");
    events().plug(source(), link.downstream().number(), true, who + " plugged the link again");
    link.setConnected(true);
    linkRestored(link, now, who + " plugged the link again");
    return true;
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
            continue;
        }
        const LinkActionCall& call = *pending.action.call;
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

bool Fabric::hasRouter(const Route& route) const
{
    std::lock_guard lock(m_Mutex);
    return find(route) != nullptr;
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
