#include "benchsim/fabric/Usb3Tunnels.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "benchsim/Bench.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/RegisterFields.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/ConfigSpace.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/PathRegisters.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/fabric/Usb3AdapterRegisters.h"
#include "benchsim/fabric/Usb3TunnelTrace.h"
#include "benchsim/xhci/UsbDevice.h"
#include "benchsim/xhci/UsbHub.h"
#include "benchsim/xhci/UsbLinkTunnel.h"
#include "benchsim/xhci/XhciController.h"

namespace fabric {

using namespace regs;
using fields::Get;
using fields::Make;

namespace {

const FaultSwitch kHcaNeverSet{
    "router.usb3.hca_never_set",
    "The host router's host controller never acknowledges a USB3 bandwidth request (Host Controller Ack stays 0), so "
    "the USB3 path set-up ends with \"No Ack From Host Controller For Bandwidth Allocation.\" and every chapter 9 "
    "test that sets up a path aborts."};
const FaultSwitch kHcaStuck{
    "router.usb3.hca_stuck",
    "The host controller's acknowledgement of a USB3 bandwidth request stays set after the request is withdrawn, so "
    "TD 9.011's check that Host Controller Ack reads 0 fails (requirement 9.3.2.1)."};
const FaultSwitch kConsumedAboveAllocated{
    "router.usb3.consumed_above_allocated",
    "The host controller reports more consumed upstream bandwidth than the connection manager allocated, so TD 9.011 "
    "fails with \"Consumed Upstream Bandwidth ... is greater than Allocated Upstream Bandwidth ...\"."};
const FaultSwitch kRateBelowCommon{
    "router.usb3.rate_below_common",
    "After a warm reset the tunnelled USB 3.2 link comes back on one lane although both ends support Gen 2x2, so "
    "TD 9.005's actual link rate check fails (requirement 9.1.1.1)."};
const FaultSwitch kLinkValidClear{
    "router.usb3.link_valid_clear",
    "After a hot reset the USB3 adapters leave USB3 Link Valid clear although the link is back in U0, so TD 9.006's "
    "Link Valid check fails (requirement 9.1.1.1)."};
const FaultSwitch kHotResetStuck{
    "router.usb3.hot_reset_stuck",
    "After a hot reset the USB3 adapters report the Port Link State Hot Reset instead of U0, so TD 9.006's port link "
    "state check fails."};
const FaultSwitch kLfpsMerged{
    "router.usb3.lfps_merged",
    "The USB3 adapters put an LFPS in one tunnelled packet with the construct after it (a warm reset LFPS with the "
    "Polling LFPS, a Polling LFPS with the first TS1), so the LFPS scripts of TD 9.002 and TD 9.005 fail."};
const FaultSwitch kConstructsMerged{
    "router.usb3.constructs_merged",
    "The USB3 adapters put two constructs in one tunnelled packet (TS1 with TS2, and the link management packets of "
    "link initialisation), so TD 9.002's ordered-set and link-init sequence scripts fail, each with requirement "
    "9.1.1.1."};
const FaultSwitch kDataSegmentLost{
    "router.usb3.data_segment_lost",
    "The USB3 adapters lose the last segment of a data packet whose payload needs more than one tunnelled packet "
    "(over 256 bytes), so such a packet never arrives whole and every retry of it fails: TD 9.008's bulk loopback "
    "fails (\"Loopback write/read buffer compare failure\")."};
const FaultSwitch kTs2AheadOfTs1{
    "router.usb3.ts2_ahead_of_ts1",
    "The USB3 Down adapters tunnel the TS2 ordered sets of a link training that they take in from their USB 3 port "
    "ahead of its TS1 ordered sets, so the ordered-set script of TD 9.002 and TD 9.005 finds the last training's "
    "ordered sets out of their order."};
const FaultSwitch kPollingTs1Dropped{
    "router.usb3.polling_ts1_dropped",
    "The USB3 Down adapters do not tunnel the TS1 ordered sets of a link training that they take in from their "
    "USB 3 port (the device's port leaves Polling.Active on the TS2 ordered sets that follow, so the link still "
    "trains), so the ordered-set script of TD 9.002 and TD 9.005 finds the last training lacking an ordered set."};
const FaultSwitch kUnalignedDataMerged{
    "router.usb3.unaligned_data_merged",
    "The USB3 Down adapters do not close the tunnelled packet of a data packet whose payload ends inside a dword: "
    "the next construct they take in from their USB 3 port (a transaction packet) rides in it, so TD 9.008's script "
    "finds a data packet tunnelled together with another construct (the loopback's 1-byte write)."};
const FaultSwitch kDataLost{
    "router.usb3.data_lost",
    "The USB3 Down adapters lose every data packet they take in from their USB 3 port (enumeration sends none), so "
    "TD 9.008 cannot set up the compliance device's loopback (its control write's data is lost), no bulk OUT data "
    "crosses and its script finds none in the trace."};
const FaultSwitch kRateReportedOwn{
    "router.usb3.rate_reported_own",
    "The USB3 Up adapters report their own Maximum Supported Link Rate as the Actual Link Rate (ADP_USB3_CS_4) where "
    "the far end's is lower, so a device that supports Gen 2x2 on a Gen 2x1 link reads dual-lane: TD 9.006's script "
    "finds the hot reset's ordered sets naming one lane and the link two."};
const FaultSwitch kConfigurationAnsweredAhead{
    "router.usb3.configuration_answered_ahead",
    "The USB3 Up adapters tunnel their USB 3 port's Port Configuration Response LMP of link initialisation ahead of "
    "the Port Capability and Port Configuration LMPs it answers, so TD 9.002's link-init sequence script finds the "
    "answer before the Port Configuration (requirement 9.1.1.1)."};
const FaultSwitch kLfpsLostAfterWarmReset{
    "router.usb3.lfps_lost_after_warm_reset",
    "Once it has tunnelled a warm reset LFPS, a USB3 Down adapter tunnels no LFPS until its path is set up again, so "
    "its port's Polling LFPS after the warm reset never reach the device and the USB 3 link does not train again: "
    "TD 9.005's checks find the link down and its warm reset script no training after the reset."};

// The most payload one tunnelled packet carries; a longer data packet travels in segments.
constexpr std::size_t kTunnelledPayloadBytes = 256;

constexpr std::uint16_t kAdapterHopId = 8;
constexpr std::size_t kDwordBytes = 4;
// The link states a USB3 adapter reports (ZELE_HUB_PORT_LINK_STATE).
constexpr std::uint8_t kUsb3PlsRxDetect = 5;
constexpr std::uint8_t kUsb3PlsHotReset = 9;

bool Usb3PathEnabled(const Adapter& usb3) { return (usb3.stored(model::kProtocolCapability) & ADP_USB3_CS_0_PATH_ENABLE) != 0; }

// The valid path entry of `hopId` at `from` that leaves through `to`: its output HopID.
std::optional<std::uint16_t> Usb3HopTo(const Adapter& from, std::uint32_t hopId, const Adapter& to, Clock::time_point now)
{
    const std::optional<PathEntry> entry = from.pathEntry(hopId, now);
    if (!entry || (entry->cs0 & PATH_CS_0_VALID) == 0 || Get(entry->cs0, PATH_CS_0_OUTPUT_ADAPTER_MASK) != to.number())
        return std::nullopt;
    return static_cast<std::uint16_t>(Get(entry->cs0, PATH_CS_0_OUTPUT_HOPID_MASK));
}

std::uint32_t Usb3RateOf(const Adapter& adapter)
{
    const ProtocolAdapterSpec* spec = adapter.router().protocolSpec(adapter.number());
    return spec ? spec->usb3Rate : USB3_RATE_GEN2X2;
}

std::vector<const Adapter*> Usb3AdaptersOf(const Router& router, AdapterType type)
{
    std::vector<const Adapter*> found;
    for (const auto& adapter : router.adapters())
        if (adapter && adapter->type() == type)
            found.push_back(adapter.get());
    return found;
}

// The Container ID of a router's internal hub: the vendor's text, then the router's route.
std::array<std::uint8_t, 16> InternalHubContainerId(const Router& router)
{
    std::array<std::uint8_t, 16> id{'N', 'o', 'r', 'v', 'a', 'n', 'e', 'H'};
    const std::uint64_t route = router.route().value();
    for (std::size_t i = 0; i < 8; ++i)
        id[8 + i] = static_cast<std::uint8_t>(route >> (8 * i));
    return id;
}

Usb3ConstructRecord Usb3Record(Usb3Construct construct, std::uint8_t a = 0, std::uint8_t b = 0, std::uint8_t c = 0)
{
    return {construct, {a, b, c}};
}

} // namespace

// One tunnel: its adapters and link, the USB port whose link it carries, and that link's trace.
class Usb3Tunnels::Tunnel : public UsbLinkTunnel
{
public:
    // Its packets cross `link`, where a trace finds them.
    Tunnel(Fabric& fabric, const Adapter& down, const Link* link, const Adapter* up)
        : down(down), link(link), up(up), m_Fabric(fabric), m_DownRate(Usb3RateOf(down)),
          m_UpRate(up ? Usb3RateOf(*up) : USB3_RATE_GEN2X2)
    {
    }

