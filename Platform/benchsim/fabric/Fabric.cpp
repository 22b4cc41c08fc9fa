#include "benchsim/fabric/Fabric.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "benchsim/Bench.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/hostif/HostInterface.h"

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
    followHostRouterReset(now);
    deliverDue(now);
    events().packet(source(), PacketDirection::Downstream, frame.ring, frame.bytes,
                    DescribePacket(frame.bytes, frame.eofPdf));
    if (frame.ring != 0) {
        note("frame on transmit ring " + std::to_string(frame.ring) + " not carried: no path leads from it");
        return;
    }
    m_Engine.fromHost(frame, now);
}

void Fabric::catchUp()
{
    std::lock_guard lock(m_Mutex);
    const Clock::time_point now = Bench::now();
    followHostRouterReset(now);
    deliverDue(now);
}

void Fabric::deliverDue(Clock::time_point now)
{
    for (const hostif::TransportPacket& packet : m_Queue.due(now))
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
    m_Queue.forget(router);
    m_Engine.forget(router);
}

void Fabric::bringUp(Link& link, Clock::time_point from)
{
    if (!link.usable())
        return;
    link.train(from);
    powerOn(link.child(), from);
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
    Adapter& downstream = link->downstream();
    const bool wasDisabled = (old & regs::LANE_ADP_CS_1_LD) != 0;
    if (lane.lane() == 0 && wasDisabled != lane.laneDisabled()) {
        if (lane.laneDisabled() && link->upAt()) {
            takeDown(*link, now);
            m_Queue.hotPlug(link->parent(), downstream.number(), true, now);
            note(lane.router().name() + " adapter " + std::to_string(lane.number()) + " disabled: link down");
        } else if (!lane.laneDisabled() && link->usable()) {
            bringUp(*link, now);
            m_Queue.hotPlug(link->parent(), downstream.number(), false, *link->upAt());
            note(lane.router().name() + " adapter " + std::to_string(lane.number()) + " enabled: link training");
        }
    }
    const bool askedToBond = (old & regs::LANE_ADP_CS_1_LB) == 0 && lane.laneBondingRequested();
    if (askedToBond && &lane == &downstream) {
        const bool targets = downstream.targetWidth() == regs::TARGET_WIDTH_X2 &&
                             link->upstream().targetWidth() == regs::TARGET_WIDTH_X2;
        if (link->up(now) && link->canBond() && targets) {
            link->bond(now);
            note("lane bonding on " + lane.router().name() + " adapter " + std::to_string(lane.number()));
        } else {
            note("lane bonding asked on " + lane.router().name() + " adapter " + std::to_string(lane.number()) +
                 " is not possible: the link must be in CL0, both ends able to bond and both targets x2");
        }
    }
}

void Fabric::notify(const Router& from, const NotificationFields& fields, Clock::time_point when)
{
    m_Queue.notify(from, fields, when);
}

bool Fabric::acknowledge(const Router& from, std::uint8_t adapter, bool unplug)
{
    return m_Queue.acknowledge(from, adapter, unplug);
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
    followHostRouterReset(now);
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
    Link* link = &cableOf(device, false);
    const Clock::time_point now = Bench::now();
    const bool wasUp = link->upAt().has_value();
    link->setConnected(false);
    takeDown(*link, now);
    if (wasUp)
        m_Queue.hotPlug(link->parent(), link->downstream().number(), true, now);
}

void Fabric::plug(const Route& device)
{
    std::lock_guard lock(m_Mutex);
    Link* link = &cableOf(device, true);
    const Clock::time_point now = Bench::now();
    link->setConnected(true);
    if (link->upAt() || !link->usable())
        return;
    bringUp(*link, now);
    m_Queue.hotPlug(link->parent(), link->downstream().number(), false, *link->upAt());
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
            << unsigned(link->downstream().number()) << ": Gen " << spec.generation << ", " << spec.width
            << (spec.width == 1 ? " lane" : " lanes")
            << (spec.generation >= 4 ? ", x2 without bonding" : link->canBond() ? ", can bond" : ", cannot bond")
            << ", " << spec.retimers << (spec.retimers == 1 ? " retimer" : " retimers") << ", CL0 "
            << (training % 1000 == 0 ? training / 1000 : training) << (training % 1000 == 0 ? " ms" : " us")
            << " after connection" << (link->connected() ? "" : ", unplugged") << '\n';
    }
    for (const auto& adapter : router.adapters())
        for (const auto& link : m_Links)
            if (adapter && &link->downstream() == adapter.get())
                describe(out, link->child());
}

} // namespace fabric
