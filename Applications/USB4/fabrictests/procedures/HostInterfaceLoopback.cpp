#include "fabrictests/procedures/HostInterfaceLoopback.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/setup/Setup.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"
#include "internal/TMULink.h"

#include <array>
#include <initializer_list>
#include <string>

using CM = ConnectionManager;

namespace {

enum class Group
{
    Host,       // set-ups 0 and 1: the host router owns the port under test
    HubUpstream,   // 7 and 8: the port under test faces the host router
    HubDownstream, // 9, 10 and 11: the port under test faces the far router
    None,
};

Group GroupOf(SETUP_TYPE type)
{
    switch (static_cast<unsigned>(type)) {
    case 0:
    case 1:
        return Group::Host;
    case 7:
    case 8:
        return Group::HubUpstream;
    case 9:
    case 10:
    case 11:
        return Group::HubDownstream;
    default:
        return Group::None;
    }
}

constexpr std::array<char const*, 4> kFlowControlNames{"Disabled", "Dedicated", "Shared", "Restricted"};
constexpr std::uint8_t kWeight = 1;
constexpr std::uint8_t kPriority = 4;
constexpr std::uint8_t kExerciserLinkCredits = 5;

// The routers and adapters of one loopback path.
struct Loop
{
    CSafeString hr{kHostRouteText};
    CSafeString r1;
    CSafeString r2;
    std::uint8_t p3 = 0;
    std::uint8_t p4 = 0;
    std::uint8_t r1Up = 0;
    std::uint8_t r2Up = 0;
    std::uint8_t hrPort = 0;
    std::uint8_t r1Port = 0;

    // Reads R1up and R2up (when there is a far router), then HRport and R1port.
    Loop(CSafeString const& rut, CSafeString const* far, std::uint8_t port, std::uint8_t hostInterface)
        : r1(rut), r2(far != nullptr ? *far : CSafeString()), p3(port), p4(hostInterface)
    {
        const bool withFar = far != nullptr;
        r1Up = UpstreamAdapterOf(r1);
        if (withFar)
            r2Up = UpstreamAdapterOf(r2);
        hrPort = CM::getConnectedRouterPort(hr, false, 1, EXERCISER_NO_DELAY, nullptr);
        r1Port = CM::getConnectedRouterPort(r1, false, 1, EXERCISER_NO_DELAY, nullptr);
    }
};

struct Credited
{
    CSafeString const* route;
    std::uint8_t adapter;
};

// The adapters whose credits a set-up prepares, in order.
std::vector<Credited> CreditAdapters(Loop const& l, unsigned type)
{
    std::vector<Credited> list{{&l.r2, l.r2Up}};
    if (type == 9 || type == 11)
        list.push_back({&l.r1, l.r1Up});
    else if (type == 7)
        list.push_back({&l.r1, l.r1Port});
    if (type != 0)
        list.push_back({&l.hr, l.hrPort});
    list.push_back({&l.r1, l.p3});
    return list;
}

struct PathCredits
{
    std::uint8_t hostLink = 0, far = 0, port = 0, upstream = 0, downstream = 0;