    // The lower of both ends' rates, or one lane after the faulted warm reset.
    std::uint32_t rate() const
    {
        return m_RateLowered ? USB3_RATE_GEN2X1 : std::min(m_DownRate, m_UpRate);
    }
    bool linkValidLost() const { return m_LinkValidLost; }
    bool hotResetStuck() const { return m_HotResetStuck; }

    // Under the fabric's lock, before the cable goes in or after it came out. A data packet an
    // adapter still holds leaves on its own before the path changes.
    void carry(bool on, std::uint16_t hopDown, std::uint16_t hopUp)
    {
        for (const PacketDirection direction : {PacketDirection::Downstream, PacketDirection::Upstream})
            if (const std::optional<Usb3ConstructRecord> held = takeHeld(direction))
                record(direction, {*held});
        carried = on;
        m_HopDown = hopDown;
        m_HopUp = hopUp;
        m_RateLowered = m_LinkValidLost = m_HotResetStuck = m_LfpsLost = false;
    }

    // The Actual Link Rate `usb3`, one of its adapters, reports.
    std::uint32_t reportedRate(const Adapter& usb3) const
    {
        return usb3.type() == AdapterType::Usb3Up && m_Fabric.fault(kRateReportedOwn) ? Usb3RateOf(usb3) : rate();
    }

    // UsbLinkTunnel, under the xHCI's lock.
    bool trained(bool warm, std::uint8_t from) override
    {
        if (warm && m_Fabric.fault(kLfpsLostAfterWarmReset)) {
            // The first warm reset LFPS crosses, then none of its port's; the device's Polling LFPS
            // still comes up.
            if (!m_LfpsLost.exchange(true))
                send(PacketDirection::Downstream, {Usb3Record(Usb3Construct::WarmResetLfps, from)});
            send(PacketDirection::Upstream,
                 {Usb3Record(Usb3Construct::PollingLfps, 1, static_cast<std::uint8_t>(m_UpRate))});
            return false;
        }
        if (warm && m_Fabric.fault(kRateBelowCommon) && std::min(m_DownRate, m_UpRate) == USB3_RATE_GEN2X2)
            m_RateLowered = true;
        const auto lanes = static_cast<std::uint8_t>(rate());
        const Usb3ConstructRecord pollingDown =
            Usb3Record(Usb3Construct::PollingLfps, 1, static_cast<std::uint8_t>(m_DownRate));
        const Usb3ConstructRecord pollingUp = Usb3Record(Usb3Construct::PollingLfps, 1, static_cast<std::uint8_t>(m_UpRate));
        if (m_Fabric.fault(kLfpsMerged)) {
            // Each LFPS rides with the construct after it in its direction.
            if (warm)
                send(PacketDirection::Downstream, {Usb3Record(Usb3Construct::WarmResetLfps, from), pollingDown});
            for (const PacketDirection direction : {PacketDirection::Downstream, PacketDirection::Upstream}) {
                const Usb3ConstructRecord ts1 = Usb3Record(Usb3Construct::Ts1, 1, lanes);
                if (direction == PacketDirection::Downstream && warm)
                    send(direction, {ts1});
                else
                    send(direction, {direction == PacketDirection::Downstream ? pollingDown : pollingUp, ts1});
                send(direction, {Usb3Record(Usb3Construct::Ts2, 1, lanes)});
            }
        } else {
            if (warm)
                send(PacketDirection::Downstream, {Usb3Record(Usb3Construct::WarmResetLfps, from)});
            send(PacketDirection::Downstream, {pollingDown});
            send(PacketDirection::Upstream, {pollingUp});
            for (const PacketDirection direction : {PacketDirection::Downstream, PacketDirection::Upstream}) {
                const Usb3ConstructRecord ts1 = Usb3Record(Usb3Construct::Ts1, 1, lanes);
                const Usb3ConstructRecord ts2 = Usb3Record(Usb3Construct::Ts2, 1, lanes);
                const bool down = direction == PacketDirection::Downstream;
                if (down && m_Fabric.fault(kPollingTs1Dropped))
                    send(direction, {ts2});
                else if (down && m_Fabric.fault(kTs2AheadOfTs1))
                    sendPair(direction, ts2, ts1);
                else
                    sendPair(direction, ts1, ts2);
            }
        }
        // The upstream port answers the Port Configuration once it has crossed.
        const bool answeredAhead = m_Fabric.fault(kConfigurationAnsweredAhead);
        if (answeredAhead)
            send(PacketDirection::Upstream, {Usb3Record(Usb3Construct::PortConfigurationResponse)});
        sendPair(PacketDirection::Downstream, Usb3Record(Usb3Construct::PortCapability),
                 Usb3Record(Usb3Construct::PortConfiguration));
        send(PacketDirection::Upstream, {Usb3Record(Usb3Construct::PortCapability)});
        if (!answeredAhead)
            send(PacketDirection::Upstream, {Usb3Record(Usb3Construct::PortConfigurationResponse)});
        return true;
    }