    static PathCredits All(std::uint8_t value) { return {value, value, value, value, value}; }
    static PathCredits PortApart(std::uint8_t others, std::uint8_t port) { return {others, others, port, others, others}; }
    static PathCredits Computed(Loop const& l, Group group)
    {
        PathCredits c;
        c.hostLink = CM::calculatePathCredits(l.hr.get(), l.hrPort);
        c.far = CM::calculatePathCredits(l.r2.get(), l.r2Up);
        c.port = CM::calculatePathCredits(l.r1.get(), l.p3);
        if (group == Group::HubDownstream)
            c.upstream = CM::calculatePathCredits(l.r1.get(), l.r1Up);
        if (group == Group::HubUpstream)
            c.downstream = CM::calculatePathCredits(l.r1.get(), l.r1Port);
        return c;
    }
};

PathCredits PrepareCredits(Loop const& l, SETUP_TYPE type, FLOW_CONTROL mode, unsigned forced)
{
    const unsigned t = static_cast<unsigned>(type);
    const bool exerciser = isExerciserSetupType(type);
    const std::vector<Credited> adapters = CreditAdapters(l, t);
    auto linkCredits = [&](auto&& value) {
        for (Credited const& a : adapters)
            CM::setLinkCredits(a.route->get(), a.adapter, value(a));
    };

    if (mode == FLOW_CONTROL_DISABLED) {
        for (Credited const& a : adapters)
            CM::setNonFlowCredits(a.route->get(), a.adapter, CM::calculatePathCredits(a.route->get(), a.adapter));
        return {};
    }
    if (forced == 1 && exerciser && (mode == FLOW_CONTROL_DEDICATED || mode == FLOW_CONTROL_SHARED)) {
        std::vector<Credited> exerciserAdapters{{&l.r2, l.r2Up}};
        if (t == 10)
            exerciserAdapters.push_back({&l.r1, l.r1Up});
        else if (t == 8)
            exerciserAdapters.push_back({&l.r1, l.r1Port});
        exerciserAdapters.push_back({&l.hr, l.hrPort});
        exerciserAdapters.push_back({&l.r1, l.p3});
        for (Credited const& a : exerciserAdapters)
            CM::setLinkCredits(a.route->get(), a.adapter, kExerciserLinkCredits);
        return PathCredits::All(kExerciserLinkCredits);
    }
    if (forced == 1 && mode == FLOW_CONTROL_DEDICATED)
        return PathCredits::PortApart(3, 1);
    if (forced == 1 && mode == FLOW_CONTROL_SHARED) {
        linkCredits([&](Credited const& a) { return std::uint8_t(a.route == &l.r1 && a.adapter == l.p3 ? 1 : 3); });
        return {};
    }
    if (mode == FLOW_CONTROL_SHARED) {
        linkCredits([](Credited const& a) { return CM::calculateLinkCredits(a.route->get(), a.adapter); });
        return {};
    }
    if (mode == FLOW_CONTROL_RESTRICTED_SHARED) {
        linkCredits([](Credited const& a) {
            return std::uint8_t(CM::calculateLinkCredits(a.route->get(), a.adapter) / 2);
        });
        if (forced == 0)
            return PathCredits::Computed(l, GroupOf(type));
        return forced == 1 ? PathCredits::PortApart(3, 1) : PathCredits{};
    }
    // Dedicated.
    switch (forced) {
    case 0:
        return PathCredits::Computed(l, GroupOf(type));
    case 2:
        return exerciser ? PathCredits::PortApart(10, 1) : PathCredits{};
    case 3:
        return PathCredits::All(10);
    default:
        return {};
    }
}

// One hop, written with weight 1 and priority 4.
struct HostInterfaceLoopbackHop
{
    CSafeString const& route;
    std::uint8_t in;
    std::uint16_t inHop;
    std::uint8_t out;
    std::uint16_t outHop;
    bool ifc, efc, ise, ese;
    std::uint8_t credits;
    bool writeAll = true;
    bool counter = false;
    std::uint16_t counterId = 0;
    bool valid = true;
};

void Write(HostInterfaceLoopbackHop const& h)
{
    CM::setupPathSingleHopFull(h.route, h.in, h.inHop, h.out, h.outHop, kWeight, kPriority, h.counter, h.counterId,
                               h.ifc, h.efc, h.ise, h.ese, h.credits, h.writeAll, h.valid, false);
}

std::string HostInterfaceLoopbackRouteText(sv_wrapper route) { return std::string(route.data(), route.size()); }

} // namespace