    void hotReset() override
    {
        m_HotResetStuck = m_Fabric.fault(kHotResetStuck);
        m_LinkValidLost = m_Fabric.fault(kLinkValidClear);
        const auto lanes = static_cast<std::uint8_t>(rate());
        for (const PacketDirection direction : {PacketDirection::Downstream, PacketDirection::Upstream})
            sendPair(direction, Usb3Record(Usb3Construct::Ts1, 1, lanes, 1), Usb3Record(Usb3Construct::Ts2, 1, lanes, 1));
    }

    void traffic(const UsbTraffic& traffic) override
    {
        const bool in = (traffic.endpoint & 0x80) != 0;
        const bool control = (traffic.endpoint & 0x7F) == 0;
        const Usb3ConstructRecord request =
            Usb3Record(control || in ? Usb3Construct::TransactionPacket : Usb3Construct::DataPacket, traffic.address,
                   traffic.endpoint);
        const Usb3ConstructRecord answer =
            Usb3Record(!control && in ? Usb3Construct::DataPacket : Usb3Construct::TransactionPacket, traffic.address,
                   traffic.endpoint);
        for (const auto& [direction, construct] :
             {std::pair{PacketDirection::Downstream, request}, std::pair{PacketDirection::Upstream, answer}}) {
            if (direction == PacketDirection::Downstream && construct.construct == Usb3Construct::DataPacket &&
                traffic.bytes % kDwordBytes != 0 && m_Fabric.fault(kUnalignedDataMerged))
                hold(direction, construct);
            else
                send(direction, {construct});
        }
    }

    bool carriesData(std::size_t bytes, bool downstream) const override
    {
        if (bytes != 0 && downstream && m_Fabric.fault(kDataLost))
            return false;
        return bytes <= kTunnelledPayloadBytes || !m_Fabric.fault(kDataSegmentLost);
    }

    const Adapter& down;
    const Link* link;
    const Adapter* up;
    std::optional<UsbTunnelledPort> port;
    bool carried = false;

private:
    // A tunnelled packet of the constructs, behind the data packet its adapter held open.
    void send(PacketDirection direction, std::initializer_list<Usb3ConstructRecord> constructs)
    {
        std::vector<Usb3ConstructRecord> records(constructs);
        if (const std::optional<Usb3ConstructRecord> held = takeHeld(direction))
            records.insert(records.begin(), *held);
        record(direction, records);
    }
    void record(PacketDirection direction, const std::vector<Usb3ConstructRecord>& records)
    {
        if (!link || records.empty())
            return;
        m_Fabric.linkRecord(*link, Bench::now(), direction, LinkRecordType::Usb3, EncodeUsb3Packet(records),
                            DescribeUsb3Packet(records),
                            direction == PacketDirection::Downstream ? m_HopDown.load() : m_HopUp.load());
    }
    void hold(PacketDirection direction, const Usb3ConstructRecord& data)
    {
        std::lock_guard lock(m_HeldMutex);
        m_Held[direction == PacketDirection::Downstream ? 0 : 1] = data;
    }
    std::optional<Usb3ConstructRecord> takeHeld(PacketDirection direction)
    {
        std::lock_guard lock(m_HeldMutex);
        return std::exchange(m_Held[direction == PacketDirection::Downstream ? 0 : 1], std::nullopt);
    }
    // Two constructs that follow each other: two tunnelled packets, or one under the fault.
    void sendPair(PacketDirection direction, const Usb3ConstructRecord& first, const Usb3ConstructRecord& second)
    {
        if (m_Fabric.fault(kConstructsMerged)) {
            send(direction, {first, second});
            return;
        }
        send(direction, {first});
        send(direction, {second});
    }