void setupHostInterfaceLoopBackPath(const CSafeString& rut, const CSafeString& far, unsigned char port,
                                    unsigned char hostInterface, SETUP_TYPE type, FLOW_CONTROL flowControl,
                                    unsigned short hopId, unsigned short txRing, unsigned short rxRing,
                                    EForceTestCredits forceCredits, bool leavePortEntryInvalid, bool counterEnable,
                                    unsigned short counterId, CONFIGURE_HI_RINGS rings)
{
    if (flowControl > FLOW_CONTROL_RESTRICTED_SHARED)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  invalid flow control type %d. ",
                                     static_cast<int>(flowControl));
    const bool fc = flowControl == FLOW_CONTROL_DEDICATED || flowControl == FLOW_CONTROL_RESTRICTED_SHARED;
    const bool sb = flowControl == FLOW_CONTROL_SHARED || flowControl == FLOW_CONTROL_RESTRICTED_SHARED;
    CAppState::Log()->Info("Using %s Flow Control", kFlowControlNames[flowControl]);

    const Loop l(rut, &far, port, hostInterface);
    const PathCredits c = PrepareCredits(l, type, flowControl, static_cast<unsigned>(forceCredits) & 0xFF);

    const std::uint16_t h7 = hopId;
    const bool entryValid = !leavePortEntryInvalid;
    switch (GroupOf(type)) {
    case Group::Host:
        Write({l.hr, l.p4, txRing, l.p3, h7, true, fc, true, sb, c.hostLink, false});
        Write({l.r2, l.r2Up, h7, l.r2Up, h7, fc, fc, sb, sb, c.far});
        Write({l.hr, l.p3, h7, l.p4, rxRing, fc, false, sb, false, c.port, true, counterEnable, counterId, entryValid});
        break;
    case Group::HubUpstream:
        Write({l.hr, l.p4, txRing, l.hrPort, h7, fc, fc, sb, sb, c.hostLink, false});
        Write({l.r1, l.p3, h7, l.r1Port, h7, fc, fc, sb, sb, c.port, true, counterEnable, counterId, entryValid});
        Write({l.r2, l.r2Up, h7, l.r2Up, h7, fc, fc, sb, sb, c.far});
        Write({l.r1, l.r1Port, h7, l.p3, h7, fc, fc, sb, sb, c.downstream});
        Write({l.hr, l.hrPort, h7, l.p4, rxRing, fc, false, sb, false, c.hostLink});
        break;
    case Group::HubDownstream:
        Write({l.hr, l.p4, txRing, l.hrPort, h7, fc, fc, sb, sb, c.hostLink, false});
        Write({l.r1, l.r1Up, h7, l.p3, h7, fc, fc, sb, sb, c.upstream});
        Write({l.r2, l.r2Up, h7, l.r2Up, h7, fc, fc, sb, sb, c.far});
        Write({l.r1, l.p3, h7, l.r1Up, h7, fc, fc, sb, sb, c.port, true, counterEnable, counterId, entryValid});
        Write({l.hr, l.hrPort, h7, l.p4, rxRing, fc, false, sb, false, c.hostLink});
        break;
    case Group::None:
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error in Path Setup: Unrecognized Setup %s. ",
                                     Setup::SetupTypeString(type, AnalyzerUsageType(0)));
    }

    if ((static_cast<unsigned>(rings) & 0xFF) == 0) {
        HALEnableRing({RingID::TRANSMIT, txRing});
        HALEnableRing({RingID::RECEIVE, rxRing});
    }
}

namespace {

struct TornDown
{
    CSafeString const* route;
    std::uint8_t adapter;
    std::uint16_t hop;
};

void TearDown(std::initializer_list<TornDown> hops, std::initializer_list<Credited> link,
              std::initializer_list<Credited> nonFlow)
{
    for (TornDown const& h : hops)
        CM::tearDownPathSingleHop(*h.route, h.adapter, h.hop);
    for (Credited const& a : link)
        CM::setLinkCredits(a.route->get(), a.adapter, 0);
    for (Credited const& a : nonFlow)
        CM::setNonFlowCredits(a.route->get(), a.adapter, 0);
}

// Rings off first, then the set-up's group; an unknown one throws.
Group StartTearDown(SETUP_TYPE type, unsigned short txRing, unsigned short rxRing, CONFIGURE_HI_RINGS rings)
{
    if ((static_cast<unsigned>(rings) & 0xFF) == 0) {
        HALDisableRing({RingID::TRANSMIT, txRing});
        HALDisableRing({RingID::RECEIVE, rxRing});
    }
    const Group group = GroupOf(type);
    if (group == Group::None)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error in Path Teardown: Unrecognized Setup %s. ",
                                     Setup::SetupTypeString(type, AnalyzerUsageType(0)));
    return group;
}

} // namespace

void tearDownHostInterfaceLoopBackPath(SETUP_TYPE type, const CSafeString& rut, const CSafeString& far,
                                       unsigned char port, unsigned char hostInterface, unsigned short hopId,
                                       unsigned short txRing, unsigned short rxRing, CONFIGURE_HI_RINGS rings)
{
    const Group group = StartTearDown(type, txRing, rxRing, rings);
    const Loop l(rut, &far, port, hostInterface);
    const std::uint16_t h7 = hopId;
    switch (group) {
    case Group::Host:
        TearDown({{&l.hr, l.p3, h7}, {&l.r2, l.r2Up, h7}, {&l.hr, l.p4, txRing}}, {{&l.r1, l.p3}, {&l.r2, l.r2Up}},
                 {{&l.r1, l.p3}, {&l.r2, l.r2Up}});
        break;
    case Group::HubUpstream:
        TearDown({{&l.hr, l.hrPort, h7}, {&l.r1, l.r1Port, h7}, {&l.r2, l.r2Up, h7}, {&l.r1, l.p3, h7},
                  {&l.hr, l.p4, txRing}},
                 {{&l.r1, l.p3}, {&l.hr, l.hrPort}, {&l.r2, l.r2Up}, {&l.r1, l.r1Port}},
                 {{&l.r1, l.p3}, {&l.r2, l.r2Up}, {&l.hr, l.hrPort}, {&l.r1, l.r1Port}});
        break;
    default:
        TearDown({{&l.hr, l.hrPort, h7}, {&l.r1, l.p3, h7}, {&l.r2, l.r2Up, h7}, {&l.r1, l.r1Up, h7},
                  {&l.hr, l.p4, txRing}},
                 {{&l.r1, l.p3}, {&l.hr, l.hrPort}, {&l.r2, l.r2Up}, {&l.r1, l.r1Up}},
                 {{&l.r1, l.p3}, {&l.r2, l.r2Up}, {&l.hr, l.hrPort}, {&l.r1, l.r1Up}});
        break;
    }
}

void tearDownHostInterfaceLoopBackPath(SETUP_TYPE type, sv_wrapper rut, unsigned char port,
                                       unsigned char hostInterface, unsigned short hopId, unsigned short txRing,
                                       unsigned short rxRing, CONFIGURE_HI_RINGS rings)
{
    const Group group = StartTearDown(type, txRing, rxRing, rings);
    const Loop l(CSafeString(HostInterfaceLoopbackRouteText(rut)), nullptr, port, hostInterface);
    const std::uint16_t h7 = hopId;
    switch (group) {
    case Group::Host:
        TearDown({{&l.hr, l.p3, h7}, {&l.hr, l.p4, txRing}}, {{&l.r1, l.r1Port}}, {{&l.r1, l.r1Port}});
        break;
    case Group::HubUpstream:
        TearDown({{&l.hr, l.hrPort, h7}, {&l.r1, l.r1Port, h7}, {&l.r1, l.p3, h7}, {&l.hr, l.p4, txRing}},
                 {{&l.r1, l.p3}, {&l.hr, l.hrPort}, {&l.r1, l.r1Port}},
                 {{&l.r1, l.p3}, {&l.hr, l.hrPort}, {&l.r1, l.r1Port}});
        break;
    default:
        TearDown({{&l.hr, l.hrPort, h7}, {&l.r1, l.p3, h7}, {&l.r1, l.r1Up, h7}, {&l.hr, l.p4, txRing}},
                 {{&l.r1, l.p3}, {&l.hr, l.hrPort}, {&l.r1, l.r1Up}},
                 {{&l.r1, l.p3}, {&l.hr, l.hrPort}, {&l.r1, l.r1Up}});
        break;
    }
}

unsigned char getConnectedRutPortFromSetupType(SETUP_TYPE type, sv_wrapper route, AnalyzerUsageType usage)
{
    const CSafeString text(HostInterfaceLoopbackRouteText(route));
    unsigned char port = 0;
    switch (static_cast<unsigned>(type)) {
    case 0:
    case 1:
    case 9:
    case 11:
    case 43:
        port = CM::getConnectedRouterPort(text, false, 1, EXERCISER_NO_DELAY, nullptr);
        break;
    case 5:
    case 13:
        port = UpstreamAdapterOf(text);
        break;
    default:
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Invalid setup type %s\n", Setup::SetupTypeString(type, usage));
    }
    CAppState::Log()->Write(TEST_STATUS_PASS, ELogLevel::Verbose, "%s:  SetupType = %s port=%d",
                            "getConnectedRutPortFromSetupType", Setup::SetupTypeString(type, usage), int(port));
    return port;
}