    Fabric& m_Fabric;
    const std::uint32_t m_DownRate;
    const std::uint32_t m_UpRate;
    std::atomic<std::uint16_t> m_HopDown{0};
    std::atomic<std::uint16_t> m_HopUp{0};
    std::atomic<bool> m_RateLowered{false};
    std::atomic<bool> m_LinkValidLost{false};
    std::atomic<bool> m_HotResetStuck{false};
    std::atomic<bool> m_LfpsLost{false};
    // The data packet each direction's adapter holds open for the next construct.
    std::mutex m_HeldMutex;
    std::optional<Usb3ConstructRecord> m_Held[2];
};

Usb3Tunnels::Usb3Tunnels(Fabric& fabric, const std::vector<const Router*>& routers,
                         const std::vector<const Link*>& links, Bench& bench)
    : m_Fabric(fabric)
{
    const Router& host = *routers.front();
    if (const std::string& xhci = host.spec().xhci; !xhci.empty()) {
        for (XhciController* controller : bench.models<XhciController>())
            if (controller->config().pci.text() == xhci)
                m_Xhci = controller;
        if (!m_Xhci)
            throw std::invalid_argument("fabric: the host router's xHCI " + xhci +
                                        " is not on the bench (it must be listed before the host router)");
    }
    // A device router's internal hub, once the tunnel to it has placed it.
    std::map<const Router*, UsbHub*> hubs;
    for (const Router* router : routers) {
        std::vector<const Adapter*> ports;
        for (const auto& adapter : router->adapters())
            if (adapter && adapter->isLane() && adapter->lane() == 0 && adapter->number() != router->upstreamAdapter())
                ports.push_back(adapter.get());
        const std::vector<const Adapter*> downs = Usb3AdaptersOf(*router, AdapterType::Usb3Down);
        for (std::size_t n = 0; n < downs.size(); ++n) {
            const Link* link = nullptr;
            for (const Link* candidate : links)
                if (n < ports.size() && &candidate->downstream() == ports[n])
                    link = candidate;
            const std::vector<const Adapter*> ups =
                link ? Usb3AdaptersOf(link->child(), AdapterType::Usb3Up) : std::vector<const Adapter*>{};
            auto tunnel = std::make_unique<Tunnel>(fabric, *downs[n], link, ups.empty() ? nullptr : ups.front());
            const Router* child = link ? &link->child() : nullptr;
            if (m_Xhci && tunnel->up && child->spec().usb3Device) {
                const auto number = static_cast<std::uint8_t>(n + 1);
                if (router == &host) {
                    tunnel->port = m_Xhci->usb3RootPort(number);
                } else if (const auto hub = hubs.find(router); hub != hubs.end()) {
                    tunnel->port = UsbTunnelledPort{0, hub->second, number};
                } else {
                    throw std::invalid_argument("fabric: " + router->name() +
                                                " has no internal USB 3.2 hub (a \"usb3Device\" of kind hub) for the "
                                                "USB device of " + child->name());
                }
                UsbDeviceSpec device = *child->spec().usb3Device;
                if (device.kind == UsbDeviceKind::Hub && device.containerId) {
                    device.containerIdValue = InternalHubContainerId(*child);
                    m_ContainerIds[child] = *device.containerIdValue;
                }
                UsbDevice* placed = m_Xhci->placeTunnelled(*tunnel->port, device, "USB3 tunnel to " + child->name());
                if (UsbHub* hub = placed->asHub())
                    hubs[child] = hub;
                m_Xhci->setTunnel(*tunnel->port, tunnel.get());
            }
            m_Tunnels.push_back(std::move(tunnel));
        }
    }
}

// The bench's models go together: nothing reaches the xHCI's ports after this.
Usb3Tunnels::~Usb3Tunnels() = default;

void Usb3Tunnels::LayOut(ConfigSpace& space, std::uint16_t base, bool hostDown)
{
    space.define(base + ADP_USB3_CS_0, 0, ADP_USB3_CS_0_PATH_ENABLE | ADP_USB3_CS_0_VALID);
    space.define(base + ADP_USB3_CS_1, 0, 0);
    space.define(base + ADP_USB3_CS_2, 0,
                 hostDown ? ADP_USB3_CS_2_CMR | ADP_USB3_CS_2_ALLOCATED_UP_MASK | ADP_USB3_CS_2_ALLOCATED_DOWN_MASK : 0);
    space.define(base + ADP_USB3_CS_3, 0, hostDown ? ADP_USB3_CS_3_SCALE_MASK : 0);
    space.define(base + ADP_USB3_CS_4, 0, 0);
}

bool Usb3Tunnels::tunnelUp(const Tunnel& tunnel, Clock::time_point now) const
{
    const Link* link = tunnel.link;
    if (!link || !tunnel.up || !link->connected() || !link->up(now))
        return false;
    const Router& parent = link->parent();
    if (!link->child().usb3TunnelingOn() || (!parent.isHost() && !parent.usb3TunnelingOn()))
        return false;
    if (!Usb3PathEnabled(tunnel.down) || !Usb3PathEnabled(*tunnel.up))
        return false;
    const Adapter& parentLane = link->downstream();
    const Adapter& childLane = link->upstream();
    const std::optional<std::uint16_t> hopDown = Usb3HopTo(tunnel.down, kAdapterHopId, parentLane, now);
    const std::optional<std::uint16_t> hopUp = Usb3HopTo(*tunnel.up, kAdapterHopId, childLane, now);
    return hopDown && hopUp && Usb3HopTo(childLane, *hopDown, *tunnel.up, now) == kAdapterHopId &&
           Usb3HopTo(parentLane, *hopUp, tunnel.down, now) == kAdapterHopId;
}

void Usb3Tunnels::follow(Clock::time_point now)
{
    for (const auto& tunnel : m_Tunnels) {
        const bool up = tunnelUp(*tunnel, now);
        if (up == tunnel->carried)
            continue;
        const std::uint16_t hopDown = up ? *Usb3HopTo(tunnel->down, kAdapterHopId, tunnel->link->downstream(), now) : 0;
        const std::uint16_t hopUp = up ? *Usb3HopTo(*tunnel->up, kAdapterHopId, tunnel->link->upstream(), now) : 0;
        tunnel->carry(up, hopDown, hopUp);
        m_Fabric.note(tunnel->down.router().name() + " adapter " + std::to_string(tunnel->down.number()) +
                      (up ? ": USB3 tunnel up, HopID " + std::to_string(hopDown) : ": USB3 tunnel down"));
        if (tunnel->port)
            m_Xhci->setCable(*tunnel->port, up);
    }
}

const Usb3Tunnels::Tunnel* Usb3Tunnels::tunnelOf(const Adapter& usb3) const
{
    for (const auto& tunnel : m_Tunnels)
        if (&tunnel->down == &usb3 || tunnel->up == &usb3)
            return tunnel.get();
    return nullptr;
}

bool Usb3Tunnels::hostAcknowledges(const Adapter& usb3, Clock::time_point now) const
{
    const auto found = m_Handshakes.find(&usb3);
    if (found == m_Handshakes.end())
        return false;
    const Handshake& handshake = found->second;
    return handshake.ackFrom && now >= *handshake.ackFrom && !(handshake.ackUntil && now >= *handshake.ackUntil);
}

std::uint32_t Usb3Tunnels::read(const Adapter& usb3, std::uint16_t dword, std::uint32_t stored,
                                Clock::time_point now) const
{
    const bool hostDown = usb3.router().isHost() && usb3.type() == AdapterType::Usb3Down;
    if (dword == ADP_USB3_CS_1 && hostDown) {
        const ProtocolAdapterSpec* spec = usb3.router().protocolSpec(usb3.number());
        std::uint32_t consumed = spec ? spec->consumedUpstream : 0;
        if (m_Fabric.fault(kConsumedAboveAllocated)) {
            const std::uint32_t allocated =
                Get(usb3.stored(model::kProtocolCapability + ADP_USB3_CS_2), ADP_USB3_CS_2_ALLOCATED_UP_MASK);
            consumed = std::max(consumed, allocated + 1);
        }
        return Make(ADP_USB3_CS_1_CONSUMED_UP_MASK, consumed) |
               Make(ADP_USB3_CS_1_CONSUMED_DOWN_MASK, spec ? spec->consumedDownstream : 0) |
               (hostAcknowledges(usb3, now) ? ADP_USB3_CS_1_HCA : 0);
    }
    if (dword != ADP_USB3_CS_4)
        return stored;
    std::uint32_t value = Make(ADP_USB3_CS_4_MSLR_MASK, Usb3RateOf(usb3)) | Make(ADP_USB3_CS_4_PLS_MASK, kUsb3PlsRxDetect);
    const Tunnel* tunnel = tunnelOf(usb3);
    if (!tunnel || !tunnel->carried || !tunnel->port)
        return value;
    const std::optional<std::uint8_t> state = m_Xhci->trainedLinkState(*tunnel->port);
    if (!state)
        return value;
    value = fields::Replace(value, ADP_USB3_CS_4_PLS_MASK, tunnel->hotResetStuck() ? kUsb3PlsHotReset : *state);
    if (!tunnel->linkValidLost())
        value |= ADP_USB3_CS_4_ULV;
    return value | Make(ADP_USB3_CS_4_ALR_MASK, tunnel->reportedRate(usb3));
}

void Usb3Tunnels::written(const Adapter& usb3, std::uint16_t dword, std::uint32_t old, Clock::time_point now)
{
    if (dword != ADP_USB3_CS_2 || !usb3.router().isHost() || usb3.type() != AdapterType::Usb3Down)
        return;
    const bool was = (old & ADP_USB3_CS_2_CMR) != 0;
    const bool is = (usb3.stored(model::kProtocolCapability + ADP_USB3_CS_2) & ADP_USB3_CS_2_CMR) != 0;
    Handshake& handshake = m_Handshakes[&usb3];
    if (!was && is) {
        handshake = {};
        if (!m_Fabric.fault(kHcaNeverSet))
            handshake.ackFrom = now + model::kHostControllerAckTime;
    } else if (was && !is) {
        if (!handshake.ackFrom || now < *handshake.ackFrom)
            handshake = {};
        else if (!m_Fabric.fault(kHcaStuck))
            handshake.ackUntil = now + model::kHostControllerAckTime;
    }
}

void Usb3Tunnels::powerOn(const Router& router)
{
    for (auto it = m_Handshakes.begin(); it != m_Handshakes.end();)
        it = &it->first->router() == &router ? m_Handshakes.erase(it) : std::next(it);
}

std::optional<std::array<std::uint8_t, 16>> Usb3Tunnels::containerId(const Router& router) const
{
    const auto found = m_ContainerIds.find(&router);
    if (found == m_ContainerIds.end())
        return std::nullopt;
    return found->second;
}

} // namespace fabric
